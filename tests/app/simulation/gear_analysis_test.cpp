/*
 * Builds characters by hand and checks how worn gear is scored, compared with the bag and reported
 * slot by slot as JSON rows. Some tests call the scoring and analysis functions directly; one goes
 * through the command with a session in the app state and compares the reply with a stored golden
 * file. The last test pins which kinds and classes of item a slot or a character accepts.
 */
#include "app/simulation/gear_analysis.hpp"

#include <gtest/gtest.h>

#include "app/bot/items/item/score.hpp"
#include "app/commands/simulation.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/one_session.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;

// The defaults make a neutral item: no armour, no class, and model 1, well below the 50 where Epic
// quality begins. A test then sets only what it is about.
gs::Item item(Kind k, std::uint32_t armour = 0, std::optional<gs::Class> made = std::nullopt,
              std::uint16_t model = 1) {
  gs::Item it;
  it.typ = gs::ItemType::of(k);
  it.type_specific_val = armour;
  it.class_ = made;
  it.model_id = model;
  return it;
}

TEST(ItemScoreTest, PlainMode) {
  // Armour counts for a quarter of its value, so 8 gives the 2 in the expected sum; the five
  // attributes of 10 give the 63.
  gs::Item hat = item(Kind::Hat, 8);
  hat.attributes = {10, 10, 10, 10, 10};
  namespace bi = tovik_sf_lib::bot::item;
  const auto full = config::GearCompareMode::Full;
  const bi::Weights w = bi::item_weights_for_class(gs::Class::Warrior);
  EXPECT_DOUBLE_EQ(bi::item_score(hat, gs::Class::Warrior, full, w), 63 + 2);
  // The weights are an argument, so with the Warrior's weights a Mage gets the same score for this
  // hat.
  EXPECT_DOUBLE_EQ(bi::item_score(hat, gs::Class::Mage, full, w), 63 + 2);
  hat.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Legendary, 10}};
  EXPECT_DOUBLE_EQ(bi::item_score(hat, gs::Class::Scout, full, w), 65 + 30 + 15);
  gs::Item sword = item(Kind::Weapon);
  sword.typ.min_dmg = 10;
  sword.typ.max_dmg = 20;
  EXPECT_DOUBLE_EQ(bi::item_score(sword, gs::Class::Warrior, full, w), 45);
  gs::Item shield = item(Kind::Shield);
  shield.attributes = {10, 0, 0, 0, 0};
  shield.typ.block_chance = 250;
  EXPECT_DOUBLE_EQ(bi::item_score(shield, gs::Class::Warrior, full, w), 60);
}

TEST(GearAnalysisTest, SlotReports) {
  gs::Character ch;
  ch.class_ = gs::Class::Warrior;
  ch.equipment[0] = item(Kind::Hat, 200);       // 50
  ch.equipment[3] = item(Kind::FootWear, 200);  // 50, nothing better
  // The empty place must be passed over. The two hats tie at 220 / 4 = 55, but their models 89 and
  // 95 lie in different quality bands, so best_quality shows which one won. By armour alone the
  // belt would score 100.
  ch.backpack = {std::nullopt, item(Kind::Hat, 220, std::nullopt, 89), item(Kind::Hat, 220, std::nullopt, 95),
                 item(Kind::Gloves, 160, gs::Class::Warrior, 90), item(Kind::Belt, 400, gs::Class::Mage)};
  const auto r = analyze_gear_of(ch);
  // There is a row for each of ten slots, empty ones included, in report order and not equipment
  // order: the hat worn in equipment[0] is row 5.
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0]["slot"], "Weapon");
  EXPECT_EQ(r[9]["slot"], "Talisman");
  EXPECT_EQ(
      r[0].dump(),
      R"({"slot":"Weapon","equipped_score":0.0,"best_score":0.0,"delta_pct":0.0,"has_upgrade":false,"best_quality":""})");
  const auto& hat = r[5];
  EXPECT_EQ(hat["slot"], "Hat");
  EXPECT_EQ(hat["best_score"], 55.0);
  // (55 - 50) / 50 is a gain of 10 percent.
  EXPECT_EQ(hat["delta_pct"], 10.0);
  EXPECT_EQ(hat["has_upgrade"], true);
  EXPECT_EQ(hat["best_quality"], "Epic");  // the earlier of two equal candidates
  const auto& feet = r[3];
  EXPECT_EQ(feet["best_score"], 0.0);
  // Without a candidate the best score is 0, which gives (0 - 50) / 50 = -100 percent.
  EXPECT_EQ(feet["delta_pct"], -100.0);
  EXPECT_EQ(feet["has_upgrade"], false);
  const auto& gloves = r[4];
  EXPECT_EQ(gloves["equipped_score"], 0.0);
  EXPECT_EQ(gloves["best_score"], 40.0);
  // Nothing is worn here, so there is no score to divide by; a usable item for an empty slot is
  // reported as 100 percent.
  EXPECT_EQ(gloves["delta_pct"], 100.0);
  EXPECT_EQ(gloves["best_quality"], "Legendary");
  EXPECT_EQ(r[6]["best_score"], 0.0);  // a Mage belt does not fit a Warrior
}

