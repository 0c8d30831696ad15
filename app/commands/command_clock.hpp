#pragma once
// The clock the character commands read "now" from: the system's, or a test's fake.

#include "app/views/game_state_view.hpp"
#include "core/clock.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::commands {

tovik_sf_core::clock::Clock& command_clock();
// Tests only; null restores the system clock.
void set_command_clock_for_testing(tovik_sf_core::clock::Clock* clock);

// The local wall-clock time now, in the machine's zone.
tovik_sf_core::LocalDateTime command_local_now();

// The game-state view the commands answer with, dated by `command_clock()`.
view::GameStateView command_state_view(const tovik_sf_core::gamestate::GameState& state, bool include_lookup);

}  // namespace tovik_sf_lib::commands
