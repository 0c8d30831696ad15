#pragma once
// The Fortress module: once per cycle at most one action for the character's fortress, walking
// collection, secret storage, the gem mine, building upgrades, units, the Hall of Knights and the
// attack, in that order, under the session lock for the whole run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::fortress {

using tovik_sf_core::command::FortressBuildingType;
using tovik_sf_core::command::FortressResourceType;
using tovik_sf_core::command::FortressUnitType;

// What is waiting in a resource's pit: the last figure plus production since it was given, Wood and
// Stone capped at their pit's limit.
std::uint64_t estimated_collectable(const tovik_sf_core::gamestate::Fortress& fortress,
                                    FortressResourceType resource, tovik_sf_core::LocalDateTime now);
// One mushroom per started ten minutes, at least one.
std::uint32_t early_finish_estimate(std::int64_t remaining_secs);

// The upgrade an early finish works on: `text` is what its wait compares, `running` whether an answer
// still shows it going up.
struct RunningUpgrade {
  module_run::StateText text;
  std::function<bool(const tovik_sf_core::gamestate::GameState&)> running;
};

// Finishes a running upgrade early for `estimate` mushrooms when the guard grants them and the
// character's `feature` ("fortress_build", "underworld_build") is not switched off: sends `finish`
// and `Update`, and logs the finish with what it cost once the answer shows the upgrade done. More
// than three times the estimate switches the feature off until the program ends. A finish whose
// answer (or refusal) leaves the upgrade as it was is not asked for again until the upgrade changes
// or the day turns. False when it did not apply or waits; the error of either command.
std::expected<bool, tovik_sf_core::GameError> finish_early_with_mushrooms(
    module_run::DayContext& day, std::string_view feature, std::string_view log_target,
    std::string_view label, std::string_view building, std::uint32_t estimate, std::int64_t remaining_secs,
    const tovik_sf_core::command::Command& finish, const RunningUpgrade& upgrade);

// While a building goes up: whether its training refusal closed the barracks; otherwise clears the mark.
bool barracks_closed_check(FortressMarks& marks, std::string_view character_key,
                           const tovik_sf_core::gamestate::FortressAction<FortressBuildingType>& upgrade,
                           tovik_sf_core::LocalDateTime now);
std::optional<std::pair<FortressUnitType, std::uint32_t>> choose_unit_to_train(
    const std::vector<FortressUnitType>& enabled, bool closed,
    const tovik_sf_core::gamestate::Fortress& fortress, tovik_sf_core::LocalDateTime now);

// The oldest attack on this fortress within the last 24 hours that was not answered yet.
std::optional<tovik_sf_core::gamestate::CombatLogEntry> find_recent_attacker(
    const std::vector<tovik_sf_core::gamestate::CombatLogEntry>& log, tovik_sf_core::LocalDateTime now,
    const std::set<std::int64_t>& answered);
bool free_reroll_available(const std::optional<tovik_sf_core::LocalTime>& free_reroll,
                           tovik_sf_core::LocalDateTime now);

ModuleResult fortress_cycle(module_run::DayContext& day);
// The attack step; fails only with a refused reroll.
ModuleResult attack(module_run::DayContext& day);
// One run: the early hold, then the cycle; every error is logged at debug and dropped.
ModuleResult run_fortress(module_run::DayContext& day);

std::unique_ptr<ModuleFuture> fortress_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::fortress
