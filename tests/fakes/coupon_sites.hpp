#pragma once
// The coupon code's web outside the game over TLS, under real-looking host names: the publisher's
// coupon page (POST /redeem, a scripted status) and public pages that list codes (each path a
// scripted body and status). Every request is kept. `outbound()` also maps the maker's service
// fake, so a crawl reaches all three through one set of client options.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_context.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_ca.hpp"

namespace tovik_sf_fake {

inline constexpr char kCouponPageHost[] = "coupons.publisher.example";
inline constexpr char kCodePagesHost[] = "codes.guide.example";

class FakeCouponSites {
 public:
  FakeCouponSites(const tovik_sf_test::TestCa& ca, FakeMakerService& maker);

  // The coupon page answers every POST /redeem with this status (200 until set).
  void redeem_status(int status);
  // GET `path` on the pages host answers with the body and status.
  void page(const std::string& path, std::string html, int status = 200);
  // "https://codes.guide.example" + path.
  static std::string page_url(const std::string& path);
  static std::string redeem_url();

  const tovik_sf_lib::dispatch::Outbound& outbound() const { return outbound_; }
  std::vector<tovik_sf_test::RecordedRequest> requests() const { return server_.requests(); }
  tovik_sf_test::LoopbackServer& http() { return server_; }

 private:
  tovik_sf_test::LoopbackServer server_;
  std::shared_ptr<std::atomic<int>> redeem_status_ = std::make_shared<std::atomic<int>>(200);
  tovik_sf_lib::dispatch::Outbound outbound_;
};

}  // namespace tovik_sf_fake
