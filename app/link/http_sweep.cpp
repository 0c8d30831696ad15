#include <chrono>
#include <vector>

#include "app/link/http_server.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Steady = std::chrono::steady_clock;

// An admitted connection that libmicrohttpd never took over (it failed to) is forgotten after this.
constexpr auto kTakeOverTime = std::chrono::seconds(5);
// How long a stopping server lets an answer already queued go out before it cuts the connection.
constexpr auto kStopGrace = std::chrono::milliseconds(250);

}  // namespace

void Server::Impl::sweep(std::vector<MHD_Connection*>& resume) {
  const auto now = Steady::now();
  for (auto it = places.connections.begin(); it != places.connections.end();) {
    const auto next = std::next(it);
    const Conn& c = *it->second;
    if (!c.mhd && now - c.admitted > kTakeOverTime) places.forget(it);
    it = next;
  }
  for (auto& [fd, c] : places.connections) {
    if (c->evicted || !c->mhd) continue;
    // A stopping server waits only for commands already running and, briefly, for answers
    // already queued; everything else goes at once, so a stop never waits on a peer.
    if (stopping && c->phase != Phase::Working &&
        (c->phase != Phase::Answering || now >= c->answered + kStopGrace)) {
      places.evict(*c, resume);
      continue;
    }
    switch (c->phase) {
      case Phase::Idle:
        if (now >= c->awaited + (c->first ? limits.request_time : limits.keep_alive_idle)) {
          // A first head that did not arrive in time is answered; a kept-alive connection just
          // goes, since its peer may be sending the next request right now.
          if (c->first)
            write_answer(c->fd, routes, Request{},
                         routes.refused_head(408, "the request did not arrive in time"));
          places.evict(*c, resume);
        }
        break;
      case Phase::Receiving:
        if (now >= c->awaited + limits.request_time) {
          write_answer(c->fd, routes, Request{}, routes.refused(408, "the request did not arrive in time"));
          places.evict(*c, resume);
        }
        break;
      case Phase::Answering:
        if (now >= c->answered + limits.write_time) places.evict(*c, resume);
        break;
      case Phase::Lingering:
        if (drain(c->fd, c->drained) || now >= c->awaited + kLingerTime) places.evict(*c, resume);
        break;
      case Phase::Parked:
      case Phase::Working:
        break;
    }
  }
}

}  // namespace tovik_sf_lib::link::http
