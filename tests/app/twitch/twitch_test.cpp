// The Twitch viewer window, the page addresses, what an answer of the stream query says, and the
// live check against a TLS fake of the GraphQL host.

#include "app/twitch/twitch.hpp"

#include <gtest/gtest.h>

#include "app/accounts/app_settings.hpp"
#include "app/app.hpp"
#include "app/commands/twitch.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/twitch/webview_embed.hpp"
#include "core/http/http_client.hpp"
#include "core/rfc3339.hpp"
#include "tests/fakes/twitch_gql.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace twitch_test {

namespace twitch = tovik_sf_lib::twitch;
namespace cmd = tovik_sf_lib::commands::twitch;
using tovik_sf_lib::app_settings::AppSettings;
using tovik_sf_lib::dispatch::CommandContext;
using tovik_sf_test::FakeShell;

void set_channel(const std::string& channel, bool notify = true, bool auto_open = true) {
  AppSettings settings = AppSettings::load();
  settings.twitch_channel = channel;
  settings.twitch_notify = notify;
  settings.twitch_auto_open = auto_open;
  ASSERT_TRUE(AppSettings::save(settings).has_value());
}

class TwitchTest : public ::testing::Test {
 protected:
  CommandContext call(const char* name) {
    return CommandContext{
        .shell = &shell, .state = &state, .app_context = nullptr, .outbound = nullptr, .command = name};
  }
  tovik_sf_test::TempDataFolder data;
  FakeShell shell;
  tovik_sf_lib::AppState state;
};

