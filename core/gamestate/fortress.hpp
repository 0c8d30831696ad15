#pragma once
// Prices and the underworld: the fortress cost record shared by the price readers, and the
// underworld with its save, building prices and unit prices.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "core/command/arguments.hpp"
#include "core/gamestate/items.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

struct FortressCost {
  std::chrono::seconds time{};
  std::uint64_t silver = 0;
  std::uint64_t wood = 0;
  std::uint64_t stone = 0;
  bool operator==(const FortressCost&) const = default;
};

// Time, silver, wood and stone from positions `at` to `at` + 3; a list too short names the position
// in the whole list.
Read<FortressCost> read_fortress_cost(std::span<const std::int64_t> numbers, std::size_t at = 0);

// A timed action of the fortress with what it works on.
template <typename Target>
struct FortressAction {
  std::optional<LocalTime> start;
  std::optional<LocalTime> finish;
  AnswerStamp finish_stamp = 0;
  FortressCost cost;
  std::optional<Target> target;
  bool operator==(const FortressAction&) const = default;
};

struct FortressBuilding {
  std::uint16_t level = 0;
  FortressCost upgrade_cost;
  bool operator==(const FortressBuilding&) const = default;
};

struct FortressUnit {
  std::uint16_t level = 0;
  std::uint16_t count = 0;
  std::uint16_t in_training = 0;
  std::uint16_t limit = 0;
  // Training works on nothing but the unit itself.
  FortressAction<std::monostate> training;
  FortressCost upgrade_cost;
  std::uint64_t upgrade_next_lvl = 0;
  bool operator==(const FortressUnit&) const = default;
};

struct FortressProduction {
  std::uint64_t last_collectable = 0;
  std::uint64_t limit = 0;
  std::uint64_t per_hour = 0;
  std::uint64_t per_hour_next_lvl = 0;
  bool operator==(const FortressProduction&) const = default;
};

struct SecretStorage {
  std::uint64_t amount = 0;
  std::uint64_t limit = 0;
  bool operator==(const SecretStorage&) const = default;
};

struct FortressResource {
  std::uint64_t current = 0;
  std::uint64_t limit = 0;
  std::uint64_t limit_next_level = 0;
  FortressProduction production;
  SecretStorage secret_storage;
  bool operator==(const FortressResource&) const = default;
};

struct Fortress {
  // In the order of `FortressBuildingType`.
  std::array<FortressBuilding, 12> buildings{};
  // Soldier, Magician, Archer.
  std::array<FortressUnit, 3> units{};
  // Wood, Stone, Experience.
  std::array<FortressResource, 3> resources{};
  std::optional<LocalTime> last_collectable_updated;
  std::uint8_t building_max_lvl = 0;
  std::uint16_t wall_combat_lvl = 0;
  FortressAction<command::FortressBuildingType> building_upgrade;
  std::uint16_t upgrades = 0;
  std::uint32_t honor = 0;
  std::optional<std::uint32_t> rank;
  FortressAction<GemType> gem_search;
  std::int64_t gem_search_target_raw = 0;
  std::uint16_t hall_of_knights_level = 0;
  FortressCost hall_of_knights_upgrade_price;
  std::optional<std::uint32_t> attack_target;
  std::optional<LocalTime> attack_free_reroll;
  std::uint64_t opponent_reroll_price = 0;

  // "fortress", "fortressunits" and "fortressstorage".
  Read<void> update_main(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  Read<void> update_units(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  Read<void> update_resources(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  // The price and level keys.
  Read<void> update_prices(std::span<const std::int64_t> numbers);
  Read<void> update_unit_prices(std::span<const std::int64_t> numbers);
  Read<void> update_unit_levels(std::span<const std::int64_t> numbers);
  Read<void> update_unit_upgrade_prices(std::span<const std::int64_t> numbers);
  bool operator==(const Fortress&) const = default;
};

struct UnderworldCost {
  std::chrono::seconds time{};
  std::uint64_t silver = 0;
  std::uint64_t souls = 0;
  bool operator==(const UnderworldCost&) const = default;
};

struct UnderworldBuilding {
  std::uint8_t level = 0;
  UnderworldCost upgrade_cost;
  bool operator==(const UnderworldBuilding&) const = default;
};

struct UnderworldUnit {
  std::uint16_t level = 0;
  std::uint16_t count = 0;
  std::uint32_t total_attributes = 0;
  std::uint16_t upgraded_amount = 0;
  UnderworldCost upgrade_cost;
  std::uint16_t upgrade_next_lvl = 0;
  bool operator==(const UnderworldUnit&) const = default;
};

struct UnderworldProduction {
  std::uint64_t last_collectable = 0;
  std::uint64_t limit = 0;
  std::uint64_t per_hour = 0;
  bool operator==(const UnderworldProduction&) const = default;
};

struct Underworld {
  // In the order of `UnderworldBuildingType`, the Heart of Darkness first.
  std::array<UnderworldBuilding, 10> buildings{};
  // Goblin, Troll, Keeper.
  std::array<UnderworldUnit, 3> units{};
  // Souls, Silver, ThirstForAdventure.
  std::array<UnderworldProduction, 3> production{};
  std::optional<LocalTime> last_collectable_update;
  std::uint64_t souls_current = 0;
  std::uint64_t souls_limit = 0;
  std::optional<command::UnderworldBuildingType> upgrade_building;
  std::optional<LocalTime> upgrade_finish;
  AnswerStamp upgrade_finish_stamp = 0;
  AnswerStamp last_collectable_update_stamp = 0;
  std::optional<LocalTime> upgrade_begin;
  std::uint16_t lure_level = 0;
  std::uint16_t lured_today = 0;
  std::optional<std::uint32_t> lure_suggestion;

  // The underworld part of the "owntower" list.
  Read<void> update_save(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  Read<void> update_building_prices(std::span<const std::int64_t> numbers);
  Read<void> update_unit_prices(std::span<const std::int64_t> numbers);
  bool operator==(const Underworld&) const = default;
};

// Position 468 minus one: the building being upgraded.
Read<std::optional<command::UnderworldBuildingType>> read_upgrade_building(
    std::span<const std::int64_t> numbers);

}  // namespace tovik_sf_core::gamestate
