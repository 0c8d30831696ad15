/*
 * Checks that vanished names are kept per key regardless of case, and that fight odds exist only
 * for a player in the lookup.
 */
#include "app/bot/arena_odds.hpp"

#include <gtest/gtest.h>

namespace {

namespace ao = tovik_sf_lib::bot::arena_odds;
namespace gs = tovik_sf_core::gamestate;

TEST(ArenaOddsVanished, LowerCasedAndEmptiedAtTenThousand) {
  ao::VanishedNames names;
  names.note_vanished_name("k", "ÄBC Def");
  EXPECT_TRUE(names.is_vanished("k", "Äbc def"));
  EXPECT_FALSE(names.is_vanished("other", "Äbc def"));
  // Loops on the count and not on i, because the name noted above already takes one place.
  for (int i = 0; names.count("k") < ao::kMaxVanishedNames; ++i)
    names.note_vanished_name("k", "n" + std::to_string(i));
  names.note_vanished_name("k", "n1");  // already there, yet the set is emptied first
  EXPECT_EQ(names.count("k"), 1u);
}

TEST(ArenaOddsFight, OnlyForLookedUpPlayers) {
  gs::GameState state;
  state.character.level = 50;
  state.character.attribute_basis = {200, 200, 200, 200, 200};
  // A null state and a name missing from the lookup both give no odds at all.
  EXPECT_FALSE(ao::arena_fight_odds(nullptr, "x"));
  EXPECT_FALSE(ao::arena_fight_odds(&state, "x"));
  gs::OtherPlayer weak;
  weak.name = "x";
  weak.player_id = 5;
  weak.level = 1;
  weak.attribute_basis = {1, 1, 1, 1, 1};
  state.lookup.insert_player(weak);
  const auto odds = ao::arena_fight_odds(&state, "x");
  ASSERT_TRUE(odds);
  EXPECT_GT(odds->win_ratio, 0.9);
  // Own level minus theirs: 50 - 1.
  EXPECT_EQ(odds->features.level_diff, 49);
}

}  // namespace
