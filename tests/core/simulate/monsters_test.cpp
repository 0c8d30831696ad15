/*
 * Checks the monster tables and the path from a dungeon identifier to an opponent ready to fight.
 * Identifiers have gaps, so light_index and shadow_index turn them into table slots,
 * dungeon_monsters returns the rows of a slot, and BattleFighter::from_monster builds a fighter
 * from one row. stage_opponent sits on top of these and adds the one stage that has no row, a
 * mirror of the player.
 */
#include "core/simulate/monsters.hpp"

#include <gtest/gtest.h>

#include "core/simulate/constants.hpp"
#include "core/simulate/fight_rng.hpp"
#include "core/simulate/monster_tables.hpp"

namespace tovik_sf_core::simulate {
namespace {

// Uses EXPECT throughout, so one wrong row reports all its differing fields, labelled with the
// expected name.
void expect_row(const MonsterRow& r, std::string_view name, std::uint64_t health,
                std::array<std::uint32_t, 5> attributes, std::uint32_t min, std::uint32_t max,
                std::uint32_t armor, std::uint8_t element, std::uint32_t rune,
                std::array<std::uint32_t, 3> resistances, std::uint16_t level, Class c) {
  EXPECT_EQ(r.name, name);
  EXPECT_EQ(r.health, health) << name;
  EXPECT_EQ(r.attributes, attributes) << name;
  EXPECT_EQ(r.min_damage, min) << name;
  EXPECT_EQ(r.max_damage, max) << name;
  EXPECT_EQ(r.armor, armor) << name;
  EXPECT_EQ(r.element, element) << name;
  EXPECT_EQ(r.rune_value, rune) << name;
  EXPECT_EQ(r.resistances, resistances) << name;
  EXPECT_EQ(r.level, level) << name;
  EXPECT_EQ(r.fighter_class, c) << name;
}

TEST(MonsterTablesTest, TellingRows) {
  const auto catacombs = dungeon_monsters(kLightWorld, 0);
  // Must stop the test on failure, since the rows 0 and 9 are read next.
  ASSERT_EQ(catacombs.size(), 10u);
  expect_row(catacombs[0], "Ghost", 1694, {48, 52, 104, 77, 47}, 29, 52, 100, kNoElement, 0, {0, 0, 0}, 10,
             Class::Mage);
  expect_row(catacombs[9], "Lord of Darkness", 114444, {221, 847, 213, 561, 292}, 86, 151, 1250, kNoElement,
             0, {0, 0, 0}, 50, Class::Scout);
  expect_row(dungeon_monsters(kLightWorld, kTowerIdentifier)[0], "Living Cake Man", 16019700,
             {4194, 1697, 1665, 15940, 2589}, 268, 534, 15000, kNoElement, 0, {0, 0, 0}, 200, Class::Warrior);
  // Progress index 17 (NordicGods) is identifier 18; index 30 (Sandstorm) is 31.
  expect_row(dungeon_monsters(kLightWorld, 18)[0], "Heimdall", 43560000, {8000, 2000, 2000, 36000, 4000}, 728,
             1229, 10500, kCold, 30, {5, 60, 5}, 210, Class::Warrior);
  expect_row(dungeon_monsters(kLightWorld, 31)[0], "Rotten Crow", 901800000,
             {80000, 160000, 80000, 450000, 41000}, 3125, 3438, 39000, kFire, 25, {25, 0, 0}, 500,
             Class::Scout);
  // Comparing addresses shows that the span views the table itself and that identifier 18 lands in
  // slot 17.
  EXPECT_EQ(&dungeon_monsters(kLightWorld, 18)[0], &monster_tables::kLight[17][0]);
}

TEST(MonsterTablesTest, SlotsAndRowCounts) {
  std::size_t total = 0;
  std::uint64_t largest = 0;
  // Adds up rows and tracks the largest health across the three calls below through the captured
  // references.
  auto count = [&](std::span<const std::span<const MonsterRow>> slots) {
    for (auto slot : slots) {
      total += slot.size();
      for (const MonsterRow& r : slot)
        largest = std::max(largest, r.health);
    }
  };
  count(monster_tables::kLight);
  count(monster_tables::kShadow);
  count(monster_tables::kClassDungeons);
  EXPECT_EQ(total, 2828u);
  EXPECT_EQ(largest, 72'588'656'250ULL);  // beyond 32 bits
  // The value is far below 2^53, so the conversion to double that a fighter's health needs loses
  // nothing.
  EXPECT_EQ(static_cast<double>(dungeon_monsters(kShadowWorld, 36)[7].health), 72'588'656'250.0);

  EXPECT_EQ(dungeon_monsters(kLightWorld, kTowerIdentifier).size(), 100u);
  EXPECT_EQ(dungeon_monsters(kLightWorld, 31).size(), 1000u);
  EXPECT_EQ(dungeon_monsters(kShadowWorld, 14).size(), 1000u);
  EXPECT_EQ(dungeon_monsters(kShadowWorld, 17).size(), 30u);
  EXPECT_EQ(dungeon_monsters(kLightWorld, 30).size(), 0u);  // Training Camp: no figures known
  EXPECT_EQ(dungeon_stage_count(kLightWorld, 30), 0u);
  for (std::uint8_t kind : {kLightWorld, kShadowWorld}) {
    // Dungeon 8 has nine rows but ten stages. The last stage is the mirror built by
    // stage_opponent, so a loop over stages must not index the rows directly.
    EXPECT_EQ(dungeon_monsters(kind, 8).size(), 9u);
    EXPECT_EQ(dungeon_stage_count(kind, 8), 10u);
  }
  for (std::uint8_t id = 0; id < 4; ++id)
    EXPECT_EQ(dungeon_monsters(2, id).size(), 10u);
  // A kind that is neither light nor shadow ends up in the class dungeons, so 7 behaves like 2
  // here.
  EXPECT_EQ(dungeon_monsters(7, 3).data(), monster_tables::kClassDungeons[3].data());
}

TEST(MonsterTablesTest, IdentifiersSkipTheGamesGaps) {
  struct Case {
    std::uint8_t identifier;
    std::optional<std::size_t> light;
    std::optional<std::size_t> shadow;
  };
  // Light skips 17, so from 18 on the slot is the identifier minus 1. Shadow skips 30 and 31, so
  // from 32 on it is the identifier minus 2: 36 gives 35 and 34.
  const Case cases[] = {{0, 0, 0},
                        {16, 16, 16},
                        {17, std::nullopt, 17},
                        {18, 17, 18},
                        {29, 28, 29},
                        {30, 29, std::nullopt},
                        {31, 30, std::nullopt},
                        {32, 31, 30},
                        {36, 35, 34},
                        {37, std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(light_index(c.identifier), c.light) << int(c.identifier);
    EXPECT_EQ(shadow_index(c.identifier), c.shadow) << int(c.identifier);
  }
  // Going from slot to identifier and back must return the same slot, which ties the two
  // directions together when a gap changes.
  for (std::size_t i = 0; i < kLightDungeonCount; ++i)
    EXPECT_EQ(light_index(light_identifier(i)), i);
  for (std::size_t i = 0; i < kShadowDungeonCount; ++i)
    EXPECT_EQ(shadow_index(shadow_identifier(i)), i);
  // An identifier in a gap gives an empty span instead of a neighbouring dungeon. Light 30 is
  // empty too, but for another reason: it has slot 29, only without rows.
  EXPECT_TRUE(dungeon_monsters(kLightWorld, 17).empty());
  EXPECT_TRUE(dungeon_monsters(kShadowWorld, 30).empty());
}

TEST(MonsterTablesTest, FighterFromMonster) {
  set_thread_state(77);
  // A second generator with the same state predicts what from_monster draws.
  FightRng expected(77);
  const BattleFighter heimdall = BattleFighter::from_monster(dungeon_monsters(kLightWorld, 18)[0]);
  // The id is the low 32 bits of one output.
  EXPECT_EQ(heimdall.id, static_cast<std::uint32_t>(expected.next()));
  // Exactly one output is consumed. A further draw in from_monster would shift every later roll of
  // a fight replayed from the same state.
  EXPECT_EQ(thread_state(), expected.state);
  EXPECT_EQ(*heimdall.name, "Heimdall");
  EXPECT_EQ(heimdall.health, 43560000.0);
  EXPECT_EQ(heimdall.crit_multiplier, 2.0);
  EXPECT_EQ(heimdall.damage_bonus, 0.0);
  EXPECT_EQ(heimdall.main_weapon.min, 728.0);
  EXPECT_EQ(heimdall.main_weapon.max, 1229.0);
  EXPECT_EQ(heimdall.main_weapon.element, kCold);
  EXPECT_EQ(heimdall.main_weapon.rune_value, 30u);
  // A Warrior monster has an empty second hand.
  EXPECT_EQ(heimdall.second_weapon.element, kNoWeapon);
  EXPECT_EQ(heimdall.resistances, (std::array<std::uint32_t, 3>{5, 60, 5}));
  EXPECT_EQ(heimdall.gladiator, 0u);
  EXPECT_FALSE(heimdall.reaction_enchantment);
  EXPECT_FALSE(heimdall.is_companion);

  // A monster Assassin strikes with both hands, with or without an element.
  const BattleFighter loki = BattleFighter::from_monster(dungeon_monsters(kLightWorld, 18)[5]);
  EXPECT_EQ(loki.fighter_class, Class::Assassin);
  EXPECT_EQ(loki.second_weapon.element, kCold);
  // The second hand repeats the main weapon's damage.
  EXPECT_EQ(loki.second_weapon.min, loki.main_weapon.min);
  const BattleFighter samowar = BattleFighter::from_monster(dungeon_monsters(kLightWorld, 28)[3]);
  EXPECT_EQ(*samowar.name, "Samowar the Pale");
  // Without an element the hand must still count as armed, hence kNoElement and not kNoWeapon.
  EXPECT_EQ(samowar.second_weapon.element, kNoElement);
}

TEST(MonsterTablesTest, PyramidsEndInAMirrorOfThePlayer) {
  BattleFighter own;
  own.name = std::make_shared<const std::string>("Hero");
  own.fighter_class = Class::Druid;
  own.level = 400;
  own.health = 123456;
  own.id = 5;
  // Set so that the mirror can be seen to clear it.
  own.is_companion = true;
  for (std::uint8_t kind : {kLightWorld, kShadowWorld}) {
    // Stages count from 0, so 8 is the ninth and last table row, 9 the mirror, and 10 lies past
    // the end.
    const auto ninth = stage_opponent(kind, 8, 8, own);
    // Both results are optional and are dereferenced right after, so an empty one has to end the
    // test here.
    ASSERT_TRUE(ninth);
    EXPECT_NE(ninth->health, own.health);
    const auto mirror = stage_opponent(kind, 8, 9, own);
    ASSERT_TRUE(mirror);
    // The names are shared pointers, so equality means that the mirror shares the player's string
    // and not merely its text.
    EXPECT_EQ(mirror->name, own.name);
    EXPECT_EQ(mirror->fighter_class, Class::Druid);
    EXPECT_EQ(mirror->health, 123456);
    EXPECT_EQ(mirror->level, 400);
    EXPECT_FALSE(mirror->is_companion);
    EXPECT_FALSE(stage_opponent(kind, 8, 10, own));
  }
  EXPECT_FALSE(stage_opponent(kLightWorld, 30, 0, own));  // Training Camp
  // Ten rows and no mirror: stage 9 is the last one, so 10 gives nothing.
  EXPECT_FALSE(stage_opponent(kLightWorld, 0, 10, own));
  EXPECT_TRUE(stage_opponent(kLightWorld, kTowerIdentifier, 99, own));
  EXPECT_FALSE(stage_opponent(kLightWorld, kTowerIdentifier, 100, own));
}

}  // namespace
}  // namespace tovik_sf_core::simulate
