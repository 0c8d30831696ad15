/*
 * Checks the pet tables, the stat sheets of single pets and the scrapbook, each sent or built in
 * the form the server uses. The pet tests apply a full table or one sheet and look at the habitats
 * it fills. The scrapbook tests build a bit field with album_with(), encode it as base64 and check
 * which monsters and items come back, and what is logged when the text cannot be read.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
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

// Shadow explored to 7, Light finished; pet 1 at level 70000, pet 2 at level 5; rank 9; the next free
// duel at 1,800,000,000.
std::string pet_table() {
  // Indexes 210 to 214 hold the exploration of the five habitats in order, and the level of the
  // Shadow pet n sits at index n + 1.
  return number_list(255, {{210, 7},
                           {211, 20},
                           {212, 0},
                           {213, 20},
                           {214, 20},
                           {2, 70000},
                           {3, 5},
                           {232, 1'800'000'000},
                           {233, 9},
                           {223, 1},
                           {250, 4}});
}

TEST(Pets, TableAndChanges) {
  LogCapture logs;
  GameState s;
  ASSERT_TRUE(s.apply_response(answer("ownpets:" + pet_table())));
  ASSERT_TRUE(s.pets);
  const auto& shadow = s.pets->habitats[0];
  EXPECT_FALSE(shadow.exploration.finished);
  EXPECT_EQ(shadow.exploration.fights_won, 7u);
  // 70000 is too large for a level and becomes 0. The pet then counts as not owned, which is why
  // it can be found below.
  EXPECT_EQ(shadow.pets[0].level, 0);
  EXPECT_EQ(logs.count("Invalid value for pet level in server response: 70000"), 1u);
  EXPECT_TRUE(shadow.pets[0].can_be_found);
  EXPECT_FALSE(shadow.pets[1].can_be_found);  // owned
  // With 7 fights won, the pets at indexes 0 to 7 can be found unless they are owned; index 8 is
  // the first out of reach.
  EXPECT_TRUE(shadow.pets[7].can_be_found);
  EXPECT_FALSE(shadow.pets[8].can_be_found);
  EXPECT_TRUE(shadow.battled_opponent);
  EXPECT_TRUE(s.pets->habitats[1].exploration.finished);
  EXPECT_TRUE(s.pets->habitats[1].pets[19].can_be_found);
  EXPECT_TRUE(s.pets->habitats[2].pets[0].can_be_found);
  EXPECT_FALSE(s.pets->habitats[2].pets[1].can_be_found);
  EXPECT_EQ(s.pets->atr_bonus[0], 4u);
  EXPECT_EQ(s.pets->opponent.next_free_battle_stamp, 1'800'000'000);

  // Position 3 (pet 2's level) becomes 9; position 9999 is past the end and skipped.
  ASSERT_TRUE(s.apply_response(answer("petsrank:9&#ownpets:3/9/9999/1/2")));
  EXPECT_EQ(s.pets->habitats[0].pets[1].level, 9);
  EXPECT_FALSE(s.apply_response(answer("ownpets:" + number_list(240, {{233, 9}}))));
}

TEST(Pets, StatSheets) {
  LogCapture logs;
  auto sheet = [](std::int64_t id, std::int64_t element, std::int64_t cls = 2) {
    return "ownpetsstats:" + number_list(17, {{0, id}, {1, 50}, {3, cls}, {16, element}});
  };
  GameState s;
  // Element 0 leaves the habitat to the id, with 20 pets to each: 20 is the last pet of the first
  // habitat and 21 the first of the second. A set element picks the habitat itself, so id 5 with
  // element 3 lands in the third.
  ASSERT_TRUE(s.apply_response(answer("petsrank:1&" + sheet(20, 0))));
  EXPECT_TRUE(s.pets->habitats[0].pets[19].stats);
  ASSERT_TRUE(s.apply_response(answer("petsrank:1&" + sheet(21, 0))));
  EXPECT_TRUE(s.pets->habitats[1].pets[0].stats);
  ASSERT_TRUE(s.apply_response(answer("petsrank:1&" + sheet(5, 3))));
  EXPECT_EQ(s.pets->habitats[2].pets[4].stats->element, HabitatType::Earth);
  // One value is out of range in each case: id 0, id 101 after the 100 pets, element 6 of five, or
  // class 13. The sheet is logged and skipped, but the answer as a whole succeeds.
  for (auto [id, element, cls] : {std::tuple{0, 0, 2}, {101, 0, 2}, {0, 3, 2}, {5, 6, 2}, {5, 1, 13}}) {
    logs.clear();
    ASSERT_TRUE(s.apply_response(answer("petsrank:1&" + sheet(id, element, cls))));
    EXPECT_EQ(logs.count("Could not parse pet stats"), 1u) << id << " " << element << " " << cls;
  }
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

std::string album_with(std::initializer_list<std::uint32_t> positions) {
  // Positions count from 1 with the highest bit first: 1 sets 0x80 in byte 0, and 8 sets 0x01
  // there. 4225 falls in byte 528, so 529 bytes are needed. Position 0 must not be passed, as the
  // unsigned subtraction would wrap.
  std::string bytes(4225 / 8 + 1, '\0');
  for (auto p : positions)
    bytes[(p - 1) / 8] = static_cast<char>(bytes[(p - 1) / 8] | (0x80 >> ((p - 1) % 8)));
  return base64::encode(bytes, base64::Alphabet::Standard, true);
}

TEST(Album, MonstersItemsAndUnreadableTexts) {
  tovik_sf_test::LogCapture logs;
  // 800 is the last monster and 801 the first item. 805 and 806 lie on either side of a step from
  // one model to the next. 1011 gives 50 where even steps of five would give 43, so the positions
  // do not run on evenly.
  auto book = ScrapBook::parse(album_with({1, 8, 800, 801, 805, 806, 1011, 1251, 1252, 1954, 4225}));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->monster, (std::unordered_set<std::uint16_t>{1, 8, 800}));
  auto has = [&](ScrapbookItem i) { return book->items.contains(i); };
  EXPECT_TRUE(has({1, 1, 255, 5}));
  EXPECT_TRUE(has({1, 5, 255, 5}));
  EXPECT_TRUE(has({2, 1, 255, 5}));
  EXPECT_TRUE(has({50, 1, 255, 5}));
  EXPECT_TRUE(has({1, 1, 255, 8}));
  EXPECT_TRUE(has({2, 1, 255, 8}));
  EXPECT_EQ(book->items.size(), 6u);
  EXPECT_EQ(logs.count("Owned, but not parsed: 1954"), 1u);
  EXPECT_EQ(logs.count("Owned, but not parsed: 4225"), 1u);

  EXPECT_TRUE(ScrapBook::parse("gA"));  // 0x80 without padding
  // The text decodes to three zero bytes, so no position is set, and that counts as unreadable
  // instead of as an empty album.
  EXPECT_FALSE(ScrapBook::parse("AAAA"));
  EXPECT_EQ(logs.count("4 characters ending in AAAA (reversed): the bytes decoded but held nothing"), 1u);
  // The star is not in the base64 alphabet. The log shows the last four characters backwards, so
  // "b*cd" appears as "dc*b".
  EXPECT_FALSE(ScrapBook::parse("ab*cd"));
  EXPECT_EQ(
      logs.count("The scrapbook arrived and could not be read: 5 characters ending in dc*b (reversed): "),
      1u);

  GameState s;
  ASSERT_TRUE(s.apply_response(answer("petsrank:1&scrapbook:" + album_with({3}))));
  ASSERT_TRUE(s.character.scrapbook);
  EXPECT_TRUE(s.character.scrapbook->monster.contains(3));
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
