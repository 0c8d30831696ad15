/*
 * Checks the report on another player, from the typed name to the finished JSON. The command tests
 * put a player record into a session's lookup, call the command by session index and name, and
 * read back attributes, items and fight values. The album tests turn worn items into idents, look
 * those up in a bit-field album and count the missing ones. The full report also depends on the
 * fight random state, which is therefore set just before the call.
 */
#include "app/simulation/scout.hpp"

#include <gtest/gtest.h>

#include "app/commands/simulation.hpp"
#include "app/simulation/album.hpp"
#include "app/state.hpp"
#include "core/base64.hpp"
#include "core/session.hpp"
#include "core/simulate/fight_rng.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/one_session.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;

TEST(ScoutPlayerTest, TrimsAndReportsAStoredRecord) {
  // The three bytes E3 80 80 are U+3000 in UTF-8, so trimming has to recognise a whole sequence
  // and not only single ASCII bytes. The space inside the name stays.
  EXPECT_EQ(trim_name(" \t\xE3\x80\x80Rival Two\n "), "Rival Two");  // U+3000 is white space too
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  call.command = "scout_player";
  // No session exists yet, so index 9 is wrong in both calls. The blank name is still the error
  // reported first, which fixes the order of the two checks.
  EXPECT_EQ(commands::scout_player(call, {{"index", 9}, {"name", "   "}}).error(), "No player name given");
  EXPECT_EQ(commands::scout_player(call, {{"index", 9}, {"name", "x"}}).error(), "Invalid session index");

  auto& session = tovik_sf_test::add_session(app);
  auto& st = session.game_state.emplace();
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
  // Each group of numbers has its own sum, so a mix-up shows in the totals: the basis gives 150,
  // the additions 15 and the pet bonus 500.
  p.attribute_basis = {10, 20, 30, 40, 50};
  p.attribute_additions = {1, 2, 3, 4, 5};
  p.attribute_pet_bonus = {100, 100, 100, 100, 100};
  gs::Item weapon;
  weapon.typ = gs::ItemType::of(Kind::Weapon);
  weapon.typ.min_dmg = 10;
  weapon.typ.max_dmg = 30;
  // For a weapon this field is not armour; the report must show armor 0 in spite of the 99. The
  // shield's 40 below is treated the same way.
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
  const auto& r = report->json();
  EXPECT_EQ(r.begin().key(), "id");
  // 150 + 15; the pet bonus stays out of this total.
  EXPECT_EQ(r["total_attributes"], 165);
  EXPECT_EQ(r["attributes"][4].dump(), R"(["Luck",50,5])");
  // Items come in report order, not in the equipment order 4, 8, 9: the shield stands before the
  // weapon.
  ASSERT_EQ(r["items"].size(), 3u);
  EXPECT_EQ(r["items"][0]["slot"], "Amulet");
  EXPECT_EQ(r["items"][1]["slot"], "Shield");
  // The whole text pins the key order too. Model 90 sets both is_epic and is_legendary, and only
  // attributes other than zero are listed.
  EXPECT_EQ(
      r["items"][2].dump(),
      R"({"slot":"Weapon","model_id":90,"color":0,"class":null,"is_epic":true,"is_legendary":true,"armor":0,)"
      R"("min_damage":10,"max_damage":30,"attributes":[["Intelligence",7]],"rune":["ColdResistence",4],)"
      R"("enchantment":null,"gem":["All",3],"upgrades":0})");
  EXPECT_EQ(r["items"][0]["class"], "Scout");
  EXPECT_EQ(r["items"][0]["enchantment"], "ShadowOfTheCowboy");
  EXPECT_EQ(r["items"][1]["armor"], 0);
  // 7 from the weapon and 3 from the amulet.
  EXPECT_EQ(r["item_attributes"][2].dump(), R"(["Intelligence",10])");
  // Only the amulet's 15 counts, since the values on the weapon and the shield are not armour.
  EXPECT_EQ(r["total_armor"], 15);
  EXPECT_EQ(r["min_damage"], 10);
  // No armour and no damage in the record: no fight values.
  EXPECT_TRUE(r["win_chance"].is_null());
  EXPECT_TRUE(r["them"].is_null());
  // Our own side is filled in even when no fight can be worked out. The class was never set above,
  // so this is the default one.
  EXPECT_EQ(r["you"]["class"], "Warrior");
  EXPECT_EQ(r["missing_scrapbook_items"], 0);

  // The lookup is keyed by player_id and holds its own copy, so the stored record has to be
  // changed here; changing p would have no effect on the next report.
  st.lookup.players.at(8).armor = 10;
  st.lookup.players.at(8).min_damage = 1;
  st.lookup.players.at(8).max_damage = 2;
  report = commands::scout_player(call, {{"index", 0}, {"name", "Rival"}});
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->json()["win_chance"].is_number_unsigned());
  EXPECT_LE(report->json()["win_chance"].get<int>(), 100);
  // 150 + 15 + 500, against the 165 in total_attributes.
  EXPECT_EQ(report->json()["them"]["attributes"], 665);  // the fighter includes the pet bonus
}

