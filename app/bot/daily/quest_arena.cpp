/*
 * Answers two yes-or-no questions from the game state and, for dungeons, the day's registries,
 * without sending a command.
 */
#include "app/bot/daily/quest_arena.hpp"

#include <chrono>

#include "app/bot/shared/dungeon_parking.hpp"

namespace tovik_sf_lib::bot::quest {

bool arena_fight_free(const tovik_sf_core::gamestate::GameState& state, tovik_sf_core::LocalDateTime now) {
  if (state.arena.fights_for_xp > 9) return false;
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  // No stored time counts as free, so only a time still ahead blocks the fight.
  return !state.arena.next_free_fight || *state.arena.next_free_fight <= secs;
}

bool dungeon_fight_free(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state) {
  const auto& next = state.dungeons.next_free_fight;
  if (next && *next > std::chrono::floor<std::chrono::seconds>(day.now())) return false;
  // Not worth waiting for when the dungeon module has nothing it would fight.
  const auto& marks = day.regs.dungeon;
  // Asked last, with the present level and open-dungeon count, so a park is matched against the
  // character as it stands now.
  return !dungeon::all_dungeons_parked(marks, day.key, state) &&
         !marks.dungeon_parked(day.key, state.character.level, dungeon::open_dungeon_count(state));
}

}  // namespace tovik_sf_lib::bot::quest
