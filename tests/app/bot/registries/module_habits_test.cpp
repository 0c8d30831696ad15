/*
 * Checks the per-module counts of idle and busy runs and the JSON file that keeps them. A record
 * with 0 requests is idle and lengthens the streak; any other is busy and ends it, and either is
 * counted in the slot of the streak that stood before the run. One counter runs over all keys, and
 * every 200th record saves the whole set. Saving must neither block other bots' records nor lose
 * them.
 */
#include "app/bot/registries/module_habits.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/held_write.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using module_habits::Habit;
using module_habits::ModuleHabits;

// Builds the full 16-slot list from the few slots that are not zero.
std::vector<std::uint32_t> slots(std::initializer_list<std::pair<std::size_t, std::uint32_t>> set) {
  std::vector<std::uint32_t> out(16, 0);
  for (auto [i, v] : set)
    out[i] = v;
  return out;
}

TEST(ModuleHabits, CountsRunsByTheIdleStreakBeforeThem) {
  tovik_sf_test::TempDir dir;
  ModuleHabits habits(files::fixed_data_folder(dir.path()));
  habits.record_module_habit("srv|a|Quest", 0);
  habits.record_module_habit("srv|a|Quest", 0);
  habits.record_module_habit("srv|a|Quest", 3);
  for (int i = 0; i < 20; ++i)
    habits.record_module_habit("srv|a|Tavern", 0);
  habits.record_module_habit("srv|b|Quest", 1);  // same module, other character
  auto all = habits.snapshot();
  Habit quest;
  // Two idle runs land in slots 0 and 1 and leave a streak of 2, so the busy run with 3 requests
  // lands in busy slot 2 and resets the streak.
  quest.idle_after = slots({{0, 1}, {1, 1}});
  quest.busy_after = slots({{2, 1}});
  quest.requests = 3;
  EXPECT_EQ(all["srv|a|Quest"], quest);
  Habit tavern;
  // The last slot collects every longer streak: of 20 idle runs, those after streaks 0 to 14 get a
  // slot each and those after 15 to 19 share slot 15.
  tavern.idle_after = slots({{0, 1},
                             {1, 1},
                             {2, 1},
                             {3, 1},
                             {4, 1},
                             {5, 1},
                             {6, 1},
                             {7, 1},
                             {8, 1},
                             {9, 1},
                             {10, 1},
                             {11, 1},
                             {12, 1},
                             {13, 1},
                             {14, 1},
                             {15, 5}});
  // The streak itself is not capped at 15, only the slot index is.
  tavern.streak = 20;
  EXPECT_EQ(all["srv|a|Tavern"], tavern);
  EXPECT_EQ(all["srv|b|Quest"].busy_after[0], 1u);
}

TEST(ModuleHabits, WritesEveryTwoHundredthRecordInTheGoldenForm) {
  tovik_sf_test::TempDir dir;
  ModuleHabits habits(files::fixed_data_folder(dir.path()));
  for (int i = 0; i < 198; ++i)
    habits.record_module_habit("srv|b|Pets", 1);
  habits.record_module_habit("srv|a|Quest", 0);
  // 198 and 1 make 199 records, one short of a save; the next call reaches 200 across both
  // characters and writes before it returns.
  EXPECT_FALSE(std::filesystem::exists(dir / "module-habits.json"));
  habits.record_module_habit("srv|a|Quest", 2);
  EXPECT_EQ(dir.read("module-habits.json"),
            "{\"srv|a|Quest\":{\"busy_after\":[0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
            "\"idle_after\":[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"streak\":0,\"skipped\":0,\"requests\":2},"
            "\"srv|b|Pets\":{\"busy_after\":[198,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
            "\"idle_after\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"streak\":0,\"skipped\":0,\"requests\":198}}");
  // A restart reads it back.
  ModuleHabits again(files::fixed_data_folder(dir.path()));
  again.record_module_habit("srv|a|Quest", 0);
  EXPECT_EQ(again.snapshot()["srv|b|Pets"].requests, 198u);
  // One idle run came from the file and one was just recorded. Both are in slot 0, since the busy
  // run saved before the restart had put the streak back to 0.
  EXPECT_EQ(again.snapshot()["srv|a|Quest"].idle_after[0], 2u);
  // Its next save writes the habits read back, untouched since, beside the changed one.
  for (int i = 0; i < 199; ++i)
    again.record_module_habit("srv|a|Quest", 0);
  // The save counter starts afresh with the object: 1 record and then 199 more make its 200th.
  EXPECT_EQ(dir.read("module-habits.json"), module_habits::serialise(again.snapshot()));
  EXPECT_NE(dir.read("module-habits.json").find("\"srv|b|Pets\""), std::string::npos);
}

TEST(ModuleHabits, TheFileListsEveryCharactersHabitsInKeyOrder) {
  tovik_sf_test::TempDir dir;
  ModuleHabits habits(files::fixed_data_folder(dir.path()));
  // "srv|a2|..." sorts before "srv|a|...": the characters' names alone would give the other order.
  for (int i = 0; i < 197; ++i)
    habits.record_module_habit("srv|b|Tavern", 0);
  // These three records follow 197 others, so the last one triggers the save that is read below.
  habits.record_module_habit("srv|a|Quest", 1);
  habits.record_module_habit("srv|a2|Pets", 1);
  habits.record_module_habit("srv|a|Arena", 1);
  const auto text = dir.read("module-habits.json");
  EXPECT_EQ(text, module_habits::serialise(habits.snapshot()));
  const auto at = [&](std::string_view key) { return text.find(fmt::format("\"{}\"", key)); };
  EXPECT_LT(at("srv|a2|Pets"), at("srv|a|Arena"));
  EXPECT_LT(at("srv|a|Arena"), at("srv|a|Quest"));
  EXPECT_LT(at("srv|a|Quest"), at("srv|b|Tavern"));
  EXPECT_NE(at("srv|b|Tavern"), std::string::npos);
}

