/*
 * Checks the fight log and the dungeon and arena listings, first through direct calls and then as
 * session commands that return JSON. The command tests build an AppState, add a session and fill
 * in its game state by hand; before that the commands answer with an error. Where a test depends
 * on the course of a fight, it sets the thread's random state just beforehand. Full replies are
 * compared with stored golden files, so key order and formatting count too.
 */
#include "app/simulation/battle_log.hpp"

#include <gtest/gtest.h>

#include "app/commands/simulation.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "core/simulate/fight_rng.hpp"
#include "core/simulate/monsters.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/one_session.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;

// Builds fighters that differ only in class, health and luck. Luck is the fifth attribute, the
// position the JSON check below reads back as "Luck".
sim::BattleFighter fighter(sim::Class c, double health, std::uint32_t luck) {
  sim::BattleFighter f;
  f.name = std::make_shared<const std::string>(std::string(sim::class_name(c)));
  f.fighter_class = c;
  f.health = health;
  f.level = 100;
  f.attributes = {100, 100, 100, 100, luck};
  f.main_weapon = {20, 40, 0, 255};
  return f;
}

// The warrior has a single point of health, so the battle mage's opening blow ends the fight. That
// blow still has to be logged as a round of its own, with its note and a total of 1.
TEST(BattleLogTest, OpeningFireballThatKills) {
  sim::set_thread_state(7);
  const auto log =
      log_battle({fighter(sim::Class::BattleMage, 1000, 0)}, {fighter(sim::Class::Warrior, 1, 0)}, false);
  ASSERT_EQ(log.rounds.size(), 1u);
  EXPECT_EQ(log.rounds[0].note, kPreemptiveNote);
  EXPECT_EQ(log.rounds[0].attacker, BattleSide::Left);
  EXPECT_FALSE(log.rounds[0].critical);
  EXPECT_EQ(log.total_rounds, 1u);
  EXPECT_EQ(log.winner, BattleSide::Left);
  const auto j = battle_log_json(log);
  // The 30 characters cover the winner and the start of the next key, which fixes the order of the
  // first two keys.
  EXPECT_EQ(j.dump().substr(0, 30), R"({"winner":"Left","left_fighter)");
  EXPECT_EQ(j["rounds"][0]["note"], kPreemptiveNote);
  EXPECT_EQ(j["left_fighters"][0]["attributes"][4], nlohmann::ordered_json::array({"Luck", 0}));
}

// Two equal mages with 20000 health fight long enough to give many log entries. The same seed is
// used for both luck values, so luck is the only input that changes.
TEST(BattleLogTest, MagesCountPassesAndCriticalsFollowTheRoll) {
  for (std::uint32_t luck : {0u, 100000u}) {
    sim::set_thread_state(11);
    const auto log =
        log_battle({fighter(sim::Class::Mage, 20000, luck)}, {fighter(sim::Class::Mage, 20000, luck)}, false);
    // Guards the access to the third entry below.
    ASSERT_GE(log.rounds.size(), 4u);
    EXPECT_FALSE(log.simulation_broken);
    // The engine's counter stays for Mages; the log's rises once per pass.
    EXPECT_EQ(log.rounds[0].round, 0u);
    // Each mage strikes once per pass, so entries 0 and 1 belong to round 0 and entry 2 opens
    // round 1.
    EXPECT_EQ(log.rounds[2].round, 1u);
    std::size_t critical = 0;
    for (const auto& e : log.rounds) {
      EXPECT_GT(e.damage, 1.0);
      critical += e.critical ? 1 : 0;
    }
    if (luck == 0) {
      EXPECT_EQ(critical, 0u);  // blows above one point are not critical without a critical roll
    } else {
      // High luck must produce some critical blows but not only those, so the flag has to follow
      // each roll and not the attribute.
      EXPECT_GT(critical, 0u);
      EXPECT_LT(critical, log.rounds.size());
    }
  }
}

// With nobody on the left there is no fight: the log is marked broken, the right side wins and no
// round is recorded. The fighter on the right is listed all the same.
TEST(BattleLogTest, EmptySideAndCompanionsFirst) {
  const auto empty = log_battle({}, {fighter(sim::Class::Warrior, 10, 0)}, false);
  EXPECT_TRUE(empty.simulation_broken);
  EXPECT_EQ(empty.winner, BattleSide::Right);
  EXPECT_TRUE(empty.rounds.empty());
  EXPECT_EQ(battle_log_json(empty)["right_fighters"].size(), 1u);
}

