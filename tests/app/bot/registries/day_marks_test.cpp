/*
 * Covers marks and counters that last for one local calendar day. DayMarks answers whether an
 * account was marked today; DayCounters adds up amounts and writes each increase to
 * tageszaehler.json, so that a new instance continues from it. The day comes from the clock and
 * the local time zone together, which is why the tests set both. Entries of an earlier day read as
 * absent or zero.
 */
#include "app/bot/registries/day_marks.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/zone_guard.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using day_marks::DayCounters;
using day_marks::DayMarks;

// 2024-03-05 23:59:00 in Berlin (UTC+1 in March before the switch).
tovik_sf_test::FakeClock::SystemTime berlin_late_evening() {
  // 22:59 UTC is 23:59 in Berlin, one minute before the local day changes and an hour before the
  // UTC day does.
  return tovik_sf_test::FakeClock::SystemTime(std::chrono::sys_days(std::chrono::year{2024} / 3 / 5)) + 22h +
         59min;
}

TEST(DayMarks, AMarkHoldsUntilLocalMidnight) {
  tovik_sf_test::ZoneGuard zone("Europe/Berlin");
  tovik_sf_test::FakeClock clock(berlin_late_evening());
  DayMarks marks(clock);
  EXPECT_FALSE(marks.done_today("srv|a"));
  marks.mark_done_today("srv|a");
  EXPECT_TRUE(marks.done_today("srv|a"));
  EXPECT_FALSE(marks.spun_out_today("srv|a"));  // the two registries are separate
  EXPECT_FALSE(marks.done_today("srv|b"));
  clock.advance(1min);  // 00:00 local, still 23:00 UTC
  // The mark is only a minute old, but its date is now yesterday's. A day taken from UTC would
  // still answer true.
  EXPECT_FALSE(marks.done_today("srv|a"));
  marks.mark_done_today("srv|a");
  EXPECT_TRUE(marks.done_today("srv|a"));
}

TEST(DayCounters, CountTodayAndKeepOnlyTodaysEntriesInTheFile) {
  tovik_sf_test::ZoneGuard zone("Europe/Berlin");
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock(berlin_late_evening());
  {
    // Lives in its own block so that it is gone before the second instance is built, which can
    // then know the counts only from the file.
    DayCounters counters(clock, files::fixed_data_folder(dir.path()));
    EXPECT_EQ(counters.day_counter_increment("shop_refresh", "srv|a", 1), 1u);
    EXPECT_EQ(counters.day_counter_increment("shop_refresh", "srv|a", 2), 3u);
    EXPECT_EQ(counters.day_counter_increment("webladen_durst@23", "srv|a", 1), 1u);
    // The key is the counter name and the account joined by a bar; the value holds the local date
    // and the count.
    EXPECT_EQ(dir.read("tageszaehler.json"),
              "{\"shop_refresh|srv|a\":[\"2024-03-05\",3],\"webladen_durst@23|srv|a\":[\"2024-03-05\",1]}");
  }
  // A restart during the day keeps the counts.
  DayCounters counters(clock, files::fixed_data_folder(dir.path()));
  EXPECT_EQ(counters.day_counter_get("shop_refresh", "srv|a"), 3u);
  clock.advance(2min);  // the next local day
  // Two minutes after 23:59 it is 6 March, so the entry of 5 March counts as zero. Reading does
  // not rewrite the file.
  EXPECT_EQ(counters.day_counter_get("shop_refresh", "srv|a"), 0u);
  EXPECT_NE(dir.read("tageszaehler.json").find("shop_refresh"), std::string::npos);  // until an increase
  EXPECT_EQ(counters.day_counter_increment("time_machine", "srv|b", 4294967295u), 4294967295u);
  // The count stops at the largest 32-bit value; wrapping around would give 4 and make a used-up
  // day look fresh.
  EXPECT_EQ(counters.day_counter_increment("time_machine", "srv|b", 5), 4294967295u);
  EXPECT_EQ(dir.read("tageszaehler.json"), "{\"time_machine|srv|b\":[\"2024-03-06\",4294967295]}");
}

TEST(DayCounters, AnUnreadableFileIsKeptAsideAndReplaced) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;  // 2024-01-01 00:00 UTC
  // In turn: a count one above the 32-bit limit, a missing count, an extra element, swapped
  // elements and text after the object. One bad entry spoils the whole file.
  const char* broken[] = {"{\"a|k\":[\"2024-01-01\",4294967296]}", "{\"a|k\":[\"2024-01-01\"]}",
                          "{\"a|k\":[\"2024-01-01\",1,2]}", "{\"a|k\":[1,\"2024-01-01\"]}", "{} ,"};
  for (const char* text : broken)
    EXPECT_FALSE(day_marks::parse(text)) << text;
  // Spacing is free, and the date may be any string, since parsing does not check that it is a
  // date.
  EXPECT_TRUE(day_marks::parse(" { \"a|k\" : [ \"x\" , 0 ] } "));

  tovik_sf_test::ZoneGuard zone("UTC");
  // The date is the clock's today, so the zero read below comes from the refused file and not from
  // an entry that is out of date.
  dir.write("tageszaehler.json", "{\"a|k\":[\"2024-01-01\",-1]}");
  DayCounters counters(clock, files::fixed_data_folder(dir.path()));
  EXPECT_EQ(counters.day_counter_get("a", "k"), 0u);
  EXPECT_EQ(counters.day_counter_increment("b", "k", 2), 2u);
  EXPECT_EQ(dir.read("tageszaehler.json"), "{\"b|k\":[\"2024-01-01\",2]}");
  // The old text is kept byte for byte, while the new file starts with the fresh count alone.
  EXPECT_EQ(dir.read("tageszaehler.json.bad"), "{\"a|k\":[\"2024-01-01\",-1]}");
}

}  // namespace
