// The idle game: the sacrifice rules and the toilet clock, the build choice and its amounts, passed-over
// buildings, the wait between passes and the gates before any command.

#include "app/bot/daily/idle_game.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/bot/registries/registries.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace idle = tovik_sf_lib::bot::idle_game;
namespace cmd = tovik_sf_core::command::cmd;
using B = idle::Building;
using tovik_sf_core::BigInt;
using tovik_sf_core::GameError;
using tovik_sf_core::command::IdleUpgradeAmount;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::gamestate::IdleGame;
using tovik_sf_lib::config::IdleBuildStrategy;
using tovik_sf_lib::config::IdleSacrificeStrategy;

// The result is dereferenced unchecked, so the text must be a valid number. Text is used because
// some amounts do not fit in 64 bits.
BigInt idle_big(std::string_view text) {
  return *BigInt::from_text(text);
}

struct IdleDay : tovik_sf_test::BotDay {
  IdleDay()
      : tovik_sf_test::BotDay({.start = tovik_sf_test::FakeClock::default_start() + std::chrono::hours(10)}) {
    // These marks outlive a single IdleDay. Without the reset, the waits and clocks of an earlier
    // test, or of an earlier row in a loop, would decide the next one.
    idle::reset_idle_marks_for_testing();
    // Well above the level 105 that the run asks for, so tests about building are not stopped at
    // that gate.
    state().character.level = 200;
    auto& game = state().idle_game.emplace();
    for (auto& b : game.buildings) {
      b.upgrade_cost = BigInt(100);
      b.upgrade_cost_10x = BigInt(1000);
      b.upgrade_cost_25x = BigInt(2500);
      b.upgrade_cost_100x = BigInt(10000);
    }
    // Enough for 25 levels at 2500, but not for 100 at 10000. Tests that want single levels lower
    // it to 500, below the price of ten.
    game.current_money = BigInt(5000);
    config.idle_game_sacrifice_active = false;
    // With both ends equal, the wait between passes is exactly 600 seconds and tests can step over
    // it precisely.
    config.idle_game_building_delay_min = config.idle_game_building_delay_max = 600;
  }
  IdleGame& game() { return *state().idle_game; }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return idle::run_idle_game(day);
  }
  bool sacrifice() {
    auto day = context();
    return idle::idle_should_sacrifice(day, game());
  }
  std::vector<std::pair<B, IdleUpgradeAmount>> upgrades() const {
    std::vector<std::pair<B, IdleUpgradeAmount>> out;
    for (const auto& c : session.sent)
      if (const auto* u = c.get_if<cmd::IdleUpgrade>()) out.emplace_back(u->typ, u->amount);
    return out;
  }
  // Each upgrade answer raises the building by its amount.
  void upgrades_go_through(int count) {
    // Each step reads the newest entry in sent, so the session must note a command before it runs
    // the step for it. Buildings are numbered from 1 and the array from 0, hence the minus one.
    // The amount's numeric value is its number of levels. The steps hold this object's address and
    // must not outlive it.
    for (int i = 0; i < count; ++i)
      session.steps.push_back([this](GameState& s) {
        const auto& u = *session.sent.back().get_if<cmd::IdleUpgrade>();
        s.idle_game->buildings[static_cast<std::size_t>(u.typ) - 1].level +=
            static_cast<std::uint32_t>(u.amount);
        return std::expected<void, GameError>{};
      });
  }
};

