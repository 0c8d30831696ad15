/*
 * Checks how a run of wire numbers becomes an item, and what is then derived from an item: its
 * identity, its debug text and its blacksmith price. The parse tests build a 19-number group with
 * group(), change single positions and read the result through parsed(). The debug text and
 * upgrade tests fill their values by hand, so they do not depend on parsing. Some tests count log
 * lines, because a number the parser does not know can give a fallback value and a log line
 * instead of an error.
 */
#include "core/gamestate/items.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using tovik_sf_test::LogCapture;
using Kind = ItemType::Kind;
using Numbers = std::vector<std::int64_t>;

Numbers group(std::int64_t type, std::int64_t sub,
              std::initializer_list<std::pair<std::size_t, std::int64_t>> rest = {}) {
  // Index 0 carries the type and index 3 the sub type. The pairs in rest are written last, so they
  // can replace any default set here.
  Numbers n(19, 0);
  n[0] = type;
  n[3] = sub;
  n[13] = 100;
  n[14] = 5;
  for (auto [i, v] : rest)
    n[i] = v;
  return n;
}

// The result has two layers: parsing can fail, and a successful parse can still find an empty
// slot. Either case fails the test here but returns a default Item, so the caller's next checks
// never dereference a missing value.
Item parsed(const Numbers& n) {
  auto r = Item::parse(n);
  EXPECT_TRUE(r && r->has_value());
  return r && r->has_value() ? **r : Item{};
}

