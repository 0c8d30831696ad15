// The item score with its reduction, gem, armour, weapon and shield rules; where the class weights
// come from; who may wear what and where; the extra hit points a rune still adds; the comparison
// measures and the gem ratio's counting.

#include <gtest/gtest.h>

#include "app/bot/items/gem_ratio.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/items/item/score.hpp"
#include "app/bot/models/remote.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace item = tovik_sf_lib::bot::item;
using gs::Class;
using Kind = gs::ItemType::Kind;
using Mode = tovik_sf_lib::config::GearCompareMode;
using tovik_sf_core::command::EquipmentSlot;

// The price of 100 matters: upgrades are only undone on a priced item, so a helper that left it at
// 0 would make the reduced modes score like Full.
gs::Item score_item(Kind kind, std::array<std::uint32_t, 5> attributes = {}) {
  gs::Item it;
  it.typ = gs::ItemType::of(kind);
  it.attributes = attributes;
  it.price = 100;
  return it;
}

// Works on its own copy, so the plain item passed in stays without a socket and can be compared
// with the filled one afterwards.
gs::Item score_filled(gs::Item it, gs::GemType gem, std::uint32_t value) {
  it.gem_slot = gs::GemSlot{gs::Gem{gem, value}};
  return it;
}

// Passes the built-in weights explicitly, so these scores do not depend on what the global model
// store holds.
double score_of(const gs::Item& it, Class c, Mode mode = Mode::Full) {
  return item::item_score(it, c, mode, item::kDefaultItemWeights);
}

TEST(ItemScore, FormulaCases) {
  // Attributes run Strength, Dexterity, Intelligence, Constitution, Luck. The Warrior gets 100 * 3
  // + 50 * 1.5 = 375; for the Mage Strength is a side attribute, so 100 * 0.3 + 50 * 1.5 = 105.
  const auto hat = score_item(Kind::Hat, {100, 0, 0, 50, 0});
  EXPECT_DOUBLE_EQ(score_of(hat, Class::Warrior), 375);
  EXPECT_DOUBLE_EQ(score_of(hat, Class::Mage), 105);

  // Each upgrade is undone as a 4 % step with rounding, only for a priced item outside Full.
  auto upgraded = score_item(Kind::Ring, {100, 0, 0, 0, 0});
  upgraded.upgrade_count = 3;
  upgraded.price = 1;
  // Rounding happens after each step: 100 / 1.04 gives 96, then 92, then 88. A single division by
  // 1.04 cubed would round to 89.
  EXPECT_DOUBLE_EQ(score_of(upgraded, Class::Warrior, Mode::BaseOnly), 88 * 3.0);
  EXPECT_DOUBLE_EQ(score_of(upgraded, Class::Warrior, Mode::Full), 100 * 3.0);
  upgraded.price = 0;
  EXPECT_DOUBLE_EQ(score_of(upgraded, Class::Warrior, Mode::BaseOnly), 100 * 3.0);

  auto weapon = score_item(Kind::Weapon);
  weapon.typ.min_dmg = 10;
  weapon.typ.max_dmg = 21;
  // A weapon scores its average damage times the main weight: (10 + 21) / 2 = 15.5, times 3.
  EXPECT_DOUBLE_EQ(score_of(weapon, Class::Warrior), 46.5);
  weapon.upgrade_count = 2;
  // The average is what gets reduced, not each damage bound: 15.5 / 1.04 rounds to 15, then 15 /
  // 1.04 rounds to 14, and 14 * 3 = 42.
  EXPECT_DOUBLE_EQ(score_of(weapon, Class::Warrior, Mode::NoUpgrades), 42);

  auto shield = score_item(Kind::Shield, {10, 0, 0, 0, 0});
  shield.type_specific_val = 400;  // never an armour term on a shield
  shield.typ.block_chance = 150;
  // Strength gives 30 and the block chance of 150 accounts for the other 30, which is gone once
  // the chance is 0.
  EXPECT_DOUBLE_EQ(score_of(shield, Class::Warrior), 60);
  shield.typ.block_chance = 0;
  EXPECT_DOUBLE_EQ(score_of(shield, Class::Warrior), 30);
}

