// The record of fights: the compact file format, records made from a fight's outcome, numbering,
// the 400-record flush, the cache and the scrapbook amendment.

#include "app/battle_history/battle_history.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/files/file_lock.hpp"
#include "core/gamestate/mod.hpp"
#include "core/rfc3339.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::battle_history {
namespace {

using namespace std::chrono_literals;
namespace gs = tovik_sf_core::gamestate;

// A calendar day converts to midnight UTC on a whole second, which is why the expected texts below
// read 2024-03-01T00:00:00Z without a fraction.
const TimePoint kT0 = std::chrono::sys_days(std::chrono::year(2024) / 3 / 1);

// Pending records and the cache are reached through free functions, not through an object a test
// could own. The reset on both sides of each test keeps one test's fights out of the next one's
// counts.
class BattleHistoryTest : public ::testing::Test {
 protected:
  BattleHistoryTest() { reset_for_testing(); }
  ~BattleHistoryTest() override { reset_for_testing(); }
  std::filesystem::path folder() const { return dir_.path() / "battle_history"; }
  tovik_sf_test::TempDir dir_;
  // The colon, slashes, dots and bar matter: the test of old names relies on this key's older file
  // name, in which each of them became an underscore.
  const std::string key_ = "https://s1.sfgame.net/|Anna";
};

TEST_F(BattleHistoryTest, TheFileFormat) {
  BattleRecord bare;
  bare.id = 7;
  bare.timestamp = kT0;
  bare.kind = BattleKind::PetArena;
  bare.source = "Pets";
  bare.enemy_name = "Enemy \"1\"";
  // Optional fields that hold no value are left out instead of being written as null, and the
  // quotes inside the name are escaped. The whole text is compared, so field order and the absence
  // of spaces count as part of the format.
  EXPECT_EQ(
      BattleRecord::serialize({bare}),
      R"([{"id":7,"timestamp":"2024-03-01T00:00:00Z","kind":"pet_arena","source":"Pets","is_player":false,)"
      R"("enemy_name":"Enemy \"1\"","won":false}])");

  BattleRecord full = bare;
  full.timestamp = kT0 + 250ms;
  full.enemy_level = 3;
  full.enemy_portrait.emplace();
  full.enemy_portrait->hair = 4;
  full.enemy_portrait->special_portrait = -2;
  // A present zero is not the same as an absent value, so the round trip below has to bring back 0
  // here and nothing for the bare record.
  full.gold = 0;
  full.items = {"Ring"};
  full.scrapbook_items = 2;
  full.note = "kept";
  const auto text = BattleRecord::serialize({full, bare});
  EXPECT_NE(text.find(R"("timestamp":"2024-03-01T00:00:00.250Z")"), std::string::npos);
  const auto back = BattleRecord::deserialize(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, (std::vector<BattleRecord>{full, bare}));

  // What a reader must put up with: spaces around the list, null for an optional number, and an
  // unknown field with nested content. The time 01:00 at offset +01:00 is 00:00 UTC, hence equal
  // to kT0.
  const auto lenient = BattleRecord::deserialize(
      R"( [ {"id":1,"timestamp":"2024-03-01T01:00:00+01:00","kind":"quest","source":"Quest","is_player":false,)"
      R"("enemy_name":"Enemy","won":true,"enemy_level":null,"future":{"x":[1]}} ] )");
  ASSERT_TRUE(lenient.has_value()) << lenient.error();
  EXPECT_EQ((*lenient)[0].timestamp, kT0);
  EXPECT_FALSE((*lenient)[0].enemy_level.has_value());

  const std::string head = R"([{"id":1,"timestamp":"2024-03-01T00:00:00Z","kind":"arena","source":"A",)"
                           R"("is_player":false,"enemy_name":"E","won":true)";
  // The texts built on `head` add one last field to an otherwise readable record, so that field
  // alone causes the refusal: a repeated key, null for a list, a portrait lacking fields, and an
  // honor of 2147483648, one above the largest signed 32-bit value. The others cover a wrong outer
  // shape, trailing text, a kind in the wrong case and a missing timestamp.
  const std::string unreadable[] = {
      "",
      "{}",
      "null",
      "[] x",
      R"([{"id":1,"timestamp":"2024-03-01T00:00:00Z","kind":"Arena","source":"A","is_player":false,)"
      R"("enemy_name":"E","won":true}])",
      head + R"(,"won":false}])",
      head + R"(,"items":null}])",
      head + R"(,"honor":2147483648}])",
      head + R"(,"enemy_portrait":{"gender":1}}])",
      R"([{"id":1,"kind":"arena","source":"A","is_player":false,"enemy_name":"E","won":true}])",
  };
  for (const auto& bad : unreadable)
    EXPECT_FALSE(BattleRecord::deserialize(bad).has_value()) << bad;
  // An empty list is a readable file without fights, unlike the empty text refused above.
  EXPECT_TRUE(BattleRecord::deserialize("[]")->empty());
}

