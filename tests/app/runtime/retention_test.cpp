/*
 * Exercises retention on real files: logs are cut by age and by a disk budget, while battle
 * histories and analytics are cut by the time stamp of each record. Tests build files with set
 * ages, apply limits where they matter, run a prune or a full sweep, then read the files back. The
 * limits and the history hooks are shared by the whole process, so the fixture resets them around
 * its tests. Pruned text is also compared with a simple reference that goes through a JSON tree.
 * The later tests run sweeps beside writers, failing writes, a kill and other threads.
 */
#include "app/runtime/retention.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "app/analytics/analytics.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/files/file_lock.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::retention {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Rounds down to whole seconds first, so the remainder is never negative, even before 1970.
// 14:05:07 plus 250 ms becomes "14:05:07.250000Z"; digits below a microsecond are cut off.
std::string rfc3339(Clock::time_point when) {
  auto secs = std::chrono::floor<std::chrono::seconds>(when);
  std::time_t t = Clock::to_time_t(secs);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when - secs).count();
  return fmt::format("{}.{:06}Z", text, micros);
}

Json record(Clock::time_point when, int id) {
  return Json{{"id", id}, {"timestamp", rfc3339(when)}, {"won", true}};
}

// The stream is a temporary that closes at the end of its statement, so the text is flushed before
// the caller looks at the file.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::trunc) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets both access and modification time to whole seconds. A failed ASSERT in this helper leaves
// only the helper; the calling test is marked as failed but runs on.
void set_mtime(const fs::path& path, Clock::time_point when) {
  auto since = when.time_since_epoch();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The time stamp must come last, since writing and resizing both move the modification time to the
// present.
void make_sized(const fs::path& path, std::uintmax_t size, Clock::time_point mtime) {
  write_file(path, "");
  fs::resize_file(path, size);
  set_mtime(path, mtime);
}

class RetentionTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime_limits::reset_to_defaults(); }
  void TearDown() override {
    runtime_limits::reset_to_defaults();
    // Tests install hooks that capture their locals by reference, so the hooks must be replaced
    // before the next test could call them.
    set_history_store({});
  }
  fs::path logs() const { return *files::logs_dir(); }
  fs::path history() const { return data_.data_dir() / "battle_history"; }
  fs::path analytics() const { return *files::analytics_dir(); }

  tovik_sf_test::TempDataFolder data_;
};

