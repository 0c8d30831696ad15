// The game window: its address for a server, and an opening with its handover against the fake shell.

#include "app/twitch/twitch_link.hpp"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"

namespace twitch_link_test {

namespace link = tovik_sf_lib::twitch_link;
namespace ho = tovik_sf_lib::account_handover;

TEST(TwitchLink, GameWindowAddresses) {
  struct Case {
    const char* server;
    const char* address;
  };
  const Case cases[] = {
      {"https://s12.sfgame.net/", "https://sfgame.net/"},
      {"https://s12.sfgame.net:8443/path?x#y", "https://sfgame.net/"},
      {"https://user@s3.sfgame.net", "https://sfgame.net/"},
      {"http://localhost:8080/", "https://www.sfgame.net/"},
      {"localhost", "https://www.sfgame.net/"},
      {"", "https://www.sfgame.net/"},
      {"https://S7.PandoraSF.com/", "https://S7.PandoraSF.com/"},
      {"https://pandorasf.com/", "https://pandorasf.com/"},
      {"https://play.pandorasf.com/", "https://play.pandorasf.com/"},
      {"https://s1234.pandorasf.com/", "https://pandorasf.com/"},
      {"https://www.sfgame.net/", "https://www.sfgame.net/"},
      {"https://example.org:abc/", "https://example.org:abc/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link::game_window_url(c.server), c.address) << c.server;
}

class TwitchLinkTest : public ::testing::Test {
 protected:
  TwitchLinkTest() {
    env.clock = &clock;
    std::unique_lock lock(state.sessions->lock);
    state.sessions->list.slots.push_back(tovik_sf_test::make_slot("Anna", "https://s12.sfgame.net:443/"));
    state.sessions->list.infos.push_back(
        tovik_sf_lib::SessionInfo{"https://s12.sfgame.net:443/", "Anna", ""});
    state.sessions->list.slots.push_back(nullptr);
    state.sessions->list.infos.push_back(std::nullopt);
  }
  tovik_sf_lib::AppState state;
  tovik_sf_test::FakeShell shell;
  tovik_sf_test::RecordingClock clock;
  ho::HandoverEnv env;
  tovik_sf_test::LogCapture log{{"tovik_sf_lib::twitch_link", "tovik_sf_lib::account_handover"}};
};

TEST_F(TwitchLinkTest, NoAccountAtTheIndexChangesNothing) {
  for (const std::size_t index : {1, 5})
    EXPECT_EQ(link::open(shell, state, index, env).error(), "no account is selected");
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_EQ(ho::take_outcome(1), ho::HandoverOutcome::LeftAlone);
}

TEST_F(TwitchLinkTest, OpenHoldsTheAccountAndClosingRunsTheRestart) {
  ASSERT_TRUE(link::open(shell, state, 0, env).has_value());
  const auto window = *shell.view("twitch-link");
  EXPECT_EQ(window.url, "https://sfgame.net/");
  EXPECT_EQ(window.window.title, "Tovik SF: Shakes & Fidget");
  EXPECT_EQ(window.window.width, 1240);
  EXPECT_TRUE(
      log.contains("Twitch link: opened https://sfgame.net/ for https://s12.sfgame.net:443/|Anna; the "
                   "account is the window's until it closes"));
  EXPECT_TRUE(link::open_now(shell));

  // Raised, not opened again, whatever the index.
  ASSERT_TRUE(link::open(shell, state, 1, env).has_value());
  EXPECT_EQ(shell.count_calls("create_window:twitch-link"), 1u);
  EXPECT_EQ(shell.count_calls("focus_window:twitch-link"), 1u);

  shell.user_closes("twitch-link");
  EXPECT_FALSE(link::open_now(shell));
  // The close watcher is joined, not left running: once joined, its restart is done.
  link::join_close_watchers();
  EXPECT_TRUE(log.contains("Handover: the window was closed; the bot was not running, leaving it alone"));
  EXPECT_TRUE(link::close(shell).has_value());
}

TEST_F(TwitchLinkTest, AWindowTheShellRefusesRunsTheRestartBeforeTheAnswer) {
  shell.failures["create_window"] = "no display";
  EXPECT_EQ(link::open(shell, state, 0, env).error(), "could not open the game window: no display");
  EXPECT_TRUE(
      log.contains("Handover: the window could not be opened; the bot was not running, leaving it alone"));
}

}  // namespace twitch_link_test