TEST_F(BattleHistoryTest, RecordsFromTheLastFight) {
  tovik_sf_test::LogCapture log({"tovik_sf_lib::battle_history"});
  gs::GameState state;
  // None of these three calls may leave a pending record: the state has no last fight, then there
  // is no state at all, then the last fight exists but carries no result.
  record_fight(&state, key_, BattleKind::Arena, "Arena");
  record_fight(nullptr, key_, BattleKind::Arena, "Arena");
  state.last_fight.emplace();
  record_fight(&state, key_, BattleKind::Dungeon, "Dungeon");
  EXPECT_TRUE(take_pending(key_).empty());
  EXPECT_TRUE(log.contains("Dungeon (Dungeon): no fight result in response, not recording"));

  struct Case {
    std::int64_t silver;
    std::int64_t gold;
  };
  // Gold is the whole hundreds of the silver change: 250 gives 2 and 199 gives 1. A loss of 250
  // gives 0 rather than -2, while the silver field keeps the negative amount.
  const Case cases[] = {{250, 2}, {199, 1}, {-250, 0}, {0, 0}};
  state.last_fight->has_result = true;
  state.last_fight->has_player_won = true;
  for (const auto& c : cases) {
    state.last_fight->silver_change = c.silver;
    record_fight(&state, key_, BattleKind::Fortress, "Fortress");
  }
  // Taking the pending records also empties the list, so the fight recorded further down is found
  // at index 0.
  auto records = take_pending(key_);
  ASSERT_EQ(records.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].silver, cases[i].silver);
    EXPECT_EQ(records[i].gold, cases[i].gold);
    EXPECT_FALSE(records[i].xp || records[i].honor || records[i].mushrooms) << "zero changes are left out";
    // No opponent was passed to record_fight, so the record falls back to a fixed name and does
    // not count as a player.
    EXPECT_EQ(records[i].enemy_name, "Enemy");
    EXPECT_FALSE(records[i].is_player);
  }
  EXPECT_EQ(records[1].id, records[0].id + 1);

  state.last_fight->xp_change = 150;
  state.last_fight->honor_change = -20;
  state.last_fight->mushroom_change = 1;
  state.last_fight->item_won.emplace();
  state.last_fight->item_won->typ = gs::ItemType::of(gs::ItemType::Kind::Weapon);
  gs::OtherPlayer opponent;
  opponent.name = "Bob";
  opponent.level = 77;
  opponent.class_ = gs::Class::Mage;
  opponent.race = gs::Race::DarkElf;
  opponent.portrait.hair = 9;
  // With an opponent given, name, level, class, race and portrait come from that player, while the
  // winnings still come from the state's last fight. Class, race and item type are stored as text.
  record_fight(&state, key_, BattleKind::Arena, "Arena", &opponent);
  const auto player = take_pending(key_).at(0);
  EXPECT_TRUE(player.is_player);
  EXPECT_EQ(player.enemy_name, "Bob");
  EXPECT_EQ(player.enemy_level, 77);
  EXPECT_EQ(player.enemy_class, "Mage");
  EXPECT_EQ(player.enemy_race, "DarkElf");
  EXPECT_EQ(player.enemy_portrait->hair, 9);
  EXPECT_EQ(player.xp, 150);
  EXPECT_EQ(player.honor, -20);
  EXPECT_EQ(player.mushrooms, 1);
  EXPECT_EQ(player.items, std::vector<std::string>{"Weapon"});
}

TEST_F(BattleHistoryTest, NumbersStayUniqueAcrossThreads) {
  // One list per thread, all created up front, so the threads share nothing but the numbering
  // under test and the references they hold stay valid.
  std::vector<std::vector<std::uint64_t>> ids(8);
  {
    // The threads join when this scope closes, so the lists are complete before they are merged.
    std::vector<std::jthread> threads;
    for (auto& mine : ids)
      threads.emplace_back([&mine] {
        for (int i = 0; i < 500; ++i)
          mine.push_back(new_record(BattleKind::Quest, "Quest", "Enemy", true).id);
      });
  }
  std::set<std::uint64_t> all;
  for (const auto& mine : ids)
    all.insert(mine.begin(), mine.end());
  // A set drops duplicates, so a single number handed out twice would leave fewer than 4000.
  EXPECT_EQ(all.size(), 8u * 500u);
  const auto now_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
  // The allowance of 1,000,000 ms is nearly 17 minutes, ample for 4000 numbers counted up from the
  // clock, yet a seed in microseconds would be about a thousand times too large.
  EXPECT_LE(*all.rbegin(), now_ms + 1'000'000) << "seeded from the clock in milliseconds";
}

