// The server-start view from the opening's progress: the phase rules, the timeline, the modules
// each phase holds back and the percentages with zero targets.

#include "app/commands/server_start_view.hpp"

#include <gtest/gtest.h>

#include "tests/support/golden.hpp"

namespace tovik_sf_lib::commands::server_start_view {
namespace {

using Json = nlohmann::ordered_json;

// Feeds hand-made opening progress into server_start_view and checks the phase, the held-back
// modules, the timeline and the percentages. This helper passes 3 and 40 as the day's counters,
// which come back as mushroom_fights_today and push_spent, and reparses the reply into ordered
// JSON so that dumps keep the key order. One test moves the progress past one phase condition at a
// time, and the other sets the targets to zero and then to round numbers. Its last reply is
// compared whole with a golden file.
Json opening_view(const tovik_sf_lib::bot::ServerStartProgress& progress, const config::BotConfig& config) {
  return Json::parse(server_start_view(progress, config, 3, 40).dump());
}

// The one level fills two neighbouring members, so the cases reach or miss the instructor and
// treasure targets together.
tovik_sf_lib::bot::ServerStartProgress opening_progress(bool guild, std::uint32_t members,
                                                        std::uint16_t level, bool album, std::uint32_t items,
                                                        std::uint32_t open) {
  return {guild, members, level, level, album, items, open};
}

TEST(ServerStartView, PhaseRulesAndWhatEachHoldsBack) {
  config::BotConfig config;
  config.ss_guild_min_members = 10;
  config.ss_instructor_target = 5;
  config.ss_treasure_target = 5;
  config.ss_scrapbook_target_items = 100;
  struct Case {
    tovik_sf_lib::bot::ServerStartProgress progress;
    const char* phase;
    const char* held;
  };
  // Each condition is tried on its edge: 9 of 10 members and level 4 of 5 stay in preparation, no
  // album means arena, 99 of 100 items means scrapbook, 3 open means dungeons and 0 open means
  // expansion. The first rows have an album and 500 items, which shows that later progress cannot
  // skip an earlier phase.
  const Case cases[] = {
      {opening_progress(false, 0, 9, true, 500, 0), "preparation",
       R"(["enchant","fortress","pet","arena","scrapbook","dungeon","class_world","hellevator","legendary","world_boss"])"},
      {opening_progress(true, 9, 9, true, 500, 0), "preparation", nullptr},
      {opening_progress(true, 10, 4, true, 500, 0), "preparation", nullptr},
      {opening_progress(true, 10, 5, false, 0, 3), "arena",
       R"(["enchant","quest","tavern","fortress","pet","dungeon","class_world","hellevator","legendary","world_boss"])"},
      {opening_progress(true, 10, 5, true, 99, 3), "scrapbook",
       R"(["enchant","quest","tavern","fortress","pet","dungeon","class_world","hellevator","legendary","world_boss"])"},
      {opening_progress(true, 10, 5, true, 100, 3), "dungeons",
       R"(["enchant","fortress","pet","class_world","hellevator","legendary","world_boss"])"},
      {opening_progress(true, 10, 5, true, 100, 0), "expansion", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    const auto view = opening_view(c.progress, config);
    EXPECT_EQ(view["phase"], c.phase);
    // A null list marks rows that check the phase alone.
    if (c.held) {
      EXPECT_EQ(view["held_back"].dump(), c.held);
    }
  }
  // The album phase lets quests and the tavern through when the setting says so.
  config.ss_album_allows_quests = true;
  // Same progress as the scrapbook row above, now without quest and tavern in the list.
  EXPECT_EQ(opening_view(opening_progress(true, 10, 5, true, 99, 3), config)["held_back"].dump(),
            R"(["enchant","fortress","pet","dungeon","class_world","hellevator","legendary","world_boss"])");

  // Expansion: every earlier row done, nothing blocking.
  const auto done = opening_view(opening_progress(true, 10, 5, true, 100, 0), config);
  EXPECT_TRUE(done["blocking"].is_null());
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(done["phases"][k]["state"], "done");
  // Expansion has no target to measure against, so its percent is null, not 0 or 100.
  EXPECT_EQ(
      done["phases"][4].dump(),
      R"({"key":"expansion","label":"Expansion","state":"current","percent":null,"detail":"Everything the character has grown into"})");
}

TEST(ServerStartView, ZeroTargetsDivideByOne) {
  config::BotConfig config;
  config.server_start_enabled = false;
  config.ss_guild_min_members = 0;
  config.ss_instructor_target = 0;
  config.ss_treasure_target = 0;
  config.ss_scrapbook_target_items = 0;
  config.ss_scrapbook_total = 0;
  // No guild needed: straight to the arena, and the guild's percent is members × 100 capped.
  auto view = opening_view(opening_progress(false, 0, 0, false, 0, 0), config);
  EXPECT_EQ(view["phase"], "arena");
  EXPECT_FALSE(view["enabled"].get<bool>());
  EXPECT_EQ(view["blocking"], "Fighting the arena until the album can be bought");
  // No members gives 0 × 100 / 1 = 0 percent, yet the row is done: the state follows the phase
  // rules, not the percentage.
  EXPECT_EQ(view["phases"][0]["percent"], 0);
  EXPECT_EQ(view["phases"][0]["state"], "done");
  EXPECT_EQ(view["phases"][2]["state"], "ahead");
  // One member gives 1 × 100 / 1 = 100. With the album held, 0 items already meet the target of 0,
  // so the scrapbook phase is passed and the 2 open dungeons decide.
  view = opening_view(opening_progress(true, 1, 0, true, 0, 2), config);
  EXPECT_EQ(view["phase"], "dungeons");
  EXPECT_EQ(view["phases"][0]["percent"], 100);
  EXPECT_EQ(view["phases"][2]["percent"], 0);
  EXPECT_EQ(view["scrapbook_percent_x100"], 0);
  EXPECT_EQ(view["phases"][3]["detail"], "2 still open");
  EXPECT_EQ(view["mushroom_fights_today"], 3);
  EXPECT_EQ(view["push_spent"], 40);

  config.ss_scrapbook_total = 2440;
  config.ss_scrapbook_target_items = 1220;
  view = opening_view(opening_progress(true, 1, 0, true, 610, 0), config);
  // Hundredths of a percent of the whole album: 610 / 2440 is 25 percent, so 2500. The phase row
  // measures the same 610 against the target of 1220 and gives 50.
  EXPECT_EQ(view["scrapbook_percent_x100"], 2500);
  EXPECT_EQ(view["phases"][2]["percent"], 50);
  EXPECT_EQ(view["phases"][2]["detail"], "610 of 1220 collected");
  // Compares the full text, so the values set earlier in this test, such as the disabled switch
  // and the zero guild target, are part of the golden reply too.
  tovik_sf_test::expect_golden("replies/get_server_start_view/scrapbook.json", view.dump());
}

}  // namespace
}  // namespace tovik_sf_lib::commands::server_start_view
