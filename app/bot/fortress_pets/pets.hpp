#pragma once
// The Pets module: one habitat-dungeon fight or one pet duel per run, else one fruit fed and one
// juice brewed, with the marks of app/bot/fortress_pets/pet_marks keeping what the server refused.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::pets {

using tovik_sf_core::command::HabitatType;
using tovik_sf_core::gamestate::Habitat;
using tovik_sf_core::gamestate::Pets;

struct DungeonPick {
  std::int64_t margin = 0;  // pet level minus enemy level
  std::uint32_t pet_id = 0;
  std::uint32_t enemy_pos = 0;
  std::uint16_t pet_level = 0;
  std::uint16_t enemy_level = 0;
  HabitatType habitat = HabitatType::Shadow;
  bool operator==(const DungeonPick&) const = default;
};

std::optional<DungeonPick> pet_dungeon_pick(const Pets& pets);
std::vector<std::pair<HabitatType, std::uint32_t>> habitat_level_totals(
    const std::array<Habitat, 5>& habitats);
// The fruit the habitat's pets below the level cap can still eat today.
std::uint32_t habitat_fruit_need(const Habitat& habitat, std::uint16_t max_pet_level,
                                 std::uint32_t daily_limit);

struct FeedCandidate {
  std::uint32_t id = 0;
  std::uint16_t level = 0;
  std::uint16_t fruits_today = 0;
  std::size_t position = 0;
  std::uint32_t habitat_fruits = 0;
  HabitatType habitat = HabitatType::Shadow;
};

// What the feed and juice steps are given by the run.
struct PetStepInputs {
  std::uint32_t daily_limit = 3;
  std::optional<tovik_sf_core::command::Class> character_class;
};

// The pets that may be fed now, best first (habitats on hold asked with `now`).
std::vector<FeedCandidate> feed_candidates(module_run::DayContext& day, const Pets& pets,
                                           const PetStepInputs& inputs, tovik_sf_core::LocalDateTime now);

enum class StepOutcome : std::uint8_t { Done, Nothing };
std::expected<StepOutcome, tovik_sf_core::GameError> feed_step(module_run::DayContext& day, const Pets& pets,
                                                               const PetStepInputs& inputs);
std::expected<StepOutcome, tovik_sf_core::GameError> juice_step(module_run::DayContext& day, const Pets& pets,
                                                                const PetStepInputs& inputs);

ModuleResult run_pets(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> pets_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::pets