// Through the command: a worn hat with a better epic one in the bag, a ring with none.
TEST(GearAnalysisTest, CommandReplyAsTheAnalyticsPageReadsIt) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  call.command = "analyze_gear";
  auto& session = tovik_sf_test::add_session(app);
  auto& ch = session.game_state.emplace().character;
  ch.class_ = gs::Class::Warrior;
  ch.equipment[0] = item(Kind::Hat, 200);
  ch.equipment[6] = item(Kind::Ring, 0);
  ch.equipment[6]->attributes = {40, 0, 0, 40, 0};
  // The bag hat scores 225 / 4 = 56.25 against the worn 50, a gain of 12.5 percent. The spare ring
  // has neither armour nor attributes to set against the worn one.
  ch.backpack = {item(Kind::Hat, 225, gs::Class::Warrior, 55), item(Kind::Ring, 0)};
  const auto rows = commands::analyze_gear(call, {{"index", 0}});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  tovik_sf_test::expect_golden("replies/analyze_gear/one_upgrade.json", rows->dump());
}

TEST(GearAnalysisTest, FitsSlotAndClass) {
  const gs::Item weapon = item(Kind::Weapon);
  const gs::Item shield = item(Kind::Shield);
  // The same slot takes a second weapon for an Assassin and a shield for a Warrior, so the class
  // has to be part of the check.
  EXPECT_TRUE(item_fits_slot(weapon, Kind::Shield, sim::Class::Assassin));
  EXPECT_FALSE(item_fits_slot(weapon, Kind::Shield, sim::Class::Warrior));
  EXPECT_FALSE(item_fits_slot(shield, Kind::Shield, sim::Class::Assassin));
  EXPECT_TRUE(item_fits_slot(shield, Kind::Shield, sim::Class::Warrior));
  EXPECT_FALSE(item_fits_slot(item(Kind::Potion), Kind::Hat, sim::Class::Warrior));

  EXPECT_FALSE(
      tovik_sf_lib::bot::item::class_may_wear(item(Kind::Weapon, 0, gs::Class::Scout), gs::Class::Druid));
  EXPECT_TRUE(
      tovik_sf_lib::bot::item::class_may_wear(item(Kind::Weapon, 0, gs::Class::Mage), gs::Class::Druid));
  EXPECT_TRUE(
      tovik_sf_lib::bot::item::class_may_wear(item(Kind::Hat, 0, gs::Class::Scout), gs::Class::Druid));
  EXPECT_TRUE(tovik_sf_lib::bot::item::class_may_wear(item(Kind::Weapon, 0, gs::Class::Warrior),
                                                      gs::Class::Assassin));
  EXPECT_FALSE(tovik_sf_lib::bot::item::class_may_wear(item(Kind::Shield, 0, gs::Class::Warrior),
                                                       gs::Class::Berserker));
  EXPECT_TRUE(tovik_sf_lib::bot::item::class_may_wear(item(Kind::Weapon, 0, gs::Class::Scout),
                                                      gs::Class::DemonHunter));
  EXPECT_FALSE(tovik_sf_lib::bot::item::class_may_wear(item(Kind::Shield, 0, gs::Class::Warrior),
                                                       gs::Class::DemonHunter));
  EXPECT_TRUE(tovik_sf_lib::bot::item::class_may_wear(item(Kind::Hat), gs::Class::Necromancer));
  EXPECT_STREQ(quality_of(49), "Normal");
  EXPECT_STREQ(quality_of(50), "Epic");
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
