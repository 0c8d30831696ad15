#pragma once
// The Wash module: washes at most one bag item per run in the toilet, the first unwashed equipment
// item that the class settings allow, through the game's raw wash command; an item the server will
// not wash is skipped for as long as the program runs.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/bot/items/wash_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot::wash {

inline constexpr std::string_view kWashCommand = "PlayerToilettWash";

std::expected<void, tovik_sf_core::GameError> run_wash(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> wash_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::wash
