// The Skills module: up to 25 points a run, the plan's attribute first, the reserve and the other
// modules' savings goals (600 s), and the price floor a "need more gold" refusal leaves.

#include "app/bot/items/skills.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/bot/items/skills_basket.hpp"
#include "app/bot/registries/savings.hpp"
#include "tests/support/gear_day.hpp"
#include "tests/support/log_capture.hpp"

namespace {

namespace skills = tovik_sf_lib::bot::skills;
namespace gs = tovik_sf_core::gamestate;
namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::GameError;
using tovik_sf_core::command::AttributeType;
using tovik_sf_core::command::CommandKind;

// A day on which Luck is the plan's choice and silver is no limit. The tests change single values
// of it, so a new default here can shift what several of them prove.
struct SkillsDay : tovik_sf_test::GearDay {
  SkillsDay() {
    session.watched_by(regs, key);
    state().character.silver = 1'000'000;
    // Constitution 50 and Luck 20 make the dungeon rule choose Luck. Even 25 points bring Luck
    // only to 45, still below 50, so the choice does not change in the middle of a full run.
    state().character.attribute_basis = {100, 10, 10, 50, 20};
    config.skill_type = tovik_sf_lib::config::SkillType::UniversalDungeon;
    // Off, so that event tasks don't steer the purchases; the one test about them turns it on
    // again.
    config.event_tasks_push = false;
    // Each purchase raises the point and costs 100 silver.
    session.on[CommandKind::UpgradeSkill] = [](gs::GameState& s, const auto& command) {
      const auto* up = command.template get_if<cmd::UpgradeSkill>();
      // Attribute codes start at 1 and the array at 0. Luck, code 5, is element 4.
      ++s.character.attribute_basis[static_cast<std::size_t>(up->attribute) - 1];
      s.character.silver -= 100;
      return std::expected<void, GameError>{};
    };
  }
  // Reads each sent command as an upgrade, so it fits only runs that send nothing else: for
  // another command get_if gives a null pointer.
  std::vector<AttributeType> bought() const {
    std::vector<AttributeType> out;
    for (const auto& c : session.sent)
      out.push_back(c.get_if<cmd::UpgradeSkill>()->attribute);
    return out;
  }
};

TEST(Skills, TwentyFivePointsARunAndThePlansLuckFirst) {
  SkillsDay d;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::skills"});
  ASSERT_TRUE(d.run(skills::run_skills));
  // 25 purchases at 100 silver take 2'500 of 1'000'000, so it is the limit per run that ends the
  // loop, not the money.
  EXPECT_EQ(d.session.sent.size(), skills::kPurchasesPerRun);
  EXPECT_TRUE(log.contains("Skills: bought 25 attribute upgrade(s) this cycle"));
  // The request carries the attribute's code and the value aimed at: 5 is Luck, and 21 is its 20
  // plus one.
  EXPECT_EQ(d.session.requests().front(), "PlayerAttributIncrease:5/21");

  // An Upgrade(Constitution) task asking 2 points: the first two go there, then the chooser (Luck,
  // the lower of Constitution and Luck once Constitution stands higher).
  SkillsDay p;
  p.config.event_tasks_push = true;
  // Constitution and Luck start level at 20. The chooser alone would take Constitution once and
  // then turn to Luck at 21 against 20, so a second Constitution point proves that the task is
  // being followed.
  p.state().character.attribute_basis = {100, 10, 10, 20, 20};
  auto& event = p.state().specials.tasks.event;
  // 4 is Constitution's code, 0 the progress so far, 2 the target and 10 the points earned, which
  // is just what the first reward asks.
  event.tasks = {gs::Task{gs::TaskType::Upgrade, 4, 0, 2, 10}};
  event.rewards[0].required_points = 10;
  // The counter lives in the lambda, hence mutable. The third purchase is applied and then
  // answered with an error, which ends the loop after three commands. The task's own progress is
  // left at 0, so turning to Luck after two points rests on what the run itself keeps track of.
  p.session.on[CommandKind::UpgradeSkill] = [n = 0](gs::GameState& s, const auto& command) mutable {
    const auto* up = command.template get_if<cmd::UpgradeSkill>();
    ++s.character.attribute_basis[static_cast<std::size_t>(up->attribute) - 1];
    s.character.silver -= 100;
    if (++n == 3) return std::expected<void, GameError>{std::unexpected(GameError::server_error("stop"))};
    return std::expected<void, GameError>{};
  };
  // A refusal in the middle of the loop ends the buying but does not make the run fail.
  ASSERT_TRUE(p.run(skills::run_skills));
  EXPECT_EQ(p.bought(), (std::vector<AttributeType>{AttributeType::Constitution, AttributeType::Constitution,
                                                    AttributeType::Luck}));
}

TEST(Skills, NeedMoreGoldLeavesAFloorOfTheSpendableSilverPlusOne) {
  SkillsDay d;
  d.state().character.silver = 1;
  d.session.on[CommandKind::UpgradeSkill] = [](gs::GameState&,
                                               const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("You need more gold"));
  };
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::skills"});
  ASSERT_TRUE(d.run(skills::run_skills));
  // The floor is kept per character and attribute code. Refused with 1 silver to spend, Luck must
  // cost at least 2.
  EXPECT_EQ(d.regs.skill_floors.skill_price_floor(d.key, 5), 2u);
  EXPECT_EQ(log.count("Skills: cannot upgrade Luck (20 -> 21)"), 1u);
  ASSERT_TRUE(d.run(skills::run_skills));  // 1 silver is below the floor: nothing asked
  EXPECT_EQ(d.session.sent.size(), 1u);
  EXPECT_TRUE(
      log.contains("Skills: holding at the Save Money reserve. Spendable 1, next Luck costs about 2"));
  // The floor itself is enough to ask again: 2 silver against a floor of 2 sends a second request,
  // while 1 silver sent none.
  d.state().character.silver = 2;
  ASSERT_TRUE(d.run(skills::run_skills));
  EXPECT_EQ(d.session.sent.size(), 2u);
}