TEST_F(RetentionTest, TimestampsInRfc3339) {
  auto base = Clock::from_time_t(1741529107);  // 2025-03-09T14:05:07Z
  struct Case {
    const char* text;
    std::optional<Clock::time_point> expected;
  };
  // The offset is subtracted to reach UTC: 16:05:07+02:00 and 13:05:07-01:00 both mean 14:05:07Z.
  // A missing zone and a day that does not exist give nothing. The years 9999 and 1 are well
  // formed but lie outside what a 64-bit nanosecond count from 1970 can hold, roughly 1677 to
  // 2262.
  const Case cases[] = {
      {"2025-03-09T14:05:07Z", base},
      {"2025-03-09T14:05:07.250Z", base + 250ms},
      {"2025-03-09t16:05:07+02:00", base},
      {"2025-03-09 13:05:07-01:00", base},
      {"2025-03-09T14:05:07", std::nullopt},
      {"2025-02-30T14:05:07Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"9999-12-31T23:59:59.5Z", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_timestamp(c.text), c.expected) << c.text;
}

TEST_F(RetentionTest, OldLogFilesGoByAge) {
  auto now = Clock::now();
  auto just_too_old = logs() / "tovik-sf_old.log";
  auto recent = logs() / "tovik-sf_recent.log";
  auto crashes = logs() / "crashes.log";
  // The two files straddle the limit of ten days: one is a second past it, the other an hour short
  // of it.
  make_sized(just_too_old, 10, now - std::chrono::days(10) - 1s);
  make_sized(recent, 10, now - std::chrono::days(9) - 23h);
  make_sized(crashes, 10, now - std::chrono::days(11));
  auto outside = data_.config_home() / "outside.txt";
  make_sized(outside, 10, now - std::chrono::days(30));
  fs::create_symlink(outside, logs() / "link.log");
  // Dividing a duration by 1s yields the plain count of seconds that timespec takes.
  timespec old_times[2] = {{(now - std::chrono::days(30)).time_since_epoch() / 1s, 0},
                           {(now - std::chrono::days(30)).time_since_epoch() / 1s, 0}};
  // AT_SYMLINK_NOFOLLOW ages the link itself. Otherwise the link would be new, and its survival
  // would prove nothing about how links are treated.
  ASSERT_EQ(utimensat(AT_FDCWD, (logs() / "link.log").c_str(), old_times, AT_SYMLINK_NOFOLLOW), 0);
  fs::create_directories(logs() / "a-folder");
  set_mtime(logs() / "a-folder", now - std::chrono::days(30));
  prune_old_logs(10);
  EXPECT_FALSE(fs::exists(just_too_old));
  EXPECT_FALSE(fs::exists(crashes));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(logs() / "a-folder")) << "only regular files are removed";
  EXPECT_TRUE(fs::is_symlink(logs() / "link.log"));
  EXPECT_TRUE(fs::exists(outside)) << "a link is never followed";
}

TEST_F(RetentionTest, LogBudgetKeepsTodaysFile) {
  runtime_limits::AppLimitSettings limits;
  // 16 is also the lowest value the limit is clamped to, so a smaller number here would not
  // tighten the budget.
  limits.log_max_disk_mb = 16;
  runtime_limits::apply_app_limits(limits);
  auto now = Clock::now();
  constexpr std::uintmax_t kMiB = 1 << 20;
  make_sized(logs() / "a.log", 6 * kMiB, now - 3h);
  make_sized(logs() / "b.log", 6 * kMiB, now - 2h);
  make_sized(logs() / "c.log", 6 * kMiB, now - 1h);
  make_sized(*files::log_file_path(), 2 * kMiB, now - 4h);  // today's, though oldest
  // The files add up to 6 + 6 + 6 + 2 = 20 MiB against 16. Removing a.log, the oldest that may go,
  // leaves 14 MiB, so b.log and c.log stay.
  trim_logs_to_budget();
  EXPECT_FALSE(fs::exists(logs() / "a.log"));
  EXPECT_TRUE(fs::exists(logs() / "b.log"));
  EXPECT_TRUE(fs::exists(logs() / "c.log"));
  EXPECT_TRUE(fs::exists(*files::log_file_path()));

  // Now 6 + 6 + 20 = 32 MiB. Even without b.log and c.log the 20 MiB of today's file exceed the
  // budget.
  make_sized(*files::log_file_path(), 20 * kMiB, now);
  trim_logs_to_budget();
  EXPECT_TRUE(fs::exists(*files::log_file_path())) << "today's file stays even alone over the budget";
  EXPECT_FALSE(fs::exists(logs() / "b.log"));

  // With d.log the folder is well over 16 MiB, so its survival can only come from the switched-off
  // disk logging.
  make_sized(logs() / "d.log", 6 * kMiB, now - 5h);
  limits.log_to_disk = false;
  runtime_limits::apply_app_limits(limits);
  trim_logs_to_budget();
  EXPECT_TRUE(fs::exists(logs() / "d.log")) << "no budget while disk logging is off";
}

TEST_F(RetentionTest, PruneDropsOldRecordsAndLeavesOtherFilesAlone) {
  auto now = Clock::now();
  auto cutoff = now - std::chrono::days(10);
  // Old and new records alternate, so the prune has to pick by time stamp and cannot simply cut
  // off the front: ids 1 and 3 go, ids 2 and 4 stay in order.
  Json list = Json::array({record(now - std::chrono::days(12), 1), record(now - std::chrono::days(1), 2),
                           record(now - std::chrono::days(11), 3), record(now, 4)});
  write_file(history() / "s1_hero.json", list.dump());
  write_file(history() / "broken.json", "[{not json");
  // The record is old enough to be dropped, so only the 100000 nested arrays can be the reason the
  // file stays as it is.
  const std::string deep = R"([{"timestamp":"2001-01-01T00:00:00Z","x":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}]";
  write_file(history() / "deep.json", deep);
  // Holds the same prunable list as s1_hero.json, so only the file name keeps it from being cut.
  write_file(history() / "notes.txt", list.dump());

  Json stats{{"snapshots", Json::array({record(now - std::chrono::days(20), 1), record(now, 2)})},
             {"arena_wins", 12},
             {"total_runtime_secs", 3600}};
  write_file(analytics() / "s1_hero.json", stats.dump());
  Json fresh_stats{{"snapshots", Json::array({record(now, 1)})}, {"arena_wins", 1}};
  write_file(analytics() / "fresh.json", fresh_stats.dump());
  // Moved back an hour so that a rewrite, even one with identical bytes, would show as a changed
  // modification time.
  set_mtime(analytics() / "fresh.json", now - 1h);
  auto fresh_mtime = fs::last_write_time(analytics() / "fresh.json");

  analytics::AnalyticsData by_store;
  by_store.arena_wins = 3;
  for (const auto age : {std::chrono::days(30), std::chrono::days(0)}) {
    analytics::StatSnapshot snapshot;
    // Cast to the store's own time resolution, so the value survives being written and read again
    // without a rounding difference.
    snapshot.timestamp = std::chrono::time_point_cast<analytics::TimePoint::duration>(now - age);
    snapshot.level = 7;
    by_store.snapshots.push_back(snapshot);
  }
  write_file(analytics() / "store_form.json", by_store.serialize());
  // The expected result: the same data without its first snapshot, the one 30 days old.
  auto kept_by_store = by_store;
  kept_by_store.snapshots.erase(kept_by_store.snapshots.begin(), kept_by_store.snapshots.begin() + 1);

  int cache_clears = 0;
  // An empty dir hook leaves the usual history folder in use, as the checks on history() below
  // depend on; only the cache reset is replaced, by a counter.
  set_history_store({.dir = {}, .clear_cache = [&] { ++cache_clears; }});
  prune_battle_history(cutoff);
  prune_analytics(cutoff);
  EXPECT_EQ(analytics::posted_prune(), cutoff) << "running bots drop the same snapshots before they save";

  Json pruned = Json::parse(read_file(history() / "s1_hero.json"));
  ASSERT_EQ(pruned.size(), 2u);
  EXPECT_EQ(pruned[0]["id"], 2);
  EXPECT_EQ(pruned[1]["id"], 4);
  EXPECT_EQ(read_file(history() / "broken.json"), "[{not json");
  EXPECT_EQ(read_file(history() / "deep.json"), deep) << "nested past the reader's budget: left alone";
  EXPECT_EQ(Json::parse(read_file(history() / "notes.txt")).size(), 4u);
  // One pass over several files, only one of which is rewritten, resets the cache a single time.
  EXPECT_EQ(cache_clears, 1);

  // A record the store reads is written back byte for byte as the store writes it.
  EXPECT_EQ(read_file(analytics() / "store_form.json"), kept_by_store.serialize());

  std::string stats_text = read_file(analytics() / "s1_hero.json");
  Json stats_after = Json::parse(stats_text);
  EXPECT_EQ(stats_after["snapshots"].size(), 1u);
  EXPECT_EQ(stats_after["arena_wins"], 12);
  EXPECT_EQ(stats_after["total_runtime_secs"], 3600);
  // The 13 characters run through the colon, so a space or line break after the brace would fail
  // here, as would another key coming first.
  EXPECT_EQ(stats_text.substr(0, 13), "{\"snapshots\":") << "compact, keys in order";
  EXPECT_EQ(fs::last_write_time(analytics() / "fresh.json"), fresh_mtime) << "nothing dropped, not written";
}

// The pruners as every earlier version ran them: the file through the ordered tree, the records
// before the cutoff dropped, a compact dump.
std::optional<Json> tree_pruned(const Json& list, Clock::time_point cutoff) {
  if (!list.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const auto& item : list) {
    if (!item.is_object() || !item.contains("timestamp") || !item["timestamp"].is_string())
      return std::nullopt;
    const auto when = parse_timestamp(item["timestamp"].get<std::string>());
    if (!when) return std::nullopt;
    // A record exactly at the cutoff is kept.
    if (*when >= cutoff) kept.push_back(item);
  }
  // Equal sizes mean nothing was dropped; returning nothing then spares the file a rewrite that
  // would only reformat it.
  if (kept.size() == list.size()) return std::nullopt;
  return kept;
}

std::optional<std::string> tree_history(const std::string& text, Clock::time_point cutoff) {
  // The last argument turns parse exceptions off, so bad text comes back as a discarded value.
  const Json list = Json::parse(text, nullptr, false);
  if (list.is_discarded()) return std::nullopt;
  const auto kept = tree_pruned(list, cutoff);
  return kept ? std::optional(kept->dump()) : std::nullopt;
}

std::optional<std::string> tree_statistics(const std::string& text, Clock::time_point cutoff) {
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("snapshots")) return std::nullopt;
  auto kept = tree_pruned(record["snapshots"], cutoff);
  if (!kept) return std::nullopt;
  // Assigning to an existing key of an ordered tree keeps its position, so the other keys stay
  // where they were.
  record["snapshots"] = std::move(*kept);
  return record.dump();
}

