#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/link/http_server.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Steady = std::chrono::steady_clock;

// How often the listener looks at the connections' deadlines.
constexpr auto kSweepEvery = std::chrono::milliseconds(50);
// Connections accepted in one go before the deadlines are looked at again.
constexpr int kAcceptBurst = 64;

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
  }
  return text;
}

}  // namespace

void Server::Impl::place_ready(std::vector<MHD_Connection*>& resume) {
  const std::vector<Waiting> ready = heads->ready();
  if (ready.empty()) return;
  std::vector<Admission::Result> results;
  {
    std::lock_guard lock(mutex);
    results = places.admit_ready(ready, resume);
  }
  for (std::size_t i = 0; i < ready.size(); ++i) {
    if (results[i] == Admission::Result::Refused) heads->refuse(ready[i].fd, no_place(true));
    if (results[i] != Admission::Result::Admitted) continue;
    heads->take(ready[i].fd);
    hand_over(ready[i].fd, ready[i].peer, ready[i].size);
  }
}

void Server::Impl::listen_loop() {
  while (true) {
    bool room = false;
    {
      std::lock_guard lock(mutex);
      room = places.connections.size() < descriptor_cap(limits);
      waiting_for_room = !room || (heads && heads->size() > 0);
    }
    // Once stopping, only the connections' deadlines are looked at until the last one has gone.
    // At the descriptor cap new peers wait in the backlog until a connection closes.
    pollfd fds[4] = {{stopping || !room ? -1 : listen_fd, POLLIN, 0},
                     {stopping ? -1 : stop_fd, POLLIN, 0},
                     {wake_fd, POLLIN, 0},
                     {heads ? heads->fd() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 4, static_cast<int>(kSweepEvery.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = ::read(wake_fd, &count, sizeof(count));
    }
    // A stopping server takes no first request any more.
    if (stopping) heads.reset();
    std::vector<MHD_Connection*> resume;
    if (heads) {
      heads->read();
      heads->sweep(Steady::now());
    }
    {
      std::lock_guard lock(mutex);
      sweep(resume);
      if (stopping && places.connections.empty() && workers == 0) break;
    }
    if (heads) place_ready(resume);
    // Each is resumed once: a resumed connection may be gone by the next call.
    resume_all(std::exchange(resume, {}));
    if (stopping && listen_fd >= 0) {
      ::close(listen_fd);
      listen_fd = -1;
    }
    if (ready <= 0 || stopping || (fds[0].revents & POLLIN) == 0) continue;
    // A burst at a time, so connect-and-close churn cannot fill the backlog ahead of a peer.
    for (int burst = 0; burst < kAcceptBurst; ++burst) {
      sockaddr_storage peer{};
      socklen_t size = sizeof(peer);
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors or memory: give the open connections a moment to end.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      // A connection its peer closed already is not kept.
      if (peer_gone(fd)) {
        ::close(fd);
        continue;
      }
      heads->add(Waiting{fd, address_text(peer), peer, size, Steady::now()});
    }
    // The heads that came meanwhile are read before the burst's connections ask for places, so
    // a peer's first request is known before more connections can push it out.
    heads->read();
    place_ready(resume);
    resume_all(std::exchange(resume, {}));
  }
  if (listen_fd >= 0) ::close(listen_fd);
  listen_fd = -1;
  heads.reset();
  std::lock_guard lock(mutex);
  listener_done = true;
  changed.notify_all();
}

void Server::Impl::wait_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    tovik_sf_core::clock::Clock::SteadyTime until;
    std::stop_source wake;
    {
      std::unique_lock lock(mutex);
      if (!waits_changed.wait(lock, stop, [&] { return !waits.empty(); })) return;
      until = waits.begin()->first;
      sleeping_until = until;
      sooner = wake;
    }
    {
      // A sooner wait parked meanwhile ends this sleep early.
      std::stop_callback forward(stop, [&] { wake.request_stop(); });
      clock->sleep_until(until, wake.get_token());
    }
    if (stop.stop_requested()) return;
    std::vector<MHD_Connection*> to_resume;
    {
      std::lock_guard lock(mutex);
      const auto now = clock->steady_now();
      while (!waits.empty() && waits.begin()->first <= now) {
        const std::shared_ptr<Conn> conn = std::move(waits.begin()->second);
        waits.erase(waits.begin());
        if (conn->suspended && conn->mhd) {
          conn->suspended = false;
          to_resume.push_back(conn->mhd);
        }
      }
    }
    resume_all(to_resume);
  }
}

}  // namespace tovik_sf_lib::link::http