TEST(DungeonListTest, NamesStagesAndRows) {
  // A space goes before each capital letter after the first, and nowhere else. Digits do not start
  // a word, a run of capitals is split letter by letter, and a lower-case "of" stays joined to the
  // word before it.
  EXPECT_EQ(display_name_of("DesecratedCatacombs"), "Desecrated Catacombs");
  EXPECT_EQ(display_name_of("The13thFloor"), "The13th Floor");
  EXPECT_EQ(display_name_of("RetroTVLegends"), "Retro T V Legends");
  EXPECT_EQ(display_name_of("PyramidsofMadness"), "Pyramidsof Madness");

  gs::Dungeons d;
  gs::Character hero;
  hero.name = "Hero";
  hero.level = 77;
  hero.class_ = gs::Class::Bard;
  EXPECT_TRUE(dungeon_rows(d, hero).empty());
  // The number is the count of floors beaten and also the index of the next floor, counted from
  // zero. With 3 beaten, floors 3 to 9 remain, which gives the seven stages checked below.
  d.light[0] = {gs::DungeonProgress::Kind::Open, 3};
  d.light[1] = {gs::DungeonProgress::Kind::Open, 10};  // all ten beaten
  // 42 floors beaten and 58 stages listed add up to 100 floors.
  d.light[sim::kTowerIdentifier] = {gs::DungeonProgress::Kind::Open, 42};
  d.shadow[sim::shadow_identifier(14)] = {gs::DungeonProgress::Kind::Open, 0};
  // Finished dungeons get no row, and neither does the open one with all floors beaten, so five
  // entries yield three rows.
  d.light[2] = {gs::DungeonProgress::Kind::Finished, 0};
  const auto rows = dungeon_rows(d, hero);
  // Rows come in a fixed order here: the light dungeon, then the Tower, then the shadow dungeon.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["kind"], "light");
  EXPECT_EQ(rows[0]["key"], "DesecratedCatacombs");
  ASSERT_EQ(rows[0]["stages"].size(), 7u);
  EXPECT_EQ(rows[0]["stages"][0]["floor"], 3);
  EXPECT_EQ(rows[0]["stages"][6]["floor"], 9);
  EXPECT_EQ(rows[0]["stages"][6]["name"], "Lord of Darkness");
  EXPECT_EQ(rows[0]["stages"][6]["class"], "Scout");
  EXPECT_EQ(rows[1]["key"], "Tower");
  EXPECT_EQ(rows[1]["stages"][0]["floor"], 42);
  EXPECT_EQ(rows[1]["stages"].size(), 58u);
  EXPECT_EQ(rows[2]["kind"], "shadow");
  EXPECT_EQ(rows[2]["key"], "Twister");
  // The JSON keeps insertion order, so "kind" must be the first key written.
  EXPECT_EQ(rows[0].begin().key(), "kind");

  // The Pyramids end in the character's mirror, listed as their last floor.
  gs::Dungeons pyramids;
  pyramids.shadow[8] = {gs::DungeonProgress::Kind::Open, 9};
  const auto mirror = dungeon_rows(pyramids, hero);
  ASSERT_EQ(mirror.size(), 1u);
  EXPECT_EQ(mirror[0]["key"], "PyramidsOfMadness");
  EXPECT_EQ(mirror[0]["stages"].dump(), R"([{"floor":9,"name":"Hero","level":77,"class":"Bard"}])");
  // With the mirror beaten as well there is no floor left, and the row disappears.
  pyramids.shadow[8].finished_stages = 10;
  EXPECT_TRUE(dungeon_rows(pyramids, hero).empty());
}

TEST(SimulationCommandsTest, BattleAndDungeonListThroughTheSession) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  auto& session = tovik_sf_test::add_session(app);
  call.command = "list_dungeons";
  // The index is valid here, but the session has no game state until emplace() below. Index 3
  // fails for a different reason, as only one session was added.
  EXPECT_EQ(commands::list_dungeons(call, {{"index", 0}}).error(), "No game state available");
  EXPECT_EQ(commands::list_dungeons(call, {{"index", 3}}).error(), "Invalid session index");
  auto& st = session.game_state.emplace();
  st.character.name = "Hero";
  st.character.level = 50;
  st.character.attribute_basis = {300, 300, 300, 300, 300};
  // A character with no open dungeon gets an empty list and not an error.
  EXPECT_EQ(commands::list_dungeons(call, {{"index", 0}}).value().json(), nlohmann::ordered_json::array());

  call.command = "simulate_battle";
  // As nlohmann JSON the inner braces form the array ["tower", false], so this request is given by
  // position, while the next one is an object with keys.
  const auto tower = commands::simulate_battle(call, {{"index", 0}, {"request", {"tower", false}}});
  EXPECT_EQ(tower.error(), "Tower is not open");
  // The companions are optional in the game state and must exist before a fight against them can
  // be set up.
  st.dungeons.companions.emplace();
  // No seed is set here, so the checks below look only at the line-up and not at who wins.
  const auto log = commands::simulate_battle(
      call, {{"index", 0}, {"request", {{"target", "companions"}, {"with_companions", true}}}});
  ASSERT_TRUE(log.has_value()) << log.error();
  EXPECT_EQ(log->json()["left_fighters"].size(), 4u);
  // The three companions stand in front and the character comes last, at index 3.
  EXPECT_EQ(log->json()["left_fighters"][3]["name"], "Hero");
  EXPECT_EQ(log->json()["right_fighters"].size(), 3u);
}

