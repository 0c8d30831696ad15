/*
 * Checks two kinds of answer in which names or mixed fields come together with numbers: the page
 * of another guild and the claimable rewards in the mail. Both tests send several keys in one
 * answer and then read the combined result from the GameState.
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

TEST(OtherGuild, MembersThenNumbers) {
  GameState s;
  ASSERT_TRUE(s.apply_response(
      answer("othergroupname:Bears&othergroupmember:Ann,Bob,&othergroup:" +
             number_list(400, {{3, 2}, {8, 4}, {13, 77}, {64, 10}, {65, 11}, {314, 1}, {315, 9}}))));
  const auto& g = s.lookup.guilds.at("Bears");
  // The comma at the end yields a third member with an empty name. It has to stay, because levels
  // and ranks are matched to the names by position: levels start at index 64 and ranks at 314.
  ASSERT_EQ(g.members.size(), 3u);
  EXPECT_EQ(g.members[2].name, "");
  EXPECT_EQ(g.members[0].level, 10);
  EXPECT_EQ(g.members[0].rank, GuildRank::Leader);
  EXPECT_EQ(g.members[1].rank, GuildRank::Member);
  EXPECT_EQ(g.members[2].level, 0);
  EXPECT_EQ(g.finished_raids, 4);
  EXPECT_EQ(g.honor, 77u);
}

TEST(Claimables, ListItemsAndResources) {
  LogCapture logs;
  auto s = std::make_unique<GameState>();
  // An entry takes six fields. The second has an id that is no number and is dropped, and the
  // final 9 starts no full entry, so two remain. Status 3 is logged and counts as Claimed.
  ASSERT_TRUE(
      s->apply_response(answer("pendingrewards:1/3/99/Gift/0/0/x/0/10/Bad/0/0/2/1/11/Drop/0/0/9&"
                               "pendingreward:" +
                               number_list(40, {{0, 6}, {3, 1}}) + "&pendingrewardressources:4/-5/3/2/1")));
  ASSERT_EQ(s->mail.claimables.size(), 2u);
  EXPECT_EQ(s->mail.claimables[0].status, ClaimableStatus::Claimed);
  EXPECT_EQ(s->mail.claimables[0].typ, ClaimableType::SupermanDelivery);
  EXPECT_EQ(s->mail.claimables[1].typ, ClaimableType::TwitchDrop);
  EXPECT_EQ(logs.count("Unknown claimable status: 3"), 1u);
  ASSERT_TRUE(s->mail.open_claimable);
  EXPECT_EQ(s->mail.open_claimable->items.size(), 1u);
  ASSERT_EQ(s->mail.open_claimable->resources.size(), 2u);
  EXPECT_EQ(s->mail.open_claimable->resources[0], (Reward{RewardType{RewardType::Kind::Silver}, 1}));
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
