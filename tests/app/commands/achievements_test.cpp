// The achievement catalogue against the game's totals, and the table for 0, 100 and 150 reported
// achievements.

#include "app/commands/achievements.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/bot/daily/achievement_catalogue.hpp"
#include "app/commands/character.hpp"
#include "app/config/methods.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::achievements {
namespace {

using tovik_sf_lib::bot::ACHIEVEMENT_CATALOGUE;

// The counts are tallied through the two name functions, so a row moved from one driver to another
// breaks two entries. Both expected tables add up to the catalogue's 142 rows: 125 + 2 + 3 + 12
// for the pursuits.
TEST(AchievementCatalogue, RowsAndDriverTotals) {
  std::map<std::string_view, int> drivers;
  std::map<std::string_view, int> pursuits;
  for (std::size_t i = 0; i < ACHIEVEMENT_CATALOGUE.size(); ++i) {
    const auto& row = ACHIEVEMENT_CATALOGUE[i];
    // A row's index must equal its position, because the checks below pick rows by position.
    EXPECT_EQ(row.index, i);
    EXPECT_FALSE(row.name.empty());
    EXPECT_FALSE(row.requirement.empty());
    ++drivers[tovik_sf_lib::bot::achievement_driver_name(row.driver)];
    ++pursuits[tovik_sf_lib::bot::achievement_pursuit_name(row.pursuit)];
  }
  const std::map<std::string_view, int> expected = {
      {"None", 63},      {"Dungeon", 16},  {"Character", 14},       {"Items", 10}, {"Quest", 9},
      {"Underworld", 7}, {"Idle Game", 6}, {"Fortress", 5},         {"Pets", 4},   {"Guild", 3},
      {"Blacksmith", 2}, {"Arena", 1},     {"Wheel of Fortune", 1}, {"Witch", 1}};
  // Whole maps are compared, so a driver name missing from the expected table fails as well as a
  // wrong count.
  EXPECT_EQ(drivers, expected);
  EXPECT_EQ(pursuits,
            (std::map<std::string_view, int>{{"passive", 125}, {"nudge", 2}, {"costly", 3}, {"manual", 12}}));
  EXPECT_EQ(ACHIEVEMENT_CATALOGUE[20].name, "Heavy Spinner");
  EXPECT_EQ(ACHIEVEMENT_CATALOGUE[141].name, "Portal Purger");
  // The game's own wording, where it is known.
  const std::map<std::size_t, std::string_view> worded = {
      {0, "Visit all locations in one day"},
      {1, "Upgrade all Fortress buildings to level 15"},
      {9, "Buy mushrooms from the dealer"},
      {20, "Spin the Wheel 20 times in one day"},
      {27, "Spend 10 on personal guild skill"},
      {30, "Reach 5,000 Fortress Honor"},
      {31, "Reach 5,000 Guild Honor"},
      {33, "Hoard 10,000"},
      {35, "Play for 1 year"},
      {41, "24 hours without equipment straight"},
      {43, "Collect 1,000"},
      {55, "Defeat rank 1 in your Underworld"},
      {56, "Defeat a top 100 hero in your Underworld"},
      {57, "Defeat a top 1,000 hero in your Underworld"},
      {59, "25 quests with 1 click thanks to Adventuromatic"},
      {66, "Start December 6th without shoes. Put them in your backpack, e.g."},
      {68, "Play on different devices"},
      {69, "We'll let you know when the time has come"}};
  for (const auto& [index, text] : worded)
    EXPECT_EQ(ACHIEVEMENT_CATALOGUE[index].requirement, text) << index;
}

// Calls the handler directly, without a dispatcher, on one account at position 0 and an empty
// position 1.
class AchievementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto slot = std::make_shared<SessionSlot>();
    // The new session holds no game state until report() runs, which the third error check relies
    // on.
    slot->session = std::make_shared<tovik_sf_core::session::Session>();
    slot_ = slot;
    // Slots and infos are parallel lists, so both get an entry for the empty position.
    state_.sessions->list.slots = {slot, nullptr};
    state_.sessions->list.infos = {std::nullopt, std::nullopt};
  }
  CommandResult table(std::uint64_t index) {
    dispatch::CommandContext context{.state = &state_, .command = "get_achievements"};
    return get_achievements(context, {{"index", index}});
  }
  // Puts a fresh game state in the session and marks the even positions as achieved, with the
  // position as progress. A count of 6 marks 0, 2 and 4. Since emplace replaces the old state,
  // nothing carries over from an earlier call.
  void report(std::size_t count) {
    auto& list = slot_->session->game_state.emplace().achievements;
    list.resize(count);
    for (std::size_t i = 0; i < count; i += 2)
      list[i] = {true, static_cast<std::int64_t>(i)};
  }

  // Declared before the state, so the folder is set up first and removed last.
  tovik_sf_test::TempDataFolder data_;
  AppState state_;
  std::shared_ptr<SessionSlot> slot_;
};

