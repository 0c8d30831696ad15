#include "app/bot/daily/quest_arena.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <chrono>

#include "app/bot/dungeons/dungeon.hpp"

namespace tovik_sf_lib::bot::quest {

namespace {

std::string quest_time_debug(tovik_sf_core::LocalTime at) {
  return date::format("%FT%T", date::local_seconds{at.time_since_epoch()});
}

std::string quest_busy_debug(const std::optional<tovik_sf_core::LocalTime>& at) {
  return at ? quest_time_debug(*at) : std::string("None");
}

}  // namespace

bool arena_fight_free(const tovik_sf_core::gamestate::GameState& state, tovik_sf_core::LocalDateTime now) {
  if (state.arena.fights_for_xp > 9) return false;
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  return !state.arena.next_free_fight || *state.arena.next_free_fight <= secs;
}

bool dungeon_fight_free(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state) {
  const auto& next = state.dungeons.next_free_fight;
  if (next && *next > std::chrono::floor<std::chrono::seconds>(day.now())) return false;
  // Not worth waiting for when the dungeon module has nothing it would fight.
  const auto& marks = day.regs.dungeon;
  return !dungeon::all_dungeons_parked(marks, day.key, state) &&
         !marks.dungeon_parked(day.key, state.character.level, dungeon::open_dungeon_count(state));
}

std::string action_debug_form(const tovik_sf_core::gamestate::CurrentAction& action) {
  using Kind = tovik_sf_core::gamestate::CurrentAction::Kind;
  switch (action.kind) {
    case Kind::Idle:
      return "Idle";
    case Kind::Expedition:
      return "Expedition";
    case Kind::CityGuard:
      return fmt::format("CityGuard {{ hours: {}, busy_until: {} }}", action.hours,
                         quest_busy_debug(action.busy_until));
    case Kind::Quest:
      return fmt::format("Quest {{ quest_idx: {}, busy_until: {} }}", action.quest_idx,
                         quest_busy_debug(action.busy_until));
    case Kind::Unknown:
      break;
  }
  return fmt::format("Unknown({})", action.busy_until
                                        ? fmt::format("Some({})", quest_time_debug(*action.busy_until))
                                        : std::string("None"));
}

}  // namespace tovik_sf_lib::bot::quest