TEST(ItemParse, EmptySlotsAndShortGroups) {
  auto empty_slot = Item::parse(Numbers{0, 0, 0, 0});
  ASSERT_TRUE(empty_slot);
  EXPECT_FALSE(empty_slot->has_value());
  // The number in the error is the index that was missing. Two numbers end before index 3, where
  // the sub type is read, while an empty list already fails at index 0.
  auto short_group = Item::parse(Numbers{0, 0});
  ASSERT_FALSE(short_group);
  EXPECT_EQ(short_group.error().static_text(), "item sub type");
  EXPECT_EQ(short_group.error().number(), 3u);
  auto empty = Item::parse(Numbers{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().static_text(), "item type");
  EXPECT_EQ(empty.error().number(), 0u);
}

TEST(ItemParse, KindsFromWireAndSubType) {
  LogCapture logs;
  // Type 257 is 256 + 1, and its low byte 1 makes a weapon. Sub type 1005 splits into the
  // thousand, which gives the mage, and model 5.
  auto weapon = parsed(group(257, 1005, {{5, 10}, {6, 20}}));
  EXPECT_EQ(weapon.typ.kind, Kind::Weapon);
  EXPECT_EQ(weapon.typ.min_dmg, 10u);
  EXPECT_EQ(weapon.typ.max_dmg, 20u);
  EXPECT_EQ(weapon.class_, Class::Mage);
  EXPECT_EQ(weapon.model_id, 5);
  EXPECT_EQ(parsed(group(14, 0)).typ.kind, Kind::Unknown);
  EXPECT_EQ(parsed(group(21, 0)).typ.unknown, 21);
  // Types 14 and 21 each log one line but still produce an item, as parsed() would fail on an
  // empty result.
  EXPECT_EQ(logs.count("Could not parse item of type"), 2u);

  auto potion = parsed(group(12, 258));
  EXPECT_EQ(potion.typ.kind, Kind::Potion);
  EXPECT_EQ(potion.typ.potion.typ, PotionType::Dexterity);
  EXPECT_EQ(potion.typ.potion.size, PotionSize::Small);
  EXPECT_EQ(parsed(group(12, 16)).typ.potion.typ, PotionType::EternalLife);
  EXPECT_EQ(parsed(group(12, 15)).typ.potion.typ, PotionType::Luck);
  EXPECT_EQ(parsed(group(12, 19)).typ.resource, ResourceType::Souls);

  EXPECT_EQ(parsed(group(11, 20)).typ.kind, Kind::ToiletKey);
  EXPECT_EQ(parsed(group(11, 10000)).typ.kind, Kind::EpicItemBag);
  auto shadow = parsed(group(11, 55));
  EXPECT_TRUE(shadow.typ.shadow_key);
  EXPECT_EQ(parsed(group(11, 0)).typ.kind, Kind::Shard);
  EXPECT_EQ(parsed(group(17, 4)).typ.kind, Kind::Gral);
  EXPECT_EQ(parsed(group(17, 5)).typ.kind, Kind::QuickSandGlass);
  auto fruit = parsed(group(16, 33));
  EXPECT_EQ(fruit.typ.pet_item.kind, PetItemType::Kind::Fruit);
  EXPECT_EQ(fruit.typ.pet_item.habitat, HabitatType::Earth);
  auto gem = parsed(group(15, 31, {{16, 77}}));
  EXPECT_EQ(gem.typ.gem, (Gem{GemType::Dexterity, 77}));
}

TEST(ItemParse, SocketsEnchantmentsAttributesRunes) {
  LogCapture logs;
  // Index 1 decides between three outcomes: 0 means no socket, 17 an empty socket without a log
  // line, and the unknown 5 an empty socket with one.
  EXPECT_EQ(parsed(group(6, 1, {{1, 17}, {16, 5}})).gem_slot, GemSlot{});
  EXPECT_EQ(logs.count("Unknown gem"), 0u);
  EXPECT_EQ(parsed(group(6, 1, {{1, 5}})).gem_slot, GemSlot{});
  EXPECT_EQ(logs.count("Unknown gem: 5 - 0"), 1u);
  EXPECT_EQ(parsed(group(6, 1)).gem_slot, std::nullopt);
  EXPECT_EQ(parsed(group(6, 1, {{1, 22}, {16, 9}})).gem_slot, (GemSlot{Gem{GemType::Intelligence, 9}}));
  EXPECT_EQ(parsed(group(6, 1, {{2, 41}})).enchantment, Enchantment::ManyFeetBoots);

  // Attribute types sit at 7 to 9 and their values three places later. Type 6 puts 10 on all five
  // attributes, then type 21 adds 5 to the first, fourth and fifth.
  auto all = parsed(group(8, 1, {{7, 6}, {10, 10}, {8, 21}, {11, 5}}));
  EXPECT_EQ(all.attributes, (std::array<std::uint32_t, 5>{15, 10, 10, 15, 15}));
  auto potion = parsed(group(12, 1, {{7, 6}, {10, 10}}));
  EXPECT_EQ(potion.attributes, (std::array<std::uint32_t, 5>{}));

  // An item keeps one rune. The second pair replaces the first, and the third leaves it alone
  // because 256 does not fit in eight bits.
  auto runes = parsed(group(9, 1, {{7, 31}, {10, 5}, {8, 33}, {11, 7}, {9, 34}, {12, 256}}));
  EXPECT_EQ(runes.rune, (Rune{RuneType::ItemQuality, 7}));
  EXPECT_EQ(logs.count("Rune value too big for a u8: 256"), 1u);
}

TEST(ItemParse, Colours) {
  EXPECT_EQ(parsed(group(1, 60)).color, 1);
  EXPECT_EQ(parsed(group(6, 3, {{5, 12}})).color, 3);
  EXPECT_EQ(parsed(group(6, 3, {{5, -1}})).color, 1);  // remainder -1
  EXPECT_EQ(parsed(group(6, 3, {{5, -3}})).color, 1);
  // The sum wraps instead of overflowing.
  EXPECT_EQ(parsed(group(6, 3, {{5, INT64_MAX}, {6, INT64_MAX}, {7, 2}})).color, 1);
}

TEST(ItemParse, ListReaders) {
  Numbers run = group(6, 1);
  Numbers empty_slot(19, 0);
  run.insert(run.end(), empty_slot.begin(), empty_slot.end());
  run.push_back(1);
  run.push_back(2);
  // The run has 40 numbers: two groups of 19 and two left over, which both readers ignore.
  // parse_slots keeps the empty slot so that positions stay meaningful, while parse_all drops it.
  auto slots = Item::parse_slots(run);
  ASSERT_TRUE(slots);
  ASSERT_EQ(slots->size(), 2u);
  EXPECT_TRUE((*slots)[0].has_value());
  EXPECT_FALSE((*slots)[1].has_value());
  EXPECT_EQ(Item::parse_all(run).size(), 1u);
}

TEST(ItemIdent, TypeIsTheLowByteOfTheWireType) {
  for (std::int64_t t = 1; t <= 255; ++t) {
    for (std::int64_t sub : {0, 1, 4, 16, 20, 32, 55, 10000}) {
      // Adding 768 leaves the low byte at t, so the identity must be t for known and unknown types
      // alike.
      auto item = Item::parse(group(t + 256 * 3, sub));
      ASSERT_TRUE(item && item->has_value()) << t;
      EXPECT_EQ(item_ident(**item).typ, t) << t << " " << sub;
    }
  }
  // 256 has a low byte of 0 and therefore reads as an empty slot, although the full number is not
  // zero.
  auto none = Item::parse(group(256, 1));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(ItemType, PotionTextShowsASetExpiry) {
  // The zone is shared state. The checks below are EXPECTs, which do not return early, so the call
  // that resets it at the end is reached.
  set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  ItemType potion;
  potion.kind = Kind::Potion;
  potion.potion = {PotionType::Luck, PotionSize::Large, std::nullopt};
  EXPECT_EQ(potion.debug_text(), "Potion(Potion { typ: Luck, size: Large, expires: None })");
  potion.potion.expires = LocalTime{std::chrono::sys_days{std::chrono::March / 5 / 2024}.time_since_epoch() +
                                    std::chrono::hours(9)};
  EXPECT_EQ(potion.debug_text(),
            "Potion(Potion { typ: Luck, size: Large, expires: 2024-03-05T09:00:00+01:00 })");
  set_local_time_zone_for_testing(nullptr);
}

TEST(UpgradeCost, WorkedNumbers) {
  Item hat;
  hat.typ = ItemType::of(Kind::Hat);
  hat.attributes = {100, 0, 0, 0, 0};
  EXPECT_EQ(blacksmith_upgrade_cost(hat), (UpgradeCost{265, 0}));

  Item wand;
  wand.typ = ItemType::of(Kind::Weapon);
  wand.class_ = Class::Mage;
  wand.attributes = {0, 0, 40, 20, 0};
  wand.upgrade_count = 2;
  EXPECT_EQ(blacksmith_upgrade_cost(wand), (UpgradeCost{180, 36}));

  // Without attributes the price is zero, which differs from no price at all: that is the answer
  // for 20 upgrades and for a potion.
  Item plain;
  plain.typ = ItemType::of(Kind::Belt);
  EXPECT_EQ(blacksmith_upgrade_cost(plain), (UpgradeCost{0, 0}));
  plain.upgrade_count = 20;
  EXPECT_EQ(blacksmith_upgrade_cost(plain), std::nullopt);
  Item potion;
  potion.typ = ItemType::of(Kind::Potion);
  EXPECT_EQ(blacksmith_upgrade_cost(potion), std::nullopt);
}

TEST(UpgradeCost, EveryEquipmentKindButTheRingHasOne) {
  // The loop walks the enum by value, so it covers the equipment only while those kinds stay
  // together between Hat and Shield.
  for (auto k = static_cast<int>(Kind::Hat); k <= static_cast<int>(Kind::Shield); ++k) {
    Item item;
    item.typ = ItemType::of(static_cast<Kind>(k));
    item.attributes = {100, 0, 0, 0, 0};
    const auto expected =
        item.typ.kind == Kind::Ring ? std::nullopt : std::optional<UpgradeCost>(UpgradeCost{265, 0});
    EXPECT_EQ(blacksmith_upgrade_cost(item), expected) << kind_name(item.typ.kind);
  }
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
