#pragma once
// The planner of the event tasks the bot can push itself (dice games, wheel spins, attribute points):
// which of the open tasks are worth pushing inside the event window, and what that asks of the
// skills, tavern and dice-game modules. The tasks module logs the plan.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/bot/registries/text_forms.hpp"
#include "app/bot/shared/task_points_marks.hpp"
#include "app/config/bot_config.hpp"
#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot {
struct Registries;
}

namespace tovik_sf_lib::bot::task_points {

using text_forms::TaskPlanState;

// Most attribute points an attribute task may ask for and still be planned.
inline constexpr std::uint64_t kMostPlannedPoints = 25;

struct TaskPointsPlan {
  std::vector<std::string> lines;
  std::uint8_t attribute = 0;  // the attribute code to buy first; 0 none
  std::uint32_t attribute_points = 0;
  std::uint32_t earned = 0;
  std::uint32_t target = 0;
  std::uint32_t wheel_spins = 0;  // spins the plan counts on today
  bool dice_wanted = false;
  TaskPlanState state = TaskPlanState::Off;

  // What the tasks module's label shows.
  text_forms::TaskPlanSummary summary() const { return {lines, earned, target, state}; }
};

// The standard debug form of a task kind: "PlayGameOfDice", "Upgrade(Luck)".
std::string task_kind_debug(const tovik_sf_core::gamestate::Task& task);

TaskPointsPlan plan_task_points(Registries& regs, const tovik_sf_core::gamestate::GameState& state,
                                const config::BotConfig& config, std::string_view character_key,
                                tovik_sf_core::LocalDateTime now);

}  // namespace tovik_sf_lib::bot::task_points
