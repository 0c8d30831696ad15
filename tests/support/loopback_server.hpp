#pragma once
// An HTTP or HTTPS server on 127.0.0.1 and a free port, running on its own thread for the fixture's
// lifetime. Tests script its answers and read back every request it received; the client options
// helper below sends real-looking host names to it, so code under test runs unchanged.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "core/http/http_client.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw text after "?", empty when none
  httplib::Headers headers;
  std::string body;

  // The first value of the header (names compare without case), empty when absent.
  std::string header(const std::string& name) const;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Plain HTTP.
  LoopbackServer();
  // HTTPS with a certificate from `ca` for localhost, 127.0.0.1 and `host_names`.
  explicit LoopbackServer(const TestCa& ca, const std::vector<std::string>& host_names = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  bool tls() const { return ca_file_.has_value(); }
  // The CA file a client must trust (HTTPS only).
  const std::optional<std::filesystem::path>& ca_file() const { return ca_file_; }
  // "http://127.0.0.1:<port>" or "https://localhost:<port>".
  std::string base_url() const;

  // Adds a scripted answer: the first handler whose method matches and whose pattern (a regular
  // expression) matches the whole path answers; a request that none matches gets 404.
  void on(const std::string& method, const std::string& path_pattern, Handler handler);

  // A handler that holds each request until `release_stalled` is called or the server stops.
  Handler stall();
  void release_stalled();
  // Requests being held by `stall` handlers right now.
  int stalled_count() const;

  // Every request received so far, in arrival order (recorded before it is answered).
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Requests received since the start, the ones the log no longer keeps too.
  std::uint64_t received_total() const;
  // Keeps only the newest `most` requests from now on, so a long run's memory stays flat.
  void limit_request_log(std::size_t most);
  // Keeps an idle connection open this long, as a game server does, instead of the short default
  // that lets a test end quickly; for connections accepted from now on. A client that outlives the
  // server then holds up its stop until the time has passed.
  void keep_idle_connections(std::chrono::seconds idle);
  // Sends answers as they are, not compressed for a client that accepts it: a load test's server
  // stands in for a remote one, and httplib's brotli at its slowest level would take the CPU the
  // clients are measured on.
  void answer_uncompressed();

 private:
  struct Route;
  void start();
  void dispatch(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::optional<std::filesystem::path> ca_file_;
  std::uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable stall_wake_;
  std::vector<std::shared_ptr<Route>> routes_;
  std::vector<RecordedRequest> requests_;
  std::size_t request_log_limit_ = static_cast<std::size_t>(-1);
  std::uint64_t received_total_ = 0;
  int stalled_ = 0;
  int release_generation_ = 0;
  bool stopping_ = false;
  std::atomic<bool> uncompressed_{false};
};

// Client options that send each "host:port" (port 443 when left out for an HTTPS server, 80 for
// HTTP) to the server, and trust only the server's test CA when it speaks HTTPS.
tovik_sf_core::http::HttpClientOptions loopback_client_options(
    const LoopbackServer& server, const std::vector<std::string>& host_ports = {});

}  // namespace tovik_sf_test
