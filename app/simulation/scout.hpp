#pragma once
// The player scout's report: a looked-up player's record, worn items and sums, and the character's
// simulated arena chance against them.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::simulation {

// Unicode white space removed from both ends.
std::string trim_name(std::string_view name);

nlohmann::ordered_json scout_report(const tovik_sf_core::gamestate::OtherPlayer& player,
                                    const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::simulation
