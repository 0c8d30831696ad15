/*
 * Checks how a guild is put together from keys that each carry one column of its members: names,
 * levels and ranks, potions, knights. Since these keys may come in either order, members are
 * created or matched by position, and the tests compare the results of both orders. Others cover
 * number limits, text decoding and the list of guilds open to attack, which is read by calling
 * Guild directly.
 */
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

// Position 3 is the member count, 64 onwards the levels and 314 onwards the ranks. Positions 6 and
// 7 each pack two numbers of 16 bits: 3 * 65536 + 9 holds 3 defeats above an instructor skill of
// 9. The fights-joined values follow at 445 and 446.
std::string save() {
  return number_list(400, {{0, 77},
                           {3, 2},
                           {6, 100 * 65536 + 100},
                           {7, 3 * 65536 + 9},
                           {13, 500},
                           {64, 10},
                           {65, 11},
                           {314, 1},
                           {315, 7},
                           {383, -1}})
         // positions 400 to 445 and the two fights-joined values
         + "/" + number_list(45) + "/111/5";
}

TEST(GuildKeys, MembersAndSaveInBothOrders) {
  LogCapture logs;
  GameState names_first;
  auto r = names_first.apply_response(
      answer("owngroupname:G&owngroupmember:a,b,c&maxrank:x&owngroupsave:" + save()));
  ASSERT_FALSE(r);
  ASSERT_TRUE(names_first.guild);
  const auto& g = *names_first.guild;
  // The save counts two members, so it cuts the three names read before it, and c is gone.
  ASSERT_EQ(g.members.size(), 2u);
  EXPECT_EQ(g.members[0].name, "a");
  EXPECT_EQ(g.members[1].name, "b");
  EXPECT_EQ(g.members[0].level, 10);
  EXPECT_EQ(g.members[1].guild_rank, GuildRank::Invited);
  EXPECT_EQ(g.members[0].battles_joined, BattlesJoined::Both);
  EXPECT_EQ(g.members[1].battles_joined, std::nullopt);
  EXPECT_EQ(logs.count("Unknown guild rank: 7"), 1u);
  EXPECT_EQ(logs.count("There might be a new member fights joined -> 5"), 1u);
  EXPECT_EQ(g.total_treasure_skill, 100);
  EXPECT_EQ(g.portal.life_percentage, 100);
  EXPECT_EQ(g.total_instructor_skill, 9);
  EXPECT_EQ(g.portal.defeated_count, 3);
  // The save sends -1, which wraps round to the largest unsigned 64-bit number.
  EXPECT_EQ(g.hydra.current_life, 18446744073709551615u);
  EXPECT_EQ(g.honor, 500u);

  GameState save_first;
  ASSERT_FALSE(save_first.apply_response(
      answer("owngroupname:G&owngroupsave:" + save() + "&maxrank:x&owngroupmember:a,b,c")));
  // Here the names come last and the third one adds a member. The save had no data for it, so c
  // has level 0.
  ASSERT_EQ(save_first.guild->members.size(), 3u);
  EXPECT_EQ(save_first.guild->members[2].name, "c");
  EXPECT_EQ(save_first.guild->members[1].level, 11);
  EXPECT_EQ(save_first.guild->members[2].level, 0);
}

TEST(GuildKeys, PotionsKnightsDescriptionPricesChat) {
  GameState s;
  ASSERT_TRUE(
      s.apply_response(answer("owngroupname:G&owngrouppotion:16,0,1,0,0,0,7,0,0,0,0,0,9,&"
                              "owngroupdescription:e1"
                              "\xC2\xA7"
                              "Hi$cyou&groupskillprice:10/2/-1/70000/5/6&"
                              "chathistory:12:05 Ann:"
                              "\xC2\xA7"
                              " hello $s/garbage/23:59 Bob:x:y")));
  const auto& g = *s.guild;
  // Potions come in groups of six per member. The thirteenth number starts a third group that is
  // not complete, so it adds no member.
  ASSERT_EQ(g.members.size(), 2u);
  EXPECT_EQ(g.members[0].potions[0]->typ, PotionType::EternalLife);
  // Zeros are skipped within a group: 16, 0, 1 fills slots 0 and 1 and leaves slot 2 empty.
  EXPECT_EQ(g.members[0].potions[1]->typ, PotionType::Strength);
  EXPECT_FALSE(g.members[0].potions[2]);
  EXPECT_EQ(g.members[1].potions[0]->size, PotionSize::Medium);
  EXPECT_EQ(g.emblem.raw, "e1");
  EXPECT_EQ(g.description, "Hi:you");
  EXPECT_EQ(g.upgrade_price[0], (GuildSkillCost{10, 2}));
  // The two halves of a price treat bad numbers differently: -1 wraps to the 64-bit maximum, while
  // 70000 is capped at 65535.
  EXPECT_EQ(g.upgrade_price[1], (GuildSkillCost{18446744073709551615u, 65535}));
  ASSERT_EQ(g.chat.size(), 2u);
  EXPECT_EQ(g.chat[0].user, "Ann");
  // A slash parts the messages, so one inside the text is sent as $s. The piece "garbage" has no
  // time or user and is dropped.
  EXPECT_EQ(g.chat[0].message, "hello /");
  EXPECT_EQ(g.chat[0].time, std::chrono::minutes(12 * 60 + 5));
  EXPECT_EQ(g.chat[1].message, "x:y");

  ASSERT_TRUE(s.apply_response(answer("owngroupname:G&owngroupknights:3,x,300,&owngroupdescription:plain")));
  ASSERT_EQ(s.guild->members.size(), 2u);
  EXPECT_EQ(s.guild->members[0].knights, 3);
  // The unreadable x counts as 0 knights, and the values after it have no member to go to.
  EXPECT_EQ(s.guild->members[1].knights, 0);
  // The new description has no section sign, so it carries no emblem and the earlier one stays.
  EXPECT_EQ(s.guild->emblem.raw, "e1");
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

// Each guild takes nine fields. The negative id and the member count of 300 both become 0 instead
// of spoiling the entry, and the spare slashes at the end are ignored. A text of the wrong length
// fails and also empties the list read before.
TEST(GuildKeys, FightableGuilds) {
  tovik_sf_test::LogCapture logs;
  Guild g;
  ASSERT_TRUE(g.read_fightable_guilds("7/Foo$c/e1/12/100/200/150/3/5000/-5/B/e/300/1/2/3/4/5///"));
  ASSERT_EQ(g.fightable_guilds.size(), 2u);
  EXPECT_EQ(g.fightable_guilds[0], (FightableGuild{7, "Foo:", Emblem{"e1"}, 12, 100, 200, 150, 3, 5000}));
  EXPECT_EQ(g.fightable_guilds[1].id, 0u);
  EXPECT_EQ(g.fightable_guilds[1].number_of_members, 0);
  auto bad = g.read_fightable_guilds("");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().static_text(), "Fightable targets invalid length");
  EXPECT_TRUE(g.fightable_guilds.empty());
  EXPECT_EQ(logs.count("Invalid fightable targets len"), 1u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
