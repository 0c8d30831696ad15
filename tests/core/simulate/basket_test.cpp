/*
 * Tests how upcoming dungeon floors are gathered into a weighted basket and how fighters are
 * scored against it. floor_enemies appends the next floors of one dungeon, and dungeon_basket does
 * this for the open ones. basket_win_ratios and simulate_candidates then simulate fights against
 * the entries. All of these fights draw from one random state per thread, so the tests set that
 * state before each run they compare, and the order of the draws is part of what they check.
 */
#include "core/simulate/basket.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/simulate/constants.hpp"
#include "core/simulate/engine.hpp"
#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_core::simulate {
namespace {

// About even against the Desecrated Catacombs' middle stages.
BattleFighter hero(std::uint32_t strength = 260) {
  // Strength is the one value callers choose, so two heroes made here differ in nothing else.
  BattleFighter f;
  f.name = std::make_shared<const std::string>("Hero");
  f.fighter_class = Class::Warrior;
  f.level = 25;
  f.health = 14000;
  f.attributes = {strength, 90, 60, 200, 80};
  f.main_weapon = {20, 45, 0, kNoElement};
  f.armor = 600;
  return f;
}

std::vector<DungeonProgress> all(std::size_t n, ProgressState state = ProgressState::Locked) {
  return std::vector<DungeonProgress>(n, DungeonProgress{state, 0});
}

TEST(FloorEnemiesTest, NextStagesWithFallingWeights) {
  std::vector<BasketEntry> basket;
  // Three floors are cleared, so the entries begin at floor 4. Weights are 1, 1/2, 1/3 and so on,
  // counted from the next floor and not from the dungeon's start.
  floor_enemies(2, basket, kLightWorld, 0, 3, "DesecratedCatacombs", hero());
  ASSERT_EQ(basket.size(), 2u);
  EXPECT_EQ(basket[0].name, "DesecratedCatacombs floor 4");
  EXPECT_EQ(basket[0].weight, 1.0);
  EXPECT_EQ(*basket[0].enemies.at(0).name, "Devious Vampire");
  EXPECT_EQ(basket[1].name, "DesecratedCatacombs floor 5");
  EXPECT_EQ(basket[1].weight, 0.5);
  EXPECT_FALSE(basket[0].with_companions);

  basket.clear();
  floor_enemies(5, basket, kLightWorld, 0, 7, "X", hero());
  ASSERT_EQ(basket.size(), 3u);  // floors 8 to 10
  EXPECT_DOUBLE_EQ(basket[2].weight, 1.0 / 3);

  basket.clear();
  // Four reasons for adding nothing: all ten floors cleared, all hundred tower floors cleared, a
  // count of zero, and no known opponents. Entries are appended, so one check at the end covers
  // all four.
  floor_enemies(3, basket, kLightWorld, 0, 10, "X", hero());
  floor_enemies(3, basket, kLightWorld, kTowerIdentifier, 100, "Tower", hero());
  floor_enemies(0, basket, kLightWorld, 0, 0, "X", hero());
  floor_enemies(3, basket, kLightWorld, 30, 0, "TrainingCamp", hero());  // no known opponents
  EXPECT_TRUE(basket.empty());

  floor_enemies(3, basket, kLightWorld, kTowerIdentifier, 99, "Tower", hero());
  ASSERT_EQ(basket.size(), 1u);
  EXPECT_EQ(basket[0].name, "Tower floor 100");
}

TEST(FloorEnemiesTest, CompanionsForTheTowerAndTheShadowWorldButTwister) {
  struct Case {
    std::uint8_t kind;
    std::uint8_t identifier;
    bool with_companions;
  };
  // In the light world only the tower brings companions; in the shadow world identifier 14 is the
  // exception that does without.
  const Case cases[] = {{kLightWorld, 0, false},
                        {kLightWorld, kTowerIdentifier, true},
                        {kShadowWorld, 0, true},
                        {kShadowWorld, 14, false},
                        {kShadowWorld, 36, true}};
  for (const Case& c : cases) {
    std::vector<BasketEntry> basket;
    floor_enemies(1, basket, c.kind, c.identifier, 0, "D", hero());
    ASSERT_EQ(basket.size(), 1u);
    EXPECT_EQ(basket[0].with_companions, c.with_companions) << int(c.kind) << "/" << int(c.identifier);
  }
}

TEST(FloorEnemiesTest, PyramidsLastFloorIsThePlayersMirror) {
  const BattleFighter own = hero();
  std::vector<BasketEntry> basket;
  // Eight floors are cleared, so of the five asked for only 9 and 10 are left, and the last one is
  // built from the player's own fighter.
  floor_enemies(5, basket, kShadowWorld, 8, 8, "Shadow PyramidsOfMadness", own);
  ASSERT_EQ(basket.size(), 2u);
  EXPECT_EQ(basket[1].name, "Shadow PyramidsOfMadness floor 10");
  const BattleFighter& mirror = basket[1].enemies.at(0);
  // Names are shared pointers, so this compares the pointers: the mirror shares the player's name
  // object and does not hold an equal copy.
  EXPECT_EQ(mirror.name, own.name);
  EXPECT_EQ(mirror.health, own.health);
  EXPECT_EQ(mirror.attributes, own.attributes);
}

TEST(DungeonBasketTest, OpenDungeonsInProgressOrderThenTheTower) {
  auto light = all(kLightDungeonCount);
  auto shadow = all(kShadowDungeonCount);
  // Each pair is the state and the number of floors cleared, so 3 leads to floor 4.
  light[0] = {ProgressState::Open, 3};
  light[1] = {ProgressState::Finished, 10};
  light[2] = {ProgressState::Open, 10};  // open but past its stages
  light[29] = {ProgressState::Open, 0};  // Training Camp
  light[kTowerIndex] = {ProgressState::Open, 5};
  light[35] = {ProgressState::Open, 0};
  shadow[14] = {ProgressState::Open, 0};
  const DungeonsProgress progress{light, shadow};

  auto names = [](const std::vector<BasketEntry>& basket) {
    std::vector<std::string> out;
    for (const BasketEntry& e : basket)
      out.push_back(e.name);
    return out;
  };
  // The first flag selects the dungeons, the second the tower, and the number is how many floors
  // each contributes. Light dungeons come before shadow ones and the tower is last, although it
  // has its place among the light entries.
  EXPECT_EQ(names(dungeon_basket(progress, true, true, 1, hero())),
            (std::vector<std::string>{"DesecratedCatacombs floor 4", "MeetingRoom floor 1",
                                      "Shadow Twister floor 1", "Tower floor 6"}));
  EXPECT_EQ(names(dungeon_basket(progress, false, true, 2, hero())),
            (std::vector<std::string>{"Tower floor 6", "Tower floor 7"}));
  EXPECT_EQ(dungeon_basket(progress, true, false, 1, hero()).size(), 3u);
  // The flag alone is not enough: a tower that is not open adds nothing.
  light[kTowerIndex].state = ProgressState::Locked;
  EXPECT_TRUE(dungeon_basket(DungeonsProgress{light, shadow}, false, true, 1, hero()).empty());
}

std::vector<BasketEntry> catacombs(std::uint16_t cleared, std::uint64_t count) {
  // Light entries fight without companions and shadow entries with them, so a basket from here
  // exercises both kinds of side. The cleared count applies to the light dungeon only.
  std::vector<BasketEntry> basket;
  floor_enemies(count, basket, kLightWorld, 0, cleared, "DesecratedCatacombs", hero());
  floor_enemies(count, basket, kShadowWorld, 0, 0, "Shadow DesecratedCatacombs", hero());
  return basket;
}

TEST(BasketOddsTest, GeneratorContractAndSharedSeed) {
  const std::vector<BasketEntry> basket = catacombs(4, 3);
  const std::vector<BattleFighter> companions = {hero(100), hero(120)};
  const std::vector<BattleFighter> candidates = {hero(260), hero(300)};
  constexpr std::uint64_t kSeed = 0xabcdef;

  set_thread_state(555);
  const std::vector<BasketScore> scores = basket_win_ratios(candidates, companions, basket, kSeed);
  FightRng step(555);
  // The caller's random state moves on by exactly one step, however many fights were simulated, so
  // later draws do not depend on the size of the basket.
  EXPECT_EQ(thread_state(), step.next());  // the output of one step, neither the seed nor the pilot's
  ASSERT_EQ(scores.size(), 2u);

  // The same figures by hand: the pilot on seed XOR the golden constant, then every candidate on the seed.
  set_thread_state(kSeed ^ 0x9e3779b97f4a7c15ULL);
  std::vector<double> spread;
  double s_total = 0;
  for (const BasketEntry& e : basket) {
    // The pilot uses the first candidate only. It measures how uncertain each entry is, so that
    // more fights go where the result varies most.
    const SimOutcome pilot = basket_entry_ratio(companions, candidates[0], e, 40);
    // The added half keeps p away from 0 and 1. With 0 wins in 40 fights p is 0.5 / 41, about
    // 0.012, and the spread about 0.11; a plain ratio would give a spread of 0 and no share of the
    // fights.
    const double p = (pilot.wins + 0.5) / (pilot.fights + 1);
    spread.push_back(std::sqrt(p * (1 - p)));
    s_total += e.weight * spread.back();
  }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    // Every candidate starts from the same seed and so meets the same random numbers, which makes
    // differences between scores come from the fighters.
    set_thread_state(kSeed);
    std::uint32_t wins = 0;
    std::uint32_t fights = 0;
    double weighted = 0;
    double weight = 0;
    for (std::size_t i = 0; i < basket.size(); ++i) {
      // About 10000 fights are shared out by weight times spread, with at least 4 for each entry.
      // If all spreads were equal, the weights 1, 1/2 and 1/3 of both dungeons would sum to 3.667
      // and give 2727, 1364 and 909 fights each.
      const auto n = std::max<std::uint32_t>(
          static_cast<std::uint32_t>(std::round(10000 * basket[i].weight * spread[i] / s_total)), 4);
      const SimOutcome r = basket_entry_ratio(companions, candidates[c], basket[i], n);
      wins += r.wins;
      fights += r.fights;
      // The score is the weighted mean of the ratios per entry, not all wins over all fights;
      // otherwise entries given more fights would count for more than their weight.
      weighted += basket[i].weight * r.wins / r.fights;
      weight += basket[i].weight;
    }
    EXPECT_EQ(scores[c].wins, wins);
    EXPECT_EQ(scores[c].fights, fights);
    EXPECT_DOUBLE_EQ(scores[c].win_ratio, weighted / weight);
    EXPECT_GT(scores[c].variance, 0);
  }
  // Rounding and the minimum of 4 can move the total slightly away from 10000.
  EXPECT_NEAR(scores[0].fights, 10000, 50);
  EXPECT_GT(scores[0].win_ratio, 0.05);
  EXPECT_LT(scores[0].win_ratio, 0.95);

