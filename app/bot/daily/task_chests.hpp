#pragma once
// The Tasks module: claims one daily or event task chest per run (a daily one first), and when
// there is nothing to claim reports the event-task plan and which module serves each open task.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/shared/task_lists.hpp"
#include "core/gamestate/rewards.hpp"

namespace tovik_sf_lib::bot::tasks {

ModuleResult run_tasks(module_run::DayContext& day);

std::unique_ptr<ModuleFuture> tasks_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::tasks
