// Coupon codes over TLS: the publisher's coupon page, the crawl's gathering from the maker's shared
// list and the public pages, one attempt per character every ten minutes, and its report.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bot/daily/coupon.hpp"
#include "app/bot/daily/coupon_crawl.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/protocol_settings.hpp"
#include "tests/fakes/coupon_sites.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace coupon = tovik_sf_lib::bot::coupon;
namespace crawl = tovik_sf_lib::bot::coupon_crawl;
using tovik_sf_fake::FakeCouponSites;

// The order of the members matters: the maker is built from the certificate authority, the sites
// from both, and the registries from the clock and the folder. Destruction runs the other way
// round, so nothing outlives what it was built on.
struct CouponWeb {
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService maker{ca};
  FakeCouponSites sites{ca, maker};
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path())};

  // The protocol settings are shared by the whole process, so a copy of the current ones is
  // changed and put in their place. The destructor resets them, or the next test would inherit
  // these addresses.
  explicit CouponWeb(std::vector<std::string> pages = {}) {
    auto settings = *tovik_sf_core::protocol_settings::current();
    settings.coupon_redeem_url = FakeCouponSites::redeem_url();
    settings.coupon_code_pages = std::move(pages);
    tovik_sf_core::protocol_settings::set(std::move(settings));
  }
  ~CouponWeb() { tovik_sf_core::protocol_settings::reset(); }

  // Requests to the sites come before those to the maker, whatever their real order. An index into
  // the result is an order of arrival only for a path that one of the two servers answers.
  std::vector<tovik_sf_test::RecordedRequest> sent(const std::string& path) const {
    std::vector<tovik_sf_test::RecordedRequest> out;
    for (auto& r : sites.requests())
      if (r.path == path) out.push_back(r);
    for (auto& r : maker.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  void crawl_once(coupon::AccountIds ids = {7, 12, 3}) {
    crawl::crawl_and_attempt({regs, "s1|Anna", ids, &sites.outbound(), {}});
  }
};

TEST(CouponWeb, RedeemPostsTheFormAndJudgesTheStatus) {
  CouponWeb web;
  const auto& out = web.sites.outbound();
  ASSERT_TRUE(coupon::redeem_coupon("A&B =+\xC3\xBC", {7, 12, 3}, &out));
  auto posts = web.sent("/redeem");
  ASSERT_EQ(posts.size(), 1u);
  // The ampersand, the equals sign and the plus must be escaped, or the server would split the
  // field or read a plus as a space. The space itself becomes a plus, and ü goes out as its two
  // UTF-8 bytes.
  EXPECT_EQ(posts[0].body, "coupon=A%26B+%3D%2B%C3%BC&paymentstring=7_12_3_1&lang=en");
  EXPECT_EQ(posts[0].header("Content-Type"), "application/x-www-form-urlencoded");
  for (const auto& [status, accepted] : {std::pair{204, true}, {400, false}, {500, false}}) {
    web.sites.redeem_status(status);
    EXPECT_EQ(coupon::redeem_coupon("ABC123", {7, 12, 3}, &out), accepted) << status;
  }
  // Without every id, or without the page's address, nothing is sent.
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon"});
  // A single zero among the three ids is enough to hold the request back.
  EXPECT_FALSE(coupon::redeem_coupon("ABC123", {0, 5, 9}, &out));
  EXPECT_TRUE(logs.contains("Coupon: cannot redeem 'ABC123'. Account ids not loaded yet"));
  tovik_sf_core::protocol_settings::reset();
  EXPECT_FALSE(coupon::redeem_coupon("ABC123", {7, 12, 3}, &out));
  // One post from the first call and three from the status loop. The two refused calls added none.
  EXPECT_EQ(web.sent("/redeem").size(), 4u);
}

TEST(CouponWeb, ACodeWithALineBreakCannotForgeALogLine) {
  CouponWeb web;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon"});
  // The code itself is sent with its line breaks. Only the log shows them as backslash sequences,
  // both after an answer and when the ids are missing.
  EXPECT_TRUE(coupon::redeem_coupon("ABC\n[warn] forged\r", {7, 12, 3}, &web.sites.outbound()));
  EXPECT_FALSE(coupon::redeem_coupon("X\nY", {0, 5, 9}, &web.sites.outbound()));
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{"Coupon: redeem 'ABC\\n[warn] forged\\r' -> accepted (HTTP 200)",
                                      "Coupon: cannot redeem 'X\\nY'. Account ids not loaded yet"}));
}

