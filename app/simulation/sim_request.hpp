#pragma once
// What the simulation commands fight against (`SimulateRequest`), read from the page's JSON with
// the reader's refusal texts, and the two sides such a request builds.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gamestate/mod.hpp"
#include "core/simulate/builders.hpp"

namespace tovik_sf_lib::simulation {

enum class SimTarget : std::uint8_t { dungeon = 0, tower = 1, arena = 2, companions = 3 };

struct SimulateRequest {
  SimTarget target = SimTarget::dungeon;
  bool with_companions = false;
  std::optional<std::string> dungeon_kind;
  std::optional<std::string> dungeon_key;
  std::optional<std::uint64_t> stage;

  friend bool operator==(const SimulateRequest&, const SimulateRequest&) = default;
};

// The object form (unknown keys ignored), the array form of 2 to 5 elements in field order, or a
// refusal text.
std::expected<SimulateRequest, std::string> read_simulate_request(const nlohmann::json& value);
std::expected<SimTarget, std::string> read_sim_target(const nlohmann::json& value);

// The companions (Warrior, Mage, Scout) when asked and present, then the character.
std::vector<tovik_sf_core::simulate::BattleFighter> own_side(
    const tovik_sf_core::simulate::FighterBuilds& builds,
    const tovik_sf_core::simulate::BattleFighter& character, bool with_companions);

// The opponents the request names, or the text that says why there are none.
std::expected<std::vector<tovik_sf_core::simulate::BattleFighter>, std::string> enemy_side(
    const tovik_sf_core::gamestate::GameState& state, const SimulateRequest& request,
    const tovik_sf_core::simulate::BattleFighter& character,
    const tovik_sf_core::simulate::FighterBuilds& builds);

}  // namespace tovik_sf_lib::simulation
