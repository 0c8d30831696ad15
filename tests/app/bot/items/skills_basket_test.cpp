// The attribute choice: each rule of the skill types, the price curve, and the simulated branch's
// decisions (noise, ties, the mirror's margin) and caches.

#include "app/bot/items/skills_basket.hpp"

#include <gtest/gtest.h>

#include "tests/support/gear_day.hpp"

namespace {

namespace skills = tovik_sf_lib::bot::skills;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::AttributeType;
using tovik_sf_core::command::Class;
using tovik_sf_lib::config::SkillType;

// The curve is pinned at its start, around 100 bought, and where it goes flat: 100 to 101 bought
// adds 26 silver, while 3'155 and 4'000 bought both cost 1'000'000'000. A change to the rounding
// or to the ceiling shows up in these rows.
TEST(SkillsBasket, PriceCurve) {
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {{0, 100},
                                                                      {50, 374},
                                                                      {100, 1'400},
                                                                      {101, 1'426},
                                                                      {195, 8'255},
                                                                      {3'155, 1'000'000'000},
                                                                      {4'000, 1'000'000'000}};
  for (const auto& [bought, price] : cases)
    EXPECT_EQ(skills::attribute_point_price(bought), price) << bought;
}

// Each row runs the whole chooser with one skill type, so a row checks both that the type reaches
// its rule and what the rule answers. A new rule needs a row for its normal case and one for its
// tie or all-zero case.
TEST(SkillsBasket, EachPlainRule) {
  struct Case {
    const char* name;
    SkillType type;
    Class c;
    // Both arrays run Strength, Dexterity, Intelligence, Constitution, Luck, which is the
    // attribute code minus one.
    std::array<std::uint32_t, 5> base;
    std::array<std::uint32_t, 5> ratios;
    std::optional<AttributeType> chosen;
  };
  const std::array<std::uint32_t, 5> even{40, 40, 40, 40, 40};
  // Two rows need a trace. For the Mage with {10, 10, 5, 12, 11} the lowest value is Intelligence
  // at 5, but that is the main attribute and is left out; Strength and Dexterity then tie at 10
  // and the lower code wins. With ratios 1 and 1 over {10, 0, 0, 30, 0}, Strength and Constitution
  // are each due half of 40, so Strength is 10 short and is chosen. The last row answers Strength
  // although both the ratio and the Mage's main attribute point to Intelligence.
  const std::vector<Case> cases = {
      {"share: Luck's gap beats the others",
       SkillType::Auto,
       Class::Warrior,
       {100, 0, 0, 100, 0},
       even,
       AttributeType::Luck},
      {"share: all zero gives the main attribute",
       SkillType::Auto,
       Class::Scout,
       {0, 0, 0, 0, 0},
       even,
       AttributeType::Dexterity},
      {"share: a Scout wants half main",
       SkillType::Auto,
       Class::Scout,
       {0, 10, 0, 10, 10},
       even,
       AttributeType::Dexterity},
      {"universal: the lowest non-main, lower code on a tie",
       SkillType::Universal,
       Class::Mage,
       {10, 10, 5, 12, 11},
       even,
       AttributeType::Strength},
      {"universal dungeon: Constitution on a tie",
       SkillType::UniversalDungeon,
       Class::Mage,
       {0, 0, 0, 7, 7},
       even,
       AttributeType::Constitution},
      {"universal dungeon: else Luck",
       SkillType::UniversalDungeon,
       Class::Mage,
       {0, 0, 0, 8, 7},
       even,
       AttributeType::Luck},
      {"ratio: all zero names nothing",
       SkillType::Ratio,
       Class::Warrior,
       {1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0},
       std::nullopt},
      {"ratio: the largest gap",
       SkillType::Ratio,
       Class::Warrior,
       {10, 0, 0, 30, 0},
       {1, 0, 0, 1, 0},
       AttributeType::Strength},
      {"ratio: nothing bought yet gives Strength",
       SkillType::Ratio,
       Class::Mage,
       {0, 0, 0, 0, 0},
       {0, 0, 1, 0, 0},
       AttributeType::Strength},
  };
  for (const auto& c : cases) {
    // A fresh day for each row, so that neither the state nor the registries of one row reach the
    // next.
    tovik_sf_test::GearDay d;
    d.config.skill_type = c.type;
    // Off, so that the Auto rows are decided by the share rule; the price rule is called directly
    // in the next test.
    d.config.skill_auto_by_price = false;
    d.config.skill_strength_ratio = c.ratios[0];
    d.config.skill_dexterity_ratio = c.ratios[1];
    d.config.skill_intelligence_ratio = c.ratios[2];
    d.config.skill_constitution_ratio = c.ratios[3];
    d.config.skill_luck_ratio = c.ratios[4];
    d.state().character.class_ = c.c;
    d.state().character.attribute_basis = c.base;
    EXPECT_EQ(skills::skills_basket(d.state(), d.config, d.key, d.regs), c.chosen) << c.name;
  }
}

TEST(SkillsBasket, MainAttributeAndTheByPriceRule) {
  const std::vector<std::pair<Class, AttributeType>> mains = {
      {Class::Warrior, AttributeType::Strength},      {Class::Mage, AttributeType::Intelligence},
      {Class::Scout, AttributeType::Dexterity},       {Class::Assassin, AttributeType::Dexterity},
      {Class::BattleMage, AttributeType::Strength},   {Class::Berserker, AttributeType::Strength},
      {Class::DemonHunter, AttributeType::Dexterity}, {Class::Druid, AttributeType::Intelligence},
      {Class::Bard, AttributeType::Intelligence},     {Class::Necromancer, AttributeType::Intelligence},
      {Class::Paladin, AttributeType::Strength},      {Class::PlagueDoctor, AttributeType::Dexterity},
      {Class::Bloodweaver, AttributeType::Strength}};
  for (const auto& [c, main] : mains)
    EXPECT_EQ(skills::main_attribute(c), main) << static_cast<int>(c);

  tovik_sf_test::GearDay d;
  d.state().character.level = 10;
  // Constitution stands at 59 % of the main attribute and is chosen. Two lines on, the same 59
  // stands against a main attribute of 0, and the main attribute goes first.
  d.state().character.attribute_basis = {100, 0, 0, 59, 0};
  EXPECT_EQ(skills::skills_by_price(d.state(), false, false), AttributeType::Constitution);
  d.state().character.attribute_basis = {0, 0, 0, 59, 0};
  EXPECT_EQ(skills::skills_by_price(d.state(), false, false), AttributeType::Strength);
  // Constitution at 90 % and Luck far above 20 x the level: the main attribute only.
  d.state().character.attribute_basis = {100, 0, 0, 90, 5'000};
  EXPECT_EQ(skills::skills_by_price(d.state(), false, false), AttributeType::Strength);
  // Luck low and cheap next to a main attribute bought often: Luck.
  d.state().character.attribute_basis = {1'000, 0, 0, 900, 5};
  d.state().character.attribute_times_bought = {500, 0, 0, 0, 0};
  EXPECT_EQ(skills::skills_by_price(d.state(), false, false), AttributeType::Luck);
}

// The rows stand for the main attribute, Constitution and Luck, in that order. The pick has to
// tell apart a clear winner, a tie settled by points bought, a measurement too noisy to use, and
// no measurement.
TEST(SkillsBasket, BasketDecisionByNoiseAndPointsBought) {
  using Row = std::optional<skills::BasketRow>;
  struct Case {
    const char* name;
    std::array<Row, 3> rows;
    // An empty choice comes in two kinds: with an outcome when rows were measured but lie within
    // the noise, and without one when nothing was measured. A caller that looks at the choice
    // alone can't tell them apart.
    std::optional<std::size_t> chosen;
    std::optional<std::string_view> outcome;
  };
  const std::vector<Case> cases = {
      {"clear",
       {skills::BasketRow{0.9, 0.0001}, skills::BasketRow{0.5, 0.0001}, skills::BasketRow{0.4, 0.0001}},
       0,
       "basket_clear"},
      {"main and Luck tie: Luck has fewer bought",
       {skills::BasketRow{0.8, 0.0001}, skills::BasketRow{0.5, 0.0001}, skills::BasketRow{0.79, 0.0001}},
       2,
       "basket_tie"},
      {"all within noise",
       {skills::BasketRow{0.5, 0.01}, skills::BasketRow{0.5, 0.01}, skills::BasketRow{0.51, 0.01}},
       std::nullopt,
       "basket_no_signal"},
      {"nothing measured", {Row{}, Row{}, Row{}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The counts are the points already bought. In the tie row Constitution has the fewest, 0, but
    // its 0.5 is too far below 0.8 to be in the tie, so only 30 against 10 is compared and Luck
    // wins. A gap of 0.01 ties there, while 0.9 against 0.5 is clear.
    const auto pick = skills::basket_pick(c.rows, {30, 0, 10});
    EXPECT_EQ(pick.chosen, c.chosen) << c.name;
    EXPECT_EQ(pick.outcome, c.outcome) << c.name;
  }
}

TEST(SkillsBasket, MirrorMarginOfSixtyEightWins) {
  EXPECT_EQ(skills::mirror_margin(1'000), 68u);
  // The last number of a row settles a tie, the lower one winning: Luck's 3 beats Strength's 9.
  // Constitution has 0 but is 200 wins behind, so it never enters the tie.
  const auto rows = [](std::uint32_t luck_wins) {
    return std::vector<skills::MirrorRow>{{AttributeType::Strength, 600, 1'000, 9},
                                          {AttributeType::Constitution, 400, 1'000, 0},
                                          {AttributeType::Luck, luck_wins, 1'000, 3}};
  };
  // 600 - 532 = 68 is still inside the margin, so the tie rule gives Luck. One win fewer makes the
  // gap 69 and the most wins decide.
  EXPECT_EQ(skills::mirror_pick(rows(532)), AttributeType::Luck);
  EXPECT_EQ(skills::mirror_pick(rows(531)), AttributeType::Strength);
  EXPECT_EQ(skills::mirror_pick({}), std::nullopt);
}

TEST(SkillsBasket, EqualSilverBlocks) {
  tovik_sf_test::GearDay d;
  d.state().character.attribute_basis = {100, 0, 0, 0, 0};
  // The main block is not one fixed share of the attribute: 100 gives 25 points, while 900 gives
  // 90 below.
  EXPECT_EQ(skills::main_block(d.state()), 25u);
  EXPECT_EQ(skills::equal_silver_points(d.state()), (std::array<std::uint32_t, 3>{25, 25, 25}));
  d.state().character.attribute_basis = {900, 0, 0, 0, 0};
  // The main attribute's next point now costs 1'400 against 100 for the two others, so the silver
  // of its 90 points buys more of them. Constitution and Luck have equal counts and must get equal
  // points.
  d.state().character.attribute_times_bought = {100, 0, 0, 0, 0};
  const auto points = skills::equal_silver_points(d.state());
  EXPECT_EQ(points[0], 90u);
  EXPECT_GT(points[1], points[0]);
  EXPECT_EQ(points[1], points[2]);
}

TEST(SkillsBasket, SimulatedDecisionsAreCachedPerCharacterKeyAndLevel) {
  tovik_sf_test::GearDay d;
  d.config.skill_type = SkillType::Simulation;
  // With both switches off the basket has nothing to decide, which is why its map still reads 0
  // below while the mirror's map holds the answer.
  d.config.auto_dungeon = d.config.auto_tower = false;
  d.state().character.level = 40;
  d.state().character.attribute_basis = {200, 10, 10, 150, 30};
  using Map = skills::SkillsChoices::Map;
  // Without a basket the mirror decides and its answer is kept.
  const auto first = skills::skills_basket(d.state(), d.config, d.key, d.regs);
  // Asserted, because the answer is dereferenced below.
  ASSERT_TRUE(first);
  EXPECT_EQ(d.regs.skills_choices.fresh(Map::Basket, d.key, 40), 0u);
  EXPECT_EQ(d.regs.skills_choices.fresh(Map::Mirror, d.key, 40), static_cast<std::uint8_t>(*first));
  // A kept answer is used as it stands, for this key and level only.
  d.regs.skills_choices.store(Map::Mirror, d.key, 40, 2);
  EXPECT_EQ(skills::skills_basket(d.state(), d.config, d.key, d.regs), AttributeType::Dexterity);
  // Another character's key misses the planted answer and simulates anew. It must come to the same
  // attribute from the same state, so the simulation has to be repeatable.
  EXPECT_EQ(skills::skills_basket(d.state(), d.config, "https://s2.sfgame.net/|Anna", d.regs), first);
  d.clock.advance(std::chrono::seconds(599));
  EXPECT_EQ(skills::skills_basket(d.state(), d.config, d.key, d.regs), AttributeType::Dexterity);
  // A kept answer lives for less than 600 seconds: at 599 it is still used, at 600 it is worked
  // out again.
  d.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(skills::skills_basket(d.state(), d.config, d.key, d.regs), first);
}

}  // namespace
