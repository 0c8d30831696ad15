// Held actions against a running server clock: the offset's rounding flips by a second between
// answers and every local time an answer held moves with it, while the answer's own stamps stay.

#include <gtest/gtest.h>

#include <functional>

#include "app/bot/daily/cityguard.hpp"
#include "app/bot/fortress_pets/pets.hpp"
#include "tests/support/bot_day.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_test::KindBotDay;

struct Case {
  const char* name;
  // Sets the day up so that the module sends `kind` at once.
  std::function<void(KindBotDay&, tovik_sf_core::LocalTime past)> setup;
  // The local time that moves with the offset.
  std::function<std::optional<tovik_sf_core::LocalTime>&(gs::GameState&)> time;
  tovik_sf_lib::bot::ModuleResult (*run)(tovik_sf_lib::bot::module_run::DayContext&);
  CommandKind kind;
};

// The next answer converts the same stamps with an offset a second further on, or back.
void flip_offset(gs::GameState& s, const Case& c) {
  s.server_time_diff = s.server_time_diff == 0 ? -1 : 0;
  *c.time(s) += std::chrono::seconds(s.server_time_diff == -1 ? 1 : -1);
}

constexpr std::int64_t kStamp = 2'000'000'000;

TEST(SendWatched, AHeldActionStaysHeldWhileTheServerClockRuns) {
  const Case cases[] = {{"pet duel",
                         [](KindBotDay& d, tovik_sf_core::LocalTime past) {
                           d.config.auto_pets_arena = true;
                           d.config.auto_pets_dungeons = d.config.auto_pets_feed = d.config.juice_enable =
                               false;
                           auto& pets = d.state().pets.emplace();
                           pets.opponent.id = 9;
                           pets.opponent.pet_count = 5;
                           pets.opponent.next_free_battle = past;
                           pets.opponent.next_free_battle_stamp = kStamp;
                           pets.habitats[0].pets[0].id = 1;
                           pets.habitats[0].pets[0].level = 10;
                         },
                         [](gs::GameState & s) -> auto& {return s.pets->opponent.next_free_battle;
}
, tovik_sf_lib::bot::pets::run_pets, CommandKind::FightPetOpponent
}  // namespace
, {"city guard collection",
   [](KindBotDay& d, tovik_sf_core::LocalTime past) {
     d.config.auto_quest = d.config.auto_arena = d.config.auto_dungeon = false;
     auto& action = d.state().tavern.current_action;
     action.kind = gs::CurrentAction::Kind::CityGuard;
     action.hours = 8;
     action.busy_until = past;
     action.busy_until_stamp = kStamp;
   },
   [](gs::GameState& s) -> auto& {return s.tavern.current_action.busy_until;
}
, tovik_sf_lib::bot::cityguard::run_cityguard, CommandKind::FinishWork
}
,
}
;
for (const auto& c : cases) {
  KindBotDay d;
  d.session.watched_by(d.regs, d.key);
  d.config.min_mushrooms = 0;
  const auto now = std::chrono::floor<std::chrono::seconds>(d.context().now());
  c.setup(d, now - std::chrono::hours(1));
  d.session.on[c.kind] = [&c](gs::GameState& s, const auto&) -> std::expected<void, GameError> {
    flip_offset(s, c);
    return {};
  };
  for (int cycle = 0; cycle < 6; ++cycle) {
    ASSERT_TRUE(d.run(c.run)) << c.name;
    // The next answer to anything else flips the offset back, as a running clock does.
    flip_offset(d.state(), c);
  }
  EXPECT_EQ(d.session.count(c.kind), 1u) << c.name;
}
}

}  // namespace
