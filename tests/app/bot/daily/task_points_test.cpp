// The task-points planner: its states, the attribute and wheel candidates with the progress the
// server has not reported yet, and that an unreachable goal plans nothing that costs.

#include "app/bot/shared/task_points.hpp"

#include <gtest/gtest.h>

#include "tests/support/gear_day.hpp"

namespace {

namespace tp = tovik_sf_lib::bot::task_points;
namespace gs = tovik_sf_core::gamestate;
using gs::TaskType;
using tp::TaskPlanState;

// Every plan() call works from the current state and config, so a test changes one field between
// two calls and compares the results. The constructor switches on all the paid and free helpers
// the planner may use; a test that wants one refused switches it off again.
struct PlanDay : tovik_sf_test::GearDay {
  PlanDay() {
    config.event_tasks_push = true;
    config.auto_skills = config.auto_lucky_turn = config.auto_dice_game = true;
    config.min_lucky_coins = 0;
    // The fifth value is Luck. Tasks name it by payload 5, counted from one, while this array is
    // indexed from zero, so index 4 is the one to change.
    state().character.attribute_basis = {10, 10, 10, 10, 30};
  }
  tovik_sf_core::LocalDateTime now() const {
    const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
    return tovik_sf_core::LocalDateTime(wall.time_since_epoch());
  }
  // Tasks worth `points` each; one unclaimed chest at `target`.
  void event(std::vector<gs::Task> tasks, std::uint32_t target) {
    auto& e = state().specials.tasks.event;
    e.tasks = std::move(tasks);
    e.rewards[0].required_points = target;
  }
  tp::TaskPointsPlan plan() { return tp::plan_task_points(regs, state(), config, key, now()); }
};

gs::Task plan_task(TaskType typ, std::uint64_t current, std::uint64_t target, std::uint32_t points = 10,
                   std::uint8_t payload = 0) {
  return gs::Task{typ, payload, current, target, points};
}

TEST(TaskPoints, OffNoEventAndDone) {
  PlanDay d;
  d.event({plan_task(TaskType::PlayGameOfDice, 0, 3)}, 10);
  d.config.event_tasks_push = false;
  EXPECT_EQ(d.plan().state, TaskPlanState::Off);
  d.config.event_tasks_push = true;
  // An end equal to the current second already counts as over; the event needs time left to be
  // planned.
  d.state().specials.tasks.event.end = std::chrono::floor<std::chrono::seconds>(d.now());
  EXPECT_EQ(d.plan().state, TaskPlanState::NoEvent);
  d.state().specials.tasks.event.end.reset();

  PlanDay done;
  // Only the finished dice task earns its 25 points, the untouched beer task adds nothing. With
  // all chests opened, the target shown is those 25 points and no longer the first chest's 10.
  done.event({plan_task(TaskType::PlayGameOfDice, 3, 3, 25), plan_task(TaskType::DrinkBeer, 0, 3)}, 10);
  for (auto& chest : done.state().specials.tasks.event.rewards)
    chest.opened = true;
  const auto plan = done.plan();
  EXPECT_EQ(plan.state, TaskPlanState::Done);
  EXPECT_EQ(plan.earned, 25u);
  EXPECT_EQ(plan.target, 25u);
  EXPECT_EQ(tovik_sf_lib::bot::text_forms::task_label(plan.summary()), "Done, 25 of 25 points: ");
}

TEST(TaskPoints, AttributeTasksCountPointsBoughtSinceTheLastReport) {
  PlanDay d;
  d.event({plan_task(TaskType::Upgrade, 2, 7, 10, 5)}, 10);
  auto plan = d.plan();
  EXPECT_EQ(plan.state, TaskPlanState::Working);
  EXPECT_EQ(plan.attribute, 5u);
  EXPECT_EQ(plan.attribute_points, 5u);
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"Luck, 5 points"}));
  // The first plan() saw Luck at 30. The task still says 2 of 7, so the two points bought since
  // come off the five missing and leave three.
  d.state().character.attribute_basis[4] += 2;  // bought, not yet reported
  plan = d.plan();
  EXPECT_EQ(plan.attribute_points, 3u);

  PlanDay far;
  // 26 missing points are one more than the limit of 25, so the task is dropped whole instead of
  // being bought in part.
  far.event({plan_task(TaskType::Upgrade, 0, 26, 10, 5)}, 10);
  plan = far.plan();
  EXPECT_EQ(plan.attribute, 0u);
  EXPECT_EQ(plan.state, TaskPlanState::Unreachable);
  EXPECT_EQ(plan.lines.front(), "Upgrade(Luck) 0/26: 26 points is more than 25 the bot moves");
}

TEST(TaskPoints, WheelSpinsWithTwoDaysLeft) {
  PlanDay d;
  // Seven spins are missing. With 60 hours to go the plan takes five today and leaves two for
  // later.
  d.event({plan_task(TaskType::SpinWheelOfFortune, 3, 10, 10)}, 10);
  d.state().specials.tasks.event.end =
      std::chrono::floor<std::chrono::seconds>(d.now()) + std::chrono::hours(60);
  d.state().specials.wheel.lucky_coins = 40;
  auto plan = d.plan();
  EXPECT_EQ(plan.state, TaskPlanState::Working);
  EXPECT_EQ(plan.wheel_spins, 5u);
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"wheel, 5 spins today (LuckyCoins)"}));

  PlanDay poor;
  poor.event({plan_task(TaskType::SpinWheelOfFortune, 3, 10, 10)}, 10);
  poor.state().specials.tasks.event.end = d.state().specials.tasks.event.end;
  // One coin less than above. The reserve is 0, yet 39 coins are reported as 30, and the plan
  // falls to no spin at all, not to fewer spins.
  poor.state().specials.wheel.lucky_coins = 39;
  plan = poor.plan();
  EXPECT_EQ(plan.wheel_spins, 0u);
  EXPECT_EQ(plan.lines.front(), "SpinWheelOfFortune 3/10: needs 40 lucky coins above the reserve, has 30");
}

TEST(TaskPoints, AnUnreachableGoalPlansOnlyWhatIsFree) {
  PlanDay d;
  // All three tasks together give 10 + 10 + 50 = 70 points, short of 100. Dice games cost nothing
  // and stay planned, while the attribute points would cost and are held back.
  d.event({plan_task(TaskType::PlayGameOfDice, 0, 5, 10), plan_task(TaskType::Upgrade, 0, 3, 10, 5),
           plan_task(TaskType::GetLuckyCoinsFromFlyingTube, 0, 1, 50)},
          100);
  d.state().tavern.dice_game.remaining = 10;
  const auto plan = d.plan();
  EXPECT_EQ(plan.state, TaskPlanState::Unreachable);
  EXPECT_TRUE(plan.dice_wanted);
  EXPECT_EQ(plan.attribute, 0u);
  EXPECT_EQ(
      plan.lines,
      (std::vector<std::string>{
          "GetLuckyCoinsFromFlyingTube 0/1: needs watching ads, which the bot does not", "dice, 5 games",
          "Attribute { attr: Luck, points: 3 }: possible, but the rest cannot be reached, so "
          "nothing is spent"}));

  PlanDay off;
  // The task alone would reach the chest, so the switch is the one thing in the way.
  off.config.auto_dice_game = false;
  off.event({plan_task(TaskType::PlayGameOfDice, 0, 5)}, 10);
  const auto quiet = off.plan();
  EXPECT_FALSE(quiet.dice_wanted);
  EXPECT_EQ(quiet.lines.front(), "PlayGameOfDice 0/5: the dice game is switched off (Auto Dice Game)");
}

}  // namespace
