/*
 * Tests three parts of the scrapbook code: the level window shared by the crawl and the pool, the
 * sweep that remembers HoF names, and the album push with its progress reports. The sweep and
 * album fixtures work in a temporary folder under a fake clock, so a test sets file ages and day
 * changes itself. State is kept per "server|name" key, and switching the key starts a fresh set
 * within one test.
 */
#include "app/bot/arena/scrapbook.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/bot/arena/scrapbook_index.hpp"
#include "core/utf8.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/held_write.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

#include <date/tz.h>

#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/session_tally.hpp"

namespace {

namespace sb = tovik_sf_lib::bot::scrapbook;
namespace cfg = tovik_sf_lib::config;

// One span from crawl_level_span is read twice, as the crawl's window and as the pool's band. They
// part at the edges: the band starts at level 1 and stops at 800, so a widen of 3 at level 100
// reaches 32867 in the crawl but 800 in the pool.
TEST(ScrapbookLevelSpan, OneFunctionForCrawlAlbumPoolAndSharedPool) {
  struct Case {
    std::uint16_t level;
    std::uint8_t widen;
    std::uint16_t most_up;    // scrapbook_max_level_diff
    std::uint16_t most_down;  // scrapbook_min_level_diff
    bool scrapbook_mode;
    std::uint16_t low, high;  // the crawl's window
    std::uint16_t pool_min, pool_max;
  };
  // At level 100 the reach upwards grows 20, 40, 80, 32767 with widen. A most_up of 30 cuts the 40
  // to 30 but leaves the 20 alone, and a most_up of 3 still gives 5. scrapbook_mode lowers the
  // bottom only while most_down is 0: level 10 then starts at 0 instead of 5, whereas a most_down
  // of 20 gives 80 in both modes. In the last row the band's minimum, 845, lies above its maximum,
  // 800, so no level fits it.
  const Case cases[] = {
      {100, 0, 0, 0, false, 50, 120, 50, 120},     {100, 1, 0, 0, false, 50, 140, 50, 140},
      {100, 2, 0, 0, false, 50, 180, 50, 180},     {100, 3, 0, 0, false, 50, 32867, 50, 800},
      {10, 0, 0, 0, false, 5, 15, 5, 15},          {10, 0, 0, 0, true, 0, 15, 1, 15},
      {10, 2, 0, 0, false, 5, 35, 5, 35},          {3, 0, 0, 0, false, 0, 8, 1, 8},
      {100, 0, 3, 0, false, 50, 105, 50, 105},     {100, 3, 3, 0, false, 50, 105, 50, 105},
      {100, 0, 30, 0, false, 50, 120, 50, 120},    {100, 1, 30, 0, false, 50, 130, 50, 130},
      {100, 3, 30, 0, false, 50, 130, 50, 130},    {100, 1, 8, 0, false, 50, 108, 50, 108},
      {100, 0, 0, 20, false, 80, 120, 80, 120},    {100, 0, 0, 20, true, 80, 120, 80, 120},
      {1500, 0, 0, 0, false, 845, 1800, 845, 800},
  };
  for (const auto& c : cases) {
    cfg::BotConfig config;
    config.scrapbook_max_level_diff = c.most_up;
    config.scrapbook_min_level_diff = c.most_down;
    config.arena_mode = c.scrapbook_mode ? cfg::ArenaMode::Scrapbook : cfg::ArenaMode::Suggestions;
    const auto span = sb::crawl_level_span(config, c.level, c.widen);
    const auto where = ::testing::Message() << "level " << c.level << " step " << int{c.widen} << " M "
                                            << c.most_up << " m " << c.most_down;
    EXPECT_EQ(c.level > span.down ? c.level - span.down : 0, c.low) << where;
    EXPECT_EQ(std::min(c.level + span.up, 65535), c.high) << where;
    const auto pool = tovik_sf_lib::bot::scrapbook_index::pool_level_band(span, c.level);
    EXPECT_EQ(pool.min_level, c.pool_min) << where;
    EXPECT_EQ(pool.max_level, c.pool_max) << where;
  }
}

TEST(ScrapbookNames, PathUsesTheEncodedKeyAndKnowsTheOldName) {
  const auto folder = tovik_sf_lib::files::fixed_data_folder("/data");
  // The encoded form writes '.' as _2E and '|' as _7C, so the key can be told apart from similar
  // ones. The old form turned '.', ':' and '/' alike into a bare underscore, so two keys could end
  // up with the same file.
  EXPECT_EQ(sb::hof_names_path("s1.x.net|Ann", folder), "/data/hof_names_s1_2Ex_2Enet_7CAnn.txt");
  EXPECT_EQ(sb::legacy_hof_names_path("https://s1.x.net/|Ann", folder),
            "/data/hof_names_https___s1_x_net_|Ann.txt");
  const tovik_sf_lib::files::DataFolder none = [] { return std::optional<std::filesystem::path>(); };
  EXPECT_FALSE(sb::hof_names_path("a|b", none));
}

}  // namespace

