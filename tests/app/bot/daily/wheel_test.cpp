/*
 * A wheel-of-fortune object is driven against a scripted session and a hand-moved clock, and the
 * tests check which commands went out, which marks and waits were left behind and what reached the
 * activity feed. The clock is shared by the marks, cooldowns and events, so advancing it moves
 * them together. The session records what it is sent and answers from a queue of steps, which may
 * change its state or return an error. Its server address decides between the classic and the
 * 32-field wheel, and also forms the first half of the key under which marks are stored.
 */
#include "app/bot/daily/wheel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scripted_session.hpp"
#include "tests/support/zone_guard.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot;
using session_port::WheelResult;
using session_port::WheelReward;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::FortunePayment;
namespace cmd = tovik_sf_core::command::cmd;

// Members are built in declaration order, so the clock must stand above the objects that take it,
// and those above the wheel that takes them.
struct WheelFixture : ::testing::Test {
  tovik_sf_test::ZoneGuard zone{"UTC"};
  tovik_sf_test::FakeClock clock;
  day_marks::DayMarks marks{clock};
  cooldowns::Cooldowns cooldowns{clock};
  activity_events::ActivityEvents events{clock};
  wheel::WheelOfFortune wheel{clock, marks, cooldowns, events};
  tovik_sf_test::ScriptedSession session;
  // Address and name joined by a bar; a test that moves the session to another server has to check
  // marks under that server's own key.
  const std::string key = "https://s1.sfgame.net/|Anna";

  std::vector<CommandKind> kinds() const {
    std::vector<CommandKind> out;
    for (const auto& c : session.sent)
      out.push_back(c.kind());
    return out;
  }
  // The text is captured by value because the step runs later, when the next command is sent and
  // this call has long returned.
  void fail_next_with(std::string text) {
    session.steps.push_back([text](auto&) -> std::expected<void, GameError> {
      return std::unexpected(GameError::server_error(text));
    });
  }
};

// A full bag counts as success, not as an error: two spins return true, send nothing and share a
// single log line.
TEST_F(WheelFixture, AFullBagSendsNothingAndSaysSoOncePerQuarterHour) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot"});
  session.free_slot = false;
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::FreeTurn));
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::FreeTurn));
  EXPECT_TRUE(session.sent.empty());
  EXPECT_EQ(logs.lines(), std::vector<std::string>{
                              key + ": the bag is full, so the wheel is not spun until a slot is free"});
  // No free-turn time is given, so only the bag wait can say no here. It is over at exactly 900
  // seconds.
  EXPECT_FALSE(wheel.wheel_may_spin(std::nullopt, key));
  clock.advance(900s);
  EXPECT_TRUE(wheel.wheel_may_spin(std::nullopt, key));
}

TEST_F(WheelFixture, ClassicAndThirtyTwoFieldWheels) {
  session.server = "https://s1.pandorasf.com/";  // the classic wheel
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::LuckyCoins));
  ASSERT_EQ(kinds(), std::vector<CommandKind>{CommandKind::SpinWheelOfFortune});
  EXPECT_EQ(session.sent[0].get_if<cmd::SpinWheelOfFortune>()->payment, FortunePayment::LuckyCoins);

  session.server = "https://s1.sfgame.net/";
  session.sent.clear();
  // The offered wheel is already known, so the spin goes out directly, without an enter before it.
  session.offered = 3;
  session.known = {3};
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::LuckyCoins));
  ASSERT_EQ(kinds(), std::vector<CommandKind>{CommandKind::SpinWheel});
  EXPECT_EQ(*session.sent[0].get_if<cmd::SpinWheel>(), (cmd::SpinWheel{3, FortunePayment::LuckyCoins}));

  // An unknown wheel is entered first; the spin names the wheel offered after that.
  session.sent.clear();
  session.known = {};
  // This step answers the enter and changes the offer from 3 to 4, so a spin that still named 3
  // would show that the offer was read too early.
  session.steps.push_back([](tovik_sf_test::ScriptedSession& s) -> std::expected<void, GameError> {
    s.offered = 4;
    return {};
  });
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::LuckyCoins));
  ASSERT_EQ(kinds(), (std::vector<CommandKind>{CommandKind::WheelOfFortuneEnter, CommandKind::SpinWheel}));
  EXPECT_TRUE(session.sent[0].get_if<cmd::WheelOfFortuneEnter>()->with_layout);
  EXPECT_EQ(session.sent[1].get_if<cmd::SpinWheel>()->wheel, 4);

  // Not spun for mushrooms; an unreadable address counts as a 32-field server.
  session.sent.clear();
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::Mushrooms));
  session.server = "not an address";
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::Mushrooms));
  EXPECT_TRUE(session.sent.empty());
}

