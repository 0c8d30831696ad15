#pragma once
// Pets: the five habitats with their explorations and twenty pets each, the pet opponent, and the
// stat sheets of single pets.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::Class;
using command::HabitatType;

struct PetStats {
  std::uint64_t id = 0;
  std::uint16_t level = 0;
  std::uint16_t armor = 0;
  Class class_ = Class::Warrior;
  std::array<std::uint32_t, 5> attributes{};
  std::array<std::uint32_t, 5> bonus_attributes{};
  std::uint16_t min_damage = 0;
  std::uint16_t max_damage = 0;
  HabitatType element = HabitatType::Shadow;
  bool operator==(const PetStats&) const = default;
};

struct Pet {
  std::uint32_t id = 0;
  std::uint16_t level = 0;
  std::uint16_t fruits_today = 0;
  HabitatType element = HabitatType::Shadow;
  bool can_be_found = false;
  std::optional<PetStats> stats;
  bool operator==(const Pet&) const = default;
};

struct Exploration {
  bool finished = false;
  std::uint32_t fights_won = 0;      // while exploring
  std::uint16_t next_fight_lvl = 0;  // while exploring
  bool operator==(const Exploration&) const = default;
};

struct Habitat {
  Exploration exploration;
  std::uint16_t fruits = 0;
  bool battled_opponent = false;
  std::array<Pet, 20> pets{};
  bool operator==(const Habitat&) const = default;
};

struct PetOpponent {
  std::uint32_t id = 0;
  std::uint32_t pet_count = 0;
  std::uint32_t level_total = 0;
  std::optional<LocalTime> next_free_battle;
  AnswerStamp next_free_battle_stamp = 0;
  std::optional<LocalTime> reroll_date;
  std::optional<HabitatType> habitat;
  bool operator==(const PetOpponent&) const = default;
};

struct Pets {
  std::uint16_t total_collected = 0;
  std::uint32_t rank = 0;
  std::uint32_t honor = 0;
  std::uint16_t max_pet_level = 0;
  PetOpponent opponent;
  // Shadow, Light, Earth, Fire, Water.
  std::array<Habitat, 5> habitats{};
  std::optional<LocalTime> next_free_exploration;
  std::array<std::uint32_t, 5> atr_bonus{};
  // The numbers of the last "ownpets" key, for the change key "#ownpets".
  std::vector<std::int64_t> raw;

  // The pet table of "ownpets".
  Read<void> update(std::span<const std::int64_t> numbers, std::int64_t server_time_diff);
  // One pet's stat sheet ("ownpetsstats"); a sheet that does not read is logged and dropped.
  void update_stats(std::span<const std::int64_t> numbers);
  bool operator==(const Pets&) const = default;
};

// --- the album -------------------------------------------------------------------------------------

struct ScrapbookItem {
  std::uint16_t model_id = 0;
  std::uint8_t color = 0;
  std::uint8_t class_ = 255;  // 255: the item belongs to no class
  std::uint8_t typ = 0;       // the game's item type number
  bool operator==(const ScrapbookItem&) const = default;
};

struct ScrapbookItemHash {
  std::size_t operator()(const ScrapbookItem& i) const noexcept {
    return (std::size_t{i.model_id} << 24) ^ (std::size_t{i.color} << 16) ^ (std::size_t{i.class_} << 8) ^
           i.typ;
  }
};

struct ScrapBook {
  std::unordered_set<ScrapbookItem, ScrapbookItemHash> items;
  std::unordered_set<std::uint16_t> monster;

  // The album of a "scrapbook" value; none when it does not decode or holds nothing (logged).
  static std::optional<ScrapBook> parse(std::string_view value);
  bool operator==(const ScrapBook&) const = default;
};

// --- achievements, pending unlocks and the witch ---------------------------------------------------

struct Achievement {
  bool achieved = false;
  std::int64_t progress = 0;
  bool operator==(const Achievement&) const = default;
};

// The list of an "achievement" key; an odd length gives an empty list and a warning.
std::vector<Achievement> parse_achievements(std::span<const std::int64_t> numbers);

struct Unlockable {
  std::int64_t main_ident = 0;
  std::int64_t sub_ident = 0;
  bool operator==(const Unlockable&) const = default;
};

std::vector<Unlockable> parse_unlocks(std::span<const std::int64_t> numbers);

struct Witch {
  std::optional<command::EquipmentSlot> required_item;
  bool cauldron_bubbling = false;
  std::uint32_t progress = 0;
  std::uint64_t enchantment_price = 0;
  // SwordOfVengeance, MariosBeard, ManyFeetBoots, ShadowOfTheCowboy, AdventurersArchaeologicalAura,
  // ThirstyWanderer, UnholyAcquisitiveness, TheGraveRobbersPrayer, RobberBaronRitual: the place in
  // the witch's list, counted from 1.
  std::array<std::optional<std::uint8_t>, 9> enchantments{};

  Read<void> update(std::span<const std::int64_t> numbers);
  bool operator==(const Witch&) const = default;
};

}  // namespace tovik_sf_core::gamestate