namespace {

namespace sbs = tovik_sf_lib::bot::scrapbook;

// The declaration order matters: the gate is built from the clock, and the sweep from the clock,
// the folder and the gate. One sweep_ serves a whole test, so names seen in one call are known in
// the next.
class ScrapbookSweepTest : public ::testing::Test {
 protected:
  std::vector<std::string> sweep_names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
  }
  tovik_sf_test::TempDir dir_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_lib::bot::log_gate::ThrottledLogGate gate_{clock_};
  sbs::HofNameSweep sweep_{clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path()), gate_};
};

TEST_F(ScrapbookSweepTest, StorageModesAppendOnlyNewNames) {
  cfg::BotConfig config;
  config.hof_names_storage = cfg::HofNamesStorage::Off;
  sweep_.sweep_hof_names("s|A", config, sweep_names({"x"}));
  EXPECT_EQ(sweep_.seen_count("s|A"), 0u);
  config.hof_names_storage = cfg::HofNamesStorage::SessionOnly;
  sweep_.sweep_hof_names("s|A", config, sweep_names({"x", "y"}));
  EXPECT_EQ(sweep_.seen_count("s|A"), 2u);
  EXPECT_FALSE(std::filesystem::exists(
      *sbs::hof_names_path("s|A", tovik_sf_lib::files::fixed_data_folder(dir_.path()))));

  config.hof_names_storage = cfg::HofNamesStorage::File;
  // An old-named file is carried over before the first append.
  dir_.write("hof_names_s_x|A.txt", "old\n");
  // The repeated x is written once. In the second sweep y is already known, so that call appends z
  // alone, below the carried-over line.
  sweep_.sweep_hof_names("s.x|A", config, sweep_names({"x", "y", "x"}));
  sweep_.sweep_hof_names("s.x|A", config, sweep_names({"y", "z"}));
  EXPECT_EQ(dir_.read("hof_names_s_2Ex_7CA.txt"), "old\nx\ny\nz\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hof_names_s_x|A.txt"));
}

