/*
 * Checks the savings goal that holds back a character's other silver spending. Holding sets or
 * renews the goal, which counts as open for ten minutes; clearing removes it. Only a new goal and
 * a real removal are logged, so a bot may repeat both calls each cycle without filling the log.
 */
#include "app/bot/registries/savings.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_lib::bot::savings::SavingsGoals;

TEST(SavingsGoals, HoldLogsOnceAndLapsesAfterTenMinutes) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::savings"});
  tovik_sf_test::FakeClock clock;
  SavingsGoals goals(clock);
  EXPECT_EQ(goals.savings_goals_open("srv|a"), std::nullopt);
  // An amount of 0 creates no goal, so the next hold still counts as the first and is logged.
  goals.savings_goal_hold("srv|a", 0, "an enchantment");  // nothing at all
  EXPECT_EQ(goals.savings_goals_open("srv|a"), std::nullopt);
  goals.savings_goal_hold("srv|a", 50000, "an enchantment");
  // Replaces the amount without a second line: the log keeps 50000 while the open goal says 60000.
  goals.savings_goal_hold("srv|a", 60000, "an enchantment");
  EXPECT_EQ(logs.lines(),
            std::vector<std::string>{
                "Saving up 50000 silver for an enchantment: other spending is held back until then"});
  EXPECT_EQ(goals.savings_goals_open("srv|a"), "an enchantment (60000)");
  EXPECT_EQ(goals.savings_goals_open("srv|b"), std::nullopt);
  clock.advance(599s);
  EXPECT_EQ(goals.savings_goals_open("srv|a"), "an enchantment (60000)");
  // The goal lapses at exactly 600 seconds, not after them.
  clock.advance(1s);
  EXPECT_EQ(goals.savings_goals_open("srv|a"), std::nullopt);
  // A lapsed goal still exists: holding it again is silent.
  goals.savings_goal_hold("srv|a", 70000, "a companion enchantment");
  EXPECT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(goals.savings_goals_open("srv|a"), "a companion enchantment (70000)");
}

TEST(SavingsGoals, ClearLogsOnlyWhenAGoalWasThere) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::savings"});
  tovik_sf_test::FakeClock clock;
  SavingsGoals goals(clock);
  // Nothing is held yet, so this writes no line; the two lines counted below come from the hold
  // and the first clear after it.
  goals.savings_goal_clear("srv|a");
  goals.savings_goal_hold("srv|a", 10, "an enchantment");
  goals.savings_goal_clear("srv|a");
  goals.savings_goal_clear("srv|a");
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Savings goal 'enchant' cleared");
  EXPECT_EQ(goals.savings_goals_open("srv|a"), std::nullopt);
}

}  // namespace
