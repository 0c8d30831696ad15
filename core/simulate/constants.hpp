#pragma once
// The fight rules' fixed numbers: per-class tables and the engine's bounds. They are constexpr so the
// engine's hot loop sees them as immediates.

#include <array>
#include <cstdint>

#include "core/simulate/class.hpp"

namespace tovik_sf_core::simulate {

// Attribute positions wherever five attribute values stand.
enum Attribute : std::size_t {
  kStrength = 0,
  kDexterity = 1,
  kIntelligence = 2,
  kConstitution = 3,
  kLuck = 4
};

// Element codes of a weapon hand; any code up to kLastElement counts as an element.
inline constexpr std::uint8_t kFire = 0;
inline constexpr std::uint8_t kCold = 1;
inline constexpr std::uint8_t kLightning = 2;
inline constexpr std::uint8_t kLastElement = 253;
inline constexpr std::uint8_t kNoWeapon = 254;
inline constexpr std::uint8_t kNoElement = 255;

struct ClassRules {
  double weapon_factor;
  Attribute main_attribute;
  double armor_cap_percent;  // as a defender
  double armor_u;            // as a defender
};

inline constexpr std::array<ClassRules, kClassCount> kClassRules = {{
    {2.0, kStrength, 50, 1},      // Warrior
    {4.5, kIntelligence, 10, 1},  // Mage
    {2.5, kDexterity, 25, 1},     // Scout
    {2.0, kDexterity, 25, 1},     // Assassin
    {2.0, kStrength, 50, 5},      // BattleMage
    {2.0, kStrength, 25, 0.5},    // Berserker
    {2.5, kDexterity, 50, 1},     // DemonHunter
    {4.5, kIntelligence, 25, 1},  // Druid
    {4.5, kIntelligence, 50, 2},  // Bard
    {4.5, kIntelligence, 20, 2},  // Necromancer
    {2.0, kStrength, 45, 1},      // Paladin
    {2.0, kDexterity, 20, 2},     // PlagueDoctor
    {2.0, kStrength, 25, 1},      // Bloodweaver
}};

constexpr const ClassRules& class_rules(Class c) {
  return kClassRules[static_cast<std::size_t>(c)];
}

// Weapon floor factor c of the damage range.
inline constexpr double kWeaponFloorFactor = 0.7;
inline constexpr double kAssassinMainFloorFactor = 0.875;
inline constexpr double kAssassinSecondFloorFactor = 1.25;

inline constexpr double kResistanceCap = 75;
inline constexpr double kCritChanceCap = 0.5;
inline constexpr double kGladiatorCritStep = 0.11;
// Round scaling of a damage roll: (n - 1) * kRoundScale + 1.
inline constexpr double kRoundScale = 0.16666666666666666;

// Damage factor of an attacker's class against a defender's class.
constexpr double class_matchup_factor(Class attacker, Class defender) {
  switch (attacker) {
    case Class::Mage:
      return defender == Class::Paladin ? 1.0 * 1.5 : 1.0;
    case Class::Assassin:
      return 0.625;
    case Class::Berserker:
      return 1.25;
    case Class::Druid: {
      double f = 0.3333333333333333;
      if (defender == Class::Mage) return f * 4 / 3;
      if (defender == Class::DemonHunter) return f * 1.15;
      return f;
    }
    case Class::Bard:
      return defender == Class::PlagueDoctor ? 1.125 * 1.05 : 1.125;
    case Class::Necromancer:
      return defender == Class::DemonHunter ? 0.5555555555555556 + 0.1 : 0.5555555555555556;
    case Class::Paladin:
      return defender == Class::Mage ? 0.833 * 1.5 : 0.833;
    case Class::PlagueDoctor:
      return defender == Class::DemonHunter ? 1.25 * 1.06 : 1.25;
    case Class::Bloodweaver:
      if (defender == Class::Mage) return 1.0 * 1.25;
      if (defender == Class::Assassin || defender == Class::Berserker) return 1.0 * 1.1;
      return 1.0;
    case Class::Warrior:
    case Class::Scout:
    case Class::BattleMage:
    case Class::DemonHunter:
      return 1.0;
  }
  return 1.0;
}

// Battle Mage fireball share of its own health, by the opponent's class; the caller handles Mage (0).
constexpr double fireball_factor(Class opponent, bool opponent_is_companion) {
  switch (opponent) {
    case Class::Warrior:
      return opponent_is_companion ? 0.305 : 0.25;
    case Class::BattleMage:
    case Class::Druid:
      return 0.25;
    case Class::Bard:
      return 0.1;
    case Class::Paladin:
      return 0.30000000000000004;
    default:
      return 0.2;
  }
}

inline constexpr std::int32_t kWarriorBlockChance = 25;

inline constexpr std::array<double, 3> kPaladinStanceFactors = {1.0, 0.6818727490996399, 1.504201680672269};
inline constexpr double kPaladinStanceTwoArmorCap = 0.2;
inline constexpr double kPaladinArmorCap = 0.45;

struct BardSong {
  double factor;
  std::int32_t turns;
};
inline constexpr std::array<BardSong, 4> kBardSongs = {{{1.4, 3}, {1.4, 3}, {1.2, 3}, {1.6, 4}}};
inline constexpr std::int32_t kBardSongPause = 4;

inline constexpr double kDruidSwoopStart = 0.15;
inline constexpr double kDruidSwoopStep = 0.05;
inline constexpr double kDruidSwoopCap = 0.5;
inline constexpr double kDruidRageCritBonus = 0.1;
inline constexpr double kDruidRageCritCap = 0.75;

inline constexpr std::uint8_t kNoMinion = 255;
inline constexpr std::array<std::uint32_t, 3> kMinionTurns = {3, 2, 4};

inline constexpr std::uint32_t kBerserkerFrenzyCap = 14;

// Bounds that mark a battle as broken.
inline constexpr std::uint32_t kMaxPassesPerDuel = 1'000'000;
inline constexpr std::uint32_t kMaxDuelsPerBattle = 500;

// Matchup states kept per simulation; past this many, states are built afresh.
inline constexpr std::size_t kMatchupCacheLimit = 11;

}  // namespace tovik_sf_core::simulate