TEST_F(AchievementsTest, ReportedCounts) {
  // Position 1 exists but is empty and 5 is past the end. Both must give the same error, ahead of
  // any look at the game state.
  EXPECT_EQ(table(1).error(), "Invalid session index");
  EXPECT_EQ(table(5).error(), "Invalid session index");
  EXPECT_EQ(table(0).error(), "Game state not loaded yet: open the account first");

  // Rows stop at the catalogue's 142, and reported positions beyond it are listed in unnamed. With
  // 150 reported, 75 are achieved, but 142, 144, 146 and 148 have no row, which leaves 71 earned.
  struct Case {
    std::size_t reported;
    std::size_t rows;
    std::uint64_t earned;
    std::vector<std::uint64_t> unnamed;
  };
  const Case cases[] = {
      {0, 0, 0, {}}, {100, 100, 50, {}}, {150, 142, 71, {142, 143, 144, 145, 146, 147, 148, 149}}};
  for (const auto& c : cases) {
    // Names the failing case by its reported count.
    SCOPED_TRACE(c.reported);
    report(c.reported);
    const auto reply = table(0);
    ASSERT_TRUE(reply);
    const auto& json = reply->json();
    EXPECT_EQ(json["total"], c.rows);
    EXPECT_EQ(json["rows"].size(), c.rows);
    EXPECT_EQ(json["reported"], c.reported);
    EXPECT_EQ(json["earned"], c.earned);
    EXPECT_EQ(json["unnamed"], dispatch::ReplyJson(c.unnamed));
  }
  // Still reads the 150 achievements left by the last case. The text comparison also pins the
  // order of the fields.
  const auto first = table(0)->json()["rows"][0];
  EXPECT_EQ(
      first.dump(),
      R"({"idx":0,"name":"Globetrotter","requirement":"Visit all locations in one day","driver":"Quest","pursuit":"nudge","achieved":true,"progress":0})");
}

// The reply the achievements page is played in the browser tests.
TEST_F(AchievementsTest, GoldenReply) {
  report(6);
  tovik_sf_test::expect_golden("replies/get_achievements/some.json", table(0)->json().dump());
}

TEST_F(AchievementsTest, EngineSwitchComesFromTheWholeFile) {
  report(1);
  EXPECT_EQ(table(0)->json()["engine_enabled"], config::BotConfig::defaults().achievement_engine_enabled);
  auto whole = config::BotConfig::defaults();
  // The default is flipped rather than set to a fixed value, so a reply that ignored the saved
  // file would fail whatever the default is.
  whole.achievement_engine_enabled = !whole.achievement_engine_enabled;
  ASSERT_TRUE(config::methods::save_bot_config(config_storage(), whole));
  EXPECT_EQ(table(0)->json()["engine_enabled"], whole.achievement_engine_enabled);
}

}  // namespace
}  // namespace tovik_sf_lib::commands::achievements
