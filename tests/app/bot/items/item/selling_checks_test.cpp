// The selling checks: an outclassed potion, a gem extraction that is stuck, whether an item fits the
// character, and whether a loose gem would still go into some socket.

#include <gtest/gtest.h>

#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "tests/support/planner_world.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace selling = tovik_sf_lib::bot::item::selling;
using tovik_sf_core::command::Class;
using tovik_sf_core::command::EquipmentSlot;
using tovik_sf_lib::config::EquipRestriction;
using tovik_sf_test::item_world::Kind;
using tovik_sf_test::item_world::make_item;
using tovik_sf_test::item_world::with_socket;

// The braces replace the whole potion value, so its type and size come from the arguments,
// whatever make_item put there; the third member stays at its default.
gs::Item checks_potion(gs::PotionType typ, gs::PotionSize size) {
  auto it = make_item(Kind::Potion);
  it.typ.potion = {typ, size, {}};
  return it;
}

// Size decides first, wherever the bigger potion lies; position only breaks a tie between equals.
// So of several identical potions the earliest is kept, and they can't all count as outclassed by
// one another.
TEST(SellingChecks, APotionIsOutclassedByABiggerOrAnEarlierEqualOne) {
  using gs::PotionSize;
  using gs::PotionType;
  // Slot 0 and slot 3 hold the same Large Constitution, so only slot 3 is outclassed. The Medium
  // Luck in slot 1 loses to the Large Luck in slot 4, although that one comes later.
  std::vector<std::optional<gs::Item>> bag = {checks_potion(PotionType::Constitution, PotionSize::Large),
                                              checks_potion(PotionType::Luck, PotionSize::Medium),
                                              std::nullopt,
                                              checks_potion(PotionType::Constitution, PotionSize::Large),
                                              checks_potion(PotionType::Luck, PotionSize::Large)};
  EXPECT_FALSE(selling::potion_outclassed_in_bag(0, bag));
  EXPECT_TRUE(selling::potion_outclassed_in_bag(3, bag));
  EXPECT_TRUE(selling::potion_outclassed_in_bag(1, bag));
  EXPECT_FALSE(selling::potion_outclassed_in_bag(4, bag));
  // Slot 2 is empty: with no potion to compare, the answer is false, just as for an index past the
  // five slots.
  EXPECT_FALSE(selling::potion_outclassed_in_bag(2, bag));
  EXPECT_FALSE(selling::potion_outclassed_in_bag(9, bag));  // not in the bag
}

TEST(SellingChecks, GemExtractionIsStuckWithoutABlacksmithOrAfterThreeTries) {
  const auto ident = gs::item_ident(make_item(Kind::Ring, {}, 120, 44));
  // The key must be spelled as the check looks it up: the world's key, a bar, then the ident's
  // display form. With another spelling the recorded tries would go unnoticed and the three-try
  // case would come out as not stuck.
  const auto tried = [&](tovik_sf_test::ItemWorld& w, int times) {
    for (int i = 0; i < times; ++i)
      w.regs.items.record_extract_attempt(w.key + "|" + tovik_sf_lib::bot::item::item_ident_display(ident));
  };
  struct Case {
    const char* name;
    bool blacksmith;
    std::uint8_t dismantles;
    int tries;
    std::chrono::minutes ago;
    bool stuck;
  };
  // A missing blacksmith is enough without a single try, while zero dismantles left gives false
  // even with three old tries. Otherwise it takes both three tries and enough time: 29 minutes is
  // too soon and 31 is enough, with the exact limit between them left open.
  const std::vector<Case> cases = {
      {"no blacksmith", false, 5, 0, {}, true},
      {"no dismantles left today: it waits", true, 0, 3, std::chrono::minutes(31), false},
      {"three tries, 31 minutes back", true, 5, 3, std::chrono::minutes(31), true},
      {"three tries, 29 minutes back", true, 5, 3, std::chrono::minutes(29), false},
      {"two tries", true, 5, 2, std::chrono::minutes(31), false},
  };
  for (const auto& c : cases) {
    // Each case needs its own world, or the tries would add up: the last case's two would join the
    // three recorded before it and no longer test a count below the limit.
    tovik_sf_test::ItemWorld w;
    if (!c.blacksmith) w.state.blacksmith.reset();
    if (w.state.blacksmith) w.state.blacksmith->dismantle_left = c.dismantles;
    tried(w, c.tries);
    // The clock moves only after the tries are recorded, which is what gives them their age.
    w.clock.advance(c.ago);
    EXPECT_EQ(selling::gem_extraction_stuck(w.context(), ident), c.stuck) << c.name;
  }
  // A recorded level gate of 200 makes the extraction stuck by itself, with no try recorded in
  // this world.
  tovik_sf_test::ItemWorld gated;
  gated.regs.level_gates.level_gate_record(gated.key + "|gem_extract", 200);
  EXPECT_TRUE(selling::gem_extraction_stuck(gated.context(), ident));
}