TEST(CouponWeb, AStalledPageIsARejection) {
  CouponWeb web;
  web.sites.http().on("POST", "/slow", web.sites.http().stall());
  auto settings = *tovik_sf_core::protocol_settings::current();
  settings.coupon_redeem_url = "https://" + std::string(tovik_sf_fake::kCouponPageHost) + "/slow";
  tovik_sf_core::protocol_settings::set(settings);
  tovik_sf_lib::dispatch::Outbound quick;
  // The fixture's own adjustment runs first and the timeout is set after it, so the one second
  // stands whatever the first call put there. The lambda holds the fixture by reference, so quick
  // must not be used after web is gone.
  quick.adjust_http = [&](tovik_sf_core::http::HttpClientOptions& options) {
    web.sites.outbound().adjust_http(options);
    options.request_timeout = std::chrono::seconds(1);
  };
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon"});
  EXPECT_FALSE(coupon::redeem_coupon("SLOW123", {7, 12, 3}, &quick));
  EXPECT_TRUE(logs.contains("Coupon: redeem 'SLOW123' failed: "));
  // Lets the held request go before the fixture and its server are torn down.
  web.sites.http().release_stalled();
}

// Only the status counts: an acceptance whose body breaks off after it is an acceptance.
TEST(CouponWeb, AnAcceptanceWhoseBodyBreaksOffIsAnAcceptance) {
  CouponWeb web;
  web.sites.http().on("POST", "/cut", [](const httplib::Request&, httplib::Response& r) {
    // A hundred bytes are promised and three are written, so the client gets the status line and
    // headers but never a complete body.
    r.set_content_provider(100, "text/html", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("<ht", 3);
      return false;  // the connection ends before the promised length
    });
  });
  auto settings = *tovik_sf_core::protocol_settings::current();
  settings.coupon_redeem_url = "https://" + std::string(tovik_sf_fake::kCouponPageHost) + "/cut";
  tovik_sf_core::protocol_settings::set(settings);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon"});
  EXPECT_TRUE(coupon::redeem_coupon("CUT123", {7, 12, 3}, &web.sites.outbound()));
  EXPECT_TRUE(logs.contains("Coupon: redeem 'CUT123' -> accepted (HTTP 200)"));
}

TEST(CouponWeb, CrawlGathersOncePerSixHoursAndAttemptsOnePerTenMinutes) {
  CouponWeb web({FakeCouponSites::page_url("/list"), FakeCouponSites::page_url("/busy"),
                 FakeCouponSites::page_url("/broken"), FakeCouponSites::page_url("/closed")});
  // The spaces around SHARED1 are trimmed. The code abc would not pass as a candidate in a page's
  // text, being short and without a digit, yet it is taken from the shared list.
  web.maker.answer("GET", "/api/coupons", nlohmann::json::parse(R"({"codes":[{"code":" SHARED1 "},
      {"code":"abc","proven":true}]})"));
  web.maker.answer("POST", "/api/coupons/outcome", nlohmann::json::object());
  // SHARED1 is on this page and on the shared list, so two codes from each place make three
  // together.
  web.sites.page("/list", "<ul><li>Redeem PAGE-CODE1 now</li><li>reward SHARED1</li></ul>");
  web.sites.page("/busy", "slow down", 429);
  web.sites.page("/broken", "oops", 500);
  web.sites.page("/closed", "go away", 403);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon_crawl"});

  web.crawl_once();
  EXPECT_TRUE(logs.contains("Coupon crawl: 2 code(s) from the shared list, 1 already proved to work"));
  EXPECT_TRUE(logs.contains("Coupon crawl: https://codes.guide.example/busy refused us (HTTP 429)"));
  EXPECT_TRUE(logs.contains("Coupon crawl: https://codes.guide.example/closed refused us (HTTP 403)"));
  EXPECT_TRUE(logs.contains("Coupon crawl: 3 code(s) from the shared list and the web together"));
  // SHARED1 goes first although abc is the one marked as proven. The attempts follow the list's
  // order, with the page's own code last.
  ASSERT_EQ(web.sent("/redeem").size(), 1u);
  EXPECT_EQ(web.sent("/redeem")[0].body, "coupon=SHARED1&paymentstring=7_12_3_1&lang=en");
  auto reports = web.sent("/api/coupons/outcome");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, R"({"code":"SHARED1","worked":true})");
  EXPECT_EQ(web.sent("/api/coupons")[0].header("User-Agent"), crawl::kCrawlUserAgent);

  web.crawl_once();  // neither a gathering nor an attempt yet
  EXPECT_EQ(web.sent("/redeem").size(), 1u);
  EXPECT_EQ(web.sent("/api/coupons").size(), 1u);
  // Exactly ten minutes is already enough for the next attempt.
  web.clock.advance(std::chrono::minutes(10));
  web.sites.redeem_status(400);
  web.crawl_once();
  ASSERT_EQ(web.sent("/redeem").size(), 2u);
  // A rejected code is reported as well, with worked set to false.
  EXPECT_EQ(web.sent("/api/coupons/outcome")[1].body, R"({"code":"abc","worked":false})");

  // The next gathering skips the page that refused us and asks the broken one again.
  web.clock.advance(std::chrono::minutes(360));
  // The clock stands at 370 minutes. The last gathering was at 0 and the last attempt at 10, so
  // both are due in this one crawl.
  web.crawl_once();
  EXPECT_EQ(web.sent("/api/coupons").size(), 2u);
  EXPECT_EQ(web.sent("/busy").size(), 1u);
  EXPECT_EQ(web.sent("/closed").size(), 1u);
  EXPECT_EQ(web.sent("/broken").size(), 2u);
  EXPECT_EQ(web.sent("/redeem").size(), 3u);  // PAGE-CODE1
  // The rejected abc is recorded like the accepted codes, which keeps it from being tried again.
  EXPECT_EQ(web.regs.coupons.load_redeemed_coupons("s1|Anna"),
            (std::set<std::string, std::less<>>{"PAGE-CODE1", "SHARED1", "abc"}));

  // Every code tried: no attempt and no report; missing ids: nothing recorded.
  web.clock.advance(std::chrono::minutes(10));
  web.crawl_once();
  EXPECT_EQ(web.sent("/redeem").size(), 3u);
  EXPECT_EQ(web.sent("/api/coupons/outcome").size(), 3u);

  // A day after they refused us, the gathering asks both pages again.
  web.clock.advance(std::chrono::minutes(24 * 60 - 380));
  // 10, 360, 10 and 1060 minutes add up to 1440, a full day since the refusals at minute 0. The
  // last gathering was at 370, so a new one is due too.
  web.crawl_once();
  EXPECT_EQ(web.sent("/busy").size(), 2u);
  EXPECT_EQ(web.sent("/closed").size(), 2u);
}

