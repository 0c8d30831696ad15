/*
 * Checks how fight and world boss answers are turned into the last_fight and world_boss parts of a
 * GameState. Fight keys carry a number that picks an entry in the fight list, and several keys
 * fill the same entry, so the tests send them out of order and mixed with odd values. Some checks
 * reuse the state left by an earlier answer, to show what a later or failing one replaces or
 * keeps.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using tovik_sf_test::LogCapture;
using tovik_sf_test::number_list;

using tovik_sf_test::answer;

// 47 pieces of one fighter: kind at 5, name at 6, level 7, life 8, attributes 10-14, class 27.
std::string fighter(std::int64_t kind, std::string name, std::string uwm = "0") {
  std::vector<std::string> p(47, "0");
  p[5] = fmt::format("{}", kind);
  p[6] = std::move(name);
  p[7] = "100";
  p[8] = "5000";
  for (int i = 10; i < 15; ++i)
    p[i] = "10";
  // Position 15 stays 0 for ordinary fighters; the one built with -933 here is expected to be an
  // UnderworldMinion although its kind is 5.
  p[15] = std::move(uwm);
  p[27] = "3";
  return fmt::format("{}", fmt::join(p, "/"));
}

TEST(FightKeys, NumbersOfKeys) {
  LogCapture logs;
  // Fight numbers count from 1, and a key with no number or with 0 also means fight 1. A number
  // above 100 is lowered to 100 and logged.
  EXPECT_EQ(fight_number_of_key("fightheader"), 1u);
  EXPECT_EQ(fight_number_of_key("fightheader0"), 1u);
  EXPECT_EQ(fight_number_of_key("fight3"), 3u);
  EXPECT_EQ(fight_number_of_key("winnerid250"), 100u);
  EXPECT_EQ(logs.count("names fight 250, past the 100"), 1u);
  // Past 64 bits the number does not read: fight 1, and no list is sized from it.
  EXPECT_EQ(fight_number_of_key("fightheader100000000000000000000"), 1u);
  EXPECT_EQ(fight_number_of_key("fight3x"), 1u);
}

TEST(FightKeys, WinnersHeadersGroupsResults) {
  LogCapture logs;
  GameState s;
  // The winner of fight 3 comes first, so the list must grow to three entries before the others
  // are known; fight 3 is then index 2. The digits of 77abc are used up to the first letter, while
  // 99999999999 is logged and leaves the winner at 0.
  ASSERT_TRUE(s.apply_response(answer(
      "winnerid3:12345&winnerid1:77abc&winnerid2:99999999999&fightgroups:7,9,Red,Blue,Team&fightheader2:" +
      fighter(42, "42") + "/" + fighter(-392, "-755") + "&fightheader:" + fighter(-1000, "Wolf") + "/" +
      fighter(5, "0", "-933") + "&fightresult:1/5/-300")));
  ASSERT_TRUE(s.last_fight);
  const auto& f = *s.last_fight;
  ASSERT_EQ(f.fights.size(), 3u);
  EXPECT_EQ(f.fights[2].winner_id, 12345u);
  EXPECT_EQ(f.fights[0].winner_id, 77u);
  EXPECT_EQ(f.fights[1].winner_id, 0u);
  EXPECT_EQ(logs.count("Invalid winner id: 99999999999"), 1u);
  EXPECT_EQ(f.group_attacker_id, 7u);
  EXPECT_EQ(f.group_defender_name, "Blue");
  EXPECT_EQ(f.fights[1].fighter_a->typ.kind, FighterType::Kind::Pet);
  EXPECT_EQ(f.fights[1].fighter_b->typ.kind, FighterType::Kind::FortressWall);
  EXPECT_EQ(f.fights[1].fighter_a->class_, Class::Scout);
  EXPECT_EQ(f.fights[0].fighter_a->typ.monster_id, 1000);
  EXPECT_EQ(f.fights[0].fighter_a->name, "Wolf");
  EXPECT_EQ(f.fights[0].fighter_b->typ.kind, FighterType::Kind::UnderworldMinion);
  EXPECT_TRUE(f.has_player_won);
  EXPECT_EQ(f.silver_change, -300);

  // The third number is missing, so the answer fails, but last_fight is kept and still has a
  // result.
  auto short_result = s.apply_response(answer("fightresult:1/5"));
  ASSERT_FALSE(short_result);
  EXPECT_EQ(short_result.error().static_text(), "fight silver change");
  EXPECT_TRUE(s.last_fight->has_result);

  // Loot is read from the end of this longer result: -2 at position 22 becomes 0 and 7 at position
  // 21 is kept, in swapped order.
  ASSERT_TRUE(s.apply_response(
      answer("fightresult.fortresspillage:" + number_list(23, {{0, 1}, {5, 40}, {21, 7}, {22, -2}}))));
  EXPECT_EQ(s.last_fight->honor_change, 0);
  EXPECT_EQ(s.last_fight->fortress_loot, (FortressLoot{0, 7}));
  EXPECT_FALSE(s.last_fight->item_won);
  ASSERT_TRUE(s.apply_response(answer("fightresult:" + number_list(28, {{9, 6}, {12, 1}}))));
  ASSERT_TRUE(s.last_fight->item_won);
  EXPECT_EQ(s.last_fight->item_won->typ.kind, ItemType::Kind::Hat);
  // Three pieces are too few for a fighter; the answer still succeeds and fighter_a is left unset.
  ASSERT_TRUE(s.apply_response(answer("fightheader:1/2/3")));
  EXPECT_FALSE(s.last_fight->fights[0].fighter_a);
}

TEST(FightKeys, ActionsFollowTheVersion) {
  GameState s;
  // Version 1 has three numbers per action: who acts, the action, then the value stored second in
  // FightAction. So 10,0,500 is an Attack by 10 with 500, and the 7 at the end, which starts no
  // full group, is dropped.
  ASSERT_TRUE(s.apply_response(answer("fightversion:1&fight1:10,0,500,20,3,480,30,212,1,40,99,0,7")));
  const auto& actions = s.last_fight->fights[0].actions;
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], (FightAction{10, 500, FightActionKind::Attack}));
  EXPECT_EQ(actions[1].action, FightActionKind::Blocked);
  EXPECT_EQ(actions[2].action, FightActionKind::SummonSpecial);
  EXPECT_EQ(actions[3].action, FightActionKind::Unknown);
  // Under version 2 the same three numbers give no action, and the four stored before are gone.
  ASSERT_TRUE(s.apply_response(answer("fightversion:2&fight1:10,0,500")));
  EXPECT_TRUE(s.last_fight->fights[0].actions.empty());
  // Here a version is glued to the winner id. The single action shows that this version 1 counts,
  // although a separate version 2 follows.
  ASSERT_TRUE(s.apply_response(answer("winnerid1:5fightversion:1&fightversion:2&fight1:10,0,500")));
  EXPECT_EQ(s.last_fight->fights[0].actions.size(), 1u);
  auto bad = s.apply_response(answer("fightversion:1&fight1:x,0,500"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().static_text(), "action pid");
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(WorldBossKeys, AProjectileOfTypeZeroIsNoneLoaded) {
  GameState s;
  ASSERT_TRUE(s.apply_response(answer("wbammo:2/30/12")));
  EXPECT_EQ(s.world_boss->projectile, (Projectile{ProjectileType::Biting, 30, 12}));
  // Type 0 must clear the projectile loaded by the previous answer while world_boss itself stays
  // present.
  ASSERT_TRUE(s.apply_response(answer("wbammo:0/40/3")));
  ASSERT_TRUE(s.world_boss);
  EXPECT_EQ(s.world_boss->projectile, std::nullopt);
  std::string dump;
  s.write_json(dump, date::locate_zone("UTC"));
  EXPECT_NE(dump.find(R"("projectile":null)"), std::string::npos) << dump;
  // Any other type is a loaded projectile, known or not.
  ASSERT_TRUE(s.apply_response(answer("wbammo:-1/6/0")));
  EXPECT_EQ(s.world_boss->projectile, (Projectile{ProjectileType::Unknown, 6, 0}));
}

TEST(WorldBossKeys, EveryKey) {
  tovik_sf_test::LogCapture logs;
  GameState s;
  // The upgrade list has only its leading time and one slot, so slot 0 is filled, slot 1 stays
  // empty and the short length is logged. In the upgrade store the first group of seven is all
  // zeros and gives no offer, leaving one.
  ASSERT_TRUE(s.apply_response(
      answer("wbtower:3/5/2/1&wbupgrade:1700000000/2/1/7/9&wbupgradestore:0/0/0/0/0/0/0/5/3/-4/10/20/30/40&"
             "wbammo:9/4/2&wbammostore:2/10/20/5/100/200&wbdailychests:1/2/3/4&wbrankingworldmax:-1&"
             "wbcharacter:" +
             number_list(15, {{0, 7}, {3, 7}, {9, 11}}))));
  ASSERT_TRUE(s.world_boss);
  const auto& w = *s.world_boss;
  EXPECT_EQ(w.battle, (WorldBossBattle{3, 5, WorldBossSegment::Middle, true}));
  ASSERT_TRUE(w.catapult);
  EXPECT_EQ(w.catapult->upgrades[0], (CatapultUpgrade{UpgradeType::Thread, 7, WorldBossSegment::Top, 9}));
  EXPECT_FALSE(w.catapult->upgrades[1]);
  EXPECT_EQ(logs.count("wb catapult: expected 17 fields (breaks + 4 slots x 4), got 5"), 1u);
  ASSERT_EQ(w.upgrade_offers.size(), 1u);
  EXPECT_EQ(w.upgrade_offers[0].typ, UpgradeType::Unknown);
  EXPECT_EQ(w.upgrade_offers[0].effect_val, -4);
  EXPECT_EQ(w.upgrade_offers[0].target_level, 40u);
  EXPECT_EQ(w.projectile, (Projectile{ProjectileType::Unknown, 4, 2}));
  // A buy option joins numbers from two places: 20 at position 2 and 200 at position 5.
  EXPECT_EQ(w.projectile_offers[0].buy_options[1], (ProjectileBuyOption{20, 200}));
  // The four counts land at indexes 1, 2, 4 and 3, so index 0 stays 0 and the last two are
  // swapped.
  EXPECT_EQ(w.available_daily_chests, (std::array<std::uint32_t, 5>{0, 1, 2, 4, 3}));
  EXPECT_EQ(w.max_world_ranks, 0u);
  EXPECT_EQ(w.current_segment, WorldBossSegment::Top);
  EXPECT_EQ(w.catalysts, 7u);
  EXPECT_EQ(logs.count("Update ignored"), 0u);

  // A value that is not a number fails before world_boss is created, whereas -1 is accepted and
  // stored as boss number 0.
  GameState other;
  EXPECT_FALSE(other.apply_response(answer("wbrankingworldmax:abc")));
  EXPECT_FALSE(other.world_boss);
  ASSERT_TRUE(other.apply_response(answer("wbtower:-1")));
  EXPECT_EQ(other.world_boss->battle->boss_nr, 0u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