// The Simulation page's two replies for a character with one light and one shadow dungeon open;
// the battle's seed is pinned.
TEST(SimulationCommandsTest, DungeonListAndBattleAsThePageReadsThem) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  auto& session = tovik_sf_test::add_session(app);
  auto& st = session.game_state.emplace();
  st.character.name = "Ann";
  st.character.level = 40;
  st.character.class_ = gs::Class::Mage;
  st.character.attribute_basis = {100, 100, 300, 1600, 100};
  // The weapon sits in equipment slot 8, with a damage range of 200 to 300.
  auto& staff = st.character.equipment[8].emplace();
  staff.typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  staff.typ.min_dmg = 200;
  staff.typ.max_dmg = 300;
  // Eight floors are beaten, so the stage 8 requested below is the next one open, with floor 9
  // still behind it.
  st.dungeons.light[sim::light_identifier(0)] = {gs::DungeonProgress::Kind::Open, 8};
  st.dungeons.shadow[sim::shadow_identifier(14)] = {gs::DungeonProgress::Kind::Open, 9};

  call.command = "list_dungeons";
  const auto rows = commands::list_dungeons(call, {{"index", 0}});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  tovik_sf_test::expect_golden("replies/list_dungeons/two.json", rows->dump());

  call.command = "simulate_battle";
  // Set directly before the battle, because other random draws in between would change the blows
  // and so the golden reply.
  sim::set_thread_state(7);
  const auto log = commands::simulate_battle(call, {{"index", 0},
                                                    {"request",
                                                     {{"target", "dungeon"},
                                                      {"with_companions", false},
                                                      {"dungeon_kind", "light"},
                                                      {"dungeon_key", "DesecratedCatacombs"},
                                                      {"stage", 8u}}}});
  ASSERT_TRUE(log.has_value()) << log.error();
  tovik_sf_test::expect_golden("replies/simulate_battle/won.json", log->dump());
}

}  // namespace
}  // namespace tovik_sf_lib::simulation

namespace tovik_sf_lib::simulation {
namespace {

TEST(SimulationCommandsTest, ArenaOpponentsFromTheLookups) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  call.command = "get_arena_opponents";
  auto& session = tovik_sf_test::add_session(app);
  EXPECT_EQ(commands::get_arena_opponents(call, {{"index", 0}}).error(), "No game state available");
  EXPECT_EQ(commands::simulate_arena_winrates(call, {{"index", 1}}).error(), "Invalid session index");
  auto& st = session.game_state.emplace();
  st.character.name = "Hero";
  st.character.level = 10;
  st.character.attribute_basis = {100, 100, 300, 1600, 100};
  auto& staff = st.character.equipment[8].emplace();
  staff.typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  staff.typ.min_dmg = 200;
  staff.typ.max_dmg = 300;
  // There is a game state now but no opponent that can be found, which is an empty list and not an
  // error.
  EXPECT_EQ(commands::get_arena_opponents(call, {{"index", 0}}).value().json(), dispatch::ReplyJson::array());

