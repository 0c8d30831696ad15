// The Toilet, Enchant, Wash, Potion and Skills modules over the loopback game server: the requests
// one run sends, in order, and that no mushroom goes unless a module was allowed to spend it.

#include <gtest/gtest.h>

#include "app/bot/items/enchant.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/potion.hpp"
#include "app/bot/items/skills.hpp"
#include "app/bot/items/toilet.hpp"
#include "app/bot/items/wash.hpp"
#include "tests/support/fake_day.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::TavernFakeDay;

// Builds an item with only the fields the modules under test need. model_id is the same for each,
// while callers pass different full_model_id values to keep the items of one test apart.
gs::Item gear_item(gs::ItemType::Kind kind, std::uint32_t price, std::uint32_t model) {
  gs::Item item;
  item.typ = gs::ItemType::of(kind);
  item.price = price;
  item.full_model_id = model;
  item.model_id = 3;
  return item;
}

// Starts from the potion module's own marker for no mushroom price, so a potion costs mushrooms
// only where a test sets a price over it.
gs::Item gear_potion(gs::PotionType typ, gs::PotionSize size) {
  auto item = gear_item(gs::ItemType::Kind::Potion, 50, 17);
  item.typ.potion = {typ, size, {}};
  item.mushroom_price = tovik_sf_lib::bot::potion::kNoMushroomPrice;
  return item;
}

// A logged-in day with an empty bag, no worn gear and no companions, so a module finds only what a
// test puts there. The item locks live outside this object: the constructor points them at this
// day's folder and the destructor resets them.
struct GearFakeDay : TavernFakeDay {
  GearFakeDay() {
    tovik_sf_lib::bot::item::reset_item_locks_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    // Buying, drinking and selling start switched off, so each potion test turns on just the duty
    // it checks.
    config.auto_buy_bottles = config.use_bottles = config.auto_sell_items = false;
    config.event_tasks_push = false;
    AnswerBuilder login;
    TavernFakeDay::login(world.official(), FakeWorld::kOfficialHost, login);
    // These edits change the client's copy of the state only. The fake server is not told, so its
    // answers still come from its own figures.
    auto& s = edit();
    // Ten empty slots let the tests fill a slot by index, up to 7 here, without resizing the bag.
    s.character.backpack.assign(10, std::nullopt);
    s.character.equipment = {};
    s.character.active_potions = {};
    s.tavern.current_action = {};
    s.dungeons.companions.reset();
    s.specials.events.active.clear();
  }
  ~GearFakeDay() { tovik_sf_lib::bot::item::reset_item_locks_for_testing({}); }
  gs::GameState& edit() { return *slot->session->game_state; }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : world.official().requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
};

