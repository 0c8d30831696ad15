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
#include "core/gamestate/rewards.hpp"

namespace tovik_sf_lib::bot::tasks {

// The points of the finished tasks (progress at the target), saturating.
std::uint32_t tasks_finished_points(std::span<const tovik_sf_core::gamestate::Task> tasks);
// The event task list is not empty and `now` lies between its start and end (each when given).
bool event_tasks_running(const tovik_sf_core::gamestate::EventTasks& event, tovik_sf_core::LocalTime now);
// The first chest (position 0-2) not opened whose threshold the points reach, with its beer.
std::optional<std::pair<std::size_t, std::uint32_t>> first_claimable_chest(
    const std::array<tovik_sf_core::gamestate::RewardChest, 3>& chests, std::uint32_t points);
// The tasks whose progress is below their target, in list order.
std::vector<tovik_sf_core::gamestate::Task> unfinished_entries(
    std::span<const tovik_sf_core::gamestate::Task> tasks);
// The module that serves a task kind ("arena", "quest/tavern" ...), none when no module does.
std::optional<std::string_view> task_module_name(tovik_sf_core::gamestate::TaskType typ);

ModuleResult run_tasks(module_run::DayContext& day);

std::unique_ptr<ModuleFuture> tasks_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::tasks
