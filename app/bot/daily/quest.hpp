#pragma once
// The Quest module: keeps the tavern busy. One run collects a finished quest or shift, plays a
// running expedition, skips a quest's wait, or, when idle, starts the best quest or an expedition
// (or a city-guard shift when the bag is full), buys beer when the thirst is used up, and asks the
// web shop for a thirst elixir when no beer can be had.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::quest {

using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::gamestate::Quest;

// --- quest choice ----------------------------------------------------------------------------------

enum class Order : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
double quest_value(const Quest& quest, config::QuestPriority priority, bool bag_full,
                   const BotConfig& config);
Order compare_quests(const Quest& a, const Quest& b, config::QuestPriority primary,
                     config::QuestPriority secondary, bool bag_full, const BotConfig& config);
std::vector<std::size_t> quest_candidates(const std::array<Quest, 3>& offers, bool filter);
// The offer to start (0-2).
std::size_t choose_quest_offer(module_run::DayContext& day, const GameState& state, bool bag_full);

// --- skips and finishing ---------------------------------------------------------------------------

bool event_planner_allows_skip(const GameState& state, bool event_planner, tovik_sf_core::LocalDateTime now);
std::optional<std::string> mushroom_skip_refusal(const BotConfig& config, const GameState& state);
// Sends FinishQuest and follows the server family's rules for finishing.
ModuleResult finish_quest(module_run::DayContext& day, std::optional<tovik_sf_core::command::TimeSkip> skip);
ModuleResult check_hourglass_skip(module_run::DayContext& day);

// --- expeditions -----------------------------------------------------------------------------------

std::size_t choose_expedition_offer(std::span<const tovik_sf_core::gamestate::AvailableExpedition> offers,
                                    const BotConfig& config);
// (index, reason) of the encounter the strategy takes.
std::pair<std::size_t, std::string_view> choose_encounter(
    const tovik_sf_core::gamestate::Expedition& expedition,
    std::span<const tovik_sf_core::gamestate::ExpeditionEncounter> encounters,
    config::ExpeditionStrategy strategy);
// Hero stars of a heroism: 3 above 39, 2 above 29, 1 from 20.
std::uint32_t hero_stars(std::int32_t heroism);

// --- the run ---------------------------------------------------------------------------------------

std::uint8_t quest_city_guard_hours(const GameState& state, bool event_planner, bool event_city_guard,
                                    std::uint8_t hours, tovik_sf_core::LocalDateTime now);
bool thirst_purchase_due(module_run::DayContext& day, const GameState& state);

ModuleResult run_quest(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> quest_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::quest
