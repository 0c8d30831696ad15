// Sign-in through the browser against the maker's TLS fake: the start answers, and the poll's
// session states on a fake monotonic clock (its 2-second waits and 300-second limit pass at once).

#include <gtest/gtest.h>

#include "app/web_service/account_commands.hpp"
#include "app/web_service/web_client.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/machine_key.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::account {
namespace {

class BrowserSignInTest : public ::testing::Test {
 protected:
  BrowserSignInTest() {
    env_.set("TSF_ACCOUNT_TOKEN", nullptr);
    testing::set_poll_clock(&clock_);
  }
  ~BrowserSignInTest() override { testing::set_poll_clock(nullptr); }

  dispatch::CommandContext call(const tovik_sf_fake::FakeMakerService& service, std::string_view name) {
    dispatch::CommandContext c;
    c.outbound = &service.outbound();
    c.command = name;
    return c;
  }
  // A poll against answers given one after another (the last repeats).
  dispatch::CommandResult poll(std::vector<std::pair<int, std::string>> answers,
                               std::size_t* checks = nullptr) {
    tovik_sf_test::TestCa ca;
    tovik_sf_fake::FakeMakerService service(ca);
    auto next = std::make_shared<std::size_t>(0);
    service.http().on("GET", "/api/auth/desktop/check/.*",
                      [answers, next](const httplib::Request&, httplib::Response& r) {
                        const auto& [status, body] = answers[std::min(*next, answers.size() - 1)];
                        ++*next;
                        r.status = status;
                        r.set_content(body, "application/json");
                      });
    auto c = call(service, "oauth_poll");
    auto result = oauth_poll(c, {{"sessionId", "s/1 x"}});
    if (checks != nullptr) *checks = service.requests().size();
    if (!service.requests().empty()) last_path_ = service.requests().back().path;
    return result;
  }