TEST(ItemScore, GemsCountOutsideBaseOnly) {
  const auto plain = score_item(Kind::Amulet);
  // A Legendary gem on a Bard: Intelligence and Constitution.
  const auto legendary = score_filled(plain, gs::GemType::Legendary, 10);
  EXPECT_DOUBLE_EQ(score_of(legendary, Class::Bard), 10 * 3.0 + 10 * 1.5);
  EXPECT_DOUBLE_EQ(score_of(legendary, Class::Bard, Mode::NoUpgrades), 45);
  EXPECT_DOUBLE_EQ(score_of(legendary, Class::Bard, Mode::BaseOnly), 0);
  const auto all = score_filled(plain, gs::GemType::All, 10);
  // An All gem adds its value to all five attributes, so the two side attributes count as well, at
  // 0.3 each.
  EXPECT_DOUBLE_EQ(score_of(all, Class::Warrior), 10 * (3.0 + 0.3 + 0.3 + 1.5 + 1.2));
  auto empty = plain;
  empty.gem_slot = gs::GemSlot{};
  // An empty socket earns nothing by itself: it scores the same as no socket in each mode.
  for (const Mode mode : {Mode::Full, Mode::NoUpgrades, Mode::BaseOnly}) {
    EXPECT_DOUBLE_EQ(score_of(empty, Class::Warrior, mode), 0);
    EXPECT_DOUBLE_EQ(score_of(plain, Class::Warrior, mode), 0);
  }
}

TEST(ItemScore, WeightsComeFromTheBundleThenTheGeneralOnesThenTheBuiltIns) {
  // The store is global, so it is reset before the built-ins are checked and again at the end, or
  // the installed bundle would leak into later tests in the same process.
  auto& store = tovik_sf_lib::bot::models::remote::REMOTE_MODELS;
  store.reset();
  for (std::uint8_t c = 0; c <= 12; ++c)
    EXPECT_EQ(item::item_weights_for_class(static_cast<Class>(c)), item::kDefaultItemWeights);
  tovik_sf_lib::bot::models::remote::Bundle bundle;
  bundle.item = tovik_sf_lib::bot::models::remote::Weights{1, 2, 3, 4};
  // The key is the class's number as text; "0" is the Warrior. A class without an entry, such as
  // the Plague Doctor below, falls back to the bundle's general weights.
  bundle.item_by_class["0"] = {5, 6, 7, 8};
  store.install(bundle, "test");
  EXPECT_EQ(item::item_weights_for_class(Class::Warrior), (item::Weights{5, 6, 7, 8}));
  EXPECT_EQ(item::item_weights_for_class(Class::PlagueDoctor), (item::Weights{1, 2, 3, 4}));
  store.reset();
}

TEST(ItemScore, WearingRulesAndSlots) {
  auto warrior_shield = score_item(Kind::Shield);
  warrior_shield.class_ = Class::Warrior;
  EXPECT_TRUE(item::class_may_wear(warrior_shield, Class::Warrior));
  EXPECT_FALSE(item::class_may_wear(warrior_shield, Class::Berserker));
  // An Assassin wears a second weapon in the shield slot, so weapons get two slots and a shield
  // gets none.
  const auto assassin_weapon = item::item_slots(Kind::Weapon, Class::Assassin);
  ASSERT_EQ(assassin_weapon.count, 2);
  EXPECT_EQ(assassin_weapon.slots[0], EquipmentSlot::Weapon);
  EXPECT_EQ(assassin_weapon.slots[1], EquipmentSlot::Shield);
  EXPECT_TRUE(item::item_slots(Kind::Shield, Class::Assassin).empty());
  EXPECT_TRUE(item::item_slots(Kind::Potion, Class::Warrior).empty());
  std::vector<std::pair<const gs::Item*, EquipmentSlot>> fitting;
  // The class check comes before the slots: a Warrior's shield adds no entry for a Berserker.
  item::fitting_slots(warrior_shield, Class::Berserker, fitting);
  EXPECT_TRUE(fitting.empty());
  EXPECT_EQ(item::class_key_attributes(Class::Mage),
            (std::array{gs::AttributeType::Intelligence, gs::AttributeType::Constitution,
                        gs::AttributeType::Luck}));
}

TEST(ItemScore, ExtraHitPointsCountUpToFifteen) {
  auto with_rune = [](std::uint8_t value) {
    auto it = score_item(Kind::Belt);
    it.rune = gs::Rune{gs::RuneType::ExtraHitPoints, value};
    return it;
  };
  gs::Equipment worn{};
  worn[0] = with_rune(10);
  worn[1] = with_rune(4);
  worn[5] = with_rune(9);  // the belt slot itself does not count
  // The other slots hold 10 + 4 = 14 of the usable 15, so only 1 of the new rune's 5 points
  // counts. With 2 more they hold 16, and the result stops at 0 instead of going negative.
  EXPECT_EQ(item::usable_hp_rune(with_rune(5), worn, EquipmentSlot::Belt), 1);
  worn[2] = with_rune(2);
  EXPECT_EQ(item::usable_hp_rune(with_rune(5), worn, EquipmentSlot::Belt), 0);
  EXPECT_EQ(item::usable_hp_rune(std::nullopt, worn, EquipmentSlot::Belt), 0);
}

