#include "app/bot/daily/quest_arena.hpp"

#include <chrono>

namespace tovik_sf_lib::bot::quest {

bool arena_fight_free(const tovik_sf_core::gamestate::GameState& state, tovik_sf_core::LocalDateTime now) {
  if (state.arena.fights_for_xp > 9) return false;
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  return !state.arena.next_free_fight || *state.arena.next_free_fight <= secs;
}

}  // namespace tovik_sf_lib::bot::quest
