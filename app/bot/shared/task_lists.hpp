#pragma once
// Reading the task lists of the game state: finished points, the event's time, the chest that can
// be claimed, the open tasks and the module that serves each kind. Its own pair so the task points
// and the other modules read them without the Tasks module.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gamestate/rewards.hpp"
#include "core/misc.hpp"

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

}  // namespace tovik_sf_lib::bot::tasks
