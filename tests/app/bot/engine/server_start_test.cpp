// The server-start opening's one phase rule and its status texts, over small changes of a
// character's progress.

#include "app/bot/engine/server_start.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_lib::bot {
namespace {

// Walks a character through the opening: every row meets the goal that the row before was still
// waiting for, which fixes the order of the checks as well as their limits.
TEST(ServerStart, PhasesAndTexts) {
  config::BotConfig config;
  config.ss_guild_min_members = 10;
  config.ss_instructor_target = 6;
  config.ss_treasure_target = 4;
  config.ss_scrapbook_target_items = 100;
  struct Case {
    // Filled by position: guild, members, Instructor, Treasure, album, album items, open dungeons.
    // Reordering the struct's fields would change what the rows mean.
    ServerStartProgress progress;
    ServerStartPhase phase;
    // Empty for the Expansion phase, which waits for nothing.
    std::optional<std::string> status;
  };
  // The goals count as met on reaching the number: 99 of 100 items still fills the album, while
  // 100 moves on to the dungeons.
  const Case cases[] = {
      {{}, ServerStartPhase::Preparation, "Looking for a guild"},
      {{true, 3, 0, 0}, ServerStartPhase::Preparation, "Waiting for guild members (3 of 10)"},
      {{true, 10, 2, 0}, ServerStartPhase::Preparation, "Raising the Instructor (2 of 6)"},
      {{true, 10, 6, 1}, ServerStartPhase::Preparation, "Raising the Treasure (1 of 4)"},
      {{true, 10, 6, 4}, ServerStartPhase::Arena, "Fighting the arena until the album can be bought"},
      {{true, 10, 6, 4, true, 99}, ServerStartPhase::Scrapbook, "Filling the album (99 of 100)"},
      {{true, 10, 6, 4, true, 100, 3}, ServerStartPhase::Dungeons, "3 dungeons still open"},
      {{true, 10, 6, 4, true, 100, 0}, ServerStartPhase::Expansion, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto phase = server_start_phase(c.progress, config);
    EXPECT_EQ(phase, c.phase) << server_start_phase_name(c.phase);
    // Uses the phase just computed, so a wrong phase usually fails here too.
    EXPECT_EQ(server_start_phase_status(c.progress, config, phase), c.status);
  }
  // No guild needed when the minimum is 0.
  config.ss_guild_min_members = 0;
  // With every preparation target at 0, even empty progress passes that phase and stops at the
  // Arena, as there is no album yet.
  config.ss_instructor_target = config.ss_treasure_target = 0;
  EXPECT_EQ(server_start_phase({}, config), ServerStartPhase::Arena);
  EXPECT_EQ(
      server_start_hold_text("Dungeon", ServerStartPhase::Arena, "x"),
      "Dungeon: held back by the server-start opening (Arena phase, waiting for: x); it runs again once "
      "the phase moves on, or switch the opening off under Settings > Server Start");
}

TEST(ServerStart, ProgressFromTheGameState) {
  tovik_sf_core::gamestate::GameState state;
  EXPECT_FALSE(server_start_progress(state).in_guild);
  auto& guild = state.guild.emplace();
  guild.members.resize(4);
  guild.own_instructor_skill = 5;
  // Differs from the own skill of 5 so that the test notices if the total is read instead.
  guild.total_instructor_skill = 50;
  state.dungeons.light[1].kind = tovik_sf_core::gamestate::DungeonProgress::Kind::Open;
  state.dungeons.shadow[2].kind = tovik_sf_core::gamestate::DungeonProgress::Kind::Open;
  // A finished dungeon isn't counted: light 1 and shadow 2 make the expected 2.
  state.dungeons.shadow[3].kind = tovik_sf_core::gamestate::DungeonProgress::Kind::Finished;
  const auto progress = server_start_progress(state);
  EXPECT_EQ(progress.members, 4u);
  EXPECT_EQ(progress.instructor, 5u);
  EXPECT_EQ(progress.dungeons_open, 2u);
  EXPECT_FALSE(progress.has_album);
}

}  // namespace
}  // namespace tovik_sf_lib::bot
