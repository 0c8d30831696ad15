#pragma once
// The Arena Manager idle game: building upgrades in the order a build strategy (or the user) gives,
// a random wait between passes, and sacrifices for runes when the chosen rule says so. One run does
// one sacrifice or one pass of upgrades, never both.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/engine/module_run.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::idle_game {

using Building = tovik_sf_core::command::IdleBuildingType;

struct BuildStep {
  Building building = Building::Seat;
  std::uint32_t level = 0;
  bool operator==(const BuildStep&) const = default;
};

// Exact comparison and scaling of the game's big numbers.
int big_compare(const tovik_sf_core::BigInt& a, const tovik_sf_core::BigInt& b);
bool big_positive(const tovik_sf_core::BigInt& value);
// value × times / per, rounded down.
tovik_sf_core::BigInt big_scaled(const tovik_sf_core::BigInt& value, std::uint64_t times, std::uint32_t per);

std::string_view building_name(Building building);
// Letters and digits only, any case: "Deadly Trap" and "deadly_trap" name DeadlyTrap.
std::optional<Building> idle_building_from_name(std::string_view text);
std::vector<Building> idle_excluded_buildings(const std::vector<std::string>& names);
std::vector<BuildStep> idle_build_order(const BotConfig& config);

// The wait after a pass: min, plus the sub-second nanoseconds of `now` modulo (max − min + 1) when
// max is greater.
std::chrono::seconds idle_build_wait(const BotConfig& config, std::chrono::system_clock::time_point now);

// Whether now is the time to sacrifice, by the configured rule; may write decision lines and arm or
// spend the character's toilet clock.
bool idle_should_sacrifice(module_run::DayContext& day, const tovik_sf_core::gamestate::IdleGame& game);
void forget_toilet_clock(std::string_view character_key);
// Forgets every character's waits, marks and clocks (tests).
void reset_idle_marks_for_testing();

std::expected<void, tovik_sf_core::GameError> run_idle_game(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> idle_game_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::idle_game