// Puts one old record in front of varied bodies and requires the pruners to give exactly the text,
// or the refusal, that the reference functions give.
TEST_F(RetentionTest, PrunedTextsAreWhatTheOrderedTreeWrote) {
  const auto cutoff = *parse_timestamp("2020-01-01T00:00:00Z");
  const std::string old_record = R"({"timestamp":"2001-01-01T00:00:00Z","id":0})";
  // 7919 and 3000 share no factor, so the loop below makes 3000 different keys in scattered order:
  // k0, k1919, k838 and so on. An output that sorted its keys would differ from the reference.
  std::string wide = R"({"timestamp":"2030-01-01T00:00:00Z")";
  // The ordered tree, the yardstick here, takes quadratic time: a few thousand keys show the order.
  for (int i = 0; i < 3000; ++i)
    wide += fmt::format(R"(,"k{}":{})", (i * 7919) % 3000, i % 3 == 0 ? "1.50" : i % 3 == 1 ? "\"v\"" : "[]");
  wide += "}";
  // The first two bodies are records from 2030, so the old record is cut and the body is written
  // out again. The last three have no usable time stamp, and each makes the whole list stay as it
  // is.
  const std::string bodies[] = {
      // Whitespace, number forms, escapes and repeated keys (first place, last value).
      R"( { "b" : 1.0 , "timestamp" : 7 , "c" : "x\u0001\/\u00e9\ud83d\ude00\"" , "timestamp" : "2030-01-01T00:00:00+02:00" ,)"
      R"( "b" : [ 1e5 , -0.0 , 1E-7 , 18446744073709551615 , 18446744073709551616 , -9223372036854775808 , 0.1 ] ,)"
      R"( "d" : { "k" : { } , "k" : [ null , true , false ] } } )",
      wide,
      // The time stamp repeated: the last one is not a text, so the file is left alone.
      R"({"timestamp":"2030-01-01T00:00:00Z","timestamp":null})",
      R"("not a record")",
      R"({"id":1})",
  };
  for (const auto& body : bodies) {
    const std::string history = "[" + old_record + "," + body + "]";
    // Shortened because the wide record alone runs to tens of thousands of characters.
    SCOPED_TRACE(history.substr(0, 120));
    EXPECT_EQ(pruned_history_text(history, cutoff), tree_history(history, cutoff));
    // The first form surrounds the list with a repeated key and a nested "snapshots" that must not
    // be pruned. In the last form the final value is 5, which is no list, so nothing may be
    // written.
    for (const std::string& statistics :
         {R"({"z":1,"snapshots":[)" + old_record + "," + body + R"(],"a":{"snapshots":[]},"z":2})",
          // A later "snapshots" is the one that counts, in the first one's place.
          R"({"snapshots":[],"x":[1],"snapshots":[)" + old_record + "," + body + "]}",
          R"({"snapshots":[)" + old_record + "," + body + R"(],"snapshots":5})"}) {
      EXPECT_EQ(pruned_analytics_text(statistics, cutoff), tree_statistics(statistics, cutoff))
          << statistics.substr(0, 120);
    }
  }
  // Nothing older than the cutoff, and texts that are no list: nothing to write.
  EXPECT_EQ(pruned_history_text("[" + wide + "]", cutoff), std::nullopt);
  EXPECT_EQ(pruned_history_text(R"({"snapshots":[]})", cutoff), std::nullopt);
  // Text after the closing bracket makes the whole input invalid, even though the list before it
  // could be pruned.
  EXPECT_EQ(pruned_history_text("[" + old_record + "] x", cutoff), std::nullopt);
  // Dropping the last remaining record still counts as a change: the result is an empty list, not
  // an empty optional.
  EXPECT_EQ(pruned_history_text("[" + old_record + "]", cutoff), "[]");
}