  tovik_sf_test::ScopedEnv env_;
  tovik_sf_test::ScopedMachineKey machine_key_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeMakerService service_{ca_};
  std::string last_path_;
};

TEST_F(BrowserSignInTest, StartCommands) {
  for (const char* provider : {"Google", " google", "github"}) {
    auto c = call(service_, "oauth_start");
    EXPECT_EQ(oauth_start(c, {{"provider", provider}}).error(),
              "Invalid provider. Use 'google' or 'discord'.");
  }
  EXPECT_EQ(service_.requests().size(), 0u);

  service_.answer("GET", "/api/auth/desktop/start/discord",
                  {{"sessionId", "abc"}, {"authUrl", "https://x/y"}, {"z", 1}});
  service_.answer("GET", "/api/auth/desktop/start/google",
                  {{"sessionId", "a b/c"}, {"authUrl", "https://evil.test/"}});
  auto c = call(service_, "oauth_start");
  EXPECT_EQ(oauth_start(c, {{"provider", "discord"}})->dump(),
            R"({"sessionId":"abc","authUrl":"https://x/y"})");
  auto w = call(service_, "website_login_start");
  EXPECT_EQ(website_login_start(w, {})->dump(),
            R"({"sessionId":"a b/c","authUrl":"https://tovik-sf.app/api/auth/desktop/website/a%20b%2Fc"})");
  EXPECT_EQ(service_.requests().at(0).header("User-Agent"), "TovikSF-Desktop/1.0");

  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService broken(ca);
  broken.answer("GET", "/api/auth/desktop/start/google", {{"sessionId", "abc"}});
  auto b = call(broken, "website_login_start");
  EXPECT_TRUE(website_login_start(b, {}).error().starts_with("Failed to parse response: "));
  auto o = call(broken, "oauth_start");
  EXPECT_TRUE(
      oauth_start(o, {{"provider", "google"}}).error().starts_with("Failed to parse OAuth start response: "));

  tovik_sf_fake::FakeMakerService refused(ca);
  refused.answer("GET", "/api/auth/desktop/start/google", {{"error", "no"}}, 503);
  auto r = call(refused, "oauth_start");
  EXPECT_EQ(oauth_start(r, {{"provider", "google"}}).error(),
            "Server returned status: 503 Service Unavailable");
}

// Once the head is in, the status decides; a body that then breaks off is an unreadable answer.
TEST_F(BrowserSignInTest, AnAnswerWhoseBodyBreaksOffIsNoTransportFailure) {
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeMakerService cut(ca);
  cut.answer_cut("GET", "/api/auth/desktop/start/google", 200);
  cut.answer_cut("GET", "/api/auth/desktop/start/discord", 401);
  cut.answer_cut("GET", "/api/auth/desktop/check/.*", 200);
  auto s = call(cut, "oauth_start");
  const auto started = oauth_start(s, {{"provider", "google"}});
  EXPECT_TRUE(started.error().starts_with("Failed to parse OAuth start response: ")) << started.error();
  auto w = call(cut, "website_login_start");
  const auto website = website_login_start(w, {});
  EXPECT_TRUE(website.error().starts_with("Failed to parse response: ")) << website.error();
  auto r = call(cut, "oauth_start");
  EXPECT_EQ(oauth_start(r, {{"provider", "discord"}}).error(), "Server returned status: 401 Unauthorized");
  auto p = call(cut, "oauth_poll");
  const auto polled = oauth_poll(p, {{"sessionId", "abc"}});
  EXPECT_TRUE(polled.error().starts_with("Failed to parse OAuth status: ")) << polled.error();
  EXPECT_EQ(cut.requests().size(), 4u) << "no check is sent again";
}

TEST_F(BrowserSignInTest, PollOutcomes) {
  struct Case {
    std::vector<std::pair<int, std::string>> answers;
    std::string error;
  };
  const Case cases[] = {
      {{{200, "<html>"}}, "Failed to parse OAuth status: "},
      {{{200, R"({"status":"Pending"})"}}, "Unexpected response from server"},
      {{{200, R"({"status":"success","token":5})"}}, "Missing token in OAuth response"},
      {{{200, R"({"status":"expired"})"}}, "OAuth session expired. Please try again."},
      {{{200, R"({"status":"not_found"})"}}, "OAuth session not found. Please try again."},
      {{{200, R"({"status":"error","error":3})"}}, "Authentication failed"},
      {{{200, R"({"status":"error","error":"Denied"})"}}, "Denied"},
      {{{200, R"([1])"}}, "Unexpected response from server"},
  };
  for (const auto& c : cases) {
    const auto result = poll(c.answers);
    ASSERT_FALSE(result.has_value()) << c.answers[0].second;
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
  }
  EXPECT_EQ(account_token(), std::nullopt);
  const auto empty_error = poll({{200, R"({"status":"error","error":""})"}});
  EXPECT_EQ(empty_error.error(), "");
}

TEST_F(BrowserSignInTest, PendingWaitsThenStoresTheToken) {
  std::size_t checks = 0;
  const auto before = clock_.total_slept();
  const auto result = poll({{500, R"({"status":"pending"})"},
                            {200, R"({"status":"pending"})"},
                            {200, R"({"status":"success","token":"tok 1\n"})"}},
                           &checks);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->dump(), R"({"signed_in":true,"email":""})");
  EXPECT_EQ(checks, 3u) << "a 500 status with pending keeps the poll going";
  EXPECT_EQ(clock_.total_slept() - before, std::chrono::seconds(4)) << "a wait after each pending only";
  EXPECT_EQ(account_token(), "tok 1\n") << "stored exactly as received";
  EXPECT_EQ(last_path_, "/api/auth/desktop/check/s/1 x") << "the id travels as one encoded segment";
}

TEST_F(BrowserSignInTest, GivesUpAfterFiveMinutes) {
  std::size_t checks = 0;
  const auto result = poll({{200, R"({"status":"pending"})"}}, &checks);
  EXPECT_EQ(result.error(), "OAuth login timed out. Please try again.");
  EXPECT_EQ(checks, 151u) << "checks at 0, 2, ..., 300 s";
}

}  // namespace
}  // namespace tovik_sf_lib::account
