#pragma once
// The Underworld module and its rules: which resources can be collected and how much waits, the
// Heart of Darkness rule, the Even, guide and custom orders, and the status report. One run collects,
// then does at most one costly thing (time machine, an upgrade, a unit, a lure fight).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"

namespace tovik_sf_lib::bot::underworld {

using tovik_sf_core::command::UnderworldBuildingType;
using tovik_sf_core::command::UnderworldResourceType;
using tovik_sf_core::command::UnderworldUnitType;
using tovik_sf_core::gamestate::Underworld;

struct ResourcePlan {
  std::optional<std::string> reason;
  std::uint64_t estimate = 0;
  std::uint64_t stored = 0;
  UnderworldResourceType resource = UnderworldResourceType::Souls;
  std::uint64_t limit = 0;
};

struct UnderworldOrderEntry {
  UnderworldBuildingType building = UnderworldBuildingType::HeartOfDarkness;
  bool has_target = false;
  std::uint32_t target = 0;
  bool operator==(const UnderworldOrderEntry&) const = default;
};

using GuideStep = std::pair<UnderworldBuildingType, std::uint8_t>;
// The built-in guide orders (81, 50 and 69 steps).
std::span<const GuideStep> underworld_guide_a();
std::span<const GuideStep> underworld_guide_b();
std::span<const GuideStep> underworld_guide_c();

std::string_view underworld_building_name(UnderworldBuildingType building);
std::string_view underworld_resource_name(UnderworldResourceType resource);
std::optional<UnderworldBuildingType> parse_underworld_building(std::string_view text);
std::vector<UnderworldBuildingType> underworld_exclude_ids(std::span<const std::string> texts);
std::vector<UnderworldOrderEntry> parse_underworld_custom_order(std::span<const std::string> texts);

// Whether a building may be raised now under the Heart of Darkness.
bool heart_rule(const Underworld& underworld, UnderworldBuildingType building);
std::optional<UnderworldBuildingType> underworld_guide_next(const Underworld& underworld,
                                                            std::span<const GuideStep> guide,
                                                            std::span<const UnderworldBuildingType> excluded);
std::vector<ResourcePlan> underworld_collect_rule(std::span<const UnderworldResourceType> resources,
                                                  const Underworld& underworld,
                                                  tovik_sf_core::LocalDateTime now);

// The building to start this run, with its log lines; none to wait or when nothing can go up. The
// line that says it goes up comes back in `upgrade_line`, for the send to write: a building the wait
// holds is not upgraded.
std::optional<UnderworldBuildingType> choose_underworld_building(module_run::DayContext& day,
                                                                 const Underworld& underworld,
                                                                 std::uint64_t spendable,
                                                                 std::string& upgrade_line);
// The status report, at most once per 5 minutes.
void plan_upgrades(module_run::DayContext& day, const Underworld& underworld, std::uint64_t spendable,
                   std::uint64_t silver);

// Whether the local hour lies in the quiet window from..until (equal hours: no window).
bool quiet_window(std::uint8_t from, std::uint8_t until, std::uint32_t hour);

ModuleResult run_underworld(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> underworld_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::underworld