// On the 32-field wheel the turn's line comes before the wheel is entered, and a refused enter keeps
// it.
TEST_F(WheelFixture, TheTurnsLineComesBeforeTheWheelIsEntered) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "a refused enter" : "entered");
    session.sent.clear();
    session.known = {};
    int lines = 0;
    // Stays -1 if the step never runs, so a missing enter cannot pass for an enter that came
    // before the line.
    int said_when_entering = -1;
    session.steps.push_back(
        [&, refused](tovik_sf_test::ScriptedSession& s) -> std::expected<void, GameError> {
          said_when_entering = lines;
          s.offered = 4;
          if (refused) return std::unexpected(GameError::server_error("not now"));
          return {};
        });
    (void)wheel.spin_wheel(session, FortunePayment::LuckyCoins, [&] { ++lines; });
    EXPECT_EQ(said_when_entering, 1);
    EXPECT_EQ(lines, 1);
    // A refused enter ends the turn after one command; otherwise the spin follows as the second.
    EXPECT_EQ(kinds().size(), refused ? 1u : 2u);
  }
}

TEST_F(WheelFixture, AFreeTurnOnThe32FieldWheelSpinsOutTheDay) {
  session.offered = 1;
  session.known = {1};
  // A free turn due exactly now may be spun; one due a second later may not.
  EXPECT_TRUE(wheel.wheel_may_spin(clock.system_now(), key));
  EXPECT_FALSE(wheel.wheel_may_spin(clock.system_now() + 1s, key));
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::FreeTurn));
  // Spun out and done are separate marks: using up the free turn sets the first and leaves the
  // second unset.
  EXPECT_TRUE(marks.spun_out_today(key));
  EXPECT_FALSE(marks.done_today(key));
  EXPECT_FALSE(wheel.wheel_may_spin(std::nullopt, key));
  clock.advance(24h);
  EXPECT_TRUE(wheel.wheel_may_spin(std::nullopt, key));
}

// The refusal text decides the mark. A text naming the free turn, in either letter case, ends just
// the free spins, while "no more turns" without those words also marks the day as done.
TEST_F(WheelFixture, RefusalsBecomeDayMarks) {
  session.offered = 1;
  session.known = {1};
  struct Case {
    const char* text;
    bool spun_out;
    bool done;
    bool bag_wait;
  };
  const Case cases[] = {
      {"Update required", true, true, false},          {"No more FREE TURN today", true, false, false},
      {"free turn: no free ones", true, false, false}, {"no more turns", true, true, false},
      {"You need a free slot", false, false, true},    {"something else", false, false, false},
  };
  for (const auto& c : cases) {
    // Fresh marks and cooldowns for each text, since a mark left by one case would otherwise show
    // up in the next.
    day_marks::DayMarks fresh_marks(clock);
    cooldowns::Cooldowns fresh_cooldowns(clock);
    wheel::WheelOfFortune w(clock, fresh_marks, fresh_cooldowns, events);
    fail_next_with(c.text);
    auto result = w.spin_wheel(session, FortunePayment::FreeTurn);
    // The error still reaches the caller unchanged, even when it has been turned into a mark.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().text(), c.text);
    EXPECT_EQ(fresh_marks.spun_out_today(key), c.spun_out) << c.text;
    EXPECT_EQ(fresh_marks.done_today(key), c.done) << c.text;
    EXPECT_EQ(fresh_cooldowns.cooldown_active(key + "|wheel_bag_full", 900s), c.bag_wait) << c.text;
  }
}

TEST_F(WheelFixture, ANewPrizeGoesToTheFeed) {
  session.server = "https://s1.pandorasf.com/";
  const std::string classic_key = "https://s1.pandorasf.com/|Anna";
  session.result = WheelResult{1, WheelReward::Silver, 0, 250};
  // The result moves from number 1 to number 2 during the first spin, which makes it a new prize.
  // The second spin has no step, so the result stays at 2 and adds no event.
  session.steps.push_back([](tovik_sf_test::ScriptedSession& s) -> std::expected<void, GameError> {
    s.result = WheelResult{2, WheelReward::Mushrooms, 0, 250};
    return {};
  });
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::LuckyCoins));
  // The same result again: nothing new.
  EXPECT_TRUE(wheel.spin_wheel(session, FortunePayment::LuckyCoins));
  auto drained = nlohmann::json::parse(events.drain_activity_events());
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0]["server_url"], "https://s1.pandorasf.com/");
  EXPECT_EQ(drained[0]["key"], "Spun the Wheel of Fortune: +{amount} {reward}");
  EXPECT_EQ(drained[0]["kind"], "success");
  // Parameters are name and value pairs in a list, with the amount as text, ready for the
  // placeholders in the key.
  EXPECT_EQ(drained[0]["params"], nlohmann::json::parse(R"([["amount","250"],["reward","Mushrooms"]])"));
  EXPECT_FALSE(marks.spun_out_today(classic_key));  // a free turn spins out only the 32-field wheel

  EXPECT_EQ(wheel::reward_word(WheelReward::PetItem), "a Pet Item");
  EXPECT_EQ(wheel::reward_word(WheelReward::Unknown), "a reward");
  EXPECT_EQ(wheel::reward_word(WheelReward::Experience), "XP");
}

}  // namespace
