#pragma once
// A fighter as the simulator sees it (`BattleFighter`), and the state it carries while it fights
// one opponent (`FighterState`). The state is a plain value without the name, so the hot loop copies
// it freely and touches no reference count.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/simulate/class.hpp"

namespace tovik_sf_core::simulate {

struct MonsterRow;
struct FighterBuild;

struct FighterWeapon {
  double min = 0;
  double max = 0;
  std::uint32_t rune_value = 0;  // read as signed 32-bit
  std::uint8_t element = 255;    // 0 fire, 1 cold, 2 lightning, 255 none, 254 no weapon in this hand
};

struct BattleFighter {
  std::shared_ptr<const std::string> name;
  double health = 0;
  double crit_multiplier = 2.0;
  double damage_bonus = 0;  // percent
  FighterWeapon main_weapon;
  FighterWeapon second_weapon{0, 0, 0, 254};
  std::uint32_t id = 0;
  std::array<std::uint32_t, 5> attributes{};
  std::uint32_t armor = 0;
  std::array<std::uint32_t, 3> resistances{};  // compared as signed 32-bit
  std::uint32_t gladiator = 0;
  std::uint16_t level = 0;
  Class fighter_class = Class::Warrior;
  bool reaction_enchantment = false;
  bool is_companion = false;

  // A monster of the built-in tables; draws its id from the calling thread's generator.
  static BattleFighter from_monster(const MonsterRow& row);
  // The character or a companion from its build; draws its id the same way.
  static BattleFighter from_build(const FighterBuild& build);
};

struct SimOutcome {
  double win_ratio = 0;
  std::uint32_t wins = 0;
  std::uint32_t fights = 0;

  friend bool operator==(const SimOutcome&, const SimOutcome&) = default;
};

// Per-class fields of a fighter's state; the active member is the one of the state's class.
struct WarriorState {
  std::int32_t block_chance;
};
struct AssassinState {
  double second_min;
  double second_max;
};
struct BattleMageState {
  double fireball;
};
struct BerserkerState {
  std::uint32_t frenzy;
};
struct DemonHunterState {
  std::uint32_t revives;
};
struct DruidState {
  bool raging;
  bool rage_ready;
  double rage_crit_chance;
  double swoop_chance;
  double swoop_factor;
};
struct BardState {
  std::int32_t song_turns;
  std::int32_t turns_to_next_song;
  double song_factor;
};
struct NecromancerState {
  std::uint8_t minion;  // kind 0, 1 or 2; 255 none
  std::uint32_t minion_turns;
  std::int32_t minion_extended;
  double matchup_factor;
};
struct PaladinState {
  std::uint8_t stance;
  double armor_reduction;
};
struct PlagueDoctorState {
  std::uint64_t dose_turns;
  std::array<double, 3> dose_factors;
};
struct BloodweaverState {
  std::uint8_t blood_strikes;
  bool revived;
  bool primed;
};

union ClassState {
  WarriorState warrior;
  AssassinState assassin;
  BattleMageState battle_mage;
  BerserkerState berserker;
  DemonHunterState demon_hunter;
  DruidState druid;
  BardState bard;
  NecromancerState necromancer;
  PaladinState paladin;
  PlagueDoctorState plague_doctor;
  BloodweaverState bloodweaver;
};

struct FighterState {
  double damage_min = 0;
  double damage_max = 0;
  double max_health = 0;
  double health = 0;
  double crit_chance = 0;
  double crit_multiplier = 0;
  ClassState class_state{};
  bool first_strike = false;
  Class fighter_class = Class::Warrior;
  bool opponent_is_mage = false;

  // A fresh state for `fighter` facing `opponent`.
  static FighterState make(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp);

  // Fills the opponent-dependent class fields.
  void init_class(const BattleFighter& fighter, const BattleFighter& opponent);

  // A survivor meeting a new opponent: the opponent-dependent fields are rebuilt, health and the
  // class counters stay.
  void refresh(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp);

  // The same as `refresh`, taking the opponent-dependent fields from `fresh`, a new state of the
  // same fighter against the same opponent (a cached one, so no damage range is recomputed).
  void refresh_from(const FighterState& fresh);
};

// The damage range of the attacker's main (or second) hand against this defender.
std::pair<double, double> damage_range(const BattleFighter& attacker, const BattleFighter& defender,
                                       bool second_hand);

double crit_chance(const BattleFighter& fighter, const BattleFighter& opponent);
double crit_multiplier(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp);

}  // namespace tovik_sf_core::simulate
