// The handover with fake bots (handles without a thread) and a clock whose sleeps pass at once: the
// park step's deadline and poll, each path of the restart, and the one form of the handover key.

#include "app/twitch/account_handover.hpp"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace account_handover_test {

namespace ho = tovik_sf_lib::account_handover;
using ho::HandoverOutcome;
using ho::HandoverSet;
using namespace std::chrono_literals;

// The account's label and the host of its server address; scheme, port and trailing slash are
// dropped.
constexpr char kKey[] = "Anna@s1.sfgame.net";

// Puts Anna's session in slot 0 and leaves the bot table empty, so a test that needs a bot calls
// add_bot(). Marks and outcomes are not part of the fixture: handover_mark and take_outcome are
// given no state object, which is why the looping tests call forget_for_testing() before each
// pass.
class HandoverTest : public ::testing::Test {
 public:
  HandoverTest() {
    env.clock = &clock;
    // Records the index and reports success without touching the bot table, so started is the
    // evidence of a restart.
    env.start_bot = [this](tovik_sf_lib::AppState&, std::size_t index, tovik_sf_lib::config::BotConfig) {
      started.push_back(index);
      return std::expected<void, std::string>{};
    };
    // slots and infos are matched by index, so both entries are added under one lock.
    std::unique_lock lock(state.sessions->lock);
    state.sessions->list.slots.push_back(tovik_sf_test::make_slot("Anna", "https://s1.sfgame.net:443/"));
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.sfgame.net:443/", "Anna", ""});
  }
  void add_bot() { state.bots->bots[0] = std::make_shared<tovik_sf_lib::bot::BotHandle>(); }
  bool has_bot() { return state.bots->bots.contains(0); }

  tovik_sf_lib::AppState state;
  tovik_sf_test::RecordingClock clock;
  ho::HandoverEnv env;
  std::vector<std::size_t> started;
  tovik_sf_test::LogCapture log{{"tovik_sf_lib::account_handover"}};
};

TEST_F(HandoverTest, BothSidesFormTheSameKey) {
  const auto& session = *state.sessions->list.slots[0]->session;
  EXPECT_EQ(ho::handover_key(session.label(), session.server_url), kKey);
  EXPECT_EQ(ho::handover_key("Anna", "https://s1.sfgame.net:443/"), kKey);
  // An address without a readable host still gives a key, with "unknown" in the host's place.
  EXPECT_EQ(ho::handover_key("Anna", "not an address"), "Anna@unknown");
}

TEST_F(HandoverTest, NoBotIsLeftAloneAndTheRestartSaysSo) {
  // With no bot at index 0 the park step returns at once: it marks nothing, does not sleep and
  // logs nothing. The restart is what reports it.
  ho::handover_park(state, 0, kKey, env);
  EXPECT_FALSE(ho::handover_is_marked(HandoverSet::Requested, kKey));
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_TRUE(log.lines().empty());
  ho::handover_restart(state, kKey, 0, "the window was closed", env);
  EXPECT_TRUE(log.contains("Handover: the window was closed; the bot was not running, leaving it alone"));
}

TEST_F(HandoverTest, AWaitingBotParksWithinASecondAndIsReleasedAsReplaced) {
  add_bot();
  // Plays the bot: once it sees the request during the third sleep, it marks itself parked. The
  // clock has already counted the current sleep when this runs, so exactly three sleeps of 250 ms
  // follow, 750 ms in all.
  clock.on_sleep = [&](auto) {
    if (clock.sleeps().size() == 3 && ho::handover_is_marked(HandoverSet::Requested, kKey))
      ho::handover_mark(HandoverSet::Parked, kKey, true);
  };
  ho::handover_park(state, 0, kKey, env);
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>(3, 250ms)));
  EXPECT_TRUE(ho::handover_is_marked(HandoverSet::Requested, kKey));  // holds the bot parked
  EXPECT_TRUE(has_bot());
  EXPECT_TRUE(log.contains("Handover: Anna@s1.sfgame.net parked itself; nothing was interrupted"));

  ho::handover_restart(state, kKey, 0, "the window was closed", env);
  // Clearing Requested lets the parked bot go on, and SessionReplaced records that its login no
  // longer holds. The handle stayed in the table, so nothing is started.
  EXPECT_FALSE(ho::handover_is_marked(HandoverSet::Requested, kKey));
  EXPECT_TRUE(ho::handover_is_marked(HandoverSet::SessionReplaced, kKey));
  EXPECT_TRUE(
      log.contains("Handover: the window was closed; Anna@s1.sfgame.net released. Its session was "
                   "replaced by the client's login, so the next request will log in again."));
  // A second restart finds nothing to undo.
  ho::handover_restart(state, kKey, 0, "the window was closed", env);
  EXPECT_EQ(log.count("leaving it alone"), 1u);
  EXPECT_TRUE(started.empty());
}

