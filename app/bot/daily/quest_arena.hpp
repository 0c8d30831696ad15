#pragma once
// What the quest run and the city guard both ask before they take the character away: whether a
// free arena or dungeon fight is waiting (on a server that allows one thing at a time they leave
// their turn to it), and the current action as the wait lines name it. Its own pair so the city
// guard needs nothing else of the quest module.

#include <string>

#include "app/bot/engine/module_run.hpp"
#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::quest {

// Fewer than 10 XP fights today and the free fight's time reached (or unknown).
bool arena_fight_free(const tovik_sf_core::gamestate::GameState& state, tovik_sf_core::LocalDateTime now);

// The free dungeon fight is back and the dungeon module has something it would fight: not every
// open dungeon refused, and no park for this level and count of open dungeons.
bool dungeon_fight_free(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot::quest