  // Identical candidates get identical scores; a candidate's score does not depend on who follows it.
  const std::vector<BattleFighter> twins = {hero(260), hero(260), hero(300)};
  const std::vector<BasketScore> twin_scores = basket_win_ratios(twins, companions, basket, kSeed);
  EXPECT_EQ(twin_scores[0], twin_scores[1]);
  EXPECT_EQ(twin_scores[0], scores[0]);
  EXPECT_EQ(twin_scores[2], scores[1]);
}

TEST(BasketOddsTest, EmptyInputsAndZeroWeights) {
  const std::vector<BattleFighter> candidates = {hero()};
  std::vector<BasketEntry> basket = catacombs(0, 2);
  set_thread_state(8);
  EXPECT_TRUE(basket_win_ratios({}, {}, basket, 1).empty());
  EXPECT_TRUE(basket_win_ratios(candidates, {}, {}, 1).empty());
  for (BasketEntry& e : basket)
    e.weight = 0;
  EXPECT_TRUE(basket_win_ratios(candidates, {}, basket, 1).empty());
  // The other weights are still 0, so no entry has a positive one.
  basket[0].weight = -3;
  EXPECT_TRUE(basket_win_ratios(candidates, {}, basket, 1).empty());
  EXPECT_TRUE(simulate_candidates(candidates, basket[0], 1).empty());
  // The early returns must come before the step that advances the caller's state.
  EXPECT_EQ(thread_state(), 8u);  // nothing was drawn
}

