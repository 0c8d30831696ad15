#pragma once
// The Potion module: one command a run: sells a main-attribute potion the class cannot use, else
// drinks the best bag potion, else buys one from the magic shop within the size switches, the gold
// reserve, the mushroom reserve and the mushroom spending limit; when nothing is bought it says why,
// once per change of the reasons.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/items/potion_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot::potion {

inline constexpr std::chrono::seconds kDowngradeHold{3'600};
// A shop offer's mushroom price when it names none.
inline constexpr std::uint32_t kNoMushroomPrice = 4'294'967'295;

// Size effects: Small 0.10, Medium 0.15, Large 0.25.
double potion_effect(tovik_sf_core::gamestate::PotionSize size);

std::expected<void, tovik_sf_core::GameError> run_potion(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> potion_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::potion