TEST(CouponWeb, APageWhoseBodyCannotBeReadIsNotCalledUnreachable) {
  CouponWeb web({FakeCouponSites::page_url("/huge"), FakeCouponSites::page_url("/huge-refusal"),
                 FakeCouponSites::page_url("/list")});
  // One byte more than the 4194304 that the log line names as the limit.
  const std::string huge(4 * 1024 * 1024 + 1, 'x');
  web.sites.page("/huge", huge);
  web.sites.page("/huge-refusal", huge, 429);
  web.sites.page("/list", "<ul><li>Redeem PAGE-CODE1 now</li></ul>");
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon_crawl"});
  web.crawl_once();
  EXPECT_TRUE(
      logs.contains("Coupon crawl: https://codes.guide.example/huge body unreadable (the answer is "
                    "larger than 4194304 bytes)"));
  // Its status still counts: a refusal is a refusal whatever its body.
  EXPECT_TRUE(logs.contains("Coupon crawl: https://codes.guide.example/huge-refusal refused us (HTTP 429)"));
  EXPECT_FALSE(logs.contains("unreachable"));
  // The two unreadable pages before it do not end the gathering: the third is still read.
  EXPECT_TRUE(logs.contains("Coupon crawl: https://codes.guide.example/list -> 1 candidate code(s)"));
}

TEST(CouponWeb, CrawlWaitsForTheAccountIds) {
  CouponWeb web;
  web.maker.answer("GET", "/api/coupons", nlohmann::json::parse(R"({"codes":[{"code":"SHARED1"}]})"));
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::coupon_crawl"});
  // Only the middle id is missing. The gathering goes ahead all the same, and just the attempt is
  // held back.
  web.crawl_once({7, 0, 3});
  EXPECT_TRUE(logs.contains("Coupon crawl: account ids not loaded yet. Will retry"));
  EXPECT_TRUE(logs.contains("Coupon crawl: no public code pages are set"));
  // Had SHARED1 been recorded here, the next crawl would pass over it without ever having sent it.
  EXPECT_TRUE(web.regs.coupons.load_redeemed_coupons("s1|Anna").empty());
  web.crawl_once();  // the list stays; the attempt is not held back by the failed one
  EXPECT_EQ(web.sent("/redeem").size(), 1u);
}

}  // namespace