TEST(ItemMeasures, UpgradesRunesAndGemWeights) {
  const auto worn = score_item(Kind::Ring, {0, 0, 0, 0, 0});
  auto ring = [](std::uint32_t luck_tenths) {
    auto it = score_item(Kind::Ring);
    it.type_specific_val = luck_tenths;  // 0.25 a point
    return it;
  };
  EXPECT_FALSE(item::is_upgrade(ring(0), std::nullopt, Class::Warrior, Mode::Full, 5));
  // Against an empty slot any positive score is enough here: 0.5 passes although the margin is 5,
  // while 0 does not.
  EXPECT_TRUE(item::is_upgrade(ring(2), std::nullopt, Class::Warrior, Mode::Full, 5));
  // The margin is a percentage of the worn score, so against a worn score of 0 even 500 asks for
  // nothing more than a gain.
  EXPECT_TRUE(item::is_upgrade(ring(4), worn, Class::Warrior, Mode::Full, 500));
  // The margin is inclusive: 420 scores 105 against 100, exactly 5 % more, while 419 scores 104.75
  // and falls short.
  EXPECT_TRUE(item::is_upgrade(ring(420), ring(400), Class::Warrior, Mode::Full, 5.0));
  EXPECT_FALSE(item::is_upgrade(ring(419), ring(400), Class::Warrior, Mode::Full, 5.0));
  auto socketed = ring(1);
  socketed.gem_slot = gs::GemSlot{};
  // A worn item with a socket does not give way to one without, even at 25,000 points against 0.25
  // and with no margin.
  EXPECT_FALSE(item::is_upgrade(ring(100000), socketed, Class::Warrior, Mode::Full, 0));

  gs::Equipment others{};
  auto xp = [](std::uint8_t value) {
    auto it = score_item(Kind::Hat);
    it.rune = gs::Rune{gs::RuneType::QuestXP, value};
    return it;
  };
  others[1] = xp(5);
  others[2] = xp(3);
  others[0] = xp(9);  // the rune's own slot
  // The other slots carry 5 + 3 = 8 of a usable 10, so 2 of the offered 4 count, on top of a base
  // of 100,000. Once slot 3 fills the last 2, the base goes too and the worth is 0.
  EXPECT_EQ(item::rune_worth(others, 34, 4, EquipmentSlot::Hat), 100'002u);
  others[3] = xp(2);
  EXPECT_EQ(item::rune_worth(others, 34, 4, EquipmentSlot::Hat), 0u);

  const item::Weights w{3.0, 1.5, 1.2, 0.3};
  // Legendary takes the main and Constitution weights, 3.0 + 1.5; All adds Luck and both side
  // attributes, 6.3 a point.
  EXPECT_DOUBLE_EQ(10 * item::gem_weight(gs::GemType::Legendary, gs::AttributeType::Strength, w), 45);
  EXPECT_DOUBLE_EQ(10 * item::gem_weight(gs::GemType::All, gs::AttributeType::Strength, w), 63);
}

TEST(GemRatio, TallyAndApportioning) {
  gs::Equipment worn{};
  for (std::size_t s = 0; s < 3; ++s)
    worn[s] = score_item(Kind::Hat);  // no socket
  for (std::size_t s = 3; s < 5; ++s) {
    worn[s] = score_item(Kind::Hat);
    worn[s]->gem_slot = gs::GemSlot{};
  }
  const std::array gems = {gs::GemType::Strength, gs::GemType::Strength, gs::GemType::Intelligence,
                           gs::GemType::All, gs::GemType::Legendary};
  for (std::size_t k = 0; k < gems.size(); ++k)
    worn[5 + k] = score_filled(score_item(Kind::Hat), gems[k], 5);
  const auto tally = tovik_sf_lib::bot::gem_ratio::gem_tally(worn);
  // The tally is indexed by gem type, not by attribute: Intelligence sits at index 3, where an
  // item's attributes have Constitution. It counts gems and ignores their value of 5.
  EXPECT_EQ(tally.gems, (std::array<std::uint32_t, 7>{2, 0, 0, 1, 0, 1, 1}));
  // Two empty sockets and five filled ones; the three hats without a socket are left out.
  EXPECT_EQ(tally.sockets, 7u);

  struct Case {
    std::array<std::uint32_t, 5> weights;
    std::uint32_t sockets;
    std::array<std::uint32_t, 5> shares;
  };
  // Shares are rounded down and the leftover sockets go to the largest remainders, the earlier
  // attribute winning a tie. For 2:1 over 7, 4.67 and 2.33 become 4 and 2, and the spare one makes
  // 5. For three equal weights over 10, the first gets the spare. All-zero weights share out
  // nothing.
  const Case cases[] = {
      {{1, 1, 0, 0, 1}, 10, {4, 3, 0, 0, 3}},
      {{2, 1, 0, 0, 0}, 7, {5, 2, 0, 0, 0}},
      {{0, 0, 0, 0, 0}, 5, {0, 0, 0, 0, 0}},
      {{1, 2, 0, 0, 0}, 3, {1, 2, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tovik_sf_lib::bot::gem_ratio::apportion_gems(c.weights, c.sockets), c.shares) << c.sockets;
}

}  // namespace
