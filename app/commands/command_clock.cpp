/*
 * Gives the commands their current time from one process-wide, replaceable clock, from which both
 * the local time and the game-state view's date are taken.
 */
#include "app/commands/command_clock.hpp"

#include <atomic>

#include <date/tz.h>

namespace tovik_sf_lib::commands {

namespace {
std::atomic<tovik_sf_core::clock::Clock*> g_command_clock{nullptr};
}

tovik_sf_core::clock::Clock& command_clock() {
  // Loaded once, so the null test and the dereference use the same pointer even if another thread
  // swaps it.
  auto* clock = g_command_clock.load();
  return clock ? *clock : tovik_sf_core::clock::system_clock();
}

// Only the pointer is kept, so the clock must outlive its use here.
void set_command_clock_for_testing(tovik_sf_core::clock::Clock* clock) {
  g_command_clock.store(clock);
}

tovik_sf_core::LocalDateTime command_local_now() {
  const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(command_clock().system_now());
  return tovik_sf_core::LocalDateTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

view::GameStateView command_state_view(const tovik_sf_core::gamestate::GameState& state,
                                       bool include_lookup) {
  const view::GameStateView::Clock now{
      std::chrono::time_point_cast<std::chrono::nanoseconds>(command_clock().system_now()),
      tovik_sf_core::local_time_zone()};
  return view::GameStateView::from_state(state, include_lookup, now);
}

}  // namespace tovik_sf_lib::commands