TEST_F(BattleHistoryTest, FlushKeepsTheNewest400AndTheCacheFollows) {
  std::vector<BattleRecord> first;
  for (std::uint64_t i = 0; i < 401; ++i)
    first.push_back(new_record(BattleKind::Arena, "Arena", "E", i % 2 == 0));
  // With 401 records and room for 400, only first[0] has to go, which leaves first[1] at the
  // front.
  const auto oldest_kept = first[1].id;
  ASSERT_TRUE(append_records(folder(), key_, first));
  auto stored = records_for(folder(), key_);
  ASSERT_EQ(stored.size(), 400u);
  EXPECT_EQ(stored.front().id, oldest_kept);
  struct stat info {};
  ASSERT_EQ(::stat(path(folder(), key_).c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A retention sweep rewrote the file: the next flush starts from the file, not the old cache.
  {
    // The inner scope lets go of the lock before the next append_records, which needs the same
    // lock.
    files::FileLock lock(path(folder(), key_));
    ASSERT_TRUE(files::replace_file(path(folder(), key_), BattleRecord::serialize({stored.back()})));
  }
  ASSERT_TRUE(append_records(folder(), key_, {new_record(BattleKind::Quest, "Quest", "E", true)}));
  // One record left by the rewrite plus the new one. Starting from the cached list would have
  // given 400 again.
  EXPECT_EQ(records_for(folder(), key_).size(), 2u);

  // Without this the cached list would answer and the damaged file would never be read. Damaged
  // content yields an empty list, and a file with .bad added to its name has to appear.
  clear_cache();
  std::ofstream(path(folder(), key_)) << "[{broken";
  EXPECT_TRUE(records_for(folder(), key_).empty());
  EXPECT_TRUE(std::filesystem::exists(path(folder(), key_).string() + ".bad"));
}

// The disk fills after A and frees again before D: B and C, kept by the cache meanwhile, reach the file.
TEST_F(BattleHistoryTest, FightsAFailedWriteLeftOutReachTheFileWithTheNextWrite) {
  // The file size limit and the ignored signal apply to a whole process, so a child takes them on.
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
  // process. The exit codes 1 to 4 tell which step went wrong.
  const auto child = tovik_sf_test::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const auto fight = [](const char* name) { return new_record(BattleKind::Arena, "Arena", name, true); };
    const auto names = [&] {
      std::string all;
      for (const auto& record : records_for(folder(), key_))
        all += record.enemy_name;
      return all;
    };
    if (!append_records(folder(), key_, {fight("A")})) _exit(1);
    // Sixteen bytes are less than one record needs, so writes fail. Only the soft limit is
    // lowered, because an unprivileged process could not raise a lowered hard limit again.
    rlimit limit{16, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool b = append_records(folder(), key_, {fight("B")});
    const bool c = append_records(folder(), key_, {fight("C")});
    // Both appends must report failure and still leave their fights visible through records_for.
    if (b || c || names() != "ABC") _exit(2);
    limit.rlim_cur = RLIM_INFINITY;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (!append_records(folder(), key_, {fight("D")}) || names() != "ABCD") _exit(3);
    // Emptying the cache makes the last check read the file itself.
    clear_cache();
    _exit(names() == "ABCD" ? 0 : 4);
  });
  EXPECT_TRUE(child.exited_with(0)) << child.status;
}

TEST_F(BattleHistoryTest, OldNamesAreReadAndDifferentNamesNeverMeet) {
  std::filesystem::create_directories(folder());
  // The older naming turned punctuation into underscores, so different keys could share a file:
  // "s|a.b" and "s|a_b" would both become s_a_b. The last check below makes sure that they no
  // longer do.
  std::ofstream(folder() / "https___s1_sfgame_net__Anna.json")
      << BattleRecord::serialize({new_record(BattleKind::Tower, "Tower", "E", true)});
  EXPECT_EQ(records_for(folder(), key_).size(), 1u);
  ASSERT_TRUE(append_records(folder(), key_, {new_record(BattleKind::Tower, "Tower", "E", true)}));
  EXPECT_EQ(read_file(folder(), key_).size(), 2u) << "carried over from the old name";

  ASSERT_TRUE(append_records(folder(), "s|a.b", {new_record(BattleKind::Tower, "Tower", "E", true)}));
  EXPECT_TRUE(read_file(folder(), "s|a_b").empty());
}

// A flush that comes while the view reads the file for the cache: it waits for the read, so the cache
// ends with the flushed fight rather than the list read before it.
struct FlushDuringRead {
  // The hooks are set to plain functions that capture nothing, so everything they share has to be
  // static. The mutex guards the two flags.
  static inline std::mutex lock;
  static inline std::condition_variable changed;
  static inline bool flush_waits = false;
  static inline bool flushed = false;
  static inline std::filesystem::path file;
  static inline std::function<void()> flush;
  static inline std::jthread flusher;

  static void contended(const std::filesystem::path& path) {
    // Waits for locks on other files say nothing about this flush and are ignored.
    if (path != file) return;
    std::lock_guard guard(lock);
    flush_waits = true;
    changed.notify_all();
  }
  // Runs once, between the read and the caching: the flush either lands or waits for the locks.
  static void after_read() {
    // Cleared before the thread starts, so a read made by the flush cannot enter this function
    // again and replace the thread it runs on.
    history_hooks::after_read = nullptr;
    flusher = std::jthread([] {
      flush();
      std::lock_guard guard(lock);
      flushed = true;
      changed.notify_all();
    });
    std::unique_lock guard(lock);
    // Waiting for `flushed` alone would deadlock when the reader holds the lock the flush needs,
    // so a flush seen waiting is enough to go on.
    changed.wait(guard, [] { return flush_waits || flushed; });
  }
};

TEST_F(BattleHistoryTest, AFlushDuringTheViewsReadLeavesTheCacheCurrent) {
  ASSERT_TRUE(append_records(folder(), key_, {new_record(BattleKind::Hellevator, "Hellevator", "A", true)}));
  clear_cache();
  FlushDuringRead::file = path(folder(), key_);
  FlushDuringRead::flush = [&] {
    append_records(folder(), key_, {new_record(BattleKind::Hellevator, "Hellevator", "B", false)});
  };
  files::file_lock_hooks::contended = &FlushDuringRead::contended;
  history_hooks::after_read = &FlushDuringRead::after_read;
  EXPECT_EQ(records_for(folder(), key_).size(), 1u) << "the list as it was read";
  // The join comes before the hooks are cleared, since the flushing thread may still call one, and
  // before the second look, since the fight B may not have landed yet.
  FlushDuringRead::flusher.join();
  files::file_lock_hooks::contended = nullptr;
  history_hooks::after_read = nullptr;
  const auto cached = records_for(folder(), key_);
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached.back().enemy_name, "B");
}

