/*
 * Checks the ranking pages, where each entry is parsed alone: a bad one is logged and left out,
 * and the rest of the page is kept. A list index is therefore a place among the accepted entries,
 * not a rank. The advent calendar is checked here too.
 */
#include <gtest/gtest.h>

#include "core/gamestate/mod.hpp"
#include "core/response.hpp"
#include "tests/support/answer.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using tovik_sf_test::LogCapture;

using tovik_sf_test::answer;

TEST(HallOfFame, PlayerPage) {
  LogCapture logs;
  GameState s;
  ASSERT_TRUE(
      s.apply_response(answer("Ranklistplayer:;1,Ann,G,100,5000,1,de;2,Bob,,90,4000,14;3,Cy,,80,3,2;"
                              "4,Dan,,,0,0,0,;5,Eve,,1,1,1")));
  ASSERT_EQ(s.hall_of_fames.players.size(), 2u);
  const auto& ann = s.hall_of_fames.players[0];
  EXPECT_EQ(ann.class_, Class::Warrior);
  EXPECT_EQ(ann.guild, "G");
  EXPECT_EQ(ann.flag, command::Flag::Germany);
  // Bob's class 14 is unknown, so his entry is dropped and Cy moves up to index 1.
  EXPECT_EQ(s.hall_of_fames.players[1].name, "Cy");
  EXPECT_EQ(s.hall_of_fames.players[1].guild, std::nullopt);
  EXPECT_EQ(s.hall_of_fames.players[1].flag, std::nullopt);
  // Class 14: the class warning, then the entry's error.
  EXPECT_EQ(logs.count("Invalid hof class: 14 - "), 1u);
  EXPECT_EQ(logs.count("hof player class had an unexpected value of: 14"), 1u);
}

TEST(HallOfFame, OtherPages) {
  LogCapture logs;
  GameState s;
  ASSERT_TRUE(
      s.apply_response(answer("ranklistgroup:1,G,Lea,10,100,1;2,H,,5,50,2;3,I,x,1,1,256;4,J,x,1,1&"
                              "Ranklistfortress:1,Ann,,5,9&ranklistunderworld:1,Ann,G,5,9,-3&"
                              "RanklistPets:7,Ann,,120,5000,3;7,Ann;7,Ann,G,120;-1,X,,1,1,1;+7,Y,,1,1,-1")));
  ASSERT_EQ(s.hall_of_fames.guilds.size(), 2u);
  // Only the 1 in the last field marks the guild as attacked here; H has a 2 there and is not.
  EXPECT_TRUE(s.hall_of_fames.guilds[0].is_attacked);
  EXPECT_FALSE(s.hall_of_fames.guilds[1].is_attacked);
  EXPECT_EQ(s.hall_of_fames.guilds[1].leader, "");
  EXPECT_EQ(s.hall_of_fames.fortresses.size(), 1u);
  ASSERT_EQ(s.hall_of_fames.underworlds.size(), 1u);
  EXPECT_EQ(s.hall_of_fames.underworlds[0].unknown, -3);
  ASSERT_EQ(s.hall_of_fames.pets.size(), 2u);
  EXPECT_EQ(s.hall_of_fames.pets[0], (HallOfFamePet{"Ann", 7, std::nullopt, 120, 5000, 3}));
  // This is Y: a rank with a plus sign is read as 7, while X with rank -1 is dropped. The last
  // field is signed and keeps its -1.
  EXPECT_EQ(s.hall_of_fames.pets[1].unknown, -1);
  // The number in brackets is the index of the first field the entry lacks: "7,Ann" stops before
  // the guild at 2, and the longer entry before the fame at 4.
  EXPECT_EQ(logs.count("hof pet guild at [2]"), 1u);
  EXPECT_EQ(logs.count("hof pets fame at [4]"), 1u);
  EXPECT_EQ(logs.count("hof guild atk at [5]"), 1u);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

TEST(HallOfFame, HellevatorRankingAndAdventDoor) {
  tovik_sf_test::LogCapture logs;
  GameState s;
  ASSERT_TRUE(
      s.apply_response(answer("gtranking:1,Ann,500;+2,Bob,400;x,C,1;3,D;-4,E,1;&adventscalendar:4/250")));
  // Ann and Bob remain. D's rank can be read, but the score is absent, so that entry is lost
  // without a warning about the rank.
  ASSERT_EQ(s.hall_of_fames.hellevator.size(), 2u);
  EXPECT_EQ(s.hall_of_fames.hellevator[1], (HellevatorHofEntry{2, "Bob", 400}));
  EXPECT_EQ(logs.count("Invalid value for hh rank in server response: "),
            3u);  // x, -4 and the empty last entry
  ASSERT_TRUE(s.specials.advent_calendar);
  EXPECT_EQ(s.specials.advent_calendar->typ.kind, RewardType::Kind::Silver);
  EXPECT_EQ(s.specials.advent_calendar->amount, 250u);
  // Door type 0 means no reward, and it clears the one stored by the answer before.
  ASSERT_TRUE(s.apply_response(answer("adventscalendar:0/5")));
  EXPECT_FALSE(s.specials.advent_calendar);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
