#pragma once
// The link's HTTP/1.1 server: a thread per admitted connection, a bounded number of connections per
// peer address and in all, a time limit on the arrival of each request (head and body) and a body
// counted as it arrives, whatever its encoding. The link is reachable from the local network
// before any pairing, so none of these may be left to a peer's good manners.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovik_sf_lib::link::http {

struct Limits {
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t max_head_bytes = 16 * 1024;
  // From the moment a request is awaited until its last body byte.
  std::chrono::milliseconds request_time{10'000};
  // How long a kept-alive connection waits for the next request's first byte.
  std::chrono::milliseconds keep_alive_idle{1'000};
  std::chrono::milliseconds write_time{5'000};
  std::size_t max_connections = 64;
  std::size_t max_connections_per_address = 8;
};

struct Request {
  std::string method;
  std::string path;                                          // without the query
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remote_address;

  // The first header of that (lower-case) name, or the empty text.
  const std::string& header(std::string_view lower_name) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Why a body could not be read.
enum class BodyFault { TooLarge, Unreadable };

struct Routes {
  // Called once the head has arrived: true when the route takes the request's body, which is then
  // read (at most `max_body_bytes`) before `answer`; false when `early` answers it at once.
  std::function<bool(const Request& head)> wants_body;
  std::function<Response(const Request& head)> early;
  std::function<Response(const Request& request)> answer;
  std::function<Response(BodyFault)> body_failed;
  // Runs on every answer before it is written (the head's fields may be empty for a broken head).
  std::function<void(const Request& request, Response& response)> finish;
};

class Server {
 public:
  // Takes a bound, listening socket and serves it on a thread of its own.
  Server(int listening_fd, Routes routes, Limits limits);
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
  std::shared_ptr<Impl> impl_;
};

}  // namespace tovik_sf_lib::link::http
