// A character's statistics: the strict file format, the record's gains, the 60-second rule, hourly
// thinning, the series that drops its oldest cheaply, the minute fold, run time, and saving through
// the shared writer.

#include "app/analytics/analytics.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "app/files/file_lock.hpp"
#include "app/files/write_hooks.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "core/rfc3339.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::analytics {
namespace {

using namespace std::chrono_literals;

// Midnight UTC, so it starts a minute, an hour and a day at once. The hourly thinning and the
// minute fold are checked with offsets from it: kT0 + 59min is the last minute of its clock hour,
// and kT0 + 50s still lies in the first minute.
const TimePoint kT0 = std::chrono::sys_days(std::chrono::year(2024) / 1 / 10);

// next_level_xp is fixed at 1000, so a snapshot with 900 experience is 100 short of the next
// level; the gain checks build on that. Fields not set here keep their defaults, and base stays
// absent.
StatSnapshot snap(TimePoint at, std::uint16_t level = 10, std::uint64_t xp = 0, std::uint64_t silver = 0) {
  StatSnapshot s;
  s.timestamp = at;
  s.level = level;
  s.experience = xp;
  s.next_level_xp = 1000;
  s.silver = silver;
  return s;
}

// Puts the process-wide limits back when the scope ends, including when a failed ASSERT returns
// early. It writes fixed values, not the ones found on entry, so a changed default for these
// limits has to be changed here too.
struct LimitsGuard {
  ~LimitsGuard() {
    runtime_limits::analytics_full_resolution_hours = 24;
    runtime_limits::analytics_max_snapshots = 20000;
    runtime_limits::keep_history = true;
  }
};

TEST(AnalyticsFormat, WritesEveryKeyInOrderAndReadsItBack) {
  AnalyticsData empty;
  EXPECT_EQ(empty.serialize(),
            R"({"snapshots":[],"arena_wins":0,"arena_losses":0,"dungeon_wins":0,"dungeon_losses":0,)"
            R"("quests_completed":0,"total_xp_gained":0,"total_silver_gained":0,"total_mushrooms_gained":0,)"
            R"("last_level":0,"levels_gained":0,"bot_start_time":null,"total_runtime_secs":0,)"
            R"("total_scrapbook_wins":0,"total_scrapbook_losses":0,"total_scrapbook_items_gained":0})");

  AnalyticsData d;
  // The 1500 ms offset must come out as ".500", three digits, while the single microsecond in
  // bot_start_time needs six. The fraction's width follows the value.
  d.snapshots.push_back(snap(kT0 + 1500ms, 12, 5, 7));
  d.snapshots.back().base = BaseAttributes{1, 2, 3, 4, 5};
  // This one has no base, which must be written as an explicit null and not left out.
  d.snapshots.push_back(snap(kT0 + 2min));
  d.total_silver_gained = 99;
  d.bot_start_time = kT0 + 1us;
  const auto text = d.serialize();
  EXPECT_NE(text.find(R"("timestamp":"2024-01-10T00:00:01.500Z","level":12)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("luck":0,"base":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("bot_start_time":"2024-01-10T00:00:00.000001Z")"), std::string::npos);
  const auto back = AnalyticsData::read(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->snapshots, d.snapshots);
  EXPECT_EQ(back->bot_start_time, d.bot_start_time);
  // Writing what was read must give the same bytes, which also covers the fields not compared one
  // by one above.
  EXPECT_EQ(back->serialize(), text);
}

TEST(AnalyticsFormat, SnapshotTimesReadAsTheSharedTimeText) {
  // The snapshot writer formats times itself; each fraction rule must give the shared text.
  const TimePoint times[] = {
      kT0,
      kT0 + 23h + 59min + 59s,
      kT0 + 1ms,
      kT0 + 120ms,
      kT0 + 7us,
      kT0 + 999999us,
      kT0 + 1ns,
      kT0 + 123456789ns,
      TimePoint(std::chrono::sys_days(std::chrono::year(1970) / 1 / 1)),
      TimePoint(std::chrono::sys_days(std::chrono::year(2199) / 12 / 31)) + 86399999999999ns};
  // The list covers a whole second, then fractions that need milliseconds, microseconds and
  // nanoseconds, the epoch itself, and the last nanosecond of a day in 2199.
  for (const TimePoint at : times) {
    AnalyticsData d;
    d.snapshots.push_back(snap(at));
    // The expected text runs on into the level key, so surplus digits after the time would fail as
    // surely as missing ones.
    const auto expected =
        R"({"snapshots":[{"timestamp":")" + tovik_sf_core::datetime_to_rfc3339(at) + R"(","level":10,)";
    EXPECT_TRUE(d.serialize().starts_with(expected)) << d.serialize().substr(0, 80);
  }
}

TEST(AnalyticsFormat, ALongSeriesWritesEverySnapshotInOrder) {
  // More snapshots than the writer's buffer holds, with the widest numbers.
  AnalyticsData d;
  for (int i = 0; i < 3000; ++i) {
    StatSnapshot s = snap(kT0 + std::chrono::minutes(i), static_cast<std::uint16_t>(i));
    // Counting down from the 64-bit maximum keeps every value at 20 digits yet different, so a
    // swapped or repeated snapshot shows up in the comparison.
    s.experience = std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(i);
    // Snapshots with and without a base alternate, so both shapes occur all along the text.
    if (i % 2 == 0) s.base = BaseAttributes{std::numeric_limits<std::uint32_t>::max(), 2, 3, 4, 5};
    d.snapshots.push_back(s);
  }
  const auto text = d.serialize();
  const auto back = AnalyticsData::read(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->snapshots, d.snapshots);
  // A save streams the same text to the file, a buffer at a time.
  const tovik_sf_test::TempDir dir;
  LimitsGuard guard;
  ASSERT_TRUE(save(dir.path(), d, "s", "long"));
  // path() gives the full file path, while the directory helper is handed a name relative to its
  // root, hence the conversion.
  EXPECT_EQ(dir.read(std::filesystem::relative(path(dir.path(), "s", "long"), dir.path()).string()), text);
}

TEST(AnalyticsFormat, ReadingRules) {
  const std::string good = AnalyticsData{}.serialize();
  // Cuts the opening of the empty record's text and puts it back with one snapshot inside the
  // brackets; the remainder starts at the closing "]". Everything outside the snapshot is
  // therefore known to be readable.
  const auto with_snapshot = [&](const std::string& snapshot) {
    return R"({"snapshots":[)" + snapshot + good.substr(std::string(R"({"snapshots":[)").size());
  };
  // Holds every snapshot key except base. Its time is 01:00 at offset +01:00, which is midnight
  // UTC and so equals kT0.
  const std::string full_snapshot =
      R"({"timestamp":"2024-01-10T01:00:00+01:00","level":1,"experience":0,"next_level_xp":0,"silver":0,)"
      R"("mushrooms":0,"honor":0,"rank":0,"armor":0,"arena_fights_today":0,"dungeon_fights_today":0,)"
      R"("strength":0,"dexterity":0,"intelligence":0,"constitution":0,"luck":0})";
  const auto readable = AnalyticsData::read(with_snapshot(full_snapshot));
  ASSERT_TRUE(readable.has_value()) << readable.error();
  EXPECT_EQ(readable->snapshots[0].timestamp, kT0) << "offsets convert to UTC";
  EXPECT_FALSE(readable->snapshots[0].base.has_value()) << "a missing base is absent";

  auto missing_luck = full_snapshot;
  // The lengths passed to replace are those of the searched text: 9 for the luck entry with its
  // leading comma, 10 for the silver entry below. They must change along with the literals.
  missing_luck.replace(missing_luck.find(R"(,"luck":0)"), 9, "");
  auto negative_silver = full_snapshot;
  negative_silver.replace(negative_silver.find(R"("silver":0)"), 10, R"("silver":-1)");
  // Each text departs from a readable one in a single way: last key missing, a level of 70000 that
  // 16 bits can't hold, a key given twice, a snapshot key missing, a negative amount, a time that
  // is no time, and text after the closing brace.
  const std::string unreadable[] = {
      good.substr(0, good.find(R"(,"total_scrapbook_items_gained")")) + "}",
      std::string(good).replace(good.find(R"("last_level":0)"), 14, R"("last_level":70000)"),
      std::string(good).replace(good.find(R"("arena_wins":0)"), 14, R"("arena_wins":0,"arena_wins":1)"),
      with_snapshot(missing_luck),
      with_snapshot(negative_silver),
      with_snapshot(std::string(full_snapshot).replace(full_snapshot.find("2024"), 25, "yesterday")),
      good + "x",
  };
  for (const auto& text : unreadable)
    EXPECT_FALSE(AnalyticsData::read(text).has_value()) << text;
}

TEST(AnalyticsFormat, TheLongestSeriesTheSettingsAllowFitsTheReadingCap) {
  // Every field takes the value with the most digits its type allows, and the time carries all
  // nine fraction digits, so no other snapshot dated up to 2199 takes more text.
  StatSnapshot widest;
  widest.timestamp = std::chrono::sys_days(std::chrono::year(2199) / 12 / 31) + 23h + 59min + 59s +
                     std::chrono::nanoseconds(123'456'789);
  widest.level = std::numeric_limits<std::uint16_t>::max();
  widest.experience = widest.next_level_xp = widest.silver = widest.armor =
      std::numeric_limits<std::uint64_t>::max();
  widest.mushrooms = widest.honor = widest.rank = std::numeric_limits<std::uint32_t>::max();
  widest.arena_fights_today = widest.dungeon_fights_today = 255;
  widest.strength = widest.dexterity = widest.intelligence = widest.constitution = widest.luck =
      std::numeric_limits<std::uint32_t>::max();
  const auto u32 = std::numeric_limits<std::uint32_t>::max();
  widest.base = BaseAttributes{u32, u32, u32, u32, u32};
  AnalyticsData one;
  one.snapshots = {widest};
  // Subtracting the empty record's size leaves the text of one snapshot alone. The check then adds
  // 22 * 7 = 154 bytes for indentation and multiplies by 500,000, the upper bound that
  // rebuild_whole also uses for the cap.
  const std::size_t per_snapshot = one.serialize().size() - AnalyticsData{}.serialize().size();
  // Indented as the retention sweep writes it back: a line and six spaces before each of 22 keys.
  EXPECT_LT((per_snapshot + 22 * 7) * 500'000, kMaxFileBytes) << per_snapshot << " bytes a snapshot";
}

TEST(AnalyticsFormat, SanitizedFileNames) {
  // Different names can end up the same: "a.b" and "a_b" both give "a_b". A sanitized name alone
  // therefore can't identify a character, which NamesDoNotMeetAndOldNamesAreReadOnce depends on.
  EXPECT_EQ(sanitize_file_name("a.b:c/d"), "a_b_c_d");
  EXPECT_EQ(sanitize_file_name("plain-ÄÖ"), "plain-ÄÖ");
  EXPECT_EQ(sanitize_file_name("///"), "___");
}

TEST(AnalyticsRecord, GainsAndTheSixtySecondRule) {
  AnalyticsData d;
  d.record(snap(kT0, 10, 900, 1000), kT0);
  EXPECT_EQ(d.levels_gained, 0u) << "a fresh record adds no levels";
  // Comes one second too early to be stored, yet its gains must count: the totals move on every
  // call, the series only when 60 seconds have passed since its last point.
  d.record(snap(kT0 + 59s, 11, 50, 500), kT0 + 59s);
  EXPECT_EQ(d.total_xp_gained, 150u) << "100 to finish level 10, then 50";
  EXPECT_EQ(d.levels_gained, 1u);
  EXPECT_EQ(d.total_silver_gained, 0) << "spending adds nothing";
  EXPECT_EQ(d.snapshots.size(), 1u) << "59 s after the last point";
  // Silver rises from 500 to 1000, and the 500 gained is measured against the previous call, not
  // the last stored snapshot, which also held 1000 and would give nothing. Two more levels bring
  // the count to 3.
  d.record(snap(kT0 + 60s, 13, 50, 1000), kT0 + 60s);
  EXPECT_EQ(d.snapshots.size(), 2u);
  EXPECT_EQ(d.levels_gained, 3u);
  EXPECT_EQ(d.total_silver_gained, 500);
}

TEST(AnalyticsRecord, ThinsPastTheFullResolutionAndKeepsTheCap) {
  LimitsGuard guard;
  const TimePoint now = kT0 + 30h;
  AnalyticsData d;
  // With now at kT0 + 30h and a 24-hour window, the cut-off is kT0 + 6h. These 240 points lie
  // before it and shrink to one an hour, while the 120 recent ones below stay whole.
  for (auto at = kT0; at < kT0 + 4h; at += 1min)
    d.snapshots.push_back(snap(at));
  for (auto at = now - 2h; at < now; at += 1min)
    d.snapshots.push_back(snap(at));
  d.record(snap(now), now);
  ASSERT_EQ(d.snapshots.size(), 4u + 120u + 1u);
  for (int hour = 0; hour < 4; ++hour)
    EXPECT_EQ(d.snapshots[hour].timestamp, kT0 + std::chrono::hours(hour) + 59min) << "the last of each hour";

  // With a one-hour window the cut-off is 05:01 when the time is 06:01. The points from 04:00 to
  // 04:59 fold into one and 05:00 stands alone, giving 2; 05:01 to 06:01 stay, giving 61. The four
  // thinned earlier are unchanged.
  runtime_limits::analytics_full_resolution_hours = 0;  // counts as 1
  d.record(snap(now + 1min), now + 1min);
  EXPECT_EQ(d.snapshots.size(), 4u + 2u + 61u);

  runtime_limits::analytics_max_snapshots = 50;  // counts as 100
  AnalyticsData full;
  for (int i = 0; i < 150; ++i)
    full.snapshots.push_back(snap(now - std::chrono::minutes(150 - i)));
  // The wide window has to return first. Under one hour the 151 points would thin to 63 and the
  // cap of 100 would never be reached.
  runtime_limits::analytics_full_resolution_hours = 24;
  full.record(snap(now), now);
  ASSERT_EQ(full.snapshots.size(), 100u);
  EXPECT_EQ(full.snapshots.back().timestamp, now);
  EXPECT_EQ(full.snapshots.front().timestamp, now - 99min) << "the oldest go";
}

// The thinning as written down: whenever the oldest snapshot is past the cut-off, the whole series is
// rebuilt to the last snapshot of each clock hour before it; then the cap.
void rebuild_whole(std::vector<StatSnapshot>& list, TimePoint now) {
  // The setting is held between one hour and 8760, the hours of a 365-day year, so a zero can't
  // put the cut-off at the present.
  const auto hours =
      std::chrono::hours(std::clamp<std::uint32_t>(runtime_limits::analytics_full_resolution_hours, 1, 8760));
  const TimePoint cutoff = now - hours;
  // Looking only at the front relies on the list being in time order, oldest first.
  if (list.size() > 1 && list.front().timestamp < cutoff) {
    std::vector<StatSnapshot> kept;
    kept.reserve(list.size());
    for (const auto& s : list) {
      const auto hour = std::chrono::floor<std::chrono::hours>(s.timestamp);
      // Both neighbours must lie before the cut-off to be folded. In an hour that the cut-off
      // splits, the older part shrinks to one snapshot and the newer part keeps them all.
      if (!kept.empty() && s.timestamp < cutoff && kept.back().timestamp < cutoff &&
          std::chrono::floor<std::chrono::hours>(kept.back().timestamp) == hour) {
        // Overwriting the kept entry leaves the last snapshot of the hour, not the first.
        kept.back() = s;
      } else {
        kept.push_back(s);
      }
    }
    list = std::move(kept);
  }
  const std::size_t cap = std::clamp<std::uint32_t>(runtime_limits::analytics_max_snapshots, 100, 500'000);
  // Runs after the thinning, so the cap counts only what survived it, and drops from the old end.
  if (list.size() > cap) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(cap));
}

TEST(AnalyticsRecord, ThinningAsTheSeriesGrowsMatchesAWholeRebuild) {
  LimitsGuard guard;
  runtime_limits::analytics_max_snapshots = 3000;
  AnalyticsData d;
  std::vector<StatSnapshot> expected;
  TimePoint at = kT0;
  std::uint64_t step = 7;
  // Two days of uneven spacing, the window narrowed and widened on the way, and a
  // prune from the retention sweep.
  for (int i = 0; i < 1600; ++i) {
    if (i == 700) runtime_limits::analytics_full_resolution_hours = 2;
    if (i == 1000) runtime_limits::analytics_full_resolution_hours = 30;
    if (i == 1300) {
      d.prune_before(at - 40h);
      std::erase_if(expected, [&](const StatSnapshot& s) { return s.timestamp < at - 40h; });
    }
    // A fixed start and unsigned wrap-around give the same uneven sequence on every run, so a
    // failure at a given snapshot can be repeated.
    step = step * 6364136223846793005u + 1442695040888963407u;
    // Steps run from 60 to 179 seconds. The lower bound matters: record stores every snapshot at
    // that spacing, so the expected list can append each one without applying the 60-second rule.
    at += std::chrono::seconds(60 + static_cast<int>((step >> 33) % 120));
    const auto s = snap(at, 10, static_cast<std::uint64_t>(i));
    d.record(s, at);
    expected.push_back(s);
    rebuild_whole(expected, at);
    // Comparing after every snapshot stops at the first step where the two ways of thinning part,
    // not at the end of the run.
    ASSERT_EQ(d.snapshots, expected) << "after snapshot " << i;
  }
  EXPECT_LT(d.snapshots.size(), 3000u) << "the window keeps the series below the cap";
}

TEST(AnalyticsRecord, TallyAndRunTime) {
  AnalyticsData d;
  // The checks add counters together, so they don't tie any one code to a counter.
  for (std::uint32_t code = 0; code < 9; ++code)
    d.apply_tally(code, 5);
  EXPECT_EQ(d.arena_wins + d.arena_losses + d.dungeon_wins + d.dungeon_losses + d.quests_completed, 5u);
  EXPECT_EQ(d.total_scrapbook_wins + d.total_scrapbook_losses, 2u);
  EXPECT_EQ(d.total_scrapbook_items_gained, 5u);
  EXPECT_EQ(d.session_scrapbook_items_gained, 5u);

  d.count_runtime(kT0);
  EXPECT_EQ(d.total_runtime_secs, 0u) << "no start time: nothing counted";
  d.bot_start_time = kT0;
  d.count_runtime(kT0 + 2h);
  EXPECT_EQ(d.total_runtime_secs, 600u) << "a two-hour gap counts ten minutes";
  // Adds just 42 seconds, which shows that the long gap before it moved the reference time forward
  // to its end even though only ten minutes of it were counted.
  d.count_runtime(kT0 + 2h + 42s);
  EXPECT_EQ(d.total_runtime_secs, 642u);
  d.count_runtime(kT0);
  EXPECT_EQ(d.total_runtime_secs, 642u) << "a clock that went back adds nothing";
}

// Counts the moves and copies the storage makes of its elements.
struct Counted {
  // Shared by all instances and never reset by the type itself, so a test must zero it before the
  // part it measures. Copies and moves count alike; building from an int does not.
  static inline std::size_t moves = 0;
  int value = 0;
  Counted(int v) : value(v) {}  // NOLINT
  Counted(const Counted& other) : value(other.value) { ++moves; }
  Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++moves;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    value = other.value;
    ++moves;
    return *this;
  }
  bool operator==(const Counted&) const = default;
};

TEST(TrimmedSeries, AtItsCapEachNewElementMovesAFewNotTheWholeSeries) {
  constexpr int kCap = 20'000;
  TrimmedSeries<Counted> series;
  for (int i = 0; i < kCap; ++i)
    series.push_back(i);
  // Zeroed only after the filling, so the growth up to the cap is left out of the measure.
  Counted::moves = 0;
  constexpr int kRecords = 50'000;
  for (int i = kCap; i < kCap + kRecords; ++i) {
    series.push_back(i);
    // The series is one element over its cap here, so this drops exactly one from the front. The
    // budget is 20 moves a record, 1,000,000 in all, which leaves room for an occasional
    // compaction but not for a shift on every record.
    series.erase(series.begin(), series.begin() + (static_cast<std::ptrdiff_t>(series.size()) - kCap));
  }
  // A vector dropping its front moves the whole series per record: a billion moves here.
  EXPECT_LT(Counted::moves, std::size_t{20} * kRecords);
  ASSERT_EQ(series.size(), static_cast<std::size_t>(kCap));
  // The newest kept, in order, in one piece.
  const std::span<const Counted> view = series;
  // The values pushed run up to 69,999, and the last 20,000 of them start at 50,000, which is
  // kRecords.
  for (std::size_t k = 0; k < view.size(); ++k)
    ASSERT_EQ(view[k].value, kRecords + static_cast<int>(k));
  // data() must point at the first kept element, not at storage still held for dropped ones.
  EXPECT_EQ(&series.front(), series.data());
}

TEST(TrimmedSeries, BehavesAsAVectorOfTheKeptElements) {
  TrimmedSeries<int> series = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  series.erase(series.begin(), series.begin() + 2);
  EXPECT_EQ(series, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
  // An erase inside the series, after the front has already been dropped: positions count from the
  // first kept element, so this takes out 4 and 5.
  series.erase(series.begin() + 1, series.begin() + 3);
  EXPECT_EQ(series, (std::vector<int>{3, 6, 7, 8, 9, 10}));
  series.erase_if([](int v) { return v % 2 == 0; });
  EXPECT_EQ(series, (std::vector<int>{3, 7, 9}));
  series.resize(2);
  // Appending after the tail was cut must land straight behind the two remaining elements.
  series.push_back(11);
  EXPECT_EQ(series, (std::vector<int>{3, 7, 11}));
  EXPECT_EQ(series.front(), 3);
  EXPECT_EQ(series.back(), 11);
  series.erase(series.begin(), series.end());
  EXPECT_TRUE(series.empty());
  series = std::vector<int>{4};
  EXPECT_EQ(series[0], 4);
}

class AnalyticsFileTest : public ::testing::Test {
 protected:
  // The fixture doesn't create this folder, so the first save in a test has to.
  std::filesystem::path folder() const { return dir_.path() / "analytics"; }
  tovik_sf_test::TempDir dir_;
  LimitsGuard guard_;
};

TEST_F(AnalyticsFileTest, SavesPrivatelyFoldsByMinuteAndKeepsAnUnreadableFileAside) {
  AnalyticsData d;
  // The first two fall in the minute 00:00 and the third in 00:01. The level of 11 marks the later
  // of the pair, so the test can tell which one survived.
  d.snapshots = {snap(kT0 + 5s), snap(kT0 + 50s, 11), snap(kT0 + 70s)};
  d.arena_wins = 4;
  d.session_arena_wins = 4;
  ASSERT_TRUE(save(folder(), d, "https://s1.sfgame.net/", "Anna"));
  const auto file = path(folder(), "https://s1.sfgame.net/", "Anna");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto back = load(folder(), "https://s1.sfgame.net/", "Anna");
  ASSERT_EQ(back.snapshots.size(), 2u) << "two points in one minute fold to the later";
  EXPECT_EQ(back.snapshots[0].level, 11);
  EXPECT_EQ(back.arena_wins, 4u);
  EXPECT_EQ(back.session_arena_wins, 0u) << "session counters never reach the file";

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(file) << "{broken";
  EXPECT_EQ(load(folder(), "https://s1.sfgame.net/", "Anna").arena_wins, 0u);
  EXPECT_TRUE(std::filesystem::exists(file.string() + ".bad"));

  runtime_limits::keep_history = false;
  std::filesystem::remove(file);
  // Switched off, saving still reports success, so a caller can't take true as proof that a file
  // exists.
  EXPECT_TRUE(save(folder(), d, "https://s1.sfgame.net/", "Anna"));
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written while history is off";
}

TEST_F(AnalyticsFileTest, TheFileLockIsFreeWhileTheTextIsWritten) {
  // A save writes its text before it takes the file's lock: another writer of the file (the
  // retention sweep) waits only for the rename.
  static std::filesystem::path locked;
  static bool free_while_written = false;
  locked = path(folder(), "https://s1.sfgame.net/", "Anna");
  // Set again because a static keeps its value when the test is repeated in one process.
  free_while_written = false;
  files::atomic_file_hooks::before_rename = [] {
    // The flag is set only once the lock has been obtained on another thread, and join() makes
    // sure of that before the hook returns and the save goes on.
    std::thread([] {
      files::FileLock lock(locked);
      free_while_written = true;
    }).join();
  };
  AnalyticsData d;
  d.snapshots = {snap(kT0)};
  const bool saved = save(folder(), d, "https://s1.sfgame.net/", "Anna");
  // Cleared before the checks, so that no later save in this process runs a hook meant for this
  // one.
  files::atomic_file_hooks::before_rename = nullptr;
  EXPECT_TRUE(saved);
  EXPECT_TRUE(free_while_written);
  EXPECT_EQ(load(folder(), "https://s1.sfgame.net/", "Anna").snapshots, d.snapshots);
}

TEST_F(AnalyticsFileTest, NamesDoNotMeetAndOldNamesAreReadOnce) {
  AnalyticsData a, b;
  a.arena_wins = 1;
  b.arena_wins = 2;
  // Both names sanitize to "a_b", so the second save would replace the first if the file name held
  // nothing more.
  ASSERT_TRUE(save(folder(), a, "s", "a.b"));
  ASSERT_TRUE(save(folder(), b, "s", "a_b"));
  EXPECT_EQ(load(folder(), "s", "a.b").arena_wins, 1u);
  EXPECT_EQ(load(folder(), "s", "a_b").arena_wins, 2u);

  AnalyticsData old;
  old.quests_completed = 9;
  std::filesystem::create_directories(folder());
  // The older naming: sanitized server, an underscore, sanitized character. The server's final "/"
  // turns into an underscore too, hence the two in front of "Bo_b".
  std::ofstream(folder() / "https___s2_sfgame_net__Bo_b.json") << old.serialize();
  EXPECT_EQ(load(folder(), "https://s2.sfgame.net/", "Bo/b").quests_completed, 9u);
}

}  // namespace
}  // namespace tovik_sf_lib::analytics
