#pragma once
// The Skills module: spends silver on attribute points, up to 25 a run, an event task's attribute
// first, then the attribute choice; within the Save Money reserve and the other modules' savings
// goals, and never asking for a point whose price is known to be out of reach.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/bot/items/skills_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot::skills {

inline constexpr std::uint32_t kPurchasesPerRun = 25;

std::expected<void, tovik_sf_core::GameError> run_skills(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> skills_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::skills
