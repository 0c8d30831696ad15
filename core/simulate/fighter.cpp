/*
 * Turns a fighter and one specific opponent into the numbers the fighter fights with: damage
 * range, crit values and class extras. A new state gets its class defaults first and then goes
 * through refresh, which calls init_class to overwrite just what depends on the opponent.
 * refresh_from takes the same fields from a prepared state, so a field added to one path has to be
 * added to the other. The class switches on a state use the union member that matches its
 * fighter_class, which must therefore be set before they run.
 */
#include "core/simulate/fighter.hpp"

#include <algorithm>
#include <cmath>

#include "core/simulate/constants.hpp"

namespace tovik_sf_core::simulate {
namespace {

// std::fmin/fmax take the number when the other side is not one: an infinite or undefined quotient
// then falls back to the cap.

std::int32_t as_signed(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}

// Assigning the struct makes it the active union member. Lists shorter than their struct leave the
// remaining fields zero, such as the druid's swoop_factor, until init_class fills them.
ClassState fresh_class_state(const BattleFighter& fighter) {
  ClassState s{};
  switch (fighter.fighter_class) {
    case Class::Warrior:
      s.warrior = {fighter.is_companion ? 0 : kWarriorBlockChance};
      break;
    case Class::Assassin:
      s.assassin = {0, 0};
      break;
    case Class::BattleMage:
      s.battle_mage = {0};
      break;
    case Class::Berserker:
      s.berserker = {0};
      break;
    case Class::DemonHunter:
      s.demon_hunter = {0};
      break;
    case Class::Druid:
      s.druid = {false, false, 0, kDruidSwoopStart, 0};
      break;
    case Class::Bard:
      s.bard = {-1, 0, 1.0};
      break;
    case Class::Necromancer:
      s.necromancer = {kNoMinion, 0, 0, 0};
      break;
    case Class::Paladin:
      s.paladin = {0, 0};
      break;
    case Class::PlagueDoctor:
      s.plague_doctor = {0, {0, 0, 0}};
      break;
    case Class::Bloodweaver:
      s.bloodweaver = {0, false, false};
      break;
    case Class::Mage:
    case Class::Scout:
      break;
  }
  return s;
}

}  // namespace

std::pair<double, double> damage_range(const BattleFighter& attacker, const BattleFighter& defender,
                                       bool second_hand) {
  const ClassRules& rules = class_rules(attacker.fighter_class);
  const FighterWeapon& weapon = second_hand ? attacker.second_weapon : attacker.main_weapon;

  double floor_min = 1;
  double floor_max = 2;
  if (attacker.level >= 11) {
    double c = kWeaponFloorFactor;
    if (attacker.fighter_class == Class::Assassin) {
      c = second_hand ? kAssassinSecondFloorFactor : kAssassinMainFloorFactor;
    }
    const double x = static_cast<double>(attacker.level - 9) * c * rules.weapon_factor;
    // The floor is a spread of two thirds to four thirds around x: an x of 10 gives 7 to 13. The
    // lower bounds keep it from falling under the 1 to 2 used below level 11.
    floor_min = std::max(std::ceil(2 * x / 3), 1.0);
    floor_max = std::max(std::round(4 * x / 3), 2.0);
  }

  double lo = floor_min;
  double hi = floor_max;
  // The floor replaces the weapon only when it beats both ends. Against a floor of 7 to 13, a
  // weapon of 5 to 30 keeps its own range, while one of 5 to 10 is replaced.
  if (weapon.element != kNoWeapon && !(floor_min > weapon.min && floor_max > weapon.max)) {
    lo = weapon.min;
    hi = weapon.max;
  }

  const std::uint32_t a = attacker.attributes[rules.main_attribute];
  const std::uint32_t h = defender.attributes[rules.main_attribute] / 2;
  // The comparison comes first because the unsigned difference would wrap. Half the defender's
  // value is taken off, but at least half the attacker's remains: 100 against 160 leaves 20, which
  // is raised to 50 and gives a factor of 6.
  std::uint32_t e = h > a ? 0 : a - h;
  e = std::max(e, a / 2);

  const double bonus = 1 + attacker.damage_bonus / 100;
  lo *= bonus;
  hi *= bonus;
  const double attribute_factor = 1 + static_cast<double>(e) / 10;
  lo *= attribute_factor;
  hi *= attribute_factor;

  if (weapon.element <= kLastElement) {
    // Only three resistances exist; a code past them meets none.
    const std::int32_t resistance = weapon.element < 3 ? as_signed(defender.resistances[weapon.element]) : 0;
    const double r = std::min(static_cast<double>(resistance), kResistanceCap);
    // The cap limits resistance only from above, so a negative resistance makes the rune stronger.
    // A rune of 40 against an uncapped resistance of 25 gives 1 + 0.4 * 0.75 = 1.3.
    const double factor = 1 + (static_cast<double>(as_signed(weapon.rune_value)) / 100) * ((100 - r) / 100);
    lo *= factor;
    hi *= factor;
  }

  // Mages ignore armor altogether. For the others, the defender's class sets the armor weight and
  // the cap, while the attacker's level thins the armor out: 1000 armor with an armor_u of 1
  // against level 50 is a reduction of 0.2, if the cap allows it.
  if (attacker.fighter_class != Class::Mage && defender.armor != 0) {
    const ClassRules& def_rules = class_rules(defender.fighter_class);
    const double quotient =
        static_cast<double>(defender.armor) * def_rules.armor_u / static_cast<double>(attacker.level) / 100;
    const double reduction = std::fmin(quotient, def_rules.armor_cap_percent / 100);
    lo *= 1 - reduction;
    hi *= 1 - reduction;
  }

  const double matchup = class_matchup_factor(attacker.fighter_class, defender.fighter_class);
  return {lo * matchup, hi * matchup};
}

double crit_chance(const BattleFighter& fighter, const BattleFighter& opponent) {
  const double luck = fighter.attributes[kLuck];
  // The chance is a fraction, not a percentage: 400 luck against level 50 gives 2000 / 100 / 100 =
  // 0.2 before the cap.
  return std::fmin(luck * 5 / (static_cast<double>(opponent.level) * 2) / 100, kCritChanceCap);
}

double crit_multiplier(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp) {
  double m = fighter.crit_multiplier;
  // Only the level both fighters share counts, so gladiator values of 3 and 5 take off three
  // steps. Outside pvp the fighter's own multiplier stands.
  if (pvp) m -= kGladiatorCritStep * static_cast<double>(std::min(fighter.gladiator, opponent.gladiator));
  return m;
}

// Writes only opponent-dependent fields and leaves counters such as minion turns, revives and song
// turns alone, because refresh also calls it in the middle of a series of fights.
void FighterState::init_class(const BattleFighter& fighter, const BattleFighter& opponent) {
  ClassState& s = class_state;
  switch (fighter_class) {
    case Class::Assassin: {
      auto [lo, hi] = damage_range(fighter, opponent, true);
      s.assassin.second_min = lo;
      s.assassin.second_max = hi;
      break;
    }
    case Class::BattleMage:
      if (opponent.fighter_class == Class::Mage) {
        s.battle_mage.fireball = 0;
      } else {
        const double q = fireball_factor(opponent.fighter_class, opponent.is_companion);
        // A third of the opponent's health, rounded up, limits the fireball: an opponent with 1000
        // health takes at most 334.
        s.battle_mage.fireball = std::fmin(std::ceil(fighter.health * q), std::ceil(opponent.health / 3));
      }
      break;
    case Class::Berserker:
      s.berserker.frenzy = 0;
      break;
    case Class::Druid: {
      const double luck = fighter.attributes[kLuck];
      s.druid.rage_crit_chance =
          std::fmin(luck * 5 / (static_cast<double>(opponent.level) * 2) / 100 + kDruidRageCritBonus,
                    kDruidRageCritCap);
      const double x = class_matchup_factor(Class::Druid, opponent.fighter_class);
      const double b = x / 0.3333333333333333;
      // b is three times x, so the matchup cancels out and the result is about 3.4 for any nonzero
      // x.
      s.druid.swoop_factor = (x / b + 0.8) * b / x;
      break;
    }
    case Class::Necromancer:
      s.necromancer.matchup_factor = class_matchup_factor(Class::Necromancer, opponent.fighter_class);
      break;
    case Class::Paladin:
      if (opponent.fighter_class == Class::Mage || fighter.armor == 0) {
        s.paladin.armor_reduction = 0;
      } else {
        s.paladin.armor_reduction = std::fmin(
            static_cast<double>(fighter.armor) / static_cast<double>(opponent.level) / 100, kPaladinArmorCap);
      }
      break;
    case Class::Bloodweaver:
      // Derived from the fighter's own counters, not from the opponent. Both survive from fight to
      // fight, so the flag has to be worked out again here.
      s.bloodweaver.primed = s.bloodweaver.blood_strikes != 0 && !s.bloodweaver.revived;
      break;
    case Class::PlagueDoctor: {
      const double x = class_matchup_factor(Class::PlagueDoctor, opponent.fighter_class);
      // x cancels here too: for any nonzero matchup the three factors are about 0.28, 0.56 and
      // 0.84.
      s.plague_doctor.dose_factors = {(x - 0.9 * x / 1.25) / x, (x - 0.55 * x / 1.25) / x,
                                      (x - 0.2 * x / 1.25) / x};
      break;
    }
    case Class::Warrior:
    case Class::Mage:
    case Class::Scout:
    case Class::DemonHunter:
    case Class::Bard:
      break;
  }
}

void FighterState::refresh(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp) {
  std::tie(damage_min, damage_max) = damage_range(fighter, opponent, false);
  // The qualifier is required, since inside the struct the bare name means the data member and
  // could not be called.
  crit_multiplier = simulate::crit_multiplier(fighter, opponent, pvp);
  crit_chance = simulate::crit_chance(fighter, opponent);
  init_class(fighter, opponent);
  opponent_is_mage = opponent.fighter_class == Class::Mage;
}

void FighterState::refresh_from(const FighterState& fresh) {
  damage_min = fresh.damage_min;
  damage_max = fresh.damage_max;
  crit_multiplier = fresh.crit_multiplier;
  crit_chance = fresh.crit_chance;
  opponent_is_mage = fresh.opponent_is_mage;
  ClassState& s = class_state;
  const ClassState& f = fresh.class_state;
  // The fields init_class sets, and nothing else.
  switch (fighter_class) {
    case Class::Assassin:
      // Both assassin fields depend on the opponent, so the whole struct may be copied. Classes
      // that also hold counters are copied field by field, or the survivor would lose its
      // progress.
      s.assassin = f.assassin;
      break;
    case Class::BattleMage:
      s.battle_mage.fireball = f.battle_mage.fireball;
      break;
    case Class::Berserker:
      s.berserker.frenzy = 0;
      break;
    case Class::Druid:
      s.druid.rage_crit_chance = f.druid.rage_crit_chance;
      s.druid.swoop_factor = f.druid.swoop_factor;
      break;
    case Class::Necromancer:
      s.necromancer.matchup_factor = f.necromancer.matchup_factor;
      break;
    case Class::Paladin:
      s.paladin.armor_reduction = f.paladin.armor_reduction;
      break;
    case Class::Bloodweaver:
      // Must come from this state's counters: those in a newly made state are zero, so copying its
      // flag would clear this one every time.
      s.bloodweaver.primed = s.bloodweaver.blood_strikes != 0 && !s.bloodweaver.revived;
      break;
    case Class::PlagueDoctor:
      s.plague_doctor.dose_factors = f.plague_doctor.dose_factors;
      break;
    case Class::Warrior:
    case Class::Mage:
    case Class::Scout:
    case Class::DemonHunter:
    case Class::Bard:
      break;
  }
}

FighterState FighterState::make(const BattleFighter& fighter, const BattleFighter& opponent, bool pvp) {
  FighterState s;
  s.class_state = fresh_class_state(fighter);
  s.max_health = fighter.health;
  s.health = fighter.health;
  s.first_strike = fighter.reaction_enchantment;
  s.fighter_class = fighter.fighter_class;
  // Has to come last: init_class switches on fighter_class and reads class_state, and assigning
  // the class defaults afterwards would wipe out what it computed.
  s.refresh(fighter, opponent, pvp);
  return s;
}

}  // namespace tovik_sf_core::simulate
