/*
 * Turns the server's number lists into the state of a fortress and an underworld. Each update
 * method reads fixed positions of one list and writes the results straight into the members. A
 * read that fails ends the method with its error, and members written before that point keep their
 * new values. The building, gem search and unit training prices of the fortress share one reader
 * for groups of four numbers, while the underworld has its own price layout. No update method
 * calls another.
 */
#include "core/gamestate/fortress.hpp"

#include <limits>
#include <tuple>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

// Fallback for a price that cannot be used as read. The largest value makes it look unaffordable,
// where 0 would make it look free.
constexpr auto kAllOnes = std::numeric_limits<std::uint64_t>::max();

// Limits n to INT64_MAX before the cast, since a larger unsigned value would come out as a
// negative number of seconds.
std::chrono::seconds whole_seconds(std::uint64_t n) {
  return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX)));
}

}  // namespace

// With `at` = 8, time comes from position 8, silver from 9, wood from 10 and stone from 11. Time
// falls back to 0, the three prices to kAllOnes.
Read<FortressCost> read_fortress_cost(std::span<const std::int64_t> numbers, std::size_t at) {
  FortressCost cost;
  TSF_TRY(time, read_u64_or(numbers, at, "fortress time", 0));
  cost.time = whole_seconds(*time);
  TSF_TRY(silver, read_u64_or(numbers, at + 1, "silver cost", kAllOnes));
  cost.silver = *silver;
  TSF_TRY(wood, read_u64_or(numbers, at + 2, "wood cost", kAllOnes));
  cost.wood = *wood;
  TSF_TRY(stone, read_u64_or(numbers, at + 3, "stone cost", kAllOnes));
  cost.stone = *stone;
  return cost;
}

Read<void> Fortress::update_main(std::span<const std::int64_t> n, std::int64_t diff) {
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    TSF_TRY(level, read_u16_or(n, i, "building lvl", 0));
    buildings[i].level = *level;
  }
  // Position 12 counts buildings from 1, so 3 becomes the enumerator with value 2. The range test
  // must come before the cast, which would accept numbers that name no building.
  TSF_TRY(upgrading, read_number(n, 12, "fortress building upgrade"));
  if (*upgrading >= 1 && *upgrading <= 12) {
    building_upgrade.target = static_cast<command::FortressBuildingType>(*upgrading - 1);
  } else {
    building_upgrade.target.reset();
    // Zero is the normal idle state and is not reported. INT64_MIN is left out too, as subtracting
    // 1 from it would overflow.
    if (*upgrading != 0 && *upgrading != INT64_MIN) note_unknown("fortress building upgrade", *upgrading - 1);
  }
  TSF_TRY(finish, read_time_at(n, 13, "fortress upgrade end", diff));
  building_upgrade.finish = *finish;
  // Keeps the number as sent beside the converted time. The unchecked index relies on the read of
  // position 13 just above having succeeded.
  building_upgrade.finish_stamp = n[13];
  TSF_TRY(start, read_time_at(n, 14, "fortress upgrade begin", diff));
  building_upgrade.start = *start;
  TSF_TRY(level, read_u16_or(n, 15, "fortress lvl", 0));
  upgrades = *level;
  TSF_TRY(fortress_honor, read_u32_or(n, 16, "fortress honor", 0));
  honor = *fortress_honor;
  // Ranks start at 1; zero or a negative number leaves the rank empty.
  TSF_TRY(fortress_rank, read_number(n, 17, "fortress rank"));
  rank = *fortress_rank >= 1
             ? std::optional(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*fortress_rank)))
             : std::nullopt;
  TSF_TRY(reroll, read_time_at(n, 18, "fortress attack reroll", diff));
  attack_free_reroll = *reroll;
  TSF_TRY(enemy, read_number(n, 19, "fortress enemy"));
  // The number is taken only if it fits an unsigned 32-bit integer. Otherwise the result of fit_or
  // is not used and the target is emptied, so -1 gives no target instead of 4294967295.
  if (std::in_range<std::uint32_t>(*enemy)) {
    attack_target = static_cast<std::uint32_t>(*enemy);
  } else {
    fit_or<std::uint32_t>(*enemy, "fortress enemy", 0);
    attack_target.reset();
  }
  // The number itself is stored next to the gem type made from it, so the received value stays
  // available whatever type it maps to.
  TSF_TRY(gem, read_number(n, 22, "gem target"));
  gem_search_target_raw = *gem;
  gem_search.target = gem_type_from(*gem, 0);
  TSF_TRY(gem_end, read_time_at(n, 23, "gem search end", diff));
  gem_search.finish = *gem_end;
  TSF_TRY(gem_start, read_time_at(n, 24, "gem search start", diff));
  gem_search.start = *gem_start;
  TSF_TRY(knights, read_u16_or(n, 25, "hall of knights level", 0));
  hall_of_knights_level = *knights;
  // Position 25 is the last one read here. A list of 28 or more values is logged in full, but the
  // update still succeeds.
  if (n.size() >= 28) {
    static const auto fortress_log = log::get("tovik_sf_core::gamestate::fortress");
    fortress_log->warn("fortress update has new values: {}", bracket_list(n));
  }
  return {};
}

