#pragma once
// The Items module run: asks the item planner for one action at a time, sends its command through
// the locked session and reacts to the outcome; a failed gem extraction, a companion equip that did
// not take, a refused sale and a finished socketing series let it ask again with a higher stage.

#include <memory>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::item {

inline constexpr std::uint32_t kSocketingsPerSeries = 32;
inline constexpr std::chrono::seconds kCompanionTakeWindow{600};

ModuleResult run_items(module_run::DayContext& day);

std::unique_ptr<ModuleFuture> items_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::item