// The album as the server sends it: position 801 (the first amulet, colour 1) and position 2266
// (the warrior's second hat, colour 1) set.
TEST(ScoutPlayerTest, CountsWornItemsMissingFromTheAlbum) {
  // 300 bytes hold 2400 positions, one bit each.
  std::string bits(300, '\0');
  const auto set = [&](std::uint32_t position) {
    // Positions count from 1 and the highest bit of a byte comes first. 801 becomes bit 0 of byte
    // 100 (mask 0x80); 2270 becomes bit 5 of byte 283 (mask 0x04). The cast is needed because the
    // shift and the OR work on int.
    bits[(position - 1) / 8] = static_cast<char>(bits[(position - 1) / 8] | (0x80 >> ((position - 1) % 8)));
  };
  set(801);
  set(2270);
  const auto album = gs::ScrapBook::parse(tovik_sf_core::base64::encode(bits));
  ASSERT_TRUE(album);

  const auto item = [](Kind kind, std::uint16_t model, std::uint8_t color, std::optional<gs::Class> c) {
    gs::Item i;
    i.typ = gs::ItemType::of(kind);
    i.model_id = model;
    i.color = color;
    i.class_ = c;
    return i;
  };
  gs::OtherPlayer p;
  p.player_id = 3;
  p.name = "Collector";
  p.equipment[0] = item(Kind::Hat, 2, 1, gs::Class::Warrior);  // in the album
  p.equipment[1] = item(Kind::BreastPlate, 2, 1, gs::Class::Warrior);
  p.equipment[4] = item(Kind::Amulet, 1, 1, std::nullopt);  // in the album
  p.equipment[6] = item(Kind::Ring, 1, 1, std::nullopt);
  p.equipment[8] = item(Kind::Weapon, 95, 1, gs::Class::Warrior);  // legendary: never counted

  const auto idents = player_album_idents(p.equipment);
  // One ident for each worn item, in equipment order, so idents 0 to 4 stand for slots 0, 1, 4, 6
  // and 8. The legendary weapon gets an ident as well; it is left out only when missing items are
  // counted.
  ASSERT_EQ(idents.size(), 5u);
  // The fields are model, colour, class and category. An item without a class carries 255, as the
  // amulet and the ring show.
  EXPECT_EQ(idents[0], (gs::ScrapbookItem{2, 1, 0, 1}));
  EXPECT_EQ(idents[2], (gs::ScrapbookItem{1, 1, 255, 5}));
  EXPECT_EQ(idents[3], (gs::ScrapbookItem{1, 1, 255, 7}));
  EXPECT_TRUE(album_has_ident(*album, idents[0]));
  EXPECT_TRUE(album_has_ident(*album, idents[2]));
  EXPECT_FALSE(album_has_ident(*album, idents[1]));
  EXPECT_FALSE(album_has_ident(*album, idents[3]));

  gs::GameState st;
  st.character.attribute_basis = {10, 10, 10, 10, 10};
  EXPECT_EQ(scout_report(p, st)["missing_scrapbook_items"], 0);  // no album: nothing counts
  st.character.scrapbook = album;
  // The breastplate and the ring; the hat and the amulet are in the album, and the legendary
  // weapon does not count.
  EXPECT_EQ(scout_report(p, st)["missing_scrapbook_items"], 2);
}