  gs::OtherPlayer p;
  p.player_id = 5;
  p.name = "Rival";
  p.level = 9;
  p.class_ = gs::Class::Scout;
  p.race = gs::Race::DarkElf;
  p.honor = 120;
  p.rank = 33;
  p.portrait.hair = 4;
  p.portrait.special_portrait = -2;
  p.attribute_basis = {50, 50, 50, 50, 50};
  st.lookup.insert_player(p);
  // Zeros are empty places and are skipped, so the three entries give one row.
  st.arena.enemy_ids = {0, 5, 0};
  const auto rows = commands::get_arena_opponents(call, {{"index", 0}});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  ASSERT_EQ(rows->json().size(), 1u);
  // Compares the whole text, which pins the key order, the null for a player without a guild and
  // the negative special portrait.
  EXPECT_EQ(
      rows->json()[0].dump(),
      R"({"id":5,"name":"Rival","level":9,"class":"Scout","race":"DarkElf","honor":120,"rank":33,"guild":null,)"
      R"("portrait":{"gender":1,"hair_color":0,"hair":4,"mouth":0,"brows":0,"eyes":0,"beards":0,"nose":0,)"
      R"("ears":0,"extra":0,"horns":0,"special_portrait":-2}})");
  call.command = "scout_arena";
  // Refers to the player stored in the lookup, so the runes set below are the ones the command
  // sees; p is no longer used.
  auto& rival = st.lookup.players.at(5);
  rival.equipment[0] = gs::Item{};
  rival.equipment[0]->rune = gs::Rune{gs::RuneType::TotalResistence, 10};
  rival.equipment[1] = gs::Item{};
  rival.equipment[1]->rune = gs::Rune{gs::RuneType::FireResistance, 5};
  rival.equipment[2] = gs::Item{};
  rival.equipment[2]->rune = gs::Rune{gs::RuneType::ExtraHitPoints, 50};
  rival.equipment[8] = gs::Item{};
  rival.equipment[8]->rune = gs::Rune{gs::RuneType::ColdDamage, 40};
  // Total resistance counts towards every element: fire gets 10 + 5 = 15, cold and lightning get
  // 10 each. The hit point rune shows up nowhere, and the cold damage rune appears only as
  // cold_dmg.
  EXPECT_EQ(
      commands::scout_arena(call, {{"index", 0}})->dump(),
      R"([{"name":"Rival","level":9,"fire_res":15,"cold_res":10,"light_res":10,"fire_dmg":0,"cold_dmg":40,)"
      R"("light_dmg":0}])");
  call.command = "simulate_arena_winrates";
  const auto odds = commands::simulate_arena_winrates(call, {{"index", 0}});
  ASSERT_TRUE(odds.has_value()) << odds.error();
  ASSERT_EQ(odds->json().size(), 1u);
  EXPECT_EQ(odds->json()[0]["name"], "Rival");
  // The ratio comes from random fights, so only its type is checked: it must be a floating-point
  // number.
  EXPECT_TRUE(odds->json()[0]["win_ratio"].is_number_float());
}

// The arena page's opponents and the analytics page's elements, from looked-up players only (no
// game command is sent).
TEST(SimulationCommandsTest, ArenaRepliesAsThePagesReadThem) {
  AppState app;
  dispatch::CommandContext call;
  call.state = &app;
  auto& session = tovik_sf_test::add_session(app);
  auto& st = session.game_state.emplace();
  st.character.name = "Ann";
  st.character.level = 200;
  // One row of the table below; the loop turns each into a looked-up player.
  struct Opponent {
    std::uint32_t id;
    const char* name;
    std::uint16_t level;
    gs::Class class_;
    gs::Race race;
    std::optional<std::string> guild;
    std::uint32_t honor;
    std::vector<gs::Rune> runes;
  };
  // The runes mix total and single resistances. Added up as in the test above, Tarek has 10 fire,
  // 10 cold and 10 + 10 = 20 lightning resistance, while Lysa has 30, 25 and 5. Brom has no runes
  // and no part in the scouting step.
  const Opponent opponents[] = {
      {101,
       "Tarek",
       205,
       gs::Class::Warrior,
       gs::Race::Orc,
       "Iron Fist",
       5400,
       {{gs::RuneType::TotalResistence, 10},
        {gs::RuneType::LightningResistance, 10},
        {gs::RuneType::ColdDamage, 5}}},
      {102,
       "Lysa",
       199,
       gs::Class::Mage,
       gs::Race::Elf,
       std::nullopt,
       5100,
       {{gs::RuneType::FireResistance, 30},
        {gs::RuneType::ColdResistence, 25},
        {gs::RuneType::LightningResistance, 5}}},
      {103, "Brom", 190, gs::Class::Scout, gs::Race::Dwarf, "Owls", 4800, {}},
  };
  for (const auto& o : opponents) {
    gs::OtherPlayer p;
    p.player_id = o.id;
    p.name = o.name;
    p.level = o.level;
    p.class_ = o.class_;
    p.race = o.race;
    p.guild = o.guild;
    p.honor = o.honor;
    // Derived from the id to give each player a different rank: 1010, 1020 and 1030.
    p.rank = o.id * 10;
    p.portrait.gender = o.class_ == gs::Class::Mage ? gs::Gender::Female : gs::Gender::Male;
    // Puts rune k on an otherwise default item in slot k.
    for (std::size_t k = 0; k < o.runes.size(); ++k) {
      p.equipment[k] = gs::Item{};
      p.equipment[k]->rune = o.runes[k];
    }
    st.lookup.insert_player(p);
  }
  st.arena.enemy_ids = {101, 102, 103};
  call.command = "get_arena_opponents";
  const auto rows = commands::get_arena_opponents(call, {{"index", 0}});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  tovik_sf_test::expect_golden("replies/get_arena_opponents/three.json", rows->dump());

  // An empty place between two opponents must be passed over without ending the list, so both
  // players still appear in the reply.
  st.arena.enemy_ids = {101, 0, 102};
  call.command = "scout_arena";
  const auto elements = commands::scout_arena(call, {{"index", 0}});
  ASSERT_TRUE(elements.has_value()) << elements.error();
  tovik_sf_test::expect_golden("replies/scout_arena/two.json", elements->dump());
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
