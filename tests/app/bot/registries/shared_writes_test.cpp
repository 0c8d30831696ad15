// The registries every bot writes through: a save under way holds no other bot's update up, and
// the file ends with the newest state.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "app/bot/daily/coupon.hpp"
#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/held_write.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;

// Bot a's update saves and is held in its write; bot b's update (which saves too) must finish
// meanwhile. Then a's write goes on, and a's thread writes b's newer state after its own.
void expect_not_held_up(const std::function<void()>& saving_update_a, const std::function<void()>& update_b) {
  tovik_sf_test::HeldWrite held;
  std::thread a(saving_update_a);
  held.wait_until_held();
  auto b = std::async(std::launch::async, update_b);
  const bool went_on = b.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "an update waited for another bot's write";
  EXPECT_EQ(held.writes(), 1);
  held.release();
  b.get();
  a.join();
  EXPECT_EQ(held.writes(), 2);
}

TEST(SharedWrites, ADecisionTallySaveHoldsNoOtherBotUp) {
  tovik_sf_test::TempDir dir;
  decision_tally::DecisionTally tally(files::fixed_data_folder(dir.path()));
  for (int i = 0; i < 499; ++i)
    tally.decision_tally("engine", "cycle_update");
  expect_not_held_up([&] { tally.decision_tally("combat", "first"); },
                     [&] {
                       for (int i = 0; i < 500; ++i)
                         tally.decision_tally("dungeon", "held_back");
                     });
  EXPECT_EQ(dir.read("decision-tally.json"), decision_tally::serialise(tally.decision_tally_snapshot()));
}

TEST(SharedWrites, ADayCounterSaveHoldsNoOtherBotUp) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  day_marks::DayCounters counters(clock, files::fixed_data_folder(dir.path()));
  expect_not_held_up([&] { counters.day_counter_increment("shop_refresh", "s|a", 1); },
                     [&] { counters.day_counter_increment("shop_refresh", "s|b", 2); });
  day_marks::DayCounters again(clock, files::fixed_data_folder(dir.path()));
  EXPECT_EQ(again.day_counter_get("shop_refresh", "s|a"), 1u);
  EXPECT_EQ(again.day_counter_get("shop_refresh", "s|b"), 2u);
}

TEST(SharedWrites, ALatchWriteHoldsNoOtherLatchChangeUp) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  event_marks::EventMarks marks(clock, files::fixed_data_folder(dir.path()));
  const auto file = std::string(event_marks::kLatchFileName);
  dir.write(file, "s|old\r\n\n");
  expect_not_held_up([&] { marks.wb_latch_set("s|a"); }, [&] { marks.wb_latch_set("s|b"); });
  EXPECT_EQ(dir.read(file), "s|old\ns|a\ns|b\n");
  EXPECT_TRUE(marks.wb_upgrades_latched("s|b"));

  // A clear waits for its own write, not under the latch's lock: a set goes on meanwhile, and the
  // clear's thread writes it after its own text.
  std::expected<void, std::string> cleared;
  expect_not_held_up([&] { cleared = marks.wb_latch_clear("s|a"); }, [&] { marks.wb_latch_set("s|c"); });
  EXPECT_TRUE(cleared);
  EXPECT_EQ(dir.read(file), "s|old\ns|b\ns|c\n");
  EXPECT_FALSE(marks.wb_upgrades_latched("s|a"));
}

TEST(SharedWrites, AClearReportsTheWriteThatFailed) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  event_marks::EventMarks marks(clock, files::fixed_data_folder(dir / "data"));
  marks.wb_latch_set("s|a");
  // A folder where the file was: the rewrite cannot replace it.
  std::filesystem::remove(dir / "data" / event_marks::kLatchFileName);
  std::filesystem::create_directories(dir / "data" / event_marks::kLatchFileName / "x");
  const auto cleared = marks.wb_latch_clear("s|a");
  ASSERT_FALSE(cleared);
  EXPECT_FALSE(cleared.error().empty());
  EXPECT_FALSE(marks.wb_upgrades_latched("s|a"));
}

