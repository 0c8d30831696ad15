#pragma once
// One character's day for the bot module tests: a game session the test fills, its registries on a
// fake clock in a temporary data folder, the program's zone pinned to the day's, and the day context
// a module run gets.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/misc.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/game_session.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

// Where one test's day differs from the others'.
struct DaySetup {
  FakeClock::SystemTime start = FakeClock::default_start() + std::chrono::hours(12);
  const char* zone = "UTC";
  std::string key = "https://s1.sfgame.net/|Anna";
  // The process's item locks read from and write to the day's data folder while the day lives.
  bool item_locks = false;
};

template <typename Session = GameSession>
struct BasicBotDay {
  TempDir dir;
  FakeClock clock;
  const date::time_zone* zone;
  tovik_sf_lib::bot::Registries regs;
  Session session;
  tovik_sf_lib::bot::BotConfig config;
  std::string key;

  explicit BasicBotDay(DaySetup setup = {})
      : clock(setup.start),
        zone(date::locate_zone(setup.zone)),
        regs(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone),
        key(std::move(setup.key)),
        item_locks_(setup.item_locks) {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    if (item_locks_)
      tovik_sf_lib::bot::item::reset_item_locks_for_testing(
          tovik_sf_lib::files::fixed_data_folder(dir.path()));
  }
  ~BasicBotDay() {
    if (item_locks_) tovik_sf_lib::bot::item::reset_item_locks_for_testing({});
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  BasicBotDay(const BasicBotDay&) = delete;
  BasicBotDay& operator=(const BasicBotDay&) = delete;

  tovik_sf_core::gamestate::GameState& state() { return *session.state; }
  tovik_sf_lib::bot::module_run::DayContext context() { return {session, config, regs, clock, key, {}}; }
  tovik_sf_lib::bot::ModuleResult run(
      tovik_sf_lib::bot::ModuleResult (*body)(tovik_sf_lib::bot::module_run::DayContext&)) {
    auto day = context();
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

 private:
  bool item_locks_;
};

using BotDay = BasicBotDay<GameSession>;
// A day whose session answers per command kind.
using KindBotDay = BasicBotDay<KindSession>;

}  // namespace tovik_sf_test