TEST(BasketOddsTest, CandidatesAgainstOneOpponent) {
  std::vector<BasketEntry> basket = catacombs(5, 1);
  const BasketEntry& entry = basket[0];
  const std::vector<BattleFighter> candidates = {hero(200), hero(300), hero(200)};
  set_thread_state(21);
  const auto results = simulate_candidates(candidates, entry, 77);
  EXPECT_EQ(thread_state(), FightRng(21).next());
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    set_thread_state(77);
    // Each candidate fights alone, 1000 times, from the same seed. The equal fighters at both ends
    // of the list must therefore get equal results.
    const SimOutcome r =
        simulate_fight(std::vector<BattleFighter>{candidates[c]}, entry.enemies, 1000, false);
    EXPECT_EQ(results[c], std::make_pair(r.wins, r.fights));
  }
  EXPECT_EQ(results[0], results[2]);
  EXPECT_GE(results[1].first, results[0].first);  // more strength on the same random numbers
}

TEST(BasketOddsTest, EntrySideIsTheFighterThenItsCompanions) {
  // The first companion is too weak to matter; with companions first the hero would fight last.
  std::vector<BasketEntry> basket = catacombs(9, 1);
  BasketEntry& boss = basket[0];
  // Set by hand, since a light dungeon's entry would otherwise be fought without companions.
  boss.with_companions = true;
  const BattleFighter strong = hero(2000);
  BattleFighter weak = hero(1);
  weak.health = 1;
  const std::vector<BattleFighter> companions = {weak};
  set_thread_state(4);
  const SimOutcome with = basket_entry_ratio(companions, strong, boss, 200);
  // Back to the same state, so that both runs draw the same numbers and must agree exactly if the
  // sides are in the same order.
  set_thread_state(4);
  const std::vector<BattleFighter> side = {strong, weak};
  EXPECT_EQ(simulate_fight(side, boss.enemies, 200, false), with);
  // build_side uses the opposite order, companions first and the fighter last, so it cannot stand
  // in for the side that basket_entry_ratio puts together.
  const std::vector<BattleFighter> side_of = build_side(true, strong, companions);
  ASSERT_EQ(side_of.size(), 2u);
  EXPECT_EQ(side_of[1].attributes, strong.attributes);  // build_side puts the fighter last
}

}  // namespace
}  // namespace tovik_sf_core::simulate