// The list is grouped by quantity, not by unit: counts at 0 to 2, queues at 3 to 5, starts at 6 to
// 8, ends at 9 to 11. The Magician (u = 1) is read from 1, 4, 7 and 10.
Read<void> Fortress::update_units(std::span<const std::int64_t> n, std::int64_t diff) {
  for (std::size_t u = 0; u < units.size(); ++u) {
    auto& unit = units[u];
    TSF_TRY(count, read_u16_or(n, u, "ft unit count", 0));
    unit.count = *count;
    TSF_TRY(queue, read_u16_or(n, 3 + u, "ft unit in que", 0));
    unit.in_training = *queue;
    TSF_TRY(start, read_time_at(n, 6 + u, "ft training start", diff));
    unit.training.start = *start;
    TSF_TRY(end, read_time_at(n, 9 + u, "ft training end", diff));
    unit.training.finish = *end;
  }
  return {};
}

Read<void> Fortress::update_resources(std::span<const std::int64_t> n, std::int64_t diff) {
  for (std::size_t r = 0; r < 3; ++r) {
    auto& res = resources[r];
    TSF_TRY(last, read_u64_or(n, r, "ft resource last collectable", 0));
    res.production.last_collectable = *last;
    TSF_TRY(limit, read_u64_or(n, 3 + r, "ft resource production limit", 0));
    res.production.limit = *limit;
    TSF_TRY(per_hour, read_u64_or(n, 8 + r, "ft resource per hour", 0));
    res.production.per_hour = *per_hour;
    // Experience has production values but no store or secret storage. Going on with r = 2 would
    // read position 8, the hourly wood, as its limit and position 14, the secret wood limit, as
    // its next limit.
    if (r == 2) break;
    TSF_TRY(store, read_u64_or(n, 6 + r, "ft resource limit", 0));
    res.limit = *store;
    TSF_TRY(next, read_u64_or(n, 12 + r, "ft resource limit next lvl", 0));
    res.limit_next_level = *next;
    TSF_TRY(secret, read_u64_or(n, 14 + r, "ft secret storage limit", 0));
    res.secret_storage.limit = *secret;
  }
  // One time at position 11 covers all three resources.
  TSF_TRY(updated, read_time_at(n, 11, "ft resource update", diff));
  last_collectable_updated = *updated;
  return {};
}

// Twelve groups of four fill positions 0 to 47 in building order, and the gem search cost follows
// at 48 to 51. The size tests name the group that is missing before its first number is read.
Read<void> Fortress::update_prices(std::span<const std::int64_t> n) {
  for (std::size_t k = 0; k < buildings.size(); ++k) {
    if (n.size() <= 4 * k) return std::unexpected(too_short("fortress unit prices", 4 * k, n));
    TSF_TRY(cost, read_fortress_cost(n, 4 * k));
    buildings[k].upgrade_cost = *cost;
  }
  if (n.size() <= 48) return std::unexpected(too_short("gem_search_cost", 48, n));
  TSF_TRY(cost, read_fortress_cost(n, 48));
  gem_search.cost = *cost;
  return {};
}

// Groups of four again, but these are the costs of training a unit; the cost of upgrading it comes
// from update_unit_upgrade_prices.
Read<void> Fortress::update_unit_prices(std::span<const std::int64_t> n) {
  for (std::size_t u = 0; u < units.size(); ++u) {
    TSF_TRY(cost, read_fortress_cost(n, 4 * u));
    units[u].training.cost = *cost;
  }
  return {};
}

// Levels start at position 1, so the Soldier is read from 1 and the Archer from 3. Position 0 is
// not used.
Read<void> Fortress::update_unit_levels(std::span<const std::int64_t> n) {
  constexpr std::array<std::string_view, 3> kNames = {"soldier level", "magician level", "archer level"};
  for (std::size_t u = 0; u < units.size(); ++u) {
    TSF_TRY(level, read_u16_or(n, u + 1, kNames[u], 0));
    units[u].level = *level;
  }
  return {};
}

// Groups of three: next level, wood, stone. The Archer uses positions 6 to 8. Time and silver of
// the upgrade cost are left as they were.
Read<void> Fortress::update_unit_upgrade_prices(std::span<const std::int64_t> n) {
  for (std::size_t u = 0; u < units.size(); ++u) {
    TSF_TRY(next, read_u64_or(n, 3 * u, "unit next lvl", 0));
    units[u].upgrade_next_lvl = *next;
    TSF_TRY(wood, read_u64_or(n, 3 * u + 1, "wood price next unit lvl", 0));
    units[u].upgrade_cost.wood = *wood;
    TSF_TRY(stone, read_u64_or(n, 3 * u + 2, "stone price next unit lvl", 0));
    units[u].upgrade_cost.stone = *stone;
  }
  return {};
}

