#pragma once
// One character's day for the gear module tests: a game session the test fills, its registries on
// a fake clock in a temporary data folder (UTC), the item locks read from there, and the requests
// a run sent.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/misc.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/game_session.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

struct GearDay {
  TempDir dir;
  FakeClock clock{FakeClock::default_start() + std::chrono::hours(12)};
  const date::time_zone* zone = date::locate_zone("UTC");
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::bot::state_file::fixed_data_folder(dir.path()),
                                     zone};
  KindSession session;
  tovik_sf_lib::bot::BotConfig config;
  const std::string key = "https://s1.sfgame.net/|Anna";

  GearDay() {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(
        tovik_sf_lib::bot::state_file::fixed_data_folder(dir.path()));
  }
  ~GearDay() {
    tovik_sf_lib::bot::item::reset_item_locks_for_testing({});
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  tovik_sf_core::gamestate::GameState& state() { return *session.state; }
  std::expected<void, tovik_sf_core::GameError> run(
      std::expected<void, tovik_sf_core::GameError> (*body)(tovik_sf_lib::bot::module_run::DayContext&)) {
    tovik_sf_lib::bot::module_run::DayContext day{session, config, regs, clock, key, {}};
    return body(day);
  }
  void lock(const tovik_sf_core::gamestate::Item& item) {
    ASSERT_TRUE(tovik_sf_lib::bot::item::item_locks().set_item_lock(
        key, tovik_sf_lib::bot::item::lock_identity(tovik_sf_core::gamestate::item_ident(item)), true));
  }
  // The local time of day now, on the fake clock's day.
  void set_local_time(std::chrono::seconds since_midnight) {
    const auto day = std::chrono::floor<std::chrono::days>(clock.system_now());
    clock.set_system_now(day + since_midnight);
  }
};

}  // namespace tovik_sf_test
