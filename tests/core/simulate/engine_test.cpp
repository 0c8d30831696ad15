#include "core/simulate/engine.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/simulate/constants.hpp"

namespace tovik_sf_core::simulate {
namespace {

constexpr std::uint64_t kWyrandStep = 0x2d358dccaa6c78a5ULL;

// Mages never miss and, at Luck 0, never strike critically: their blows are [dmg, dmg + 1) * 5/6.
BattleFighter mage(double health, double damage, bool reaction = false) {
  BattleFighter f;
  f.name = std::make_shared<const std::string>("Mage");
  f.fighter_class = Class::Mage;
  f.level = 100;
  f.health = health;
  f.main_weapon = {damage, damage, 0, kNoElement};
  f.reaction_enchantment = reaction;
  return f;
}

BattleFighter player(Class c, std::uint32_t seed_attr) {
  BattleFighter f;
  f.name = std::make_shared<const std::string>("Player");
  f.fighter_class = c;
  f.level = 500;
  f.health = 60'000'000;  // some 20 to 40 blows
  f.attributes = {seed_attr, seed_attr, seed_attr, 20000, 8000};
  f.main_weapon = {1500, 3000, 30, kFire};
  f.armor = 8000;
  f.resistances = {20, 30, 40};
  f.crit_multiplier = 2.5;
  f.gladiator = 10;
  return f;
}

TEST(SimulateFightTest, EmptySidesAndNoIterations) {
  const std::vector<BattleFighter> one = {mage(10, 10)};
  const std::vector<BattleFighter> none;
  EXPECT_EQ(simulate_fight(one, none, 100, false), SimOutcome{});
  EXPECT_EQ(simulate_fight(none, one, 100, false), SimOutcome{});
  set_thread_state(9);
  EXPECT_EQ(simulate_fight(one, one, 0, false), SimOutcome{});
  EXPECT_EQ(thread_state(), 9u);
}

TEST(SimulateFightTest, OneThreadOutputPerBattleAndRepeatableBySeed) {
  const std::vector<BattleFighter> left = {player(Class::Warrior, 30000)};
  const std::vector<BattleFighter> right = {player(Class::Scout, 30000)};
  set_thread_state(1234);
  const SimOutcome first = simulate_fight(left, right, 500, true);
  EXPECT_EQ(thread_state(), 1234 + 500 * kWyrandStep);
  set_thread_state(1234);
  EXPECT_EQ(simulate_fight(left, right, 500, true), first);
  EXPECT_EQ(first.fights, 500u);
  EXPECT_GT(first.wins, 0u);
  EXPECT_LT(first.wins, 500u);
  EXPECT_DOUBLE_EQ(first.win_ratio, first.wins / 500.0);
}

TEST(SimulateFightTest, SameSeedSameResultOnEveryRun) {
  // Pinned figures: a change of draw order or arithmetic in any class rule shows here (the last four
  // fight with plain blows on both sides, the duel's loop of its own).
  struct Case {
    Class left;
    Class right;
    std::uint32_t wins;
  };
  const Case cases[] = {
      {Class::Warrior, Class::Mage, 331},          {Class::Scout, Class::Assassin, 579},
      {Class::BattleMage, Class::Berserker, 431},  {Class::DemonHunter, Class::Druid, 762},
      {Class::Bard, Class::Necromancer, 990},      {Class::Paladin, Class::PlagueDoctor, 64},
      {Class::Bloodweaver, Class::Warrior, 963},   {Class::Druid, Class::Paladin, 94},
      {Class::Necromancer, Class::Bloodweaver, 2}, {Class::PlagueDoctor, Class::Bard, 860},
      {Class::Warrior, Class::Warrior, 488},       {Class::Warrior, Class::Scout, 178},
      {Class::Scout, Class::BattleMage, 443},      {Class::BattleMage, Class::Warrior, 950},
  };
  for (const Case& c : cases) {
    const std::vector<BattleFighter> left = {player(c.left, 30000)};
    const std::vector<BattleFighter> right = {player(c.right, 30000)};
    set_thread_state(0xfeedULL);
    const SimOutcome out = simulate_fight(left, right, 1000, true);
    EXPECT_EQ(out.fights, 1000u);
    EXPECT_EQ(out.wins, c.wins) << class_name(c.left) << " vs " << class_name(c.right);
  }
}

TEST(SimulateFightTest, SameSeedSameResultWithCompanionsAndSuccessiveDuels) {
  auto member = [](Class c, std::uint32_t a, double health, bool companion = false, bool reaction = false) {
    BattleFighter f = player(c, a);
    f.health = health;
    f.is_companion = companion;
    f.reaction_enchantment = reaction;
    if (c == Class::Assassin) f.second_weapon = f.main_weapon;
    return f;
  };
  const std::vector<BattleFighter> left = {
      member(Class::Warrior, 20000, 20e6, true), member(Class::Mage, 20000, 15e6, true),
      member(Class::Scout, 20000, 15e6, true), member(Class::Druid, 30000, 200e6)};
  const std::vector<BattleFighter> right = {member(Class::Bloodweaver, 30000, 50e6),
                                            member(Class::Necromancer, 28000, 40e6, false, true),
                                            member(Class::Assassin, 26000, 30e6)};
  set_thread_state(0xbeef);
  EXPECT_EQ(simulate_fight(left, right, 2000, false).wins, 520u);
  // Plain fighters only, the survivors meeting the next in line.
  const std::vector<BattleFighter> plain_left = {player(Class::Warrior, 20000), player(Class::Scout, 25000),
                                                 player(Class::Mage, 22000)};
  const std::vector<BattleFighter> plain_right = {player(Class::BattleMage, 26000),
                                                  player(Class::Warrior, 24000)};
  set_thread_state(0xbeef);
  EXPECT_EQ(simulate_fight(plain_left, plain_right, 2000, false).wins, 1381u);
}

TEST(SimulateFightTest, ReactionEnchantmentOpens) {
  // Both kill with their first blow: the opener wins every battle.
  const std::vector<BattleFighter> quick = {mage(10, 1000, true)};
  const std::vector<BattleFighter> plain = {mage(10, 1000)};
  set_thread_state(5);
  EXPECT_EQ(simulate_fight(quick, plain, 1000, false).wins, 1000u);
  EXPECT_EQ(simulate_fight(plain, quick, 1000, false).wins, 0u);
  // Equal flags: a coin decides.
  const SimOutcome coin = simulate_fight(plain, plain, 4000, false);
  EXPECT_NEAR(coin.win_ratio, 0.5, 0.05);
  const SimOutcome both = simulate_fight(quick, quick, 4000, false);
  EXPECT_NEAR(both.win_ratio, 0.5, 0.05);
}

TEST(SimulateFightTest, SurvivorKeepsItsDamagedHealth) {
  // Each weak Mage deals about 400 if it opens and dies to the first blow it takes; only three
  // opened duels in a row bring down 1000 health, which needs the health kept between duels.
  const std::vector<BattleFighter> weak = {mage(10, 480), mage(10, 480), mage(10, 480)};
  const std::vector<BattleFighter> strong = {mage(1000, 100000)};
  set_thread_state(99);
  const SimOutcome out = simulate_fight(weak, strong, 8000, false);
  EXPECT_EQ(out.fights, 8000u);
  EXPECT_NEAR(out.win_ratio, 0.125, 0.015);
}

TEST(SimulateFightTest, BrokenBattleStopsTheSimulation) {
  const double inf = std::numeric_limits<double>::infinity();
  // No one can die: the first battle breaks after the pass limit, nothing is counted.
  const std::vector<BattleFighter> endless = {mage(inf, 10)};
  set_thread_state(3);
  EXPECT_EQ(simulate_fight(endless, endless, 5, false), SimOutcome{});
  EXPECT_EQ(thread_state(), 3 + kWyrandStep);

  // 499 finished duels complete a battle; the 500th duel breaks it.
  const std::vector<BattleFighter> immortal = {mage(inf, 1000)};
  const std::vector<BattleFighter> many(499, mage(10, 10));
  const SimOutcome complete = simulate_fight(many, immortal, 2, false);
  EXPECT_EQ(complete.fights, 2u);
  EXPECT_EQ(complete.wins, 0u);
  const std::vector<BattleFighter> too_many(500, mage(10, 10));
  EXPECT_EQ(simulate_fight(too_many, immortal, 2, false), SimOutcome{});
}

TEST(SimulateFightTest, ObserverSeesEveryBlowWithItsOwnFlag) {
  struct Flags : BlowObserver {
    std::vector<bool> critical;
    void on_blow(double, bool c) override { critical.push_back(c); }
  };
  BattleFighter assassin = player(Class::Assassin, 30000);
  assassin.second_weapon = assassin.main_weapon;
  assassin.attributes[kLuck] = 1'000'000;  // critical chance 0.5
  const BattleFighter defender = player(Class::Mage, 30000);
  FighterState a = FighterState::make(assassin, defender, false);
  FighterState d = FighterState::make(defender, assassin, false);
  d.health = 1e300;
  Flags flags;
  FightRng rng(11);
  std::uint32_t round = 0;
  for (int i = 0; i < 50; ++i)
    attack(a, d, round, rng, flags);
  EXPECT_EQ(flags.critical.size(), 100u);  // Mages never evade: two blows a turn
  const auto crits = std::count(flags.critical.begin(), flags.critical.end(), true);
  EXPECT_GT(crits, 25);
  EXPECT_LT(crits, 75);
}

}  // namespace
}  // namespace tovik_sf_core::simulate