Read<std::optional<command::UnderworldBuildingType>> read_upgrade_building(
    std::span<const std::int64_t> numbers) {
  TSF_TRY(raw, read_number(numbers, 468, "u building upgrade"));
  if (*raw >= 1 && *raw <= 10) return static_cast<command::UnderworldBuildingType>(*raw - 1);
  // Zero means no upgrade; any other number may be a building this build lacks.
  if (*raw != 0 && *raw != INT64_MIN) note_unknown("u building upgrade", *raw - 1);
  return std::optional<command::UnderworldBuildingType>{};
}

Read<void> Underworld::update_save(std::span<const std::int64_t> n, std::int64_t diff) {
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    TSF_TRY(level, read_u8_or(n, 448 + i, "building level", 0));
    buildings[i].level = *level;
  }
  for (std::size_t j = 0; j < units.size(); ++j) {
    // Unit blocks lie 148 numbers apart, at 146, 294 and 442. Four numbers are read from each, so
    // the last block ends at 445, before the building levels at 448.
    const auto b = 146 + 148 * j;
    auto& unit = units[j];
    TSF_TRY(upgraded, read_u16_or(n, b, "uunit upgrade level", 0));
    unit.upgraded_amount = *upgraded;
    TSF_TRY(count, read_u16_or(n, b + 1, "uunit count", 0));
    unit.count = *count;
    TSF_TRY(attrs, read_u32_or(n, b + 2, "uunit atr bonus", 0));
    unit.total_attributes = *attrs;
    TSF_TRY(level, read_u16_or(n, b + 3, "uunit level", 0));
    unit.level = *level;
  }
  auto& souls = production[0];
  auto& silver = production[1];
  auto& thirst = production[2];
  // Pairs each position and its error label with the member it fills, so one loop reads them all.
  // The pointers lead into this object. Note that `souls.limit` is the limit of the building,
  // while `souls_limit` is that of the saved souls.
  const std::array<std::tuple<std::size_t, std::string_view, std::uint64_t*>, 10> values = {{
      {459, "uu souls in building", &souls.last_collectable},
      {460, "uu sould max in building", &souls.limit},
      {461, "uu souls max saved", &souls_limit},
      {463, "uu souls per hour", &souls.per_hour},
      {464, "uu gold in building", &silver.last_collectable},
      {465, "uu max gold in building", &silver.limit},
      {466, "uu gold ", &silver.per_hour},
      {473, "uu alu in building", &thirst.last_collectable},
      {474, "uu max stored alu", &thirst.limit},
      {475, "uu alu per day", &thirst.per_hour},
  }};
  for (std::size_t v = 0; v < values.size(); ++v) {
    const auto& [at, name, target] = values[v];
    TSF_TRY(number, read_u64_or(n, at, name, 0));
    *target = *number;
  }
  TSF_TRY(updated, read_time_at(n, 467, "uw resource time", diff));
  last_collectable_update = *updated;
  // As with the upgrade end below, the number as sent is kept with the converted time, and is
  // indexed only after the checked read of the same position.
  last_collectable_update_stamp = n[467];
  TSF_TRY(building, read_upgrade_building(n));
  upgrade_building = *building;
  TSF_TRY(finish, read_time_at(n, 469, "u expand end", diff));
  upgrade_finish = *finish;
  upgrade_finish_stamp = n[469];
  TSF_TRY(begin, read_time_at(n, 470, "u upgrade begin", diff));
  upgrade_begin = *begin;
  TSF_TRY(lure, read_u16_or(n, 471, "uu lure lvl", 0));
  lure_level = *lure;
  TSF_TRY(today, read_u16_or(n, 472, "u battles today", 0));
  lured_today = *today;
  return {};
}

// Groups of three: time, silver, souls. Building 2 uses positions 6 to 8.
Read<void> Underworld::update_building_prices(std::span<const std::int64_t> n) {
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    if (n.size() < 3 * i) return std::unexpected(too_short("underworld building prices", 3 * i, n));
    auto& cost = buildings[i].upgrade_cost;
    TSF_TRY(time, read_u64_or(n, 3 * i, "u time cost", 0));
    cost.time = whole_seconds(*time);
    TSF_TRY(silver, read_u64_or(n, 3 * i + 1, "u silver cost", kAllOnes));
    cost.silver = *silver;
    TSF_TRY(souls, read_u64_or(n, 3 * i + 2, "u sould cost", kAllOnes));
    cost.souls = *souls;
  }
  return {};
}

// Groups of three: next level, silver, souls. The time of the upgrade cost is not touched.
Read<void> Underworld::update_unit_prices(std::span<const std::int64_t> n) {
  for (std::size_t j = 0; j < units.size(); ++j) {
    auto& unit = units[j];
    TSF_TRY(next, read_u16_or(n, 3 * j, "uunit next lvl", 0));
    unit.upgrade_next_lvl = *next;
    TSF_TRY(silver, read_u64_or(n, 3 * j + 1, "uunit upgrade gold", 0));
    unit.upgrade_cost.silver = *silver;
    TSF_TRY(souls, read_u64_or(n, 3 * j + 2, "uunit upgrade gold", 0));
    unit.upgrade_cost.souls = *souls;
  }
  return {};
}

}  // namespace tovik_sf_core::gamestate