// The category comes from the item's kind, not from where it is worn; kinds that are no equipment
// give no ident.
TEST(ScoutPlayerTest, AlbumIdentsTakeTheCategoryFromTheItemKind) {
  const auto item = [](Kind kind, std::uint16_t model) {
    gs::Item i;
    i.typ = gs::ItemType::of(kind);
    i.model_id = model;
    i.color = 1;
    i.class_ = gs::Class::Assassin;
    return i;
  };
  gs::Equipment worn;
  // A potion in an equipment slot yields nothing, so three idents come from four worn items. Both
  // weapons get category 9 although they sit in slots 8 and 9.
  worn[2] = item(Kind::Potion, 4);
  worn[4] = item(Kind::Amulet, 6);
  worn[8] = item(Kind::Weapon, 7);
  worn[9] = item(Kind::Weapon, 8);  // the Assassin's second weapon
  const auto assassin = static_cast<std::uint8_t>(gs::Class::Assassin);
  EXPECT_EQ(player_album_idents(worn),
            (std::vector<gs::ScrapbookItem>{{6, 1, assassin, 5}, {7, 1, assassin, 9}, {8, 1, assassin, 9}}));
}

// A full report as the profile reads it: fight values, an epic weapon with rune, gem and
// enchantment, a legendary ring, and an album missing three of the worn items; the seed is pinned.
TEST(ScoutPlayerTest, FullReportAsTheProfileReadsIt) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  call.command = "scout_player";
  auto& session = tovik_sf_test::add_session(app);
  auto& st = session.game_state.emplace();
  st.character.name = "Ann";
  st.character.level = 200;
  st.character.class_ = gs::Class::Mage;
  st.character.attribute_basis = {100, 100, 2500, 1500, 100};
  auto& staff = st.character.equipment[8].emplace();
  staff.typ = gs::ItemType::of(Kind::Weapon);
  staff.typ.min_dmg = 300;
  staff.typ.max_dmg = 600;
  // One monster seen, no item yet.
  st.character.scrapbook =
      gs::ScrapBook::parse(tovik_sf_core::base64::encode("\x80" + std::string(299, '\0')));
  ASSERT_TRUE(st.character.scrapbook);

  gs::OtherPlayer p;
  p.player_id = 101;
  p.name = "Tarek";
  p.level = 205;
  p.class_ = gs::Class::Warrior;
  p.race = gs::Race::Orc;
  p.guild = "Iron Fist";
  p.honor = 5400;
  p.rank = 1200;
  p.attribute_basis = {800, 200, 100, 900, 300};
  p.attribute_additions = {200, 0, 0, 100, 0};
  // Armour and damage in the record are what make the fight values appear; without them win_chance
  // would be null. The 5000 also equals the hat's 3000 plus the boots' 2000.
  p.armor = 5000;
  p.min_damage = 400;
  p.max_damage = 700;
  const auto item = [](Kind kind, std::uint16_t model, std::optional<gs::Class> made) {
    gs::Item i;
    i.typ = gs::ItemType::of(kind);
    i.model_id = model;
    i.color = 2;
    i.class_ = made;
    return i;
  };
  auto weapon = item(Kind::Weapon, 57, gs::Class::Warrior);
  weapon.typ.min_dmg = 400;
  weapon.typ.max_dmg = 700;
  weapon.upgrade_count = 3;
  weapon.attributes = {120, 0, 0, 0, 0};
  weapon.rune = gs::Rune{gs::RuneType::FireDamage, 20};
  weapon.gem_slot = gs::GemSlot{gs::Gem{gs::GemType::Strength, 40}};
  weapon.enchantment = gs::Enchantment::SwordOfVengeance;
  // Model 95 is legendary, so the ring is listed but not counted as missing. That leaves the hat,
  // the boots and the weapon as the three.
  auto ring = item(Kind::Ring, 95, std::nullopt);
  ring.attributes = {0, 0, 0, 0, 50};
  auto hat = item(Kind::Hat, 4, gs::Class::Warrior);
  hat.type_specific_val = 3000;
  hat.attributes = {80, 0, 0, 100, 0};
  auto boots = item(Kind::FootWear, 6, gs::Class::Warrior);
  boots.type_specific_val = 2000;
  p.equipment[0] = hat;
  p.equipment[3] = boots;
  p.equipment[6] = ring;
  p.equipment[8] = weapon;
  st.lookup.insert_player(p);

  // The win chance comes from simulated fights that draw on this thread's random state. Anything
  // that draws from it between this line and the call would change the golden reply.
  tovik_sf_core::simulate::set_thread_state(7);
  const auto report = commands::scout_player(call, {{"index", 0}, {"name", "Tarek"}});
  ASSERT_TRUE(report.has_value()) << report.error();
  tovik_sf_test::expect_golden("replies/scout_player/full.json", report->dump());
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