TEST_F(ScrapbookSweepTest, TrimsTheOlderHalfAndResetsAtFiftyThousand) {
  cfg::BotConfig config;
  config.hof_names_storage = cfg::HofNamesStorage::File;
  config.hof_names_max_mb = 0;  // 1 MiB
  // 2,000,000 bytes whose first line feed at or after byte 1,000,000 is at 1,000,010.
  std::string big(2'000'000, 'a');
  // This line feed lies just before the middle and must not be taken as the cut: cutting here
  // would leave 1,000,013 bytes instead of 999,993.
  big[999'990] = '\n';
  big[1'000'010] = '\n';
  big.back() = '\n';
  dir_.write("hof_names_s_7CA.txt", big);
  sweep_.sweep_hof_names("s|A", config, sweep_names({"new"}));
  const auto kept = dir_.read("hof_names_s_7CA.txt");
  // The cut drops everything through the line feed at 1,000,010, that is 1,000,011 bytes, and the
  // appended name adds 4. Cutting at a line feed keeps the first remaining name whole.
  EXPECT_EQ(kept.size(), 2'000'000u + 4 - 1'000'011);
  EXPECT_TRUE(kept.ends_with("\nnew\n"));

  std::vector<std::string> many;
  for (int i = 0; i < 50'000; ++i)
    many.push_back("n" + std::to_string(i));
  config.hof_names_storage = cfg::HofNamesStorage::SessionOnly;
  sweep_.sweep_hof_names("s|B", config, many);
  EXPECT_EQ(sweep_.seen_count("s|B"), 50'000u);
  // n1 is among the remembered names, yet the count falls to 1: a full set is emptied before the
  // name is looked up. The other order would leave 50,000.
  sweep_.sweep_hof_names("s|B", config, sweep_names({"n1"}));
  EXPECT_EQ(sweep_.seen_count("s|B"), 1u);
}

// The removal of old files reaches every character's file, so the file work runs under the sweeps'
// one lock: another character's sweep waits for a trim under way and appends after it.
TEST_F(ScrapbookSweepTest, AnotherCharactersSweepWaitsForATrimUnderWay) {
  using namespace std::chrono_literals;
  cfg::BotConfig config;
  config.hof_names_storage = cfg::HofNamesStorage::File;
  config.hof_names_max_mb = 0;  // 1 MiB
  // 1,100,000 bytes exceed 1 MiB (1,048,576), so the sweep has to trim. The middle is byte
  // 550,000, and the first line feed after it is at 600,000.
  std::string big(1'100'000, 'a');
  big[600'000] = '\n';
  big.back() = '\n';
  dir_.write("hof_names_s_7CA.txt", big);
  // Has to exist before thread a starts, so that a's write runs into it. Once wait_until_held
  // returns, the trim is under way and b is sure to start second.
  tovik_sf_test::HeldWrite held;
  std::thread a([&] { sweep_.sweep_hof_names("s|A", config, sweep_names({"new"})); });
  held.wait_until_held();
  auto b = std::async(std::launch::async, [&] { sweep_.sweep_hof_names("s|B", config, sweep_names({"b"})); });
  // Never ready while the trim is held; a short look suffices to catch a sweep that does not wait.
  EXPECT_EQ(b.wait_for(200ms), std::future_status::timeout) << "a sweep went on during another's trim";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hof_names_s_7CB.txt"));
  // The release comes before b.get() and a.join(), which would otherwise wait on a write that is
  // still held. The checks above are EXPECTs, so a failed one still gets here; leaving the test
  // with a unjoined would end the whole program.
  held.release();
  b.get();
  a.join();
  EXPECT_EQ(dir_.read("hof_names_s_7CA.txt").size(), 1'100'000u + 4 - 600'001);
  EXPECT_EQ(dir_.read("hof_names_s_7CB.txt"), "b\n");
}

TEST_F(ScrapbookSweepTest, RemovesFilesUntouchedForMoreThanTheKeptDays) {
  cfg::BotConfig config;
  config.hof_names_storage = cfg::HofNamesStorage::File;
  const auto now = std::chrono::file_clock::from_sys(clock_.system_now());
  const auto days30 = std::chrono::hours(24 * 30);
  struct Case {
    const char* name;
    std::chrono::seconds older;
    bool removed;
  };
  // Only an age above the limit counts: 30 days and one second is removed, exactly 30 days stays.
  // The ending counts as well, so the .json stays at 60 days, while an empty part after the prefix
  // still matches.
  const Case cases[] = {{"hof_names_old.txt", days30 + std::chrono::seconds(1), true},
                        {"hof_names_.txt", days30 + std::chrono::seconds(1), true},
                        {"hof_names_edge.txt", days30, false},
                        {"hof_names_x.json", days30 * 2, false}};
  for (const auto& c : cases) {
    const auto path = dir_.write(c.name, "n\n");
    std::filesystem::last_write_time(path, now - c.older);
  }
  // A name that is not UTF-8 is no name file of ours: left alone, and its bytes never logged.
  const std::string odd = "hof_names_\xFF\xFE.txt";
  std::filesystem::last_write_time(dir_.write(odd, "n\n"), now - days30 * 2);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::scrapbook"});
  sweep_.sweep_hof_names("s|C", config, sweep_names({"someone"}));
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir_ / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir_ / odd));
  const auto lines = log.lines();
  EXPECT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_TRUE(tovik_sf_core::utf8::is_valid(line)) << line;
    EXPECT_TRUE(line.starts_with("HoF names: removing ")) << line;
    EXPECT_TRUE(line.ends_with(" — untouched for more than 30 days")) << line;
  }
}

}  // namespace

namespace {

namespace sba = tovik_sf_lib::bot::scrapbook;

// Starts from settings under which a push is allowed, so a test can tighten one limit and see that
// limit refuse. A 0 for the guild size, the share or the mushroom budget switches that limit off.
class ScrapbookAlbumTest : public ::testing::Test {
 protected:
  ScrapbookAlbumTest() {
    config_.server_start_enabled = true;
    config_.ss_use_mushrooms = true;
    config_.ss_guild_min_members = 0;
    config_.ss_instructor_target = 0;
    config_.ss_treasure_target = 0;
    config_.ss_scrapbook_target_items = 5000;
    config_.ss_scrapbook_total = 2440;
    config_.ss_album_target_pct = 0;
    config_.ss_album_push_mushrooms = 0;
    config_.ss_speed = cfg::ServerStartSpeed::Unlimited;
    set_album(100);
  }
  void set_album(std::uint16_t items, std::uint16_t monsters = 0) {
    tovik_sf_core::gamestate::ScrapBook book;
    for (std::uint16_t i = 1; i <= items; ++i)
      book.items.insert({.model_id = i});
    for (std::uint16_t i = 1; i <= monsters; ++i)
      book.monster.insert(i);
    state_.character.scrapbook = book;
  }
  // Not a plain query: a refusal at the target share also stores the announced share and emits an
  // event, so the number of calls matters.
  bool allowed() { return album_.album_push_allowance(state_, config_, "srv|Hero"); }

  tovik_sf_test::TempDir dir_;
  tovik_sf_test::FakeClock clock_;
  tovik_sf_lib::bot::activity_events::ActivityEvents events_{clock_};
  sba::AlbumProgress album_{clock_, tovik_sf_lib::files::fixed_data_folder(dir_.path()), events_,
                            date::locate_zone("UTC")};
  cfg::BotConfig config_;
  tovik_sf_core::gamestate::GameState state_;
};

TEST_F(ScrapbookAlbumTest, PushFileForms) {
  // The array form goes by place, spent first and then the announced share. The object form goes
  // by key, so the order is free and the unknown x is ignored.
  EXPECT_EQ(sba::parse_album_push("[7,50]"), (sba::AlbumPushState{7, 50}));
  EXPECT_EQ(sba::parse_album_push(R"({"x":1,"announced_pct":2,"spent":3})"), (sba::AlbumPushState{3, 2}));
  // Both keys are required, and the array takes exactly two entries. 4294967296 is one above the
  // largest 32-bit value and is refused, not wrapped to 0.
  EXPECT_FALSE(sba::parse_album_push(R"({"spent":7})"));
  EXPECT_FALSE(sba::parse_album_push("[7,50,1]"));
  EXPECT_FALSE(sba::parse_album_push("[4294967296,0]"));
  EXPECT_EQ(sba::album_push_text({3, 0}), R"({"spent":3,"announced_pct":0})");

  // An unreadable file counts as (0, 0) and is kept aside; the old lossy name is carried over.
  dir_.write("album-push/srv_1_80_Hero.json", R"({"spent":7})");
  // Both rules meet here: the file found under the old name moves to the encoded name, cannot be
  // read, and so ends as .bad under the encoded name.
  EXPECT_EQ(album_.album_push_state("srv-1:80|Hero"), (sba::AlbumPushState{0, 0}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "album-push/srv_2D1_3A80_7CHero.json.bad"));
  dir_.write("album-push/srv_1_80_hero.json", "[7,50]");
  EXPECT_EQ(album_.album_push_state("srv-1:80|hero"), (sba::AlbumPushState{7, 50}));
  album_.count_album_push_fight("srv-1:80|hero");
  EXPECT_EQ(dir_.read("album-push/srv_2D1_3A80_7Chero.json"), R"({"spent":8,"announced_pct":50})");
}

TEST_F(ScrapbookAlbumTest, PushStopsAtTheShareAndTheDailyCap) {
  EXPECT_TRUE(allowed());
  // The share counts items only: 1,200 items and 300 monsters stay under 50 %.
  config_.ss_album_target_pct = 50;
  // 1,200 of 2,440 is about 49 %. Counting the monsters would make it 1,500 of 2,440, about 61 %,
  // and stop the push.
  set_album(1200, 300);
  EXPECT_TRUE(allowed());
  EXPECT_EQ(album_.album_push_state("srv|Hero"), (sba::AlbumPushState{0, 0}));
  // 1,221 of 2,440 is a share of 5,004: the push stops at 50 % and announces once.
  set_album(1221);
  EXPECT_FALSE(allowed());
  EXPECT_EQ(album_.album_push_state("srv|Hero"), (sba::AlbumPushState{0, 50}));
  EXPECT_NE(events_.drain_activity_events().find("The album reached {pct}%"), std::string::npos);
  EXPECT_FALSE(allowed());
  EXPECT_EQ(events_.drain_activity_events(), "[]");

  config_.ss_album_target_pct = 0;
  config_.ss_speed = cfg::ServerStartSpeed::Capped;
  config_.ss_mushrooms_per_day = 2;
  EXPECT_TRUE(allowed());
  album_.count_album_push_fight("srv|Hero");
  album_.count_album_push_fight("srv|Hero");
  EXPECT_EQ(album_.daily_counter_today("srv|Hero"), 2u);
  EXPECT_FALSE(allowed());
  // The new date resets the daily count but not the total spent. That stays at 2 and uses up the
  // budget of 2 set below.
  clock_.advance(std::chrono::hours(24));
  EXPECT_EQ(album_.daily_counter_today("srv|Hero"), 0u);
  EXPECT_TRUE(allowed());
  config_.ss_album_push_mushrooms = 2;  // spent is 2
  EXPECT_FALSE(allowed());
  config_.ss_speed = cfg::ServerStartSpeed::Free;
  config_.ss_album_push_mushrooms = 0;
  EXPECT_FALSE(allowed());
  config_.ss_speed = cfg::ServerStartSpeed::Unlimited;
  config_.ss_guild_min_members = 30;  // not in a guild
  EXPECT_FALSE(allowed());
}

TEST_F(ScrapbookAlbumTest, ProgressReportsGainsAndTheTarget) {
  namespace bot = tovik_sf_lib::bot;
  const std::string key = "srv|Album Hero";
  // Tally and queue are reached through free functions, not through the fixture, so whatever is
  // left under this key is drained first.
  bot::session_tally::take(key);
  bot::notification_queue::take(key);
  album_.track_album_progress(key, 1199, 1200);  // the baseline only
  album_.track_album_progress(key, 1201, 1200);
  const auto notes = bot::notification_queue::take(key);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Scrapbook target reached");
  EXPECT_EQ(notes[0].body, "Album Hero: 1201 items collected (target 1200)");
  album_.track_album_progress(key, 1201, 1200);  // unchanged
  album_.track_album_progress(key, 1240, 1200);
  album_.track_album_progress(key, 1230, 1200);  // read short: only the baseline moves
  // The lower reading has become the baseline, so the gain is 1241 - 1230 = 11 and not 1 above the
  // earlier 1240.
  album_.track_album_progress(key, 1241, 1200);
  EXPECT_TRUE(bot::notification_queue::take(key).empty());
  const auto tallies = bot::session_tally::take(key);
  using Tally = std::pair<std::uint32_t, std::uint32_t>;
  // Gains stay separate and in order, starting with 1201 - 1199 = 2 and 1240 - 1201 = 39; the
  // unchanged and the lower reading add no entry.
  EXPECT_EQ(tallies, (std::vector<Tally>{{7, 2}, {7, 39}, {7, 11}}));
}

}  // namespace
