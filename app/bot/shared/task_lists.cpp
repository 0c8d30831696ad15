/*
 * Reads task lists and chests without changing them. A task is finished once its progress reaches
 * its target; the points sum and the list of open tasks apply opposite sides of that test, so a
 * task falls under one or the other. Sums run in 64 bits and are capped when they are returned as
 * 32 bits.
 */
#include "app/bot/shared/task_lists.hpp"

#include <limits>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::tasks {
namespace {

using tovik_sf_core::gamestate::RewardType;
using tovik_sf_core::gamestate::Task;
using tovik_sf_core::gamestate::TaskType;

}  // namespace

// A sum of 4,294,967,300 comes back as 4,294,967,295 instead of wrapping round to 4.
std::uint32_t tasks_finished_points(std::span<const Task> tasks) {
  std::uint64_t sum = 0;
  for (const auto& task : tasks)
    if (task.current >= task.target) sum += task.point_reward;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

bool event_tasks_running(const tovik_sf_core::gamestate::EventTasks& event, tovik_sf_core::LocalTime now) {
  // The start belongs to the window and the end does not; a missing bound leaves that side open.
  return !event.tasks.empty() && (!event.start || *event.start <= now) && (!event.end || *event.end > now);
}

std::optional<std::pair<std::size_t, std::uint32_t>> first_claimable_chest(
    const std::array<tovik_sf_core::gamestate::RewardChest, 3>& chests, std::uint32_t points) {
  for (std::size_t i = 0; i < chests.size(); ++i) {
    const auto& chest = chests[i];
    // A chest without a threshold or rewards is one the server never sent.
    if (chest.required_points == 0 && chest.rewards.empty()) continue;
    // A chest that fails here does not end the search: with thresholds 10, 20 and 30, the first
    // opened and 25 points, the result is position 1.
    if (chest.opened || chest.required_points > points) continue;
    // A chest without beer is still returned, with an amount of 0, so 0 does not mean that nothing
    // can be claimed.
    std::uint64_t beer = 0;
    for (const auto& reward : chest.rewards)
      if (reward.typ.kind == RewardType::Kind::Beer) beer += reward.amount;
    return std::pair{i, static_cast<std::uint32_t>(
                            std::min<std::uint64_t>(beer, std::numeric_limits<std::uint32_t>::max()))};
  }
  return std::nullopt;
}

// The entries are copies, so the result stays valid after the source list changes.
std::vector<Task> unfinished_entries(std::span<const Task> tasks) {
  std::vector<Task> open;
  for (const auto& task : tasks)
    if (task.current < task.target) open.push_back(task);
  return open;
}

// The returned views point at string literals and stay valid for the whole run.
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
    // This also takes any kind added later, which counts as served by no module until it gets a
    // case above.
    default:
      return std::nullopt;
  }
}

}  // namespace tovik_sf_lib::bot::tasks
