/*
 * Drives the conversion of saved game state, or of a looked-up player, into the BattleFighter that
 * takes part in a fight, and compares the derived figures with numbers worked out by hand. A
 * character goes through FighterBuild::for_character and then BattleFighter::from_build, while a
 * looked-up player goes straight through equipment_bonuses. Small helpers make the items, states
 * and builds, so a test sets just the fields its rule depends on. Attribute arrays share one
 * order, with Strength at index 0, Dexterity at 1 and Constitution at 3. Fighter ids come from the
 * thread's generator, so the id test seeds it before each draw.
 */
#include "core/simulate/builders.hpp"

#include <gtest/gtest.h>

#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_core::simulate {
namespace {

using gamestate::Item;
using Kind = gamestate::ItemType::Kind;

Item item_of(Kind kind) {
  Item it;
  it.typ = gamestate::ItemType::of(kind);
  return it;
}

Item weapon(std::uint32_t min, std::uint32_t max) {
  Item it = item_of(Kind::Weapon);
  it.typ.min_dmg = min;
  it.typ.max_dmg = max;
  return it;
}

// The item is taken by value, so the caller's copy stays without the rune.
Item with_rune(Item it, gamestate::RuneType typ, std::uint8_t value) {
  it.rune = gamestate::Rune{typ, value};
  return it;
}

Item with_gem(Item it, gamestate::GemType typ, std::uint32_t value) {
  it.gem_slot = gamestate::GemSlot{gamestate::Gem{typ, value}};
  return it;
}

gamestate::GameState state_of(gamestate::Class c, std::uint16_t level) {
  gamestate::GameState s;
  s.character.name = "Hero";
  s.character.level = level;
  s.character.class_ = c;
  return s;
}

// Attributes, equipment, potions and pet bonuses stay at their defaults, so a result can be traced
// to the fields the test sets itself.
FighterBuild build_of(Class c, std::uint16_t level) {
  FighterBuild b;
  b.name = std::make_shared<const std::string>("Hero");
  b.fighter_class = c;
  b.level = level;
  return b;
}

TEST(FighterBuildersTest, HealthChainTruncatesEachStep) {
  // 100 Constitution, Warrior factor 5, level 1: 1,000 before the percentages.
  gamestate::GameState s = state_of(gamestate::Class::Warrior, 1);
  s.character.attribute_basis = {0, 0, 0, 100, 0};
  EXPECT_EQ(BattleFighter::from_build(FighterBuild::for_character(s).character).health, 1000.0);

  // Each bonus multiplies the total so far: 1,000 x 1.25 = 1,250, then x 1.10 = 1,375. The two
  // runes are summed to 5 percent first, and 1,375 x 1.05 = 1,443.75 drops its fraction. Applying
  // 3 and 2 percent in turn would give 1,444.
  s.character.active_potions[1] =
      gamestate::Potion{gamestate::PotionType::EternalLife, gamestate::PotionSize::Large, {}};
  EXPECT_EQ(BattleFighter::from_build(FighterBuild::for_character(s).character).health, 1250.0);
  s.dungeons.portal.emplace().player_hp_bonus = 10;
  EXPECT_EQ(BattleFighter::from_build(FighterBuild::for_character(s).character).health, 1375.0);
  s.character.equipment[0] = with_rune(item_of(Kind::Hat), gamestate::RuneType::ExtraHitPoints, 3);
  s.character.equipment[1] = with_rune(item_of(Kind::BreastPlate), gamestate::RuneType::ExtraHitPoints, 2);
  EXPECT_EQ(BattleFighter::from_build(FighterBuild::for_character(s).character).health, 1443.0);
}

TEST(FighterBuildersTest, CompanionsTheirNamesLevelsAndHealth) {
  gamestate::GameState s = state_of(gamestate::Class::Warrior, 9);
  s.character.attribute_basis = {0, 0, 0, 100, 0};
  EXPECT_FALSE(FighterBuild::for_character(s).companions.has_value());
  auto& comps = s.dungeons.companions.emplace();
  comps[0].level = 9;
  comps[0].attributes = {0, 0, 0, 100, 0};
  // A level beyond 16 bits becomes 1 rather than wrapping to 0, while 65,535, the largest that
  // fits, is kept.
  comps[1].level = 65536;
  comps[2].level = 65535;
  const FighterBuilds builds = FighterBuild::for_character(s);
  ASSERT_TRUE(builds.companions.has_value());
  const auto& c = *builds.companions;
  EXPECT_EQ(*c[0].name, "Hero'a Warrior companion");
  EXPECT_EQ(*c[2].name, "Hero'a Scout companion");
  EXPECT_EQ(c[1].level, 1);
  EXPECT_EQ(c[2].level, 65535);
  EXPECT_EQ(c[1].fighter_class, Class::Mage);
  EXPECT_TRUE(c[0].is_companion);
  // Level 9 multiplies by 10. The companion gets 100 x 6.1 x 10 = 6,100 and the character 100 x 5
  // x 10 = 5,000, so the health factor depends on is_companion as well as on the class.
  EXPECT_EQ(BattleFighter::from_build(c[0]).health, 6100.0);
  EXPECT_EQ(BattleFighter::from_build(builds.character).health, 5000.0);
  // Copies of a build share its name.
  const BattleFighter f = BattleFighter::from_build(c[0]);
  EXPECT_EQ(f.name.get(), c[0].name.get());
}

TEST(FighterBuildersTest, GemRules) {
  struct Case {
    Class c;
    bool companion;
    std::size_t slot;
    gamestate::GemType gem;
    std::array<std::uint32_t, 5> expected;
  };
  // The gem is worth 30 in each case. Slot 8 doubles it for the Warrior, but not for the Assassin
  // or for a companion.
  const Case cases[] = {
      {Class::Warrior, false, 8, gamestate::GemType::Strength, {60, 0, 0, 0, 0}},
      {Class::Assassin, false, 8, gamestate::GemType::Strength, {30, 0, 0, 0, 0}},
      {Class::Warrior, true, 8, gamestate::GemType::Strength, {30, 0, 0, 0, 0}},
      {Class::Warrior, false, 0, gamestate::GemType::All, {30, 30, 30, 30, 30}},
      {Class::Mage, false, 0, gamestate::GemType::Legendary, {0, 0, 30, 30, 0}},
      // BattleMage gems count as items and take the class bonus; Bloodweaver gems do not.
      {Class::BattleMage, false, 0, gamestate::GemType::Strength, {33, 0, 0, 0, 0}},
      {Class::Bloodweaver, false, 0, gamestate::GemType::Strength, {30, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    FighterBuild b = build_of(k.c, 1);
    b.is_companion = k.companion;
    b.equipment[k.slot] = with_gem(k.slot == 8 ? weapon(1, 2) : item_of(Kind::Hat), k.gem, 30);
    EXPECT_EQ(BattleFighter::from_build(b).attributes, k.expected) << class_name(k.c);
  }
}

TEST(FighterBuildersTest, ClassBonusPotionsAndPets) {
  FighterBuild b = build_of(Class::BattleMage, 1);
  Item hat = item_of(Kind::Hat);
  hat.attributes = {1000, 0, 0, 0, 0};
  b.equipment[0] = hat;
  // The bonus fits one ninth with the fraction dropped: 1,000 + 111.1 gives 1,111 here, and the
  // gem of 30 in GemRules gives 33.
  EXPECT_EQ(BattleFighter::from_build(b).attributes[0], 1111u);

  // Only the earlier potion of one attribute counts, expired or not.
  FighterBuild w = build_of(Class::Warrior, 1);
  w.base_attributes = {1000, 0, 0, 0, 0};
  w.potions[0] = gamestate::Potion{gamestate::PotionType::Strength, gamestate::PotionSize::Small, {}};
  w.potions[2] = gamestate::Potion{gamestate::PotionType::Strength, gamestate::PotionSize::Large, {}};
  EXPECT_EQ(BattleFighter::from_build(w).attributes[0], 1100u);
  w.pet_bonus[0] = 0.40;
  // The pet bonus multiplies the result of the potion: 1,100 x 1.40 = 1,540. Adding the two
  // percentages first would give 1,500.
  EXPECT_EQ(BattleFighter::from_build(w).attributes[0], 1540u);

  gamestate::GameState s = state_of(gamestate::Class::Warrior, 1);
  EXPECT_EQ(FighterBuild::for_character(s).character.pet_bonus, (std::array<double, 5>{}));
  auto& pets = s.pets.emplace();
  pets.habitats[4].pets[0].level = 1;    // Water feeds Strength
  pets.habitats[1].pets[0].level = 150;  // Light feeds Dexterity
  for (auto& p : pets.habitats[0].pets)
    p.level = 200;  // Shadow feeds Constitution
  // Habitats and attributes are ordered differently: habitat 4 feeds attribute 0 and habitat 0
  // feeds attribute 3, so the bonuses cannot be copied across by index.
  const auto bonus = FighterBuild::for_character(s).character.pet_bonus;
  EXPECT_EQ(bonus, (std::array<double, 5>{0.01, 0.01, 0.0, 0.40, 0.0}));
}

TEST(FighterBuildersTest, SlotsWeaponsEnchantmentsAndRunes) {
  FighterBuild b = build_of(Class::Warrior, 1);
  Item hat = item_of(Kind::Hat);
  hat.enchantment = gamestate::Enchantment::SwordOfVengeance;
  hat.type_specific_val = 100;
  b.equipment[0] = hat;
  b.equipment[1] = hat;
  Item gloves = with_rune(item_of(Kind::Gloves), gamestate::RuneType::TotalResistence, 5);
  gloves.enchantment = gamestate::Enchantment::ShadowOfTheCowboy;
  b.equipment[2] = gloves;
  b.equipment[3] = with_rune(item_of(Kind::FootWear), gamestate::RuneType::ColdResistence, 7);
  b.equipment[8] = with_rune(weapon(10, 20), gamestate::RuneType::QuestGold, 10);
  Item shield = item_of(Kind::Shield);
  shield.type_specific_val = 50;
  b.equipment[9] = shield;
  BattleFighter f = BattleFighter::from_build(b);
  EXPECT_DOUBLE_EQ(f.crit_multiplier, 2.05);
  // The two hats give 100 each; the shield's 50 is not part of this sum.
  EXPECT_EQ(f.armor, 200u);
  EXPECT_TRUE(f.reaction_enchantment);
  // TotalResistence adds 5 to all three entries and ColdResistence adds 7 to the middle one, hence
  // 5 + 7 = 12.
  EXPECT_EQ(f.resistances, (std::array<std::uint32_t, 3>{5, 12, 5}));
  // 255 stands for a weapon whose rune deals no elemental damage, and the rune's value is still
  // carried over. 254 stands for no weapon at all, as with the shield in slot 9 or the emptied
  // slot 8 below.
  EXPECT_EQ(f.main_weapon.element, 255);
  EXPECT_EQ(f.main_weapon.rune_value, 10u);
  EXPECT_EQ(f.main_weapon.min, 10.0);
  EXPECT_EQ(f.second_weapon.element, 254);

  b.equipment[9] = with_rune(weapon(5, 6), gamestate::RuneType::FireDamage, 40);
  b.gladiator_lvl = 2;
  f = BattleFighter::from_build(b);
  EXPECT_EQ(f.second_weapon.element, 0);
  EXPECT_EQ(f.second_weapon.rune_value, 40u);
  EXPECT_DOUBLE_EQ(f.crit_multiplier, 2.05 + 0.22);

  b.equipment[8].reset();
  EXPECT_EQ(BattleFighter::from_build(b).main_weapon.element, 254);
}

TEST(FighterBuildersTest, LookedUpPlayers) {
  gamestate::OtherPlayer p;
  p.name = "Rival";
  p.level = 1;
  p.class_ = gamestate::Class::Assassin;
  p.attribute_basis = {1, 2, 3, 50, 5};
  p.attribute_additions = {1, 1, 1, 25, 1};
  p.attribute_pet_bonus = {0, 0, 0, 25, 0};
  // These counts must stay out of the totals: Constitution is 50 + 25 + 25 = 100 from basis,
  // additions and pet bonus alone.
  p.attribute_times_bought = {9, 9, 9, 9, 9};
  // This range is used for the blows instead of the 1 to 2 of the weapon item, which supplies just
  // the element and the rune value.
  p.min_damage = 10;
  p.max_damage = 20;
  p.armor = 5'000'000'000ULL;
  p.equipment[8] = with_rune(weapon(1, 2), gamestate::RuneType::LightningDamage, 30);
  p.equipment[0] = with_rune(item_of(Kind::Hat), gamestate::RuneType::ExtraHitPoints, 10);
  BattleFighter f = equipment_bonuses(p);
  EXPECT_EQ(f.attributes, (std::array<std::uint32_t, 5>{2, 3, 4, 100, 6}));
  EXPECT_EQ(f.health, 880.0);  // 100 x 4 x 2, plus 10 percent
  EXPECT_EQ(f.main_weapon.element, 2);
  EXPECT_EQ(f.main_weapon.rune_value, 30u);
  EXPECT_EQ(f.main_weapon.min, 10.0);
  // Slot 9 is empty, yet an Assassin gets a second weapon with the element and range of the main
  // one. The Warrior below gets 254 instead.
  EXPECT_EQ(f.second_weapon.element, 2);
  EXPECT_EQ(f.second_weapon.max, 20.0);
  // 5,000,000,000 does not fit in 32 bits and is held at the maximum; wrapping would leave
  // 705,032,704.
  EXPECT_EQ(f.armor, 4294967295u);
  EXPECT_EQ(*f.name, "Rival");

  p.class_ = gamestate::Class::Warrior;
  p.equipment[8] = with_rune(weapon(1, 2), gamestate::RuneType::QuestGold, 10);
  f = equipment_bonuses(p);
  EXPECT_EQ(f.second_weapon.element, 254);
  EXPECT_EQ(f.main_weapon.element, 255);
  // Unlike from_build, which keeps the 10 of the same rune, this path reports 0 when the rune is
  // not elemental.
  EXPECT_EQ(f.main_weapon.rune_value, 0u);
}

TEST(FighterBuildersTest, IdsComeFromTheThreadGenerator) {
  set_thread_state(42);
  const FighterBuild b = build_of(Class::Mage, 3);
  const std::uint32_t first = BattleFighter::from_build(b).id;
  set_thread_state(42);
  EXPECT_EQ(BattleFighter::from_build(b).id, first);
  // Drawing directly from the same seed shows that the id is the low 32 bits of the first output,
  // so from_build must not draw anything before it.
  set_thread_state(42);
  EXPECT_EQ(static_cast<std::uint32_t>(thread_next()), first);
}

}  // namespace
}  // namespace tovik_sf_core::simulate