// With histories switched off the sweep goes by name and file type, not by age: these files are
// brand new and hold no old records, yet a.json and b.json are removed.
TEST_F(RetentionTest, WithoutHistoriesEveryJsonFileGoes) {
  runtime_limits::AppLimitSettings limits;
  limits.keep_history = false;
  runtime_limits::apply_app_limits(limits);
  write_file(history() / "a.json", "[]");
  write_file(history() / ".json", "[]");
  write_file(history() / "a.txt", "x");
  write_file(analytics() / "b.json", "{}");
  fs::create_directories(analytics() / "folder.json");
  retention_sweep_now();
  EXPECT_FALSE(fs::exists(history() / "a.json"));
  EXPECT_TRUE(fs::exists(history() / ".json")) << "a leading dot is no extension";
  EXPECT_TRUE(fs::exists(history() / "a.txt"));
  EXPECT_FALSE(fs::exists(analytics() / "b.json"));
  EXPECT_TRUE(fs::exists(analytics() / "folder.json"));
}

// A writer that appends one record at a time the way the history store does: under the file's lock,
// read, add, replace.
void append_record(const fs::path& path, const Json& item) {
  // The lock has to cover both the read and the replace. If it were released in between, a sweep
  // could rewrite the file and this append would then bring back the older contents.
  files::FileLock lock(path);
  Json list = Json::parse(read_file(path));
  list.push_back(item);
  ASSERT_TRUE(files::replace_file(path, list.dump()));
}

