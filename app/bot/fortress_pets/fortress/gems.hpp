#pragma once
// The fortress's Gem Mine: the gem step of a cycle (collect, finish early, start, or give way to an
// upgrade of the mine), the early hold on the mine's level, and the names of collected gems.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/fortress_pets/fortress/order.hpp"

namespace tovik_sf_lib::bot::fortress::gems {

using tovik_sf_core::gamestate::GemType;
using Backpack = std::vector<std::optional<tovik_sf_core::gamestate::Item>>;
using GemList = std::vector<std::pair<std::string, std::uint32_t>>;

// The Gem Mine's level cap while the early hold is on: 1 below level 100, 10 up to 149, else none.
std::optional<std::uint32_t> fortress_early_hold_cap(std::uint16_t character_level);
// "GemMine" in the copy's fortress_max_levels: the cap, or a lower level already set there.
void apply_early_hold(config::BotConfig& config, std::uint32_t cap);

// The gem a raw search value names by its tens digit; "?" for any other value.
std::string_view gem_digit_name(std::int64_t raw);

GemList backpack_gems(const Backpack& backpack);
std::vector<std::string> backpack_kinds(const Backpack& backpack);
std::optional<std::string> arrived_gems(const std::optional<GemList>& after, const GemList& before);
std::optional<std::string> name_arrived_gem(const std::optional<std::string>& arrived,
                                            const tovik_sf_core::gamestate::GameState* state,
                                            const std::vector<std::string>& before_kinds);

// Logs the search's gem once per raw value and character.
void name_gem(FortressMarks& marks, std::string_view character_key, std::int64_t raw,
              std::optional<GemType> target);
void log_gem_named(std::int64_t raw, std::optional<GemType> target, const std::optional<std::string>& name);

// Whether a new search should wait so that the Gem Mine itself can be upgraded first.
bool gem_search_should_yield(const order::BuildContext& context);

enum class GemStep : std::uint8_t { EndCycle, BuildingSteps };
std::expected<GemStep, tovik_sf_core::GameError> gem_step(module_run::DayContext& day);

}  // namespace tovik_sf_lib::bot::fortress::gems
