#pragma once
// A loopback fake of the private family's web shop over TLS: the page at /shop/ (logged out until
// a login sets the session cookie), the login by form POST to the page, and ajax.php with answers a
// test scripts (success, errors, "Session expired", 401, an HTML 502, currencies).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/http/http_client.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

struct ShopAjax {
  int status = 200;
  std::string body{};
  std::optional<std::string> redirect{};  // a Location with status 307
  bool stall = false;                     // held until the server stops
};

class FakeWebShop {
 public:
  // Serves `host_names` (s1.D and play.D) with certificates from `ca`.
  FakeWebShop(const tovik_sf_test::TestCa& ca, std::vector<std::string> host_names, std::string user,
              std::string password);
  // Serves /shop/ beside a game fake on that fake's server (the game world and its shop share s1.D).
  FakeWebShop(tovik_sf_test::LoopbackServer& shared, std::string user, std::string password);

  tovik_sf_test::LoopbackServer& http() { return server_; }
  // Client options that send the host names here and trust the test CA.
  tovik_sf_core::http::HttpClientOptions client_options() const;

  // The logged-in page's offers (HTML inside mainContent).
  void set_offers(std::string html);
  // Answers of the next ajax.php POSTs, in turn; then `default_ajax`.
  void script_ajax(ShopAjax answer);
  void script_currencies(ShopAjax answer);
  // Answers the next page GET or login POST with this instead (redirect tests).
  void script_page(ShopAjax answer);
  void forget_logins();
  void refuse_logins(bool refuse);

  // The game's purse: when set, the shop reads and takes the game fake's mushrooms instead of its own
  // count (the family's shop sells for the game's mushrooms).
  void use_purse(std::function<std::uint32_t()> read, std::function<void(std::uint32_t)> take);

  std::uint32_t mushrooms = 1000;
  std::uint32_t hourglasses = 0;
  // Requests in order: method, path and query, and the form fields as sent.
  std::vector<std::string> log() const;

 private:
  void mount();
  std::string page(bool logged_in) const;
  bool logged_in(const httplib::Request& request) const;

  std::vector<std::string> hosts_;
  std::unique_ptr<tovik_sf_test::LoopbackServer> own_;
  tovik_sf_test::LoopbackServer& server_;
  std::string user_, password_;
  mutable std::mutex mutex_;
  std::string offers_;
  std::deque<ShopAjax> ajax_, currencies_, pages_;
  std::function<std::uint32_t()> read_purse_;
  std::function<void(std::uint32_t)> take_purse_;
  std::uint32_t balance() const;
  std::vector<std::string> sessions_;
  bool refuse_ = false;
  int next_session_ = 1;
};

}  // namespace tovik_sf_fake