TEST_F(RetentionTest, ASweepBesideALiveWriterLosesNothing) {
  auto now = Clock::now();
  auto path = history() / "s1_hero.json";
  // Three id ranges keep the records apart: -1 to -50 are old from the start, 100000 and up are
  // old ones added later, and 0 to 59 are the new ones that must survive.
  Json initial = Json::array();
  for (int i = 0; i < 50; ++i)
    initial.push_back(record(now - std::chrono::days(30), -1 - i));
  write_file(path, initial.dump());

  // Every append and every sweep flushes to disk; 60 pairs keep sweeps overlapping the writer
  // without making the test wait seconds on fsync.
  constexpr int kAppends = 60;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kAppends; ++i) {
      append_record(path, record(now, i));
      // Old records keep arriving too, so every sweep has something to rewrite.
      append_record(path, record(now - std::chrono::days(30), 100000 + i));
    }
    done = true;
  });
  while (!done)
    retention_sweep_now();
  writer.join();
  // The writer's last old record may have arrived after the final pass of the loop, so one more
  // sweep is needed before counting.
  retention_sweep_now();

  Json list = Json::parse(read_file(path));
  std::vector<int> ids;
  for (const auto& item : list)
    ids.push_back(item["id"].get<int>());
  // Checked with ASSERT, since the loop below indexes up to kAppends and would run past a shorter
  // list.
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kAppends));
  for (int i = 0; i < kAppends; ++i)
    EXPECT_EQ(ids[static_cast<std::size_t>(i)], i);
}

