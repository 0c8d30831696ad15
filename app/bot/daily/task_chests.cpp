#include "app/bot/daily/task_chests.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/bot/daily/task_points.hpp"
#include "app/bot/registries/text_forms.hpp"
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

std::uint32_t tasks_finished_points(std::span<const Task> tasks) {
  std::uint64_t sum = 0;
  for (const auto& task : tasks)
    if (task.current >= task.target) sum += task.point_reward;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

bool event_tasks_running(const tovik_sf_core::gamestate::EventTasks& event, tovik_sf_core::LocalTime now) {
  return !event.tasks.empty() && (!event.start || *event.start <= now) && (!event.end || *event.end > now);
}

std::optional<std::pair<std::size_t, std::uint32_t>> first_claimable_chest(
    const std::array<tovik_sf_core::gamestate::RewardChest, 3>& chests, std::uint32_t points) {
  for (std::size_t i = 0; i < chests.size(); ++i) {
    const auto& chest = chests[i];
    // A chest without a threshold or rewards is one the server never sent.
    if (chest.required_points == 0 && chest.rewards.empty()) continue;
    if (chest.opened || chest.required_points > points) continue;
    std::uint64_t beer = 0;
    for (const auto& reward : chest.rewards)
      if (reward.typ.kind == RewardType::Kind::Beer) beer += reward.amount;
    return std::pair{i, static_cast<std::uint32_t>(
                            std::min<std::uint64_t>(beer, std::numeric_limits<std::uint32_t>::max()))};
  }
  return std::nullopt;
}

std::vector<Task> unfinished_entries(std::span<const Task> tasks) {
  std::vector<Task> open;
  for (const auto& task : tasks)
    if (task.current < task.target) open.push_back(task);
  return open;
}

std::optional<std::string_view> task_module_name(TaskType typ) {
  using T = TaskType;
  switch (typ) {
    case T::GainHonorInArena:
    case T::GainXpFromArenaFights:
    case T::WinFightsPlayerPet:
    case T::WinFightsAgainst:
    case T::WinFightsBackToBack:
    case T::WinFightsBareHands:
    case T::WinFightsInArena:
    case T::WinFightsNoChestplate:
    case T::WinFightsNoEpicsLegendaries:
    case T::WinFightsNoGear:
      return "arena";
    case T::BuyHourGlasses:
    case T::ConsumeThirstForAdventure:
    case T::DrinkBeer:
    case T::GainSilver:
    case T::GainXP:
    case T::GainXpFromQuests:
    case T::SkipQuest:
      return "quest/tavern";
    case T::FightGuildHydra:
    case T::FightGuildPortal:
    case T::GuildReadyFight:
    case T::JoinOrCreateGuild:
    case T::UpgradeAnyGuildSkill:
      return "guild";
    case T::FindGemInFortress:
    case T::GainHonorFortress:
    case T::CollectWood:
    case T::CollectStone:
      return "fortress";
    case T::ConsumeThirstFromUnderworld:
    case T::FillMushroomsInAdventuromatic:
    case T::GainXpFromAdventuromatic:
    case T::LureHeroesIntoUnderworld:
      return "underworld";
    case T::FightHellevator:
    case T::BuyHellevatorTreats:
    case T::DefeatHellevatorFloors:
    case T::SpendCardsHellevator:
      return "hellevator";
    case T::FeedPets:
    case T::FightInPetHabitat:
    case T::FightOtherPets:
    case T::FeedPetType:
      return "pets";
    case T::FightMonsterInLegendaryDungeon:
    case T::GainLegendaryFromLegendaryDungeon:
    case T::EnterLegendaryDungeon:
    case T::OpenLegendaryDungeonCrateChests:
      return "legendary dungeon";
    case T::SpendGoldOnUpgrades:
    case T::Upgrade:
    case T::UpgradeAnyAttribute:
    case T::UpgradeItemAttributes:
      return "skills";
    case T::BlacksmithDismantle:
    case T::GainArcaneFromDismantle:
    case T::GainMetalFromDismantle:
      return "blacksmith";
    case T::DefeatGambler:
    case T::PlayGameOfDice:
    case T::SkipGameOfDiceWait:
      return "dice game";
    case T::ThrowEpicInToilet:
    case T::ThrowItemInToilet:
      return "toilet";
    case T::SpinWheelOfFortune:
      return "tavern";
    case T::LeaseMount:
      return "mount";
    case T::FightInDungeons:
      return "dungeon";
    default:
      return std::nullopt;
  }
}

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
      if (!side.daily && !event_open) break;
      auto chest = first_claimable_chest(side.chests, tasks_finished_points(side.list));
      if (!chest) continue;
      const auto [pos, beer] = *chest;
      const bool record_beer = beer != 0 && day.config.use_task_bonus_beer;
      const char* which = side.daily ? "daily" : "event";
      if (record_beer)
        tasks_log().info("Tasks: claiming {} chest {} (+{} bonus beer)", which, pos, beer);
      else
        tasks_log().info("Tasks: claiming {} reward chest {}", which, pos);
      auto sent = side.daily ? day.session.send(cmd::CollectDailyQuestReward{pos})
                             : day.session.send(cmd::CollectEventTaskReward{pos});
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
    const auto signature =
        fmt::format("{}|{}|{}|{}", text_forms::task_plan_state_text(plan.state), plan.wheel_spins != 0,
                    plan.attribute != 0 ? static_cast<int>(plan.attribute) - 1 : -1, plan.dice_wanted);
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

std::unique_ptr<ModuleFuture> tasks_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.auto_do_tasks; }, run_tasks);
}

}  // namespace tovik_sf_lib::bot::tasks
