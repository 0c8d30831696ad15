#pragma once
// The game-state view the link tests answer with: a full login's state at a fixed time.

#include <chrono>

#include <date/tz.h>
#include <nlohmann/json.hpp>

#include "app/commands/session_view.hpp"
#include "app/dispatch/command_context.hpp"
#include "app/views/game_state_view.hpp"
#include "tests/support/full_login_state.hpp"

namespace tovik_sf_test::link {

inline const tovik_sf_lib::view::GameStateView::Clock& view_clock() {
  static const tovik_sf_lib::view::GameStateView::Clock clock{
      std::chrono::sys_days(std::chrono::year(2025) / 3 / 1), date::locate_zone("UTC")};
  return clock;
}

inline const tovik_sf_core::gamestate::GameState& view_state() {
  static const auto state = tovik_sf_test::full_login_state();
  return state;
}

// The body of a view command, as get_game_state answers it.
inline tovik_sf_lib::dispatch::CommandResult view_answer(tovik_sf_lib::dispatch::CommandContext&,
                                                         const nlohmann::json&) {
  return tovik_sf_lib::commands::view_reply(
      tovik_sf_lib::view::GameStateView::from_state(view_state(), true, view_clock()));
}

}  // namespace tovik_sf_test::link
