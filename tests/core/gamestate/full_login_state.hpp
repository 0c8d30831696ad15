/*
 * Builds a ready-made GameState for tests from one fixed answer and moment of receipt, giving back
 * a default state if create fails.
 */
#pragma once
// The game state of the synthetic full login answer, read at noon of 1 May 2024 in Berlin.

#include <chrono>

#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"

namespace tovik_sf_test {

inline tovik_sf_core::gamestate::GameState full_login_state() {
  using namespace std::chrono_literals;
  // The zone override is global, so it is set before the answer is parsed and taken back once
  // create has returned.
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  const tovik_sf_core::LocalDateTime received =
      std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h;
  // Puts the stamp one minute after receipt, at 12:01:00.
  const auto stamp = std::chrono::floor<std::chrono::seconds>(received).time_since_epoch().count() + 60;
  auto response = tovik_sf_core::Response::parse(full_login_answer(stamp),
                                                 std::chrono::floor<std::chrono::seconds>(received));
  auto created = tovik_sf_core::gamestate::GameState::create(std::move(*response));
  tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  return created ? std::move(*created) : tovik_sf_core::gamestate::GameState{};
}

}  // namespace tovik_sf_test
