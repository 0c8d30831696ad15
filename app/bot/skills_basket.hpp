#pragma once
// The skills basket: which attribute's next purchased point is worth most for the character. Until
// the gear planner lands it picks nothing; tests script it.

#include <functional>
#include <optional>

#include "app/config/bot_config.hpp"
#include "core/command/arguments.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::skills {

// Reads only; sends nothing. None when nothing should or can be bought.
std::optional<tovik_sf_core::command::AttributeType> skills_basket(
    const tovik_sf_core::gamestate::GameState& state, const config::BotConfig& config);

using SkillsBasketFn = std::function<std::optional<tovik_sf_core::command::AttributeType>(
    const tovik_sf_core::gamestate::GameState&, const config::BotConfig&)>;
// Tests only; an empty function restores the built-in basket.
void set_skills_basket_for_testing(SkillsBasketFn basket);

}  // namespace tovik_sf_lib::bot::skills
