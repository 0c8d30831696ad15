#pragma once
// The maker's web service as a TLS loopback fake under its real host name: tests script its routes
// (account, sign-in, marketplace, models, ...) and read back what each request carried.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_context.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

class FakeMakerService {
 public:
  explicit FakeMakerService(const tovik_sf_test::TestCa& ca);

  tovik_sf_test::LoopbackServer& http() { return server_; }
  // Where command bodies send their requests: the real origin, mapped to this fake.
  const tovik_sf_lib::dispatch::Outbound& outbound() const { return outbound_; }

  // Answers METHOD path (a regular expression) with the JSON value and status. A later answer for
  // the same method and path replaces the earlier one.
  void answer(const std::string& method, const std::string& path, nlohmann::json body, int status = 200);
  // Answers with a raw body (not JSON, or a JSON text written byte for byte).
  void answer_text(const std::string& method, const std::string& path, std::string body, int status = 200,
                   std::string content_type = "application/json");
  // Answers with the status and a body that breaks off after its first bytes: the connection ends
  // before the length the head announced.
  void answer_cut(const std::string& method, const std::string& path, int status = 200,
                  std::string first_bytes = "{\"to");

  // The shared scrapbook pool: POST /api/scrapbook/pool answers with the page that the body's
  // "offset" names (offset / 2000; texts sent byte for byte, so bad and duplicate-key bodies can be
  // served), or with {"players":[]} past the last one; `status` is every page's status.
  void scrapbook_pool(std::vector<std::string> pages, int status = 200);
  // POST /api/scrapbook/submit answers with the text and status.
  void scrapbook_submit(std::string body, int status = 200);

  // One confirmed account: POST /api/auth/login answers `token` for the e-mail and password (401
  // with an error otherwise); GET /api/auth/me and GET /api/roles/me answer it for a request that
  // bears that token, and 401 for any other.
  void account(std::string email, std::string password, std::string token);
  // The update feed at /update/bin.json and /update.json: `version` for linux-x86_64 with `notes`.
  void release_feed(const std::string& version, const std::string& notes);

  std::vector<tovik_sf_test::RecordedRequest> requests() const { return server_.requests(); }
  // The recorded requests of one method and path (the path without its query).
  std::vector<tovik_sf_test::RecordedRequest> requests_to(const std::string& method,
                                                          const std::string& path) const;
  // The top-level keys of a recorded JSON body in the order they were sent.
  static std::vector<std::string> body_keys(const tovik_sf_test::RecordedRequest& request);

 private:
  struct Scripted {
    std::string body;
    int status = 200;
    std::string content_type;
    bool cut = false;
  };
  struct Script {
    std::mutex lock;
    std::map<std::string, Scripted> by_route;
  };
  void script_route(const std::string& method, const std::string& path, Scripted scripted);

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  tovik_sf_test::LoopbackServer server_;
  tovik_sf_lib::dispatch::Outbound outbound_;
};

}  // namespace tovik_sf_fake
