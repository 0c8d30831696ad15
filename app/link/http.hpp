#pragma once
// The link's HTTP/1.1 server over libmicrohttpd, which does the framing. On top, ours: the listener
// thread that reads each connection's first request before it gives it a place (a bounded number
// per peer address and in all, a paired peer's connection first, evicting the least useful one
// when full; see admission.hpp and first_heads.hpp), a time limit on the arrival of each request
// (head and body), a body counted as it arrives and taken only with its length (never chunked),
// the refusal of heads that could be read two ways, and parked requests: an answer that waits, or a command that runs on a worker, holds neither a
// network thread nor a place that a new connection needs. The link is reachable from the local
// network before any pairing, so none of these may be left to a peer's good manners.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/link/http_head.hpp"
#include "app/link/limits.hpp"

namespace tovik_sf_core::clock {
class Clock;
}

namespace tovik_sf_lib::link::http {

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Ends the request without any answer: the connection is closed.
  bool no_answer = false;
  // The answer goes out only once this much time has passed on the server's clock. Meanwhile the
  // connection is parked: it holds no thread and is the first to go when a new one needs room.
  std::chrono::steady_clock::duration delay{};
  // The request goes on off the network thread: this runs on a worker of its own and what it
  // returns is the answer. The connection is parked meanwhile.
  std::function<Response()> later{};
  // With a delay: runs on the network thread once the delay has passed, and what it returns is the
  // answer (it may wait again, or go on a worker). The connection is parked meanwhile.
  std::function<Response()> after_delay{};
  // The request proved that it comes from a paired peer: its connection is never evicted and
  // counts against the reserve instead of the limits.
  bool proven = false;
};

struct Routes {
  // Called once the head has arrived: true when the route takes the request's body, which is then
  // read (at most `max_body_bytes`) before `answer`; false when `early` answers it at once.
  std::function<bool(const Request& head)> wants_body;
  std::function<Response(const Request& head)> early;
  // A request without a body that `early` answers from its head alone and that needs no place (a
  // preflight): as a connection's first request it is answered before the places are given out,
  // whatever they are, and the connection then closes.
  std::function<bool(const Request& head)> stateless;
  std::function<Response(const Request& request)> answer;
  // A refused body (413 for one past the limit, 408 for one too slow), answered with `status`.
  std::function<Response(int status, const std::string& cause)> refused;
  // A refused head, or a connection refused a place (503), answered with `status`.
  std::function<Response(int status, const std::string& cause)> refused_head;
  // The paired session a connection's first request, its body whole, proves it comes from (its
  // call opens under that session's key at a counter not used yet), or nothing: its connection then
  // gets a place before any other. Naming a session proves nothing, since the id travels in clear.
  // Called on the listener thread.
  std::function<std::optional<std::string>(const Request& first)> paired_session;
  // Whether a paired session was made from `address`: its connections are not pushed out for those
  // of addresses that hold none. Called on the listener thread.
  std::function<bool(const std::string& address)> holds_paired;
  // Runs on every answer before it is written.
  std::function<void(const Request& request, Response& response)> finish;
};

class Server {
 public:
  // Takes a bound, listening socket and serves it; `clock` times the delayed answers.
  Server(int listening_fd, Routes routes, Limits limits, tovik_sf_core::clock::Clock& clock);
  // Stops and waits until every connection has closed.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Closes the listener and returns at once; open connections finish the request in progress.
  void stop();
  // True once stopped and every connection has closed.
  bool ended() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovik_sf_lib::link::http
