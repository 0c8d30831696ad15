/*
 * Drives one shared set of registries from eight threads at once, as bots running side by side
 * would, and then compares totals. Some calls hit one common key and others a key per bot, so both
 * contended and separate entries are covered. A lost update would show as a total that is too
 * small.
 */
#include "app/bot/registries/registries.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/module_habits.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/zone_guard.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;

// Many bots share one set: each registry keeps every call of every thread.
TEST(Registries, BotsOnManyThreadsShareOneSet) {
  // A fixed zone and a clock that is never advanced keep the whole run within one day, so no daily
  // count or ledger starts over midway.
  tovik_sf_test::ZoneGuard zone("UTC");
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  Registries registries(clock, files::fixed_data_folder(dir.path()));
  constexpr int kBots = 8;
  constexpr int kCycles = 63;  // 504 tallies: one save
  std::vector<std::thread> bots;
  for (int b = 0; b < kBots; ++b) {
    // The bot number is copied because the loop changes it while the thread is already running;
    // the rest is shared by reference and outlives the threads.
    bots.emplace_back([&, b] {
      const std::string key = "srv|bot" + std::to_string(b);
      for (int i = 0; i < kCycles; ++i) {
        registries.decision_tally.decision_tally("engine", "cycle_update");
        registries.module_habits.record_module_habit(key + "|Quest", i % 2);
        registries.day_counters.day_counter_increment("shop_refresh", key, 1);
        // The balance falls by 1 per cycle, from 1000 down to 938.
        registries.mushroom_ledger.mushroom_ledger_update(key, 1000 - i,
                                                          mushroom_budget::MushroomBudgetPeriod::Daily);
        registries.activity_events.push_activity_event(key, "n", "info", {});
        registries.log_gate.log_throttled(key + "|x", 10);
      }
    });
  }
  // Every thread must have ended before the totals are read, or they could still be moving.
  for (auto& bot : bots)
    bot.join();
  EXPECT_EQ(registries.decision_tally.decision_tally_snapshot()["engine.cycle_update"], kBots * kCycles);
  // The file holds the state at the 500th tally; the last 4 of 504 are only in memory.
  EXPECT_EQ(dir.read("decision-tally.json"), "{\n  \"engine.cycle_update\": 500\n}");
  EXPECT_EQ(registries.module_habits.snapshot().size(), static_cast<std::size_t>(kBots));
  EXPECT_EQ(nlohmann::json::parse(registries.activity_events.drain_activity_events()).size(),
            static_cast<std::size_t>(kBots * kCycles));
  for (int b = 0; b < kBots; ++b) {
    const std::string key = "srv|bot" + std::to_string(b);
    EXPECT_EQ(registries.day_counters.day_counter_get("shop_refresh", key),
              static_cast<std::uint32_t>(kCycles));
    // The first of 63 updates only sets the starting balance, which leaves 62 falls of 1.
    EXPECT_EQ(registries.mushroom_ledger.mushroom_ledger_read(key).spent,
              static_cast<std::uint32_t>(kCycles - 1));
  }
}

}  // namespace