TEST_F(TwitchTest, PageAddresses) {
  struct Case {
    std::optional<std::string> page;
    std::string channel;
    std::string address;
  };
  const Case cases[] = {
      {"login", "", "https://www.twitch.tv/login"},
      {"inventory", "ignored", "https://www.twitch.tv/drops/inventory"},
      {"connections", "x", "https://www.twitch.tv/settings/connections"},
      {"Login", "chan", "https://www.twitch.tv/chan"},
      {std::nullopt, "  chan\u3000", "https://www.twitch.tv/chan"},
      {std::nullopt, "", "https://www.twitch.tv/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(twitch::twitch_page_url(c.page, c.channel), c.address) << c.channel;
}

TEST_F(TwitchTest, OpenMakesTheWindowOrRaisesItWithoutNavigating) {
  set_channel("  sfchan  ");
  auto open = call("twitch_open");
  EXPECT_EQ(cmd::twitch_open(open, {{"page", "login"}}).value().json(), nullptr);
  const auto made = *shell.view("twitch-viewer");
  EXPECT_FALSE(made.child);
  EXPECT_EQ(made.url, "https://www.twitch.tv/login");
  EXPECT_EQ(made.window.title, "Tovik SF: Twitch");
  EXPECT_EQ(made.window.width, 1180);
  EXPECT_EQ(made.window.min_height, 640);
  EXPECT_TRUE(made.spec.on_new_window("https://www.twitch.tv/popup"));

  EXPECT_TRUE(cmd::twitch_open(open, nlohmann::json::object()).has_value());
  EXPECT_EQ(shell.view("twitch-viewer")->url, "https://www.twitch.tv/login");
  EXPECT_EQ(shell.count_calls("show_window:twitch-viewer"), 1u);
  EXPECT_EQ(shell.count_calls("focus_window:twitch-viewer"), 1u);

  set_channel(" \t ");
  EXPECT_EQ(cmd::twitch_open(open, {{"page", "Login"}}).error(), "no Twitch channel configured");
  EXPECT_EQ(shell.count_calls("show_window:twitch-viewer"), 1u);

  // The window manager's close button destroys it.
  shell.user_closes("twitch-viewer");
  auto viewer_open = call("twitch_viewer_open");
  EXPECT_EQ(cmd::twitch_viewer_open(viewer_open, {}).value().json(), false);
  auto close = call("twitch_close");
  EXPECT_EQ(cmd::twitch_close(close, {}).value().json(), nullptr);
}

TEST_F(TwitchTest, OpenReportsTheShellsRefusal) {
  set_channel("chan");
  shell.failures["create_window"] = "no display";
  auto open = call("twitch_open");
  EXPECT_EQ(cmd::twitch_open(open, {}).error(), "could not open the Twitch window: no display");
  EXPECT_EQ(shell.count_calls("listen_close:twitch-viewer"), 0u);
}

TEST_F(TwitchTest, StreamAnswerRules) {
  struct Case {
    const char* body;
    bool read;
    bool live;
  };
  const Case cases[] = {
      {R"([])", false, false},
      {R"({"errors":[{"message":"x"}],"data":{"user":null}})", false, false},
      {R"({"errors":[],"data":{"user":null}})", true, false},
      {R"({"errors":"odd","data":{"user":{"stream":null}}})", true, false},
      {R"({})", false, false},
      {R"({"data":[]})", false, false},
      {R"({"data":{}})", false, false},
      {R"({"data":{"other":1}})", false, false},
      {R"({"data":{"user":null}})", true, false},
      {R"({"data":{"user":{}}})", false, false},
      {R"({"data":{"user":3}})", false, false},
      {R"({"data":{"user":{"id":"1"}}})", false, false},
      {R"({"data":{"user":{"stream":null}}})", true, false},
      {R"({"data":{"user":{"stream":"text"}}})", true, true},
      {R"({"data":{"user":{"stream":7}}})", true, true},
      {"not json", false, false},
  };
  for (const auto& c : cases) {
    const auto answer = twitch::read_stream_answer(c.body);
    ASSERT_EQ(answer.has_value(), c.read) << c.body;
    if (!answer) continue;
    EXPECT_EQ(answer->live, c.live) << c.body;
    EXPECT_FALSE(answer->title || answer->viewers || answer->game || answer->started_at) << c.body;
  }
  const auto full = twitch::read_stream_answer(tovik_sf_fake::FakeTwitchGql::live("Hi", 42));
  ASSERT_TRUE(full && full->live);
  EXPECT_EQ(full->title, "Hi");
  EXPECT_EQ(full->viewers, 42u);
  EXPECT_EQ(full->game, "Shakes & Fidget");
  EXPECT_EQ(full->started_at, "2026-12-17T10:00:00Z");
  for (const char* count : {"-3", "2.5", "\"9\""}) {
    const auto odd = twitch::read_stream_answer(std::string(R"({"data":{"user":{"stream":{"viewersCount":)") +
                                                count + "}}}}");
    ASSERT_TRUE(odd && odd->live) << count;
    EXPECT_FALSE(odd->viewers) << count;
  }
}

TEST_F(TwitchTest, StatusBeforeAnyAnswerIsThePlaceholder) {
  set_channel(" chan ");
  auto status = call("twitch_status");
  EXPECT_EQ(cmd::twitch_status(status, {}).value().dump(),
            R"({"channel":" chan ","known":false,"live":false,"title":null,"viewers":null,"game":null,)"
            R"("started_at":null,"checked_at":null,"check_failed":false})");
}

class LiveCheckTest : public TwitchTest {
 protected:
  LiveCheckTest() : gql(ca) {
    // The desktop notices reach the shell the notifier holds, as the set-up hook hands it over.
    state.app->set(&shell);
    tovik_sf_lib::context::override_outside_addresses(gql.addresses());
    http = client();
  }

  tovik_sf_core::http::HttpClient client() {
    tovik_sf_core::http::HttpClientOptions options;
    tovik_sf_lib::context::outside_addresses().adjust_http(options);
    return tovik_sf_core::http::HttpClient(std::move(options));
  }
  void pass() { twitch::live_check_pass(shell, state.notifier(), http); }
  std::size_t status_events() {
    std::lock_guard lock(shell.views_lock);
    return shell.events.size();
  }

  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeTwitchGql gql;
  tovik_sf_core::http::HttpClient http;
  tovik_sf_test::LogCapture log{{"tovik_sf_lib::twitch"}};
};

TEST_F(LiveCheckTest, GoingLiveLogsNotifiesAndOpensOnceAndAFailedPassChangesNothing) {
  set_channel(" chan ");
  gql.script(
      {{200, gql.live("Drops!", 12)}, {200, gql.live("Drops!", 13)}, {500, "{}"}, {200, gql.live("x", 1)}});
  for (int k = 0; k < 4; ++k)
    pass();

  const auto requests = gql.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].header("Client-Id"), "z8x3c7v2b6n1m5l9k4j0h8g3f7d2s6");
  const auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["variables"]["login"], "chan");
  EXPECT_EQ(body["query"].get<std::string>().size(), 115u);

  EXPECT_EQ(log.count("Twitch:  chan  is live: Drops!"), 1u);  // the channel as stored
  EXPECT_EQ(log.count("is live"), 1u);
  EXPECT_EQ(log.count("check failed, keeping last status"), 1u);
  EXPECT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.count_calls("create_window:twitch-viewer"), 1u);
  EXPECT_EQ(shell.view("twitch-viewer")->url, "https://www.twitch.tv/chan");
  EXPECT_EQ(status_events(), 3u);
  EXPECT_EQ(shell.events.front().first, "twitch://status");

  const auto status = twitch::current_status();
  EXPECT_TRUE(status.known && status.live);
  EXPECT_EQ(status.channel, " chan ");
  EXPECT_EQ(status.title, "x");
  // The check's time in UTC, its zero offset written as "+00:00".
  ASSERT_TRUE(status.checked_at);
  EXPECT_TRUE(tovik_sf_core::parse_rfc3339(*status.checked_at)) << *status.checked_at;
  EXPECT_TRUE(status.checked_at->ends_with("+00:00")) << *status.checked_at;
}