TEST_F(BattleHistoryTest, ScrapbookItemsAmendTheRecentFight) {
  auto fight = new_record(BattleKind::Scrapbook, "Scrapbook", "E", true);
  const auto made = fight.timestamp;
  add_pending(key_, fight);
  // The fight is only pending at first, so the two amendments change the waiting record. They add
  // up, 1 + 3 = 4, and each leaves its own line in the items, with singular or plural wording.
  EXPECT_TRUE(amend_scrapbook(folder(), key_, 1, made + 10min));
  EXPECT_TRUE(amend_scrapbook(folder(), key_, 3, made + 10min));
  auto waiting = take_pending(key_);
  EXPECT_EQ(waiting[0].scrapbook_items, 4u);
  EXPECT_EQ(waiting[0].items, (std::vector<std::string>{"+1 scrapbook item", "+3 scrapbook items"}));

  ASSERT_TRUE(append_records(folder(), key_, waiting));
  EXPECT_FALSE(amend_scrapbook(folder(), key_, 1, made + 20min)) << "20 minutes later no fight qualifies";
  clear_cache();  // as a retention sweep leaves it: the amendment reads the file it holds the lock of
  // The fight is now in the file, and 14 minutes after it still qualifies. The count goes from 4
  // to 6, and the cache is emptied again so that the total is read from disk.
  EXPECT_TRUE(amend_scrapbook(folder(), key_, 2, made + 14min));
  clear_cache();
  EXPECT_EQ(records_for(folder(), key_)[0].scrapbook_items, 6u);
}

TEST_F(BattleHistoryTest, AKilledWriterLeavesAFileThatReads) {
  // A good file exists before the first kill, so an empty result later can only mean that a write
  // damaged or lost it.
  ASSERT_TRUE(append_records(folder(), key_, {new_record(BattleKind::Arena, "Arena", "E", true)}));
  for (int round = 0; round < 3; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 400 names of 200 characters make each write at least 80,000 bytes long, which gives the
      // kill a fair chance of landing inside one.
      std::vector<BattleRecord> many;
      for (int i = 0; i < 400; ++i)
        many.push_back(new_record(BattleKind::Arena, "Arena", std::string(200, 'x'), true));
      for (;;)
        append_records(folder(), key_, many);
    }
    // The waits of 30, 50 and 70 ms stop the writer at different points of its endless loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + round * 20));
    kill(child, SIGKILL);
    // Collecting the child makes sure that the writer is gone before the file is examined.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(read_file(folder(), key_).empty()) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(path(folder(), key_).string() + ".bad"));
  }
}

}  // namespace
}  // namespace tovik_sf_lib::battle_history