// The offer must be strictly greater than a threshold. For StaticAmount that is the setting
// itself. For IncreasingAmount it is the banked runes plus a percentage: 200 and 50 give 300, so
// 300 is refused and 301 accepted. For ShareOfBanked it is the percentage alone: 10 of 500 is 50,
// and an offer of 50 is refused.
TEST(IdleGame, SacrificeRules) {
  struct Case {
    IdleSacrificeStrategy strategy;
    std::uint32_t setting;
    const char* banked;
    const char* offer;
    bool yes;
  } cases[] = {
      {IdleSacrificeStrategy::StaticAmount, 1000, "0", "1000", false},
      {IdleSacrificeStrategy::StaticAmount, 1000, "0", "1001", true},
      {IdleSacrificeStrategy::StaticAmount, 0, "0", "1", true},
      {IdleSacrificeStrategy::IncreasingAmount, 50, "200", "300", false},
      {IdleSacrificeStrategy::IncreasingAmount, 50, "200", "301", true},
      {IdleSacrificeStrategy::IncreasingAmount, 50, "0", "1", true},  // the minimum below is 0
      {IdleSacrificeStrategy::ShareOfBanked, 0, "500", "1", true},
      {IdleSacrificeStrategy::ShareOfBanked, 10, "500", "50", false},
      // Past what 64 bits hold, compared exactly.
      {IdleSacrificeStrategy::StaticAmount, 1000, "0", "100000000000000000000000000000", true},
  };
  for (const auto& c : cases) {
    IdleDay day;
    day.config.idle_game_sacrifice_strategy = c.strategy;
    // The row's number goes into all three settings, so whichever strategy the row names finds it
    // in its own.
    day.config.idle_game_sacrifice_static = day.config.idle_game_sacrifice_increasing_amount =
        day.config.idle_game_sacrifice_share_pct = c.setting;
    day.config.idle_game_sacrifice_increasing_min = 0;
    day.game().current_runes = idle_big(c.banked);
    day.game().sacrifice_runes = idle_big(c.offer);
    EXPECT_EQ(day.sacrifice(), c.yes) << static_cast<int>(c.strategy) << " " << c.offer;
  }

  IdleDay day;
  day.config.idle_game_sacrifice_strategy = IdleSacrificeStrategy::EverySoOften;
  day.config.idle_game_sacrifice_every_min = 90;
  day.game().sacrifice_runes = BigInt(5);
  // With no earlier sacrifice on record the answer is yes at once, and that yes starts the 90
  // minutes. The no at 89 minutes does not start them again, so one minute later the answer is
  // yes.
  EXPECT_TRUE(day.sacrifice());
  day.clock.advance(std::chrono::minutes(89));
  EXPECT_FALSE(day.sacrifice());
  day.clock.advance(std::chrono::minutes(1));
  EXPECT_TRUE(day.sacrifice());
}

TEST(IdleGame, ToiletClockCountsCyclesAndAManualSacrificeStartsItAgain) {
  IdleDay day;  // 10:00
  day.config.idle_game_sacrifice_strategy = IdleSacrificeStrategy::ToiletCycles;
  day.config.idle_game_sacrifice_toilet_cycles = 3;
  auto& toilet = day.game().buildings[9];
  toilet.level = 1;
  const auto midnight = std::chrono::floor<std::chrono::days>(day.context().now());
  // A cycle from 8:00 to 12:00 lasts four hours. The running cycle counts as the first of three,
  // so two more follow its end: 12:00 plus 8 hours is 20:00.
  toilet.cycle_start = std::chrono::local_seconds(midnight) + std::chrono::hours(8);
  toilet.cycle_end = std::chrono::local_seconds(midnight) + std::chrono::hours(12);
  // The rune count is remembered when the clock is armed. A different count later means that a
  // sacrifice has happened in between.
  day.game().current_runes = BigInt(7);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::idle_game"});
  EXPECT_FALSE(day.sacrifice());  // armed for 20:00
  day.clock.advance(std::chrono::hours(9) + std::chrono::minutes(59));
  EXPECT_FALSE(day.sacrifice());
  EXPECT_TRUE(logs.contains("Toilet Cycles: sacrificing when the toilet's cycle ends at 20:00"));
  day.clock.advance(std::chrono::minutes(1));
  EXPECT_TRUE(day.sacrifice());

  // Armed again; the runes change before the target: no, and the next call arms anew.
  day.config.idle_game_sacrifice_toilet_cycles = 1;
  // With one cycle wanted, the target is the end of the running cycle, an hour from now.
  toilet.cycle_end = std::chrono::floor<std::chrono::seconds>(day.context().now()) + std::chrono::hours(1);
  toilet.cycle_start = *toilet.cycle_end - std::chrono::hours(4);
  EXPECT_FALSE(day.sacrifice());
  day.game().current_runes = BigInt(9);
  day.clock.advance(std::chrono::hours(1));
  // The target time is reached, but the runes went from 7 to 9, so the clock is dropped instead of
  // firing.
  EXPECT_FALSE(day.sacrifice());

  // The toilet on the never-list: no, said why, and the clock is gone.
  EXPECT_FALSE(day.sacrifice());  // armed
  day.config.idle_game_exclude = {"toilet"};
  // A toilet that is not built and may never be bought has no cycles to count, so waiting for one
  // would never end.
  toilet.level = 0;
  EXPECT_FALSE(day.sacrifice());
  EXPECT_TRUE(logs.contains("the toilet is on the list of buildings never to upgrade"));
  toilet.level = 1;
  day.clock.advance(std::chrono::hours(2));
  EXPECT_FALSE(day.sacrifice());  // arms a new clock instead of firing the dropped one
}

