#pragma once
// Discord, Telegram and ntfy as one TLS loopback fake under their real host names: tests script each
// path's answers (status, Retry-After, body) in order and count the tries.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/http/http_client.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

class FakeChatServices {
 public:
  struct Answer {
    int status = 200;
    std::string body = "{}";
    std::optional<std::string> retry_after{};
    // The connection ends after the head and the body's first bytes.
    bool cut = false;
  };

  explicit FakeChatServices(const tovik_sf_test::TestCa& ca);

  // Answers for one path, used in order; the last one repeats.
  void script(const std::string& path, std::deque<Answer> answers);
  std::size_t tries(const std::string& path) const;
  std::vector<tovik_sf_test::RecordedRequest> requests() const { return server_.requests(); }
  // Host mappings and the test CA for the real names.
  void adjust(tovik_sf_core::http::HttpClientOptions& options) const;

 private:
  tovik_sf_test::LoopbackServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Answer>> answers_;
};

}  // namespace tovik_sf_fake