TEST_F(RetentionTest, TheHistoryStoresFlushesAndCacheFollowItsSweeps) {
  namespace history_store = battle_history;
  const std::string key = "https://s1.sfgame.net/|Anna";
  const auto month_ago =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now() - std::chrono::days(40));
  // At 40 days these fights lie clearly behind the 30-day cutoff used below, so none may be left
  // at the end.
  const auto old_fight = [&] {
    auto record = history_store::new_record(history_store::BattleKind::Arena, "Arena", "Old", true);
    record.timestamp = month_ago;
    return record;
  };
  ASSERT_TRUE(history_store::append_records(history(), key, {old_fight()}));
  // Reading here also goes through the store's cache before the first sweep, so stale contents
  // left in it would show in the final read.
  ASSERT_EQ(history_store::records_for(history(), key).size(), 1u);

  // A bot flushes its fights (each flush also brings an old one) while sweeps run beside it.
  constexpr int kFlushes = 30;
  std::atomic<bool> done{false};
  std::thread bot([&] {
    for (int i = 0; i < kFlushes; ++i)
      history_store::append_records(
          history(), key,
          {history_store::new_record(history_store::BattleKind::Arena, "Arena", fmt::format("F{}", i), true),
           old_fight()});
    done = true;
  });
  const auto cutoff = Clock::now() - std::chrono::days(30);
  while (!done)
    prune_battle_history(cutoff);
  bot.join();
  // Catches an old fight flushed after the last pass of the loop.
  prune_battle_history(cutoff);

  // Read through the store's cache: the sweep's own reset, with nothing injected, empties it.
  const auto kept = history_store::records_for(history(), key);
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(kFlushes));
  for (int i = 0; i < kFlushes; ++i)
    EXPECT_EQ(kept[static_cast<std::size_t>(i)].enemy_name, fmt::format("F{}", i));
}

// A, B, C recorded, B while the disk is full, and a sweep before the disk frees: the file ends
// with A, B and C, without the old fight the sweep cut.
TEST_F(RetentionTest, ASweepKeepsTheFightsAFailedWriteLeftOut) {
  namespace history_store = battle_history;
  const std::string key = "https://s1.sfgame.net/|Anna";
  // The file size limit and the ignored signal apply to a whole process, so they are confined to a
  // child. Exit codes 1 to 4 tell which step failed.
  const auto child = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const auto fight = [](const char* name) {
      return history_store::new_record(history_store::BattleKind::Arena, "Arena", name, true);
    };
    auto old = fight("O");
    old.timestamp =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now() - std::chrono::days(40));
    if (!history_store::append_records(history(), key, {old, fight("A")})) _exit(1);
    // No file can grow past 16 bytes now, which is too little for a history, so writes fail as on
    // a full disk. With SIGXFSZ ignored the write returns an error and the child lives on. The
    // hard limit stays open so the soft one can be raised again.
    rlimit limit{16, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (history_store::append_records(history(), key, {fight("B")})) _exit(2);
    // Runs while writes still fail, with B not yet on disk. The sweep must neither forget B nor
    // let the old fight O return later.
    prune_battle_history(Clock::now() - std::chrono::days(30));
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (!history_store::append_records(history(), key, {fight("C")})) _exit(3);
    // Empties the cache so that the names below come from the file and not from memory.
    history_store::clear_cache();
    std::string names;
    for (const auto& record : history_store::records_for(history(), key))
      names += record.enemy_name;
    _exit(names == "ABC" ? 0 : 4);
  });
  EXPECT_TRUE(child.exited_with(0)) << child.status;

  // A purge keeps nothing back: the history is gone.
  const auto purged = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)history_store::append_records(
        history(), key, {history_store::new_record(history_store::BattleKind::Arena, "Arena", "X", true)});
    // The file left by the first child still holds fights, and X could not be written. The purge
    // has to clear both, or the read after lifting the limit would find them.
    purge_battle_history();
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    _exit(history_store::records_for(history(), key).empty() ? 0 : 1);
  });
  EXPECT_TRUE(purged.exited_with(0)) << purged.status;
}