TEST(IdleGame, BuildChoiceAmountsAndExclusions) {
  using tovik_sf_lib::config::IdleOrderStep;
  {  // 30 levels missing, money between the 25x and 100x costs: 25; then 5 missing: 1 each.
    IdleDay day;
    day.config.idle_game_build_strategy = IdleBuildStrategy::Custom;
    // Only the first step leads to a purchase. Nowhere matches no building, and a target of 0
    // levels is met from the start.
    day.config.idle_game_custom_order = {{"Popcorn Stand", 30}, {"Nowhere", 5}, {"seat", 0}};
    day.config.idle_game_custom_fallback = false;
    // The limit ends the pass at 27 of the 30 levels. With 5 missing after the first upgrade, ten
    // at once would overshoot, so single levels follow.
    day.config.idle_game_building_max_commands = 3;
    day.upgrades_go_through(3);
    ASSERT_TRUE(day.run());
    EXPECT_EQ(day.upgrades(),
              (std::vector<std::pair<B, IdleUpgradeAmount>>{{B::PopcornStand, IdleUpgradeAmount::TwentyFive},
                                                            {B::PopcornStand, IdleUpgradeAmount::One},
                                                            {B::PopcornStand, IdleUpgradeAmount::One}}));
  }
  {  // Cheapest: the lowest cost, the lower number on a tie; excluded and unbuyable ones are passed.
    IdleDay day;
    day.config.idle_game_build_strategy = IdleBuildStrategy::Cheapest;
    day.config.idle_game_exclude = {"Deadly Trap"};
    day.config.idle_game_building_max_commands = 0;  // counts as one
    day.game().current_money = BigInt(500);          // one level at a time
    auto& b = day.game().buildings;
    for (auto& x : b)
      x.upgrade_cost = BigInt(900);
    b[0].upgrade_cost = BigInt(0);   // the Seat is not for sale
    b[5].upgrade_cost = BigInt(10);  // excluded
    // Indexes 3 and 6 tie at 20, and the lower one, the Trap, wins. The two cheaper prices, 0 and
    // 10, must both be passed over to get here.
    b[3].upgrade_cost = b[6].upgrade_cost = BigInt(20);
    day.upgrades_go_through(1);
    ASSERT_TRUE(day.run());
    EXPECT_EQ(day.upgrades(),
              (std::vector<std::pair<B, IdleUpgradeAmount>>{{B::Trap, IdleUpgradeAmount::One}}));
  }
  {  // ToiletCycles after the order is met buys the first toilet.
    IdleDay day;
    day.config.idle_game_build_strategy = IdleBuildStrategy::Custom;
    day.config.idle_game_custom_order = {{"Seat", 1}};
    day.config.idle_game_custom_fallback = false;
    day.config.idle_game_sacrifice_active = true;
    day.config.idle_game_sacrifice_strategy = IdleSacrificeStrategy::ToiletCycles;
    // Level 5 already exceeds the one level the order asks for. With the fallback off nothing else
    // would be bought, but ToiletCycles needs a toilet to count by.
    day.game().buildings[0].level = 5;
    day.upgrades_go_through(1);
    ASSERT_TRUE(day.run());
    EXPECT_EQ(day.upgrades(),
              (std::vector<std::pair<B, IdleUpgradeAmount>>{{B::Toilet, IdleUpgradeAmount::One}}));
  }
}