TEST(SellingChecks, ItemsFitByClassAndRarity) {
  const auto item = [](Kind kind, std::optional<Class> made, std::uint16_t model = 95) {
    auto it = make_item(kind);
    it.class_ = made;
    it.model_id = model;
    return it;
  };
  struct Case {
    gs::Item item;
    Class c;
    EquipRestriction restriction;
    bool fits;
  };
  // Class fit depends on the slot: a Berserker takes the Warrior's hat but not the shield, and a
  // DemonHunter the Scout's weapon but not the hat. The rings have no class, so their model and
  // the restriction decide: 89 passes Everything but fails OnlyLegendary, and 50 passes
  // EpicAndLegendary.
  const std::vector<Case> cases = {
      {item(Kind::Shield, Class::Warrior), Class::Berserker, EquipRestriction::Everything, false},
      {item(Kind::Hat, Class::Warrior), Class::Berserker, EquipRestriction::Everything, true},
      {item(Kind::Weapon, Class::Scout), Class::DemonHunter, EquipRestriction::Everything, true},
      {item(Kind::Hat, Class::Scout), Class::DemonHunter, EquipRestriction::Everything, false},
      {item(Kind::Ring, std::nullopt, 89), Class::Bard, EquipRestriction::Everything, true},
      {item(Kind::Ring, std::nullopt, 89), Class::Bard, EquipRestriction::OnlyLegendary, false},
      {item(Kind::Ring, std::nullopt, 50), Class::Bard, EquipRestriction::EpicAndLegendary, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selling::item_fits_character(c.item, true, c.restriction, c.c), c.fits)
        << c.item.typ.debug_text() << " for class " << static_cast<int>(c.c);
  // This is the Warrior hat that fitted the Berserker above; only the second argument differs. The
  // index ties the check to the table's order, so a row added before it would change the item
  // tested.
  EXPECT_FALSE(
      selling::item_fits_character(cases[1].item, false, EquipRestriction::Everything, Class::Berserker));
}

TEST(SellingChecks, ALooseGemIsUsefulForAnEmptySocketOfALivingTarget) {
  tovik_sf_test::ItemWorld w;
  w.config.auto_equip_gems = true;
  // The world is captured by reference, so each call sees the equipment and the switch as they
  // stand at that moment.
  const auto useful = [&] {
    return tovik_sf_lib::bot::item::gem_still_useful(w.state, 30, gs::GemType::Strength, w.config,
                                                     tovik_sf_lib::bot::item::kDefaultGemWeights);
  };
  EXPECT_FALSE(useful());
  gs::slot(w.state.character.equipment, EquipmentSlot::Ring) = with_socket(make_item(Kind::Ring));
  EXPECT_TRUE(useful());
  w.config.auto_equip_gems = false;
  EXPECT_FALSE(useful());

  tovik_sf_test::ItemWorld companions;
  companions.config.auto_equip_gems = true;
  std::array<gs::CompanionRecord, 3> records{};
  gs::slot(records[0].equipment, EquipmentSlot::Hat) = with_socket(make_item(Kind::Hat));
  // The state gets its own copy of the records, so the level is raised through the state
  // afterwards; changing the local array would have no effect. Until then the hat's socket doesn't
  // count.
  companions.state.dungeons.companions = records;
  EXPECT_FALSE(tovik_sf_lib::bot::item::gem_still_useful(companions.state, 30, gs::GemType::Strength,
                                                         companions.config,
                                                         tovik_sf_lib::bot::item::kDefaultGemWeights));
  (*companions.state.dungeons.companions)[0].level = 10;
  EXPECT_TRUE(tovik_sf_lib::bot::item::gem_still_useful(companions.state, 30, gs::GemType::Strength,
                                                        companions.config,
                                                        tovik_sf_lib::bot::item::kDefaultGemWeights));
}

}  // namespace