TEST(SharedWrites, ALearnedStatisticsSaveHoldsNoOtherBotUp) {
  tovik_sf_test::TempDir dir;
  legendary_dungeon::GelerntStore store(files::fixed_data_folder(dir.path()));
  expect_not_held_up([&] { store.update([](legendary_dungeon::Gelernt& g) { g.kampf_n[0] = 1; }); },
                     [&] { store.update([](legendary_dungeon::Gelernt& g) { g.boss_n[2] = 5; }); });
  const auto written = legendary_dungeon::parse_gelernt(dir.read("ld_rechner.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->kampf_n[0], 1u);
  EXPECT_EQ(written->boss_n[2], 5u);
}

TEST(SharedWrites, ARunRecordSaveHoldsNoOtherRecordUp) {
  tovik_sf_test::TempDir dir;
  legendary_dungeon::LdRunsStore runs(files::fixed_data_folder(dir.path()));
  legendary_dungeon::Choice choice;
  choice.floor = 3;
  choice.hp_share = 80;
  choice.offered = {"Monster1", "GoldenDoor"};
  expect_not_held_up([&] { runs.ld_runs_record_choice("s|a", choice, 80, 2, 3, 0); },
                     [&] { runs.ld_close_pending_choice("s|a", true); });
  const auto path = runs.dungeon_runs_path("s|a");
  ASSERT_TRUE(path);
  std::ifstream in(*path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto written = legendary_dungeon::parse_runs(text);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 1u);
  EXPECT_EQ(written->back().died, true);
  EXPECT_EQ(*written, runs.ld_runs_load("s|a"));
}

// A character's old-named record is carried over as a new file. A code recorded meanwhile goes
// through (it waits for no lock), and the carried-over copy never replaces the record it made.
TEST(SharedWrites, ACouponCarryOverHoldsNoRecordUpAndDropsNoCode) {
  tovik_sf_test::TempDir dir;
  dir.write("redeemed_coupons_srv_1_Ann.txt", "OLD111\n");
  coupon::CouponRecords records(files::fixed_data_folder(dir.path()));
  tovik_sf_test::HeldWrite held;
  std::set<std::string, std::less<>> loaded;
  std::thread a([&] { loaded = records.load_redeemed_coupons("srv:1|Ann"); });
  held.wait_until_held();
  auto b = std::async(std::launch::async, [&] { records.record_redeemed_coupon("srv:1|Ann", "NEW222"); });
  const bool went_on = b.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "a record waited for another's carry-over";
  held.release();
  b.get();
  a.join();
  const std::set<std::string, std::less<>> both{"NEW222", "OLD111"};
  EXPECT_EQ(loaded, both);
  EXPECT_EQ(records.load_redeemed_coupons("srv:1|Ann"), both);
}

// The user's lock of an item is written after the lock set's lock: every bot's check goes on
// meanwhile, and the command hears of its write's outcome.
TEST(SharedWrites, AnItemLockWriteHoldsNoBotsCheckUp) {
  tovik_sf_test::TempDir dir;
  item::LockFile locks(files::fixed_data_folder(dir.path()));
  const tovik_sf_core::gamestate::ItemCommandIdent sword{.typ = 1, .full_model_id = 7, .price = 10};
  tovik_sf_test::HeldWrite held;
  std::expected<bool, std::string> set;
  std::thread user([&] { set = locks.set_item_lock("s|a", item::lock_identity(sword), true); });
  held.wait_until_held();
  auto bot = std::async(std::launch::async, [&] { return locks.is_item_locked("s|a", sword); });
  const bool went_on = bot.wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "a check waited for the lock file's write";
  held.release();
  EXPECT_TRUE(bot.get());
  user.join();
  ASSERT_TRUE(set);
  EXPECT_TRUE(*set);
  item::LockFile again(files::fixed_data_folder(dir.path()));
  EXPECT_TRUE(again.is_item_locked("s|a", sword));
}

}  // namespace