TEST(IdleGame, ABuildingThatDoesNotGoUpIsPassedOverAndPassesWait) {
  IdleDay day;
  day.config.idle_game_build_strategy = IdleBuildStrategy::Cheapest;
  day.game().current_money = BigInt(500);
  // Index 1 is the Popcorn Stand, now the cheapest at 50 while the others cost 100.
  day.game().buildings[1].upgrade_cost = BigInt(50);
  // The answer is a success and the money changes, so only comparing the level before and after
  // shows that the upgrade did not take.
  day.session.steps.push_back([](GameState& s) {  // money taken, level unchanged
    s.idle_game->current_money = BigInt(450);
    return std::expected<void, GameError>{};
  });
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::idle_game"});
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(logs.contains("Idle game: PopcornStand did not go up, so it is passed over for now"));
  ASSERT_TRUE(day.run());  // inside the 600 s wait
  // The first run sent its one command, and the second sent none.
  EXPECT_EQ(day.session.sent.size(), 1u);
  day.clock.advance(std::chrono::seconds(600));
  day.upgrades_go_through(1);
  day.config.idle_game_building_max_commands = 1;
  ASSERT_TRUE(day.run());
  // The Popcorn Stand is still the cheapest at 50, so buying the Seat at 100 shows that it stays
  // passed over after the wait. Among the buildings at 100, the Seat has the lowest number.
  EXPECT_EQ(day.upgrades().back(), (std::pair{B::Seat, IdleUpgradeAmount::One}));

  // A refused upgrade is the run's error.
  day.clock.advance(std::chrono::seconds(600));
  day.session.steps.push_back([](GameState&) { return std::unexpected(GameError::server_error("no")); });
  EXPECT_FALSE(day.run());
}

TEST(IdleGame, GatesBeforeAnyCommand) {
  {
    IdleDay day;
    day.state().character.level = 104;
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::idle_game"});
    ASSERT_TRUE(day.run());
    ASSERT_TRUE(day.run());
    // Two runs and one line: the reason is not written again each time the run comes by.
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.contains("the Arena Manager needs level 105, this character is 104"));
    EXPECT_TRUE(day.session.sent.empty());
  }
  {
    IdleDay day;
    // A 1 followed by 151 zeros. With this many runes banked the run ends well but sends neither a
    // sacrifice nor an upgrade, though the money would pay for one.
    day.game().current_runes = *BigInt::from_text("1" + std::string(151, '0'));
    day.game().sacrifice_runes = BigInt(5);
    day.config.idle_game_sacrifice_active = true;
    ASSERT_TRUE(day.run());
    EXPECT_TRUE(day.session.sent.empty());
  }
  {
    IdleDay day;
    // A character without an idle game is no error, as there is simply nothing to do. A session
    // without any game state is one.
    day.state().idle_game.reset();
    ASSERT_TRUE(day.run());
    day.session.state.reset();
    EXPECT_FALSE(day.run());
  }
}

TEST(IdleGame, WaitBetweenPasses) {
  tovik_sf_lib::bot::BotConfig config;
  // The wait is picked by the part of the time below one second, here 123456789 nanoseconds. The
  // whole seconds have no influence on it.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
                  std::chrono::nanoseconds(123'456'789);
  config.idle_game_building_delay_min = config.idle_game_building_delay_max = 600;
  EXPECT_EQ(idle::idle_build_wait(config, at), std::chrono::seconds(600));
  config.idle_game_building_delay_max = 300;  // below the minimum
  EXPECT_EQ(idle::idle_build_wait(config, at), std::chrono::seconds(600));
  config.idle_game_building_delay_min = 0;
  // From 0 to this maximum there are 4294967296 possible waits. In 32 bits that count would wrap
  // to 0, and the remainder would be a division by zero.
  config.idle_game_building_delay_max = 4'294'967'295u;  // the span's width needs 33 bits
  EXPECT_EQ(idle::idle_build_wait(config, at), std::chrono::seconds(123'456'789));
  config.idle_game_building_delay_min = 30;
  config.idle_game_building_delay_max = 120;
  // Both ends count, so 30 to 120 holds 91 values. 123456789 leaves a remainder of 1, which makes
  // the wait 31 seconds.
  EXPECT_EQ(idle::idle_build_wait(config, at), std::chrono::seconds(30 + 123'456'789 % 91));
}

}  // namespace
