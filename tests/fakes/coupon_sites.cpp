/*
 * Serves the coupon page and the code pages from one loopback server. The outbound hook lets the
 * maker's fake fill the client options first and then appends its own host mappings, so both sets
 * of hosts stay reachable.
 */
#include "tests/fakes/coupon_sites.hpp"

namespace tovik_sf_fake {

FakeCouponSites::FakeCouponSites(const tovik_sf_test::TestCa& ca, FakeMakerService& maker)
    : server_(ca, {kCouponPageHost, kCodePagesHost}) {
  // The handler shares ownership of the atomic status, so redeem_status changes later answers
  // without registering the route again.
  server_.on("POST", "/redeem", [status = redeem_status_](const httplib::Request&, httplib::Response& r) {
    r.status = status->load();
    r.set_content("<html>done</html>", "text/html");
  });
  // Holds this and the maker by reference, so both must outlive every use of the hook.
  outbound_.adjust_http = [this, &maker](tovik_sf_core::http::HttpClientOptions& options) {
    maker.outbound().adjust_http(options);
    const auto mine = tovik_sf_test::loopback_client_options(server_, {kCouponPageHost, kCodePagesHost});
    options.connect_to.insert(options.connect_to.end(), mine.connect_to.begin(), mine.connect_to.end());
  };
}

void FakeCouponSites::redeem_status(int status) {
  *redeem_status_ = status;
}

void FakeCouponSites::page(const std::string& path, std::string html, int status) {
  server_.on("GET", path, [html = std::move(html), status](const httplib::Request&, httplib::Response& r) {
    r.status = status;
    r.set_content(html, "text/html");
  });
}

std::string FakeCouponSites::page_url(const std::string& path) {
  return std::string("https://") + kCodePagesHost + path;
}

std::string FakeCouponSites::redeem_url() {
  return std::string("https://") + kCouponPageHost + "/redeem";
}

}  // namespace tovik_sf_fake