// The stream title is the streamer's text: it stays on the one log line.
TEST_F(LiveCheckTest, AStreamTitleCannotForgeALogLine) {
  set_channel("chan", false, false);
  // Written into the answer's JSON as it stands: escapes the JSON reader turns into a line break and
  // an escape character.
  gql.script({{200, gql.live("Drops!\\n[info] forged\\u001b", 1)}});
  pass();
  EXPECT_EQ(log.count("Twitch: chan is live: Drops!\\n[info] forged\\u{1b}"), 1u);
  EXPECT_EQ(log.count("\n"), 0u);
}

// A check that gets no answer is told apart from one still to come; the next answer clears it.
TEST_F(LiveCheckTest, AFailedFirstCheckIsReportedUntilAnAnswerComes) {
  set_channel("chan");
  gql.script({{500, "{}"}, {200, gql.live("x", 1)}});
  pass();
  auto status = twitch::current_status();
  EXPECT_FALSE(status.known);
  EXPECT_TRUE(status.check_failed);
  pass();
  status = twitch::current_status();
  EXPECT_TRUE(status.known && status.live);
  EXPECT_FALSE(status.check_failed);
}

TEST_F(LiveCheckTest, AnEmbedThatExistsHiddenTooSkipsTheAutoOpen) {
  set_channel("chan");
  ASSERT_TRUE(*tovik_sf_lib::webview_embed::embed(shell, "twitch-embed", "https://www.twitch.tv/chan",
                                                  {0, 0, 100, 100}, {}));
  tovik_sf_lib::webview_embed::hide(shell, "twitch-embed");
  gql.script({{200, gql.live("t", 1)}});
  pass();
  EXPECT_EQ(log.count("auto-open skipped, the viewer is already open in the tab"), 1u);
  EXPECT_FALSE(shell.has_window("twitch-viewer"));
}

TEST_F(LiveCheckTest, UserNullIsStoredAsNotLiveAndAChangedChannelShowsAtOnce) {
  set_channel("gone", false, false);
  gql.script({{200, R"({"data":{"user":null}})"}});
  pass();
  EXPECT_EQ(status_events(), 1u);
  auto status = twitch::current_status();
  EXPECT_TRUE(status.known);
  EXPECT_FALSE(status.live);

  gql.script({{200, gql.live("t", 1)}});
  pass();
  EXPECT_TRUE(shell.notices.empty());
  EXPECT_FALSE(shell.has_window("twitch-viewer"));

  set_channel("other");
  status = twitch::current_status();
  EXPECT_EQ(status.channel, "other");
  EXPECT_TRUE(status.live);  // the old channel's data until the next pass
}

TEST_F(LiveCheckTest, NoChannelSendsNothing) {
  set_channel("   ");
  pass();
  EXPECT_TRUE(gql.requests().empty());
  EXPECT_EQ(status_events(), 0u);
}

TEST_F(LiveCheckTest, TheSetUpHookStartsItAndAStopEndsItAtOnce) {
  set_channel("chan", false, false);
  gql.script({{200, gql.offline()}});
  ASSERT_TRUE(tovik_sf_lib::app::start_background_tasks(shell, state).has_value());
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return status_events() >= 1; }));
  // The check sleeps a minute between passes; the stop wakes it.
  tovik_sf_lib::app::stop_background_tasks();
  EXPECT_EQ(gql.requests().size(), 1u);  // the next pass would be a minute away
}

}  // namespace twitch_test