TEST(GearModulesIntegration, ToiletWashAndEnchantSendTheirOneCommand) {
  GearFakeDay toilet;
  toilet.edit().tavern.toilet = gs::Toilet{2, 10, 100, 3};
  toilet.edit().character.backpack[0] = gear_item(gs::ItemType::Kind::Hat, 300, 1);
  toilet.edit().character.backpack[1] = gear_item(gs::ItemType::Kind::Ring, 200, 2);
  toilet.edit().character.backpack[1]->gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Luck, 20}};
  toilet.edit().character.backpack[2] = gear_item(gs::ItemType::Kind::Belt, 100, 3);
  ASSERT_TRUE(toilet.run(tovik_sf_lib::bot::toilet::toilet_module));
  // The ring in backpack[1] goes, slot 2 when counted from one. It is neither the dearest nor the
  // cheapest of the three, but it is the one with a gem.
  EXPECT_EQ(toilet.requests(), (std::vector<std::string>{"PlayerToilettLoad:2/2"}));

  GearFakeDay wash;
  wash.edit().tavern.toilet = gs::Toilet{2, 0, 100, 0};
  wash.edit().character.class_ = tovik_sf_core::command::Class::Warrior;
  wash.edit().character.backpack[6] = gear_item(gs::ItemType::Kind::Hat, 10, 4);
  wash.edit().character.backpack[6]->class_ = tovik_sf_core::command::Class::Warrior;
  ASSERT_TRUE(wash.run(tovik_sf_lib::bot::wash::wash_module));
  // The wash counts through the whole bag from one, so backpack[6] is sent as 7.
  EXPECT_EQ(wash.requests(), (std::vector<std::string>{"PlayerToilettWash:1/7"}));

  GearFakeDay witch;
  gs::Witch w;
  w.enchantment_price = 500;
  w.enchantments[0] = 3;
  witch.edit().witch = w;
  // 900 silver covers the price of 500, so money does not stop the enchantment.
  witch.edit().character.silver = 900;
  gs::slot(witch.edit().character.equipment, tovik_sf_core::command::EquipmentSlot::Weapon) =
      gear_item(gs::ItemType::Kind::Weapon, 10, 5);
  ASSERT_TRUE(witch.run(tovik_sf_lib::bot::enchant::enchant_module));
  // The 3 is the value put in enchantments[0] above.
  EXPECT_EQ(witch.requests(), (std::vector<std::string>{"PlayerWitchEnchantItem:3/1"}));
  for (auto* day : {&toilet, &wash, &witch})
    EXPECT_EQ(day->world.official().mushrooms(), 50u);
}

TEST(GearModulesIntegration, PotionSellsTheForeignBottleAndSpendsNoMushroomUnasked) {
  GearFakeDay sell;
  sell.config.auto_sell_items = sell.config.use_bottles = true;
  // A Mage holding a Dexterity potion makes it the foreign bottle that should be sold, even with
  // drinking switched on.
  sell.edit().character.class_ = tovik_sf_core::command::Class::Mage;
  sell.edit().character.backpack[7] = gear_potion(gs::PotionType::Dexterity, gs::PotionSize::Small);
  ASSERT_TRUE(sell.run(tovik_sf_lib::bot::potion::potion_module));
  const auto sent = sell.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Only the start of the arguments is checked. A move counts the bag in two parts of which the
  // first holds five slots, so backpack[7] is slot 3 of place 5.
  EXPECT_EQ(sent[0].rfind("PlayerItemMove:5/3/", 0), 0u) << sent[0];

  GearFakeDay buy;
  buy.config.auto_buy_bottles = true;
  buy.config.auto_use_life_potions = buy.config.buy_life_potions_with_mush = true;
  buy.config.buy_main_potions = buy.config.buy_const_potions = buy.config.buy_luck_potions = false;
  // Buying is allowed, but 50 mushrooms less the price of 10 leaves 40, below the 45 to be kept.
  // The offer must therefore stay in the shop.
  buy.config.min_mushrooms = 45;
  auto offer = gear_potion(gs::PotionType::EternalLife, gs::PotionSize::Large);
  offer.mushroom_price = 10;
  buy.edit().shops[1].items[0] = offer;
  ASSERT_TRUE(buy.run(tovik_sf_lib::bot::potion::potion_module));
  EXPECT_TRUE(buy.requests().empty());
  EXPECT_EQ(buy.world.official().mushrooms(), 50u);
}

TEST(GearModulesIntegration, SkillsStopsWhenTheServerDoesNotRaiseThePoint) {
  GearFakeDay d;
  d.config.skill_type = tovik_sf_lib::config::SkillType::UniversalDungeon;
  d.edit().character.attribute_basis = {100, 10, 10, 40, 20};
  d.edit().character.silver = 5'000;
  ASSERT_TRUE(d.run(tovik_sf_lib::bot::skills::skills_module));
  // The request names the value to reach, so the fifth attribute at 20 asks for 21. The silver
  // would allow another try, but an answer that does not raise the attribute has to end the run
  // after one request.
  EXPECT_EQ(d.requests(), (std::vector<std::string>{"PlayerAttributIncrease:5/21"}));
  EXPECT_EQ(d.world.official().mushrooms(), 50u);
}

}  // namespace