// In the second pass the bot parks during the very last sleep. The deadline still wins, and both
// passes must end with a stopped bot.
TEST_F(HandoverTest, TheDeadlineStopsABusyBotEvenOneThatParksInTheLastPoll) {
  for (const bool parks_late : {false, true}) {
    ho::forget_for_testing();
    // The pass before removed the bot, so it has to be added again.
    add_bot();
    // A new clock per pass starts the sleep count at 0, which the comparison with 80 relies on;
    // env.clock must be pointed at it each time.
    tovik_sf_test::RecordingClock fresh;
    env.clock = &fresh;
    fresh.on_sleep = [&](auto) {
      if (parks_late && fresh.sleeps().size() == 80) ho::handover_mark(HandoverSet::Parked, kKey, true);
    };
    ho::handover_park(state, 0, kKey, env);
    EXPECT_EQ(fresh.sleeps().size(), 80u);  // 20 s in steps of 250 ms
    EXPECT_FALSE(has_bot());
    EXPECT_FALSE(ho::handover_is_marked(HandoverSet::Requested, kKey));
    EXPECT_EQ(ho::take_outcome(0), HandoverOutcome::Stopped);
  }
  // The log belongs to the fixture and spans both passes, hence two lines.
  EXPECT_EQ(log.count("Handover: Anna@s1.sfgame.net did not reach its idle within 20s; stopped instead"), 2u);
}

TEST_F(HandoverTest, AStoppedBotIsStartedAgainUnlessSomethingChanged) {
  struct Case {
    const char* what;
    // Runs between the stop and the restart and changes what the restart will find.
    std::function<void(HandoverTest&)> meanwhile;
    bool restarted;
    const char* line;
  };
  const Case cases[] = {
      {"nothing changed", [](HandoverTest&) {}, true,
       "Handover: the window was closed; bot restarted for https://s1.sfgame.net:443/|Anna"},
      {"the user started it", [](HandoverTest& t) { t.add_bot(); }, false, nullptr},
      {"logged out",
       [](HandoverTest& t) {
         t.state.sessions->list.slots[0].reset();
         t.state.sessions->list.infos[0].reset();
       },
       false, "Handover: the window was closed but the account is gone; not restarting"},
      {"another account took the index",
       [](HandoverTest& t) { t.state.sessions->list.slots[0] = tovik_sf_test::make_slot("Bo"); }, false,
       "Handover: the window was closed but the account is gone; not restarting"},
  };
  for (const auto& c : cases) {
    ho::forget_for_testing();
    started.clear();
    // A capture of its own for each case, so that lines from an earlier case cannot satisfy or
    // spoil the checks.
    tovik_sf_test::LogCapture lines({"tovik_sf_lib::account_handover"});
    // Sets the outcome directly, in place of a park step that runs into its deadline.
    ho::handover_outcome(0, HandoverOutcome::Stopped);
    // A handle left over from the case before would look like a bot the user had started.
    state.bots->bots.clear();
    state.sessions->list.slots[0] = tovik_sf_test::make_slot("Anna", "https://s1.sfgame.net:443/");
    state.sessions->list.infos[0] = tovik_sf_lib::SessionInfo{"https://s1.sfgame.net:443/", "Anna", ""};
    c.meanwhile(*this);
    ho::handover_restart(state, kKey, 0, "the window was closed", env);
    EXPECT_EQ(!started.empty(), c.restarted) << c.what;
    if (c.line != nullptr) {
      EXPECT_TRUE(lines.contains(c.line)) << c.what;
    } else {
      EXPECT_TRUE(lines.lines().empty()) << c.what;
    }
    // This mark belongs to the release of a parked bot; a stopped one goes without it, whether
    // restarted or not.
    EXPECT_FALSE(ho::handover_is_marked(HandoverSet::SessionReplaced, kKey)) << c.what;
  }
}

}  // namespace account_handover_test