// Uses a held file write to keep one save open while another thread records. Records must go on in
// memory, and a save that falls due meanwhile must not start a second write.
TEST(ModuleHabits, ASaveUnderWayHoldsNoRecordUpAndItsWriterWritesOnlyItsOwn) {
  using namespace std::chrono_literals;
  tovik_sf_test::TempDir dir;
  ModuleHabits habits(files::fixed_data_folder(dir.path()));
  tovik_sf_test::HeldWrite held;
  for (int i = 0; i < 199; ++i)
    habits.record_module_habit("srv|a|Quest", 1);
  // The 200th record saves on the calling thread, so it needs a thread of its own: it stays inside
  // the call until the write is released.
  std::thread writer([&] { habits.record_module_habit("srv|a|Quest", 1); });
  held.wait_until_held();

  // Another bot records a whole save's worth meanwhile; its due save is folded into the next one.
  auto other = std::async(std::launch::async, [&] {
    // These bring the total from 200 to 450, past the save due at 400 while the first is still
    // held.
    for (int i = 0; i < 250; ++i)
      habits.record_module_habit("srv|b|Pets", 0);
  });
  // The wait has a limit so that a blocked record shows up as a failed expectation; the lines
  // below still release the write, which lets both threads finish.
  const bool went_on = other.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "a record waited for the file's write";
  EXPECT_EQ(held.writes(), 1);
  held.release();
  other.get();
  writer.join();

  // The writer wrote its own save and no other.
  EXPECT_EQ(held.writes(), 1);
  auto written = module_habits::parse(dir.read("module-habits.json"));
  ASSERT_TRUE(written);
  // The held save has the 200 records that made it due.
  EXPECT_EQ((*written)["srv|a|Quest"].requests, 200u);
  // 450 records so far; the 600th saves again, from this thread, and holds the folded save's records.
  for (int i = 0; i < 150; ++i)
    habits.record_module_habit("srv|a|Quest", 0);
  EXPECT_EQ(held.writes(), 2);
  written = module_habits::parse(dir.read("module-habits.json"));
  ASSERT_TRUE(written);
  // The first 15 idle runs fill slots 0 to 14 and the other 235 fall into slot 15. All 250 are
  // here, so the folded save lost nothing.
  EXPECT_EQ((*written)["srv|b|Pets"].idle_after[15], 250u - 15u);
  EXPECT_EQ(dir.read("module-habits.json"), module_habits::serialise(habits.snapshot()));
}

TEST(ModuleHabits, ReadsOlderFormsAndRefusesBrokenOnes) {
  tovik_sf_test::TempDir dir;
  // Short lists, a missing "requests", an array habit, an unknown member, white space.
  dir.write(
      "module-habits.json",
      " { \"s|a|Quest\" : {\"busy_after\":[4,5,6],\"idle_after\":[],\"streak\":2,\"skipped\":9,\"x\":[1]},\n"
      "\"s|a|Pets\":[[1],[2],3,4,5]}");
  ModuleHabits habits(files::fixed_data_folder(dir.path()));
  habits.record_module_habit("s|a|Quest", 0);
  auto all = habits.snapshot();
  EXPECT_EQ(all["s|a|Quest"].busy_after, slots({{0, 4}, {1, 5}, {2, 6}}));
  // The streak of 2 read from the file picks the slot, and the short or empty lists are filled up
  // to 16 when the habit is next recorded.
  EXPECT_EQ(all["s|a|Quest"].idle_after, slots({{2, 1}}));
  // Recording a run sets the 9 from the file back to 0.
  EXPECT_EQ(all["s|a|Quest"].skipped, 0u);
  EXPECT_EQ(all["s|a|Quest"].streak, 3u);
  // The array form holds the same members by position, in the order the file writes them: busy,
  // idle, streak, skipped, requests.
  EXPECT_EQ(all["s|a|Pets"].requests, 5u);
  EXPECT_EQ(all["s|a|Pets"].busy_after, std::vector<std::uint32_t>{1});  // untouched until recorded

  // Each text breaks one rule: required members, no repeats, a streak of at most 65535, no
  // negative counts, and nothing after the first value.
  const char* broken[] = {
      "{\"k\":{\"busy_after\":[],\"idle_after\":[],\"streak\":0}}",  // no "skipped"
      "{\"k\":{\"busy_after\":[],\"idle_after\":[],\"streak\":0,\"skipped\":0,\"streak\":1}}",  // repeated
      "{\"k\":{\"busy_after\":[],\"idle_after\":[],\"streak\":65536,\"skipped\":0}}",  // out of range
      "{\"k\":{\"busy_after\":[-1],\"idle_after\":[],\"streak\":0,\"skipped\":0}}",
      "{} {}",
  };
  for (const char* text : broken) {
    EXPECT_FALSE(module_habits::parse(text)) << text;
  }
  // The control case: the same shape without "requests" parses, so the texts above fail for their
  // own faults.
  EXPECT_TRUE(
      module_habits::parse("{\"k\":{\"busy_after\":[],\"idle_after\":[],\"streak\":0,\"skipped\":0}}"));
}

}  // namespace
