/*
 * Checks the damage arithmetic and the per-duel class state against values worked out by hand.
 * damage_range, crit_chance and crit_multiplier are called directly on small fighters whose fields
 * are changed one at a time, so each expected number isolates one factor. FighterState::make then
 * derives the values that depend on the opponent, and refresh or refresh_from carries a state into
 * the next duel, where health and counters must survive while the derived values change.
 */
#include "core/simulate/fighter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/simulate/constants.hpp"

namespace tovik_sf_core::simulate {
namespace {

// Attributes default to zero, which makes the attribute factor 1, so a test sees the bare weapon
// range unless it passes attributes. Health is 1000 unless a test overwrites it.
BattleFighter fighter(Class c, std::uint16_t level, std::array<std::uint32_t, 5> attributes = {}) {
  BattleFighter f;
  f.fighter_class = c;
  f.level = level;
  f.attributes = attributes;
  f.health = 1000;
  return f;
}

// Works on a copy, so the fighter passed in keeps its own weapon. The third value is the rune,
// here zero.
BattleFighter armed(BattleFighter f, double min, double max) {
  f.main_weapon = {min, max, 0, kNoElement};
  return f;
}

std::pair<double, double> range(const BattleFighter& a, const BattleFighter& d) {
  return damage_range(a, d, false);
}

TEST(DamageRangeTest, WeaponFloorsByLevel) {
  const BattleFighter target = fighter(Class::Warrior, 10);
  // Level 10 without a weapon: 1 to 2, times (1 + 10 / 10) from Strength 10.
  EXPECT_EQ(range(fighter(Class::Warrior, 10, {10, 0, 0, 0, 0}), target), std::make_pair(2.0, 4.0));
  // Level 11: x = 2 * 0.7 * 2.0 = 2.8, floors ceil(1.87) = 2 and round(3.73) = 4; Strength 100 against
  // 50 gives e = 100 - 25 = 75.
  const BattleFighter warrior11 = fighter(Class::Warrior, 11, {100, 0, 0, 0, 0});
  BattleFighter target50 = target;
  target50.attributes = {50, 0, 0, 0, 0};
  // The attribute factor is 1 + 75 / 10 = 8.5, which turns the floors 2 and 4 into 17 and 34.
  EXPECT_EQ(range(warrior11, target50), std::make_pair(17.0, 34.0));
  // A weapon is kept unless both floors exceed it.
  EXPECT_EQ(range(armed(warrior11, 10, 20), target50), std::make_pair(85.0, 170.0));
  // Both floors, 2 and 4, exceed 1 and 3, so they replace the weapon.
  EXPECT_EQ(range(armed(warrior11, 1, 3), target50), std::make_pair(17.0, 34.0));
  // The floor 4 does not exceed 5, so the whole weapon stays, even though its minimum of 1 is
  // under the floor 2: 1 * 8.5 and 5 * 8.5.
  EXPECT_EQ(range(armed(warrior11, 1, 5), target50), std::make_pair(8.5, 42.5));
  // Assassin floors: 0.875 for the main hand, 1.25 for the second, with its 0.625 class factor.
  BattleFighter assassin = fighter(Class::Assassin, 20);
  // kNoElement means a weapon without an element, unlike kNoWeapon for an empty hand. Minimum and
  // maximum stay at their defaults, so the floors decide this hand's range.
  assassin.second_weapon.element = kNoElement;
  const auto main = damage_range(assassin, target, false);
  const auto second = damage_range(assassin, target, true);
  // ceil(19.25 * 2 / 3) = ceil(12.83) = 13 and round(19.25 * 4 / 3) = round(25.67) = 26.
  EXPECT_EQ(main, std::make_pair(13 * 0.625, 26 * 0.625));    // x = 19.25
  EXPECT_EQ(second, std::make_pair(19 * 0.625, 37 * 0.625));  // x = 27.5
}

TEST(DamageRangeTest, MainAttributeAgainstTheDefendersHalf) {
  const BattleFighter attacker = fighter(Class::Scout, 10, {0, 100, 0, 0, 0});
  struct Case {
    std::uint32_t defender_dexterity;
    double factor;
  };
  // e = a - d/2, at least a/2 (integer halves).
  const Case cases[] = {{0, 11}, {81, 7}, {101, 6}, {180, 6}, {300, 6}};
  for (const Case& c : cases) {
    const auto [lo, hi] = range(attacker, fighter(Class::Scout, 10, {0, c.defender_dexterity, 0, 0, 0}));
    EXPECT_EQ(lo, 1 * c.factor) << c.defender_dexterity;
    EXPECT_EQ(hi, 2 * c.factor) << c.defender_dexterity;
  }
}

TEST(DamageRangeTest, BonusElementArmourAndClassFactor) {
  // The weapon has to stay clear of the level-100 floors; if both exceeded it, they would replace
  // it and shift the numbers below.
  BattleFighter attacker = armed(fighter(Class::Warrior, 100), 100, 200);
  BattleFighter defender = fighter(Class::Warrior, 100);
  EXPECT_EQ(range(attacker, defender), std::make_pair(100.0, 200.0));

  // The bonus is a percentage: 50 multiplies both ends by 1.5.
  attacker.damage_bonus = 50;
  EXPECT_EQ(range(attacker, defender), std::make_pair(150.0, 300.0));
  attacker.damage_bonus = 0;

  // Rune 40 against 80 resistance: the resistance counts as 75, factor 1 + 0.4 * 0.25 = 1.1.
  attacker.main_weapon.rune_value = 40;
  attacker.main_weapon.element = kCold;
  defender.resistances = {0, 80, 0};
  auto [lo, hi] = range(attacker, defender);
  EXPECT_DOUBLE_EQ(lo, 110);
  EXPECT_DOUBLE_EQ(hi, 220);
  // Resistances are stored unsigned but read as signed, so this one raises the damage: 1 + 0.4 *
  // 1.1 = 1.44. Read as unsigned it would be a huge value, cut to 75, and the result would be 110
  // again.
  defender.resistances = {0, static_cast<std::uint32_t>(-10), 0};  // signed: -10
  std::tie(lo, hi) = range(attacker, defender);
  EXPECT_DOUBLE_EQ(lo, 144);
  // Rune and resistance are cleared so that only armour acts on the cases that follow.
  attacker.main_weapon = {100, 200, 0, kNoElement};
  defender.resistances = {};

  // Armour: 1000 * 1 / level 100 / 100 = 0.1; a huge armour stops at the class cap.
  defender.armor = 1000;
  std::tie(lo, hi) = range(attacker, defender);
  EXPECT_DOUBLE_EQ(lo, 90);
  EXPECT_DOUBLE_EQ(hi, 180);
  defender.armor = 1'000'000;
  // The quotient would be 100 here, but a Warrior's armour takes away at most half.
  EXPECT_EQ(range(attacker, defender), std::make_pair(50.0, 100.0));
  defender.fighter_class = Class::Berserker;  // u 0.5, cap 25
  EXPECT_EQ(range(attacker, defender), std::make_pair(75.0, 150.0));
  // A Mage's blow ignores armour; its factor against a Paladin is 1.5.
  BattleFighter mage = attacker;
  mage.fighter_class = Class::Mage;
  // The defender still carries 1,000,000 armour, so 400 * 1.5 = 600 comes out only if that armour
  // is skipped altogether.
  mage.main_weapon = {400, 800, 0, kNoElement};  // above the Mage's level-100 floors 192 to 382
  defender.fighter_class = Class::Paladin;
  EXPECT_EQ(range(mage, defender), std::make_pair(600.0, 1200.0));
  // A level-0 attacker's infinite armour quotient gives the cap.
  attacker.level = 0;
  defender.fighter_class = Class::Warrior;
  // Dividing by level 0 must not spoil the range: the Warrior's cap of 50 percent applies, as it
  // did for the huge armour.
  EXPECT_EQ(range(attacker, defender), std::make_pair(50.0, 100.0));
}

TEST(DamageRangeTest, CriticalChanceAndMultiplier) {
  BattleFighter a = fighter(Class::Warrior, 100, {0, 0, 0, 0, 0});
  BattleFighter b = fighter(Class::Warrior, 100);
  EXPECT_EQ(crit_chance(a, b), 0.0);
  // The divisor uses the defender's level, 100; the attacker's luck is multiplied by 5.
  a.attributes[kLuck] = 400;  // 400 * 5 / 200 / 100
  EXPECT_DOUBLE_EQ(crit_chance(a, b), 0.1);
  a.attributes[kLuck] = 1'000'000;
  EXPECT_EQ(crit_chance(a, b), 0.5);
  // Division by the defender's level 0 gives infinity, which the cap of 0.5 also catches.
  b.level = 0;
  EXPECT_EQ(crit_chance(a, b), 0.5);
  a.attributes[kLuck] = 0;
  // A NaN compares false with everything, so the limit has to be written so that a failed
  // comparison yields the cap. A form like chance > cap ? cap : chance would hand the NaN on.
  EXPECT_EQ(crit_chance(a, b), 0.5);  // 0 / 0 is no number: the cap

  a.crit_multiplier = 2.5;
  a.gladiator = 5;
  b.gladiator = 3;
  // With true as the last argument, the defender's gladiator value of 3 takes off 3 * 0.11 = 0.33,
  // leaving 2.17; with false the attacker's 2.5 stands.
  EXPECT_DOUBLE_EQ(crit_multiplier(a, b, true), 2.5 - 0.33);
  EXPECT_EQ(crit_multiplier(a, b, false), 2.5);
}

TEST(ClassRulesTest, MatchupFactors) {
  // The first class is the attacker and the order matters: Mage against Paladin is 1.5, the
  // reverse 0.833 * 1.5. Most rows compare exactly, so even a regrouped product that rounds
  // differently would fail.
  EXPECT_DOUBLE_EQ(class_matchup_factor(Class::Druid, Class::Mage), 4.0 / 9.0);
  // The 0.1 is added to the base of 5 / 9, whereas the Demon Hunter rows for Plague Doctor and
  // Druid multiply theirs.
  EXPECT_EQ(class_matchup_factor(Class::Necromancer, Class::DemonHunter), 5.0 / 9.0 + 0.1);
  EXPECT_EQ(class_matchup_factor(Class::Bloodweaver, Class::Berserker), 1.1);
  EXPECT_EQ(class_matchup_factor(Class::Bloodweaver, Class::Assassin), 1.1);
  EXPECT_EQ(class_matchup_factor(Class::Bloodweaver, Class::Mage), 1.25);
  EXPECT_EQ(class_matchup_factor(Class::Mage, Class::Paladin), 1.5);
  EXPECT_EQ(class_matchup_factor(Class::Paladin, Class::Mage), 0.833 * 1.5);
  EXPECT_EQ(class_matchup_factor(Class::Bard, Class::PlagueDoctor), 1.125 * 1.05);
  EXPECT_EQ(class_matchup_factor(Class::PlagueDoctor, Class::DemonHunter), 1.25 * 1.06);
  EXPECT_EQ(class_matchup_factor(Class::Druid, Class::DemonHunter), 0.3333333333333333 * 1.15);
  EXPECT_EQ(class_matchup_factor(Class::Assassin, Class::Mage), 0.625);
  EXPECT_EQ(class_matchup_factor(Class::Berserker, Class::Warrior), 1.25);
  EXPECT_EQ(class_matchup_factor(Class::Warrior, Class::Mage), 1.0);
}

TEST(ClassRulesTest, OpponentDependentClassFields) {
  const BattleFighter warrior = fighter(Class::Warrior, 100);
  const BattleFighter mage = fighter(Class::Mage, 100);

  // The Druid's swoop factor is 3.4 whatever its class factor.
  for (Class opponent : {Class::Warrior, Class::Mage, Class::DemonHunter}) {
    BattleFighter druid = fighter(Class::Druid, 100, {0, 0, 0, 0, 400});
    BattleFighter o = fighter(opponent, 100);
    const FighterState s = FighterState::make(druid, o, false);
    // The three opponents give the Druid different matchup factors, yet the result must agree; the
    // tolerance allows for rounding on the way.
    EXPECT_NEAR(s.class_state.druid.swoop_factor, 3.4, 1e-12);
    EXPECT_DOUBLE_EQ(s.class_state.druid.rage_crit_chance, 0.2);
    EXPECT_EQ(s.class_state.druid.swoop_chance, 0.15);
  }

  const FighterState plague = FighterState::make(fighter(Class::PlagueDoctor, 100), warrior, false);
  // The three doses grow in equal steps: 0.28, twice that and three times that.
  EXPECT_NEAR(plague.class_state.plague_doctor.dose_factors[0], 0.28, 1e-15);
  EXPECT_NEAR(plague.class_state.plague_doctor.dose_factors[1], 0.56, 1e-15);
  EXPECT_NEAR(plague.class_state.plague_doctor.dose_factors[2], 0.84, 1e-15);

  BattleFighter paladin = fighter(Class::Paladin, 100);
  EXPECT_EQ(FighterState::make(paladin, warrior, false).class_state.paladin.armor_reduction, 0.0);
  paladin.armor = 3000;  // 3000 / 100 / 100 = 0.3
  EXPECT_DOUBLE_EQ(FighterState::make(paladin, warrior, false).class_state.paladin.armor_reduction, 0.3);
  paladin.armor = 9000;
  // 9000 / 100 / 100 = 0.9 is cut to 0.45.
  EXPECT_EQ(FighterState::make(paladin, warrior, false).class_state.paladin.armor_reduction, 0.45);
  // A Mage's blow ignores armour, so there is nothing to reduce even with 9000.
  EXPECT_EQ(FighterState::make(paladin, mage, false).class_state.paladin.armor_reduction, 0.0);

  // Fireball: min(ceil(own health * q), ceil(opponent health / 3)); nothing against a Mage.
  BattleFighter battle_mage = fighter(Class::BattleMage, 100);
  // A health of 1001 makes the products fractional, so rounding up shows: 1001 * 0.25 = 250.25
  // becomes 251.
  battle_mage.health = 1001;
  BattleFighter big = warrior;
  // A third of 1e9 is far above the Battle Mage's own share, so q alone decides the result.
  big.health = 1e9;
  EXPECT_EQ(FighterState::make(battle_mage, big, false).class_state.battle_mage.fireball, 251);  // 250.25
  // The same Warrior as a companion raises q from 0.25 to 0.305.
  big.is_companion = true;
  EXPECT_EQ(FighterState::make(battle_mage, big, false).class_state.battle_mage.fireball, 306);  // 305.305
  BattleFighter small = warrior;
  small.health = 100;
  // Here the opponent's side is the smaller one: ceil(100 / 3) = 34, under the 251 from the
  // caster's own health.
  EXPECT_EQ(FighterState::make(battle_mage, small, false).class_state.battle_mage.fireball, 34);
  EXPECT_EQ(FighterState::make(battle_mage, mage, false).class_state.battle_mage.fireball, 0.0);
  BattleFighter bard = fighter(Class::Bard, 100);
  bard.health = 1e9;
  // Against a Bard q is 0.1.
  EXPECT_EQ(FighterState::make(battle_mage, bard, false).class_state.battle_mage.fireball, 101);  // 100.1

  // A Warrior companion never blocks; a fresh state has the data model's starting values.
  BattleFighter companion = warrior;
  companion.is_companion = true;
  EXPECT_EQ(FighterState::make(companion, mage, false).class_state.warrior.block_chance, 0);
  // The chance stays 25 even against a Mage; that opponent is recorded separately in
  // opponent_is_mage.
  EXPECT_EQ(FighterState::make(warrior, mage, false).class_state.warrior.block_chance, 25);
  const FighterState bard_state = FighterState::make(bard, warrior, false);
  EXPECT_EQ(bard_state.class_state.bard.song_turns, -1);
  // A factor of 1.0 leaves damage unchanged until a song sets another.
  EXPECT_EQ(bard_state.class_state.bard.song_factor, 1.0);
  const FighterState necro = FighterState::make(fighter(Class::Necromancer, 100), warrior, false);
  EXPECT_EQ(necro.class_state.necromancer.minion, kNoMinion);
  EXPECT_EQ(necro.class_state.necromancer.matchup_factor, 0.5555555555555556);
  EXPECT_TRUE(FighterState::make(warrior, mage, false).opponent_is_mage);
}

TEST(ClassRulesTest, RefreshKeepsHealthAndCountersAndPrimesABloodweaver) {
  BattleFighter weaver = fighter(Class::Bloodweaver, 100, {100, 0, 0, 0, 0});
  const BattleFighter first = fighter(Class::Warrior, 100);
  const BattleFighter second = fighter(Class::Mage, 50, {0, 0, 0, 0, 0});
  FighterState s = FighterState::make(weaver, first, false);
  // The first duel starts unprimed; priming comes with the refresh for a later opponent.
  EXPECT_FALSE(s.class_state.bloodweaver.primed);
  s.health = 10;
  s.class_state.bloodweaver.blood_strikes = 2;
  s.refresh(weaver, second, false);
  EXPECT_EQ(s.health, 10);
  EXPECT_EQ(s.class_state.bloodweaver.blood_strikes, 2);
  EXPECT_TRUE(s.class_state.bloodweaver.primed);
  EXPECT_TRUE(s.opponent_is_mage);
  // Once revived is set, the next refresh leaves the Bloodweaver unprimed.
  s.class_state.bloodweaver.revived = true;
  s.refresh(weaver, first, false);
  EXPECT_FALSE(s.class_state.bloodweaver.primed);
}

TEST(ClassRulesTest, RefreshFromAFreshStateEqualsARefresh) {
  // Every class against a second opponent, with health and counters changed during the first duel.
  const BattleFighter first = fighter(Class::Warrior, 120, {300, 300, 300, 0, 50});
  BattleFighter second = fighter(Class::Paladin, 90, {500, 100, 100, 0, 70});
  second.armor = 4000;
  second.is_companion = true;
  for (std::size_t c = 0; c < kClassCount; ++c) {
    // The cast relies on the class values running from 0 to kClassCount - 1 without gaps.
    BattleFighter f = fighter(static_cast<Class>(c), 100, {400, 400, 400, 0, 300});
    f.armor = 2500;
    f.second_weapon = {5, 9, 0, kNoElement};
    FighterState a = FighterState::make(f, first, true);
    a.health = 321;
    // Only the counters of the fighter's own class are touched.
    if (f.fighter_class == Class::Bloodweaver) a.class_state.bloodweaver.blood_strikes = 2;
    if (f.fighter_class == Class::Berserker) a.class_state.berserker.frenzy = 3;
    if (f.fighter_class == Class::DemonHunter) a.class_state.demon_hunter.revives = 2;
    // The copy is taken after the changes, so both paths start from the same used state: refresh
    // works in place, refresh_from merges in a newly made one.
    FighterState b = a;
    a.refresh(f, second, true);
    b.refresh_from(FighterState::make(f, second, true));
    // The comparison covers the raw bytes, padding included, so a field that only one of the two
    // paths updates shows up without being listed here.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << class_name(f.fighter_class);
    // The fresh state was made from a fighter with 1000 health, so 321 proves that refresh_from
    // does not take health over.
    EXPECT_EQ(b.health, 321);
  }
}

}  // namespace
}  // namespace tovik_sf_core::simulate
