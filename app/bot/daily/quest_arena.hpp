#pragma once
// Whether a free arena fight is waiting: on a server that allows one thing at a time the quest and
// the city guard leave their turn to it. Its own pair so the city guard needs nothing else of the
// quest module.

#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::quest {

// Fewer than 10 XP fights today and the free fight's time reached (or unknown).
bool arena_fight_free(const tovik_sf_core::gamestate::GameState& state, tovik_sf_core::LocalDateTime now);

}  // namespace tovik_sf_lib::bot::quest