TEST_F(RetentionTest, KillDuringAPruneLeavesEveryFileReadable) {
  auto now = Clock::now();
  Json list = Json::array();
  // Even ids are old and odd ids new, so a pruned file holds exactly 1000 of the 2000 records.
  for (int i = 0; i < 2000; ++i)
    list.push_back(record(i % 2 ? now : now - std::chrono::days(30), i));
  const std::string text = list.dump();
  for (int round = 0; round < 5; ++round) {
    // Every round starts from full files, because the killed child may have left some of them
    // pruned.
    for (int f = 0; f < 8; ++f)
      write_file(history() / fmt::format("c{}.json", f), text);
    pid_t pid = fork();
    // The child loops until it is killed and so never returns into the test framework. Putting the
    // full text back gives each sweep something to cut again.
    if (pid == 0) {
      while (true) {
        retention_sweep_now();
        for (int f = 0; f < 8; ++f) {
          auto path = history() / fmt::format("c{}.json", f);
          files::FileLock lock(path);
          files::replace_file(path, text);
        }
      }
    }
    // The kill comes after 20, 37, 54, 71 and 88 ms, so it hits different points of the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 17 * round));
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing writes while the files are read.
    waitpid(pid, &status, 0);
    for (int f = 0; f < 8; ++f) {
      auto contents = read_file(history() / fmt::format("c{}.json", f));
      auto parsed = Json::parse(contents, nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << "round " << round << " file " << f;
      // Only the full and the pruned state are allowed; another count would mean a partial result
      // had become visible.
      EXPECT_TRUE(parsed.size() == 2000 || parsed.size() == 1000) << parsed.size();
    }
  }
}

TEST_F(RetentionTest, SweepsNeverOverlap) {
  std::atomic<int> inside{0}, most{0};
  // The dir hook runs inside a sweep, which makes it a probe: it counts how many sweeps are in it
  // at the same moment.
  set_history_store({.dir = [&]() -> std::optional<fs::path> {
                       int now_inside = ++inside;
                       int seen = most.load();
                       // Raises the maximum without a lock. A failed exchange reloads seen, so the
                       // loop ends once the stored value is at least now_inside.
                       while (now_inside > seen && !most.compare_exchange_weak(seen, now_inside)) {
                       }
                       // Keeps the sweep inside the hook long enough for another thread to overlap
                       // it if nothing held that thread back.
                       std::this_thread::sleep_for(5ms);
                       --inside;
                       return std::nullopt;
                     },
                     .clear_cache = {}});
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 5; ++j)
        retention_sweep_now();
    });
  for (auto& t : threads)
    t.join();
  // Exactly 1 also shows that the hook was reached; without any call the value would be 0.
  EXPECT_EQ(most.load(), 1);
}

TEST_F(RetentionTest, ThreadRunsPassesAndStopsAtOnce) {
  std::atomic<int> passes{0};
  {
    // The inner scope destroys the thread before the counter it increments, and the test relies on
    // the destructor to stop it.
    RetentionThread thread(10ms, [&] { ++passes; });
    EXPECT_TRUE(tovik_sf_test::wait_for([&] { return passes >= 3; }));
  }
  // A six-hour sleep ends as soon as the thread is stopped, and no pass runs before the first wait.
  std::atomic<int> sleeper_passes{0};
  const auto begun = std::chrono::steady_clock::now();
  {
    RetentionThread sleeper(std::chrono::hours(6), [&] { ++sleeper_passes; });
  }
  // Five seconds leaves room for a slow machine and is still far below the six hours a destructor
  // waiting out the sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
  EXPECT_EQ(sleeper_passes, 0);

  // The process's thread sweeps at once, then sleeps its interval.
  std::atomic<int> first_passes{0};
  {
    RetentionThread at_once(
        std::chrono::hours(6), [&] { ++first_passes; }, RetentionThread::FirstPass::AtOnce);
    EXPECT_TRUE(tovik_sf_test::wait_for([&] { return first_passes == 1; }));
  }
  // Checked again after the thread is destroyed: stopping it must not trigger another pass.
  EXPECT_EQ(first_passes, 1);
}

}  // namespace
}  // namespace tovik_sf_lib::retention