TEST(Skills, SavingsGoalsCountUntilTheyAreSixHundredSecondsOld) {
  struct Case {
    std::chrono::seconds age;
    bool buys;
  };
  // The two ages lie on either side of the limit: at 599 seconds the goal still holds the silver
  // back, at 600 it no longer counts.
  for (const Case c : {Case{std::chrono::seconds(599), false}, Case{std::chrono::seconds(600), true}}) {
    SkillsDay d;
    d.state().character.silver = 500;
    // The goal's age runs from this call, so the clock may be advanced only after it. The goal
    // equals the whole balance: 500 - 500 leaves 0 to spend.
    d.regs.savings_goals.savings_goal_hold(d.key, 500, "an enchantment");
    d.clock.advance(c.age);
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::skills"});
    ASSERT_TRUE(d.run(skills::run_skills));
    EXPECT_EQ(!d.session.sent.empty(), c.buys) << c.age.count();
    if (!c.buys) {
      // The price reads "unknown" because no refusal has left a floor for Luck on this day; after
      // one, the line gives the floor instead.
      EXPECT_TRUE(
          log.contains("Skills: holding back so the balance can build up. Saving for an enchantment (500). "
                       "Spendable after that: 0, next Luck costs about unknown"));
    }
  }
}

TEST(Skills, WaitsOnExpeditionsAndNeverWhenTheSwitchIsOff) {
  SkillsDay d;
  d.state().tavern.current_action.kind = gs::CurrentAction::Kind::Expedition;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::skills"});
  ASSERT_TRUE(d.run(skills::run_skills));
  EXPECT_TRUE(d.session.sent.empty());
  EXPECT_TRUE(log.contains("Skills: waiting for the current quest to finish (Expedition)"));
  EXPECT_FALSE(log.contains("waiting until we're done adventuring"));

  // The action's times read as date-times, not as counts.
  SkillsDay questing;
  auto& action = questing.state().tavern.current_action;
  action.kind = gs::CurrentAction::Kind::Quest;
  // Both values come back in the log line, so the text pins the quest number and each part of the
  // date and time, with leading zeros.
  action.quest_idx = 2;
  action.busy_until = tovik_sf_core::LocalTime{std::chrono::local_days{std::chrono::year{2024} / 5 / 6}} +
                      std::chrono::hours(7) + std::chrono::minutes(8) + std::chrono::seconds(9);
  ASSERT_TRUE(questing.run(skills::run_skills));
  EXPECT_TRUE(
      log.contains("Skills: waiting for the current quest to finish (Quest { quest_idx: 2, busy_until: "
                   "2024-05-06T07:08:09 })"));

  // A server that takes the point without raising it is not asked again in the run.
  SkillsDay ignored;
  // Drops the constructor's handler, so an accepted upgrade leaves Luck at 20. Without the stop
  // after one try, the loop would send the same request up to the limit.
  ignored.session.on.clear();
  ASSERT_TRUE(ignored.run(skills::run_skills));
  EXPECT_EQ(ignored.session.sent.size(), 1u);

  // A reserve whose silver value overflows leaves nothing to spend.
  SkillsDay reserve;
  reserve.config.save_money = true;
  // The setting is in gold and the balance in silver, 100 to the gold. A tenth of the largest
  // value times 100 is ten times more than 64 bits hold.
  reserve.config.min_gold = std::numeric_limits<std::uint64_t>::max() / 10;
  ASSERT_TRUE(reserve.run(skills::run_skills));
  EXPECT_TRUE(reserve.session.sent.empty());
}

TEST(Skills, AnUpgradeThatDidNotTakeIsLoggedAndCountedBeforeTheLoopEnds) {
  struct Case {
    const char* name;
    std::uint64_t charged;  // silver the answer takes without raising the point
  };
  for (const Case c : {Case{"answer changes nothing", 0}, Case{"silver taken, no point", 100}}) {
    SkillsDay d;
    // The handler takes the row by reference, which holds because the row outlives the day that
    // keeps the handler.
    d.session.on[CommandKind::UpgradeSkill] = [&c](gs::GameState& s, const auto&) {
      s.character.silver -= c.charged;
      return std::expected<void, GameError>{};
    };
    tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::skills"});
    ASSERT_TRUE(d.run(skills::run_skills)) << c.name;
    EXPECT_EQ(d.session.sent.size(), 1u) << c.name;
    // The 21 is the value asked for, not one read back, since the handler never raises the
    // attribute. The silver is read after the answer: 1'000'000 in the first row and 999'900 in
    // the second.
    EXPECT_EQ(log.count(fmt::format("Skills: upgraded Luck from 20 to 21 for Warrior (silver 1000000 -> {})",
                                    1'000'000 - c.charged)),
              1u)
        << c.name;
    EXPECT_EQ(log.count("Skills: bought 1 attribute upgrade(s) this cycle"), 1u) << c.name;
  }
}

}  // namespace
