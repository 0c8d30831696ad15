/*
 * Finds the table rows of a dungeon and turns one stage into an opponent ready to fight. Game
 * identifiers are first mapped to gapless table slots, and an unknown one ends in an empty span,
 * so the stage functions need no separate error path. The mirror stage has no row and is
 * recognised as the position directly after the last one.
 */
#include "core/simulate/monsters.hpp"

#include <cassert>
#include <memory>
#include <string>

#include "core/simulate/constants.hpp"
#include "core/simulate/fight_rng.hpp"
#include "core/simulate/monster_tables.hpp"

namespace tovik_sf_core::simulate {
namespace {

// Slot 8 of both worlds: the Pyramids of Madness, whose last stage is the mirror.
constexpr std::uint8_t kPyramidsIdentifier = 8;
// Zero-based, so this is the tenth stage.
constexpr std::size_t kMirrorStage = 9;

}  // namespace

// Closes the gap at 17: 16 stays 16, 18 becomes 17 and 36 becomes 35, the last slot.
std::optional<std::size_t> light_index(std::uint8_t identifier) {
  if (identifier <= 16) return identifier;
  if (identifier == 17 || identifier > kLightDungeonCount) return std::nullopt;
  return identifier - 1;
}

// Closes the gap at 30 and 31: 29 stays 29, 32 becomes 30 and 36 becomes 34, the last slot.
std::optional<std::size_t> shadow_index(std::uint8_t identifier) {
  if (identifier <= 29) return identifier;
  if (identifier < 32 || identifier > kShadowDungeonCount + 1) return std::nullopt;
  return identifier - 2;
}

std::span<const MonsterRow> dungeon_monsters(std::uint8_t kind, std::uint8_t identifier) {
  if (kind == kLightWorld) {
    const auto index = light_index(identifier);
    return index ? monster_tables::kLight[*index] : std::span<const MonsterRow>{};
  }
  if (kind == kShadowWorld) {
    const auto index = shadow_index(identifier);
    return index ? monster_tables::kShadow[*index] : std::span<const MonsterRow>{};
  }
  assert(identifier < kClassDungeonCount && "class dungeon identifier out of range");
  // Still needed after the assert, which disappears when NDEBUG is defined.
  if (identifier >= kClassDungeonCount) return {};
  return monster_tables::kClassDungeons[identifier];
}

bool is_mirror_stage(std::uint8_t kind, std::uint8_t identifier, std::size_t stage) {
  return (kind == kLightWorld || kind == kShadowWorld) && identifier == kPyramidsIdentifier &&
         stage == kMirrorStage;
}

std::size_t dungeon_stage_count(std::uint8_t kind, std::uint8_t identifier) {
  const std::size_t rows = dungeon_monsters(kind, identifier).size();
  // The row count is also the index of the first stage without a row. With nine rows that index is
  // 9, the mirror stage, so the count becomes 10.
  return is_mirror_stage(kind, identifier, rows) ? rows + 1 : rows;
}

BattleFighter BattleFighter::from_monster(const MonsterRow& row) {
  BattleFighter f;
  f.name = std::make_shared<const std::string>(row.name);
  f.health = static_cast<double>(row.health);
  f.crit_multiplier = 2.0;
  f.damage_bonus = 0;
  const bool has_element = row.element != kNoElement;
  const std::uint32_t rune = has_element ? row.rune_value : 0;
  f.main_weapon = {static_cast<double>(row.min_damage), static_cast<double>(row.max_damage), rune,
                   row.element};
  f.second_weapon = f.main_weapon;
  // Assassins strike with the same weapon in both hands. Other classes keep the copied damage
  // numbers, but the marker says the hand is empty.
  f.second_weapon.element = row.fighter_class == Class::Assassin ? row.element : kNoWeapon;
  f.id = static_cast<std::uint32_t>(thread_next());
  f.attributes = row.attributes;
  f.armor = row.armor;
  // A row without an element loses its resistances as well as its rune value, whatever the table
  // holds.
  f.resistances = has_element ? row.resistances : std::array<std::uint32_t, 3>{};
  f.gladiator = 0;
  f.level = row.level;
  f.fighter_class = row.fighter_class;
  f.reaction_enchantment = false;
  f.is_companion = false;
  return f;
}

BattleFighter mirror_of(const BattleFighter& own) {
  BattleFighter f = own;
  f.id = static_cast<std::uint32_t>(thread_next());
  f.is_companion = false;
  return f;
}

std::optional<BattleFighter> stage_opponent(std::uint8_t kind, std::uint8_t identifier, std::size_t stage,
                                            const BattleFighter& own) {
  const std::span<const MonsterRow> rows = dungeon_monsters(kind, identifier);
  // Rows take precedence, and a stage past the end returns none without drawing an id, leaving the
  // thread's stream unmoved.
  if (stage < rows.size()) return BattleFighter::from_monster(rows[stage]);
  if (stage == rows.size() && is_mirror_stage(kind, identifier, stage)) return mirror_of(own);
  return std::nullopt;
}

}  // namespace tovik_sf_core::simulate
