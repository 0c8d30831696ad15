// The registries every bot writes through: a save under way holds no other bot's update up, and
// the file ends with the newest state.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/held_write.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot;

// Bot a's update saves and is held in its write; bot b's update (which saves too) must finish
// meanwhile. Then a's write goes on, and a's thread writes b's newer state after its own.
void expect_not_held_up(const std::function<void()>& saving_update_a, const std::function<void()>& update_b) {
  tovik_sf_test::HeldWrite held;
  std::thread a(saving_update_a);
  held.wait_until_held();
  auto b = std::async(std::launch::async, update_b);
  const bool went_on = b.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "an update waited for another bot's write";
  EXPECT_EQ(held.writes(), 1);
  held.release();
  b.get();
  a.join();
  EXPECT_EQ(held.writes(), 2);
}

TEST(SharedWrites, ADecisionTallySaveHoldsNoOtherBotUp) {
  tovik_sf_test::TempDir dir;
  decision_tally::DecisionTally tally(state_file::fixed_data_folder(dir.path()));
  for (int i = 0; i < 499; ++i)
    tally.decision_tally("engine", "cycle_update");
  expect_not_held_up([&] { tally.decision_tally("combat", "first"); },
                     [&] {
                       for (int i = 0; i < 500; ++i)
                         tally.decision_tally("dungeon", "held_back");
                     });
  EXPECT_EQ(dir.read("decision-tally.json"), decision_tally::serialise(tally.decision_tally_snapshot()));
}

TEST(SharedWrites, ADayCounterSaveHoldsNoOtherBotUp) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  day_marks::DayCounters counters(clock, state_file::fixed_data_folder(dir.path()));
  expect_not_held_up([&] { counters.day_counter_increment("shop_refresh", "s|a", 1); },
                     [&] { counters.day_counter_increment("shop_refresh", "s|b", 2); });
  day_marks::DayCounters again(clock, state_file::fixed_data_folder(dir.path()));
  EXPECT_EQ(again.day_counter_get("shop_refresh", "s|a"), 1u);
  EXPECT_EQ(again.day_counter_get("shop_refresh", "s|b"), 2u);
}

}  // namespace
