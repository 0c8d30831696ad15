/*
 * Claims at most one task chest per run, looking at the daily list before the event list, and
 * otherwise logs what is still open. Finished points decide which chest can be claimed, and a
 * claim that goes through ends the run. Without one, the run builds the task-point plan, logs it
 * when it changes or the log gate opens, and names the module behind each unfinished task.
 */
#include "app/bot/daily/task_chests.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "app/bot/shared/task_points.hpp"
#include "core/gamestate/mod.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::tasks {

namespace {

using tovik_sf_core::gamestate::RewardType;
using tovik_sf_core::gamestate::Task;
using tovik_sf_core::gamestate::TaskType;

spdlog::logger& tasks_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::tasks");
  return *logger;
}

}  // namespace

// A claim that fails is returned as the run's error, while one held back by the wait falls through
// to the report. With chest opening switched off, the run consists of the report alone.
ModuleResult run_tasks(module_run::DayContext& day) {
  namespace cmd = tovik_sf_core::command::cmd;
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& tasks = state->specials.tasks;
  const auto now = day.now();
  const auto local_now = std::chrono::floor<std::chrono::seconds>(now);
  const bool event_open = event_tasks_running(tasks.event, local_now);

  if (day.config.open_task_rewards) {
    struct Side {
      const std::vector<Task>& list;
      const std::array<tovik_sf_core::gamestate::RewardChest, 3>& chests;
      bool daily;
    };
    const Side sides[] = {{tasks.daily.tasks, tasks.daily.rewards, true},
                          {tasks.event.tasks, tasks.event.rewards, false}};
    for (const auto& side : sides) {
      // Leaving the loop is enough because the event side comes last; a new side placed after it
      // would be cut off as well.
      if (!side.daily && !event_open) break;
      auto chest = first_claimable_chest(side.chests, tasks_finished_points(side.list));
      if (!chest) continue;
      const auto [pos, beer] = *chest;
      // The beer is noted only if the chest has some and the setting wants it used. The same flag
      // picks the log text, so text and booking agree.
      const bool record_beer = beer != 0 && day.config.use_task_bonus_beer;
      const char* which = side.daily ? "daily" : "event";
      // The two claims are different types, so one branch is wrapped in Command to give the
      // conditional a common type.
      const tovik_sf_core::command::Command claim =
          side.daily ? tovik_sf_core::command::Command(cmd::CollectDailyQuestReward{pos})
                     : cmd::CollectEventTaskReward{pos};
      auto sent = module_run::send_with_line(day.session, claim, [&] {
        if (record_beer)
          tasks_log().info("Tasks: claiming {} chest {} (+{} bonus beer)", which, pos, beer);
        else
          tasks_log().info("Tasks: claiming {} reward chest {}", which, pos);
      });
      // One the wait held back went nowhere: nothing was claimed, so the run goes on to the report,
      // and the other list's chest is not claimed in its place.
      if (module_run::held(sent)) break;
      if (!sent) return std::unexpected(sent.error());
      // Booked only once the claim went through: a refused claim would raise the allowance again
      // on every retry, and every extra beer costs a mushroom.
      if (record_beer) day.regs.tavern.add_task_bonus_beer(day.key, beer);
      return {};
    }
  }

  std::vector<Task> open = unfinished_entries(tasks.daily.tasks);
  if (event_open) {
    auto more = unfinished_entries(tasks.event.tasks);
    open.insert(open.end(), more.begin(), more.end());
  }
  const auto plan = task_points::plan_task_points(day.regs, *state, day.config, day.key, day.now());
  if (plan.state != text_forms::TaskPlanState::Off) {
    // Holds only what should count as a change. The wheel enters as a yes or no, so going from 5
    // spins to 4 keeps the signature and going from 1 to 0 alters it; the attribute is shifted
    // down by one, with -1 for none.
    const auto signature =
        fmt::format("{}|{}|{}|{}", text_forms::task_plan_state_text(plan.state), plan.wheel_spins != 0,
                    plan.attribute != 0 ? static_cast<int>(plan.attribute) - 1 : -1, plan.dice_wanted);
    // Both registries are asked before the condition is formed. Written directly into the or, a
    // changed plan would skip the log gate, and its interval would not start with that line.
    const bool changed = day.regs.tavern.plan_signature_changed(day.key, signature);
    const bool fire = day.regs.log_gate.log_throttled(day.key + "|event_tasks_plan", 60);
    if (changed || fire) tasks_log().info("Event tasks: {}", text_forms::task_label(plan.summary()));
  }
  for (const auto& task : open) {
    const std::string name = task_points::task_kind_debug(task);
    if (auto module = task_module_name(task.typ))
      tasks_log().debug("Tasks: {} is handled by the {} module", name, *module);
    else
      tasks_log().debug("Tasks: {} has no automatable action; skipping", name);
  }
  return {};
}

// The setting is handed over as a predicate. While it is off, the tavern run claims the chests in
// place of this module.
std::unique_ptr<ModuleFuture> tasks_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.auto_do_tasks; }, run_tasks);
}

}  // namespace tovik_sf_lib::bot::tasks
