#pragma once
// What the underworld's files share: its log, a building's record, the key of a refused start, and
// the steps of one run. The collection is in collect.cpp, the time machine and the upgrades in
// upgrades.cpp, the lure fights in fights.cpp, the orders and the status report in order.cpp, and
// the run itself in mod.cpp.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/bot/fortress_pets/underworld.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::underworld {

// The names every step uses.
namespace cmd = tovik_sf_core::command::cmd;
using B = UnderworldBuildingType;
using R = UnderworldResourceType;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::gamestate::GameState;

inline spdlog::logger& uw_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::underworld");
  return *logger;
}

inline const tovik_sf_core::gamestate::UnderworldBuilding& uw_at(const Underworld& u,
                                                                 UnderworldBuildingType b) {
  return u.buildings[static_cast<std::size_t>(b)];
}

inline std::string uw_refusal_key(std::string_view character_key, UnderworldBuildingType b) {
  return fmt::format("{}|{}", character_key, underworld_building_name(b));
}

// A step ends the run, or the run goes on with the next one.
enum class UwNext : std::uint8_t { End, Next };
using UwStep = std::expected<UwNext, tovik_sf_core::GameError>;

UwStep uw_collect(module_run::DayContext& day, std::uint32_t& collections);
UwStep uw_time_machine(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state);
UwStep uw_running_upgrade(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state);
UwStep uw_start_upgrade(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state,
                        std::uint64_t spendable);
ModuleResult uw_lure(module_run::DayContext& day, const Underworld& u);

}  // namespace tovik_sf_lib::bot::underworld
