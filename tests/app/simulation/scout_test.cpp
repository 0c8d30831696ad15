#include "app/simulation/scout.hpp"

#include <gtest/gtest.h>

#include "app/commands/simulation.hpp"
#include "app/state.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;

TEST(ScoutPlayerTest, TrimsAndReportsAStoredRecord) {
  EXPECT_EQ(trim_name(" \t\xE3\x80\x80Rival Two\n "), "Rival Two");  // U+3000 is white space too
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  call.command = "scout_player";
  EXPECT_EQ(commands::scout_player(call, {{"index", 9}, {"name", "   "}}).error(), "No player name given");
  EXPECT_EQ(commands::scout_player(call, {{"index", 9}, {"name", "x"}}).error(), "Invalid session index");

  auto slot = std::make_shared<SessionSlot>();
  slot->session = std::make_shared<tovik_sf_core::session::Session>();
  app.sessions->list.slots.push_back(slot);
  app.sessions->list.infos.push_back(SessionInfo{"s1.example", "name", "user"});
  auto& st = slot->session->game_state.emplace();
  st.character.name = "Hero";
  st.character.level = 10;
  st.character.attribute_basis = {100, 100, 100, 100, 100};

  gs::OtherPlayer p;
  p.player_id = 8;
  p.name = "Rival";
  p.level = 12;
  p.class_ = gs::Class::Mage;
  p.race = gs::Race::Gnome;
  p.guild = "Guild";
  p.attribute_basis = {10, 20, 30, 40, 50};
  p.attribute_additions = {1, 2, 3, 4, 5};
  p.attribute_pet_bonus = {100, 100, 100, 100, 100};
  gs::Item weapon;
  weapon.typ = gs::ItemType::of(Kind::Weapon);
  weapon.typ.min_dmg = 10;
  weapon.typ.max_dmg = 30;
  weapon.type_specific_val = 99;
  weapon.model_id = 90;
  weapon.attributes = {0, 0, 7, 0, 0};
  weapon.rune = gs::Rune{gs::RuneType::ColdResistence, 4};
  weapon.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::All, 3}};
  gs::Item amulet;
  amulet.typ = gs::ItemType::of(Kind::Amulet);
  amulet.type_specific_val = 15;
  amulet.model_id = 50;
  amulet.class_ = gs::Class::Scout;
  amulet.attributes = {0, 0, 3, 0, 0};
  amulet.enchantment = gs::Enchantment::ShadowOfTheCowboy;
  gs::Item shield;
  shield.typ = gs::ItemType::of(Kind::Shield);
  shield.type_specific_val = 40;
  p.equipment[8] = weapon;
  p.equipment[4] = amulet;
  p.equipment[9] = shield;
  st.lookup.insert_player(p);

  auto report = commands::scout_player(call, {{"index", 0}, {"name", "  Rival "}});
  ASSERT_TRUE(report.has_value()) << report.error();
  const auto& r = *report;
  EXPECT_EQ(r.begin().key(), "id");
  EXPECT_EQ(r["total_attributes"], 165);
  EXPECT_EQ(r["attributes"][4].dump(), R"(["Luck",50,5])");
  ASSERT_EQ(r["items"].size(), 3u);
  EXPECT_EQ(r["items"][0]["slot"], "Amulet");
  EXPECT_EQ(r["items"][1]["slot"], "Shield");
  EXPECT_EQ(
      r["items"][2].dump(),
      R"({"slot":"Weapon","model_id":90,"color":0,"class":null,"is_epic":true,"is_legendary":true,"armor":0,)"
      R"("min_damage":10,"max_damage":30,"attributes":[["Intelligence",7]],"rune":["ColdResistence",4],)"
      R"("enchantment":null,"gem":["All",3],"upgrades":0})");
  EXPECT_EQ(r["items"][0]["class"], "Scout");
  EXPECT_EQ(r["items"][0]["enchantment"], "ShadowOfTheCowboy");
  EXPECT_EQ(r["items"][1]["armor"], 0);
  EXPECT_EQ(r["item_attributes"][2].dump(), R"(["Intelligence",10])");
  EXPECT_EQ(r["total_armor"], 15);
  EXPECT_EQ(r["min_damage"], 10);
  // No armour and no damage in the record: no fight values.
  EXPECT_TRUE(r["win_chance"].is_null());
  EXPECT_TRUE(r["them"].is_null());
  EXPECT_EQ(r["you"]["class"], "Warrior");
  EXPECT_EQ(r["missing_scrapbook_items"], 0);

  st.lookup.players.at(8).armor = 10;
  st.lookup.players.at(8).min_damage = 1;
  st.lookup.players.at(8).max_damage = 2;
  report = commands::scout_player(call, {{"index", 0}, {"name", "Rival"}});
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE((*report)["win_chance"].is_number_unsigned());
  EXPECT_LE((*report)["win_chance"].get<int>(), 100);
  EXPECT_EQ((*report)["them"]["attributes"], 665);  // the fighter includes the pet bonus
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
