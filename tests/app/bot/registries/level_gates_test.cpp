/*
 * Checks the memory of levels at which the game refused an activity, and the text match that
 * decides whether a refusal is about the level. A gate is keyed by character and activity; it
 * blocks up to and including the recorded level and is dropped by the first query above it. Gates
 * also go when a character levels up or when the map is full.
 */
#include "app/bot/registries/level_gates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tovik_sf_lib::bot::level_gates;

TEST(LevelGates, BlockUntilTheLevelIsPassed) {
  LevelGates gates;
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|Dungeon", 20));  // never recorded: records nothing
  gates.level_gate_record("srv|a|Dungeon", 20);
  EXPECT_TRUE(gates.level_gate_blocked("srv|a|Dungeon", 20));
  EXPECT_TRUE(gates.level_gate_blocked("srv|a|Dungeon", 3));
  EXPECT_FALSE(gates.level_gate_blocked("srv|b|Dungeon", 20));  // another character
  // A query can change state: asking with 21 erases the gate set at 20, so the next query with 20
  // passes too.
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|Dungeon", 21));  // passed: the gate is gone
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|Dungeon", 20));

  gates.level_gate_record("srv|a|Tower", 25);
  gates.level_gate_record("srv|a|Tower", 20);
  // The later record of 20 does not lower the gate from 25; the higher level stands.
  EXPECT_TRUE(gates.level_gate_blocked("srv|a|Tower", 25));
}

// Reaching kMaxGates empties the whole map, not just the oldest entry, so only the newest record
// is left.
TEST(LevelGates, AFullMapIsClearedBeforeTheNextRecord) {
  LevelGates gates;
  for (std::size_t i = 0; i < kMaxGates; ++i)
    gates.level_gate_record("srv|a|" + std::to_string(i), 10);
  EXPECT_TRUE(gates.level_gate_blocked("srv|a|0", 10));
  gates.level_gate_record("srv|a|new", 10);
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|0", 10));
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|4999", 10));
  EXPECT_TRUE(gates.level_gate_blocked("srv|a|new", 10));
}

TEST(LevelGates, ALevelUpOpensOnlyThatCharactersGates) {
  LevelGates gates;
  gates.level_gate_record("srv|a|Dungeon", 30);
  gates.level_gate_record("srv|a|gem_extract", 30);
  // The name "srv|ab" begins with "srv|a", so clearing must match up to the separator and not by
  // bare prefix.
  gates.level_gate_record("srv|ab|Dungeon", 30);
  gates.level_gate_clear_character("srv|a");
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|Dungeon", 30));
  EXPECT_FALSE(gates.level_gate_blocked("srv|a|gem_extract", 30));
  EXPECT_TRUE(gates.level_gate_blocked("srv|ab|Dungeon", 30));
}

TEST(LevelGates, OnlyRefusalsAboutTheLevelSetAGate) {
  // Case is ignored, and "too low" or "higher" alone is not enough: silver and honor refusals use
  // the same words.
  const std::pair<const char*, bool> cases[] = {
      {"Level too low", true},         {"character level TOO LOW for this", true},
      {"you need higher level", true}, {"feature not unlocked", true},
      {"dungeon locked", true},        {"silver too low", false},
      {"need higher honor", false},    {"not enough silver", false},
      {"once per day", false},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(level_refusal(text), expected) << text;
}

}  // namespace
