/*
 * Runs whole autopilot passes for made-up characters on a fake clock and checks the configuration
 * a pass returns, the state it caches and the file it writes. ArWorld holds what a pass needs; a
 * test changes its fields, moves the clock and calls pass() again, then reads the state through
 * the same JSON call as the page. Cached states and test hooks are shared by the whole process, so
 * they must be cleared between tests.
 */
#include "app/bot/settings_autopilot/mod.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/files/atomic_file.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::bot::settings_autopilot {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace gs = tovik_sf_core::gamestate;

// The tests that expect a trial use this address together with the experiments switch. The others
// stay on the private one, where a pass with a bag of three makes a single entry.
constexpr std::string_view kArOfficial = "https://s1.sfgame.net/";
constexpr std::string_view kArPrivate = "https://private.example.org/";

// A character on a fake clock with a temporary data folder; the bag has ten places, one of them free.
struct ArWorld {
  tovik_sf_test::TempDataFolder data;
  tovik_sf_test::FakeClock clock;
  config::BotConfig config;
  gs::GameState game;
  std::vector<StatSnapshot> snapshots;
  std::string server{kArPrivate};
  std::string name = "Anna";

  // Cached states outlive a test within one process; without this, Anna would begin with the
  // entries of the test before.
  ArWorld() {
    forget_states_for_testing();
    config.settings_autopilot = true;
    game.character.backpack.resize(10);
  }
  // Clears the hook here as well, so that a test leaving early through a failed ASSERT does not
  // hand it on to the next.
  ~ArWorld() {
    during_pass_for_testing = nullptr;
    forget_states_for_testing();
  }

  // Returns the configuration to play with and leaves config as the user set it, so a test plays
  // the user by changing config between two calls.
  config::BotConfig pass() { return run(config, game, server, name, snapshots, clock); }
  // Reads what the page would see. ASSERT is not possible in a function that returns a value, so
  // an unreadable state is reported and an empty one returned.
  Zustand state() const {
    auto read = zustand_from_json(settings_autopilot_state_json(server, name));
    EXPECT_TRUE(read);
    return read ? *read : Zustand{};
  }
  fs::path file() const { return *settings_autopilot_path(server, name); }
  std::string file_text() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The cast gives one fixed unit, as the tick of system_clock differs between standard libraries.
  Instant now() const { return std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now()); }
  void wait(std::chrono::nanoseconds d) { clock.advance(d); }
  // A bag of `places` slots, all of them filled but the first when `room`.
  void bag(std::size_t places, bool room) {
    game.character.backpack.assign(places, gs::Item{});
    if (room) game.character.backpack[0].reset();
  }
};

TEST(SettingsAutopilotRun, ATrialIsMeasuredFromSnapshotsKeptAndGoesOnProposing) {
  ArWorld w;
  w.server = kArOfficial;
  w.config.settings_autopilot_experiments = true;
  const Instant day0 = w.now();
  double progress = 10;
  // Splits progress into level and experience: 10.25 becomes level 10 with 250,000,000 of the
  // 1,000,000,000 points to the next level.
  const auto snapshot = [&] {
    StatSnapshot s;
    s.timestamp = w.now();
    s.level = static_cast<std::uint16_t>(std::floor(progress));
    s.next_level_xp = 1'000'000'000;
    s.experience = static_cast<std::uint64_t>(std::llround((progress - std::floor(progress)) * 1e9));
    w.snapshots.push_back(s);
  };
  for (int d = 0; d < 20; ++d) {
    const Instant base = day0 + std::chrono::days(d);
    // Each day has a snapshot at 0:30 after its start, passes at 12:00 and 13:00 and a snapshot at
    // 23:30. Waiting is reckoned from the day's start, so the steps cannot drift.
    w.wait(base + 30min - w.now());
    snapshot();
    w.wait(12h - 30min);
    (void)w.pass();
    w.wait(1h);
    const auto played = w.pass();
    if (d >= 16) {
      EXPECT_TRUE(played.event_planner) << "day " << d;  // the kept result
    }
    // The candidate gains a fifth more.
    w.wait(10h + 30min);
    // The snapshots are 23 hours apart, so the day's rate of 1.0 or 1.2 levels counts for 23/24.
    // It follows the configuration the pass returned, which is how the trial's choice shows up in
    // its own measurements.
    progress += (played.event_planner ? 1.2 : 1.0) * 23 / 24;
    snapshot();
  }
  const auto s = w.state();
  ASSERT_FALSE(s.versuche_fertig.empty());
  const auto& kept = s.versuche_fertig[0];
  EXPECT_EQ(kept.kandidat, "event-planer");
  EXPECT_EQ(kept.urteil, Urteil::Behalten) << kept.grund;
  EXPECT_EQ(kept.bloecke, 4u);
  EXPECT_EQ(kept.start, std::chrono::floor<std::chrono::days>(day0));
  EXPECT_EQ(kept.ende, std::chrono::floor<std::chrono::days>(day0) + std::chrono::days(16));
  // Comes to 0.2 / 1.1, about 0.1818: the gap between the two simulated rates, 1.2 and 1.0, over
  // their mean.
  EXPECT_NEAR(kept.mittel, 0.4 * 0.5 / 1.1, 1e-6);
  ASSERT_TRUE(s.eintraege.contains("event_planner"));
  EXPECT_EQ(s.eintraege.at("event_planner").regel, "versuch:event-planer");
  EXPECT_EQ(s.eintraege.at("event_planner").quelle, Quelle::versuch);
  // The user's configuration was never changed, and the baseline holds its two fields.
  EXPECT_FALSE(w.config.event_planner);
  EXPECT_EQ(s.eintraege.at("min_mushrooms").wert, Json::number_unsigned_t(100));
  EXPECT_EQ(s.eintraege.at("legendary_dungeon_max_actions").quelle, Quelle::grundlinie);
}

TEST(SettingsAutopilotRun, AFieldTheUserTakesBackIsNeverProposedAgain) {
  ArWorld w;
  w.bag(3, true);
  // With three places the pass asks for 2 free slots; the user's 5 below differs from it, and that
  // is what marks the field as taken back.
  EXPECT_EQ(w.pass().keep_slots_free, 2u);
  w.config.keep_slots_free = 5;
  w.wait(1min);
  EXPECT_EQ(w.pass().keep_slots_free, 5u);
  // Further passes must neither change the value nor add lines: the log stays at three, the
  // setting, the user's decision and a single refusal.
  for (int k = 0; k < 3; ++k) {
    w.wait(1min);
    EXPECT_EQ(w.pass().keep_slots_free, 5u);
  }
  const auto s = w.state();
  EXPECT_TRUE(s.eintraege.empty());
  EXPECT_EQ(s.nutzer_entschieden, std::set<std::string>{"keep_slots_free"});
  ASSERT_EQ(s.protokoll.size(), 3u);
  EXPECT_EQ(s.protokoll[1].was, ZeileKind::nutzer_hat_entschieden);
  EXPECT_EQ(s.protokoll[1].von, Json::number_unsigned_t(2));
  EXPECT_EQ(s.protokoll[1].nach, Json::number_unsigned_t(5));
  EXPECT_EQ(s.protokoll[2].was, ZeileKind::abgelehnt);  // once, for this rule and value
  EXPECT_TRUE(
      s.protokoll[2].grund.starts_with("der Nutzer hat das Feld selbst geaendert (\"Plaetze frei halten\""));
}

TEST(SettingsAutopilotRun, SwitchingOffWindsDownAndThenLeavesTheStateAlone) {
  ArWorld w;
  w.server = kArOfficial;
  w.config.settings_autopilot_experiments = true;
  w.bag(3, true);
  (void)w.pass();
  w.wait(1min);
  (void)w.pass();  // the guard layer is steady now: a trial starts
  auto s = w.state();
  // The three are keep_slots_free and the two baseline fields. An entry for event_planner depends
  // on whether the trial begins with its candidate switched on, so it is left out of the count.
  ASSERT_EQ(s.eintraege.size() - (s.eintraege.contains("event_planner") ? 1 : 0), 3u);
  ASSERT_TRUE(s.versuch);
  const auto held = s.eintraege.size();

  w.config.settings_autopilot = false;
  w.wait(1min);
  // The pass that finds the autopilot off already returns the user's own values, and it takes back
  // every entry and the trial in one go.
  EXPECT_EQ(w.pass(), w.config);
  s = w.state();
  EXPECT_TRUE(s.eintraege.empty());
  EXPECT_FALSE(s.versuch);
  ASSERT_EQ(s.versuche_fertig.size(), 1u);
  EXPECT_EQ(s.versuche_fertig[0].urteil, Urteil::Abgebrochen);
  EXPECT_EQ(s.versuche_fertig[0].grund, "Einstellungs-Autopilot ausgeschaltet");
  std::size_t off_lines = 0;
  for (const auto& z : s.protokoll)
    off_lines += z.grund == "Einstellungs-Autopilot ausgeschaltet" ? 1 : 0;
  EXPECT_EQ(off_lines, held + 1);  // every entry, and the trial's end

  const auto lines = s.protokoll.size();
  w.wait(1h);
  EXPECT_EQ(w.pass(), w.config);
  // A second pass while switched off finds nothing left to undo and so logs nothing.
  EXPECT_EQ(w.state().protokoll.size(), lines);
}

TEST(SettingsAutopilotRun, SignificantChangesAreWrittenAtOnceTheRestAfter600Seconds) {
  ArWorld w;
  (void)w.pass();  // konto and the bag's memory only
  EXPECT_FALSE(fs::exists(w.file()));
  EXPECT_EQ(w.state().konto, "https://private.example.org/|Anna");
  // The 600 s run from the first pass, although that one wrote nothing.
  w.wait(599s);
  (void)w.pass();
  EXPECT_FALSE(fs::exists(w.file()));
  w.wait(1s);
  (void)w.pass();
  ASSERT_TRUE(fs::exists(w.file()));
  // Readable and writable by the owner alone.
  EXPECT_EQ(fs::status(w.file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto stored = zustand_from_json(w.file_text());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->konto, "https://private.example.org/|Anna");
  EXPECT_TRUE(stored->eintraege.empty());

  // Now a new entry appears, which counts as significant: one second after the last write it is
  // already in the file.
  w.bag(3, true);
  w.wait(1s);
  (void)w.pass();
  stored = zustand_from_json(w.file_text());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->eintraege.contains("keep_slots_free"));
  EXPECT_EQ(w.file_text(), zustand_to_pretty_json(w.state()));

  // A kill between the write and the rename keeps the old file.
  const auto before = w.file_text();
  w.config.keep_slots_free = 9;  // taken back: significant
  // The hook is set inside the child, so the parent's writes stay untouched. SIGKILL cannot be
  // caught, which leaves no chance to tidy up before the rename.
  const auto child = tovik_sf_test::run_in_child([&] {
    files::atomic_file_hooks::before_rename = [] { ::raise(SIGKILL); };
    w.wait(1s);
    (void)w.pass();
  });
  ASSERT_TRUE(child.killed_by(SIGKILL));
  EXPECT_EQ(w.file_text(), before);
}

// 0 before any write, 1 while the first write is stopped before its rename, 2 once the test lets
// it go on.
std::atomic<int> ar_write_stage{0};

// Gives up after five seconds, so a stage that never comes fails the test instead of hanging it.
bool ar_wait_for_stage(int stage) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ar_write_stage.load() != stage)
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

TEST(SettingsAutopilotRun, AWriteUnderWayHoldsNoOneElseUp) {
  ArWorld w;
  w.bag(3, true);
  ar_write_stage = 0;
  // The first write stops before its rename until the test lets it go on.
  files::atomic_file_hooks::before_rename = [] {
    // Only the first caller gets 0 back from the exchange and waits; a write by another character
    // sees 1 and passes through.
    if (ar_write_stage.exchange(1) == 0) (void)ar_wait_for_stage(2);
  };
  std::thread first([&] { (void)w.pass(); });
  ASSERT_TRUE(ar_wait_for_stage(1));
  auto other = std::async(std::launch::async, [&] {
    return run(w.config, w.game, w.server, "Bert", w.snapshots, w.clock).keep_slots_free;
  });
  // Three seconds are less than the five after which the stopped write would go on by itself, so
  // finishing in time shows that Bert did not wait for it.
  const bool went_on = other.wait_for(3s) == std::future_status::ready;
  EXPECT_TRUE(went_on) << "another character waited for the write";
  if (went_on) {
    EXPECT_EQ(w.state().eintraege.size(), 1u);  // the page sees the whole pass
  }
  ar_write_stage = 2;
  EXPECT_EQ(other.get(), 2u);
  // The file is compared only after the join, since until then the rename may still be to come.
  first.join();
  files::atomic_file_hooks::before_rename = nullptr;
  EXPECT_EQ(w.file_text(), zustand_to_pretty_json(w.state()));
}

TEST(SettingsAutopilotRun, AFailedWriteIsTriedAgainAfter600Seconds) {
  ArWorld w;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::settings_autopilot"});
  fs::create_directories(w.data.data_dir());
  // A plain file where the folder belongs, so nothing can be written below it.
  std::ofstream(w.data.data_dir() / "settings-autopilot") << "in the way";
  w.bag(3, true);
  (void)w.pass();
  ASSERT_EQ(log.count("nicht geschrieben"), 1u);
  for (const auto& line : log.lines()) {
    const auto at = line.find(" nicht geschrieben: ");
    if (at == std::string::npos) continue;
    // The file once, then the system's reason alone.
    EXPECT_TRUE(
        line.starts_with("Einstellungs-Autopilot: " + (w.data.data_dir() / "settings-autopilot").string()))
        << line;
    EXPECT_EQ(line.find('/', at), std::string::npos) << line;
  }
  w.config.keep_slots_free = 9;
  // One second short of the wait: a failure holds back even a significant change, which otherwise
  // goes out at once.
  w.wait(599s);
  (void)w.pass();  // significant, but within 600 s of the failure
  EXPECT_EQ(log.count("nicht geschrieben"), 1u);
  w.wait(1s);
  (void)w.pass();
  EXPECT_EQ(log.count("nicht geschrieben"), 2u);
  // With the way clear, the next attempt writes the state as it is now, including the decision
  // made while writing was impossible.
  fs::remove(w.data.data_dir() / "settings-autopilot");
  w.wait(600s);
  (void)w.pass();
  auto stored = zustand_from_json(w.file_text());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->nutzer_entschieden, std::set<std::string>{"keep_slots_free"});
}

TEST(SettingsAutopilotRun, EachCharacterKeyHasAFileOfItsOwn) {
  ArWorld w;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::settings_autopilot"});
  // Gives every character an entry on its first pass, so each file is written without a wait.
  w.bag(3, true);
  const auto dir = w.data.data_dir() / "settings-autopilot";
  // An old-named file of "A.B" (the name "A_B" maps to the same file).
  Zustand old;
  old.konto = std::string(kArPrivate) + "|A.B";
  old.nutzer_entschieden = {"juice_enable"};
  fs::create_directories(dir);
  std::ofstream(dir / "https___private_example_org__A_B.json") << zustand_to_pretty_json(old);
  ASSERT_EQ(*settings_autopilot_legacy_path(kArPrivate, "A.B"),
            dir / "https___private_example_org__A_B.json");

  // Both names lead to the same old file, and the konto stored in it decides whose it is: A.B
  // takes it over, A_B does not.
  for (const char* name : {"A.B", "A_B"}) {
    w.name = name;
    (void)w.pass();
  }
  w.name = "A.B";
  const auto dotted = zustand_from_json(w.file_text());
  w.name = "A_B";
  const auto underscored = zustand_from_json(w.file_text());
  ASSERT_TRUE(dotted && underscored);
  EXPECT_EQ(dotted->konto, std::string(kArPrivate) + "|A.B");
  EXPECT_EQ(dotted->nutzer_entschieden, old.nutzer_entschieden);  // carried over from the old name
  EXPECT_EQ(underscored->konto, std::string(kArPrivate) + "|A_B");
  EXPECT_TRUE(underscored->nutzer_entschieden.empty());  // the old file belongs to another character
  EXPECT_NE(*settings_autopilot_path(kArPrivate, "A.B"), *settings_autopilot_path(kArPrivate, "A_B"));
  // The old file stays where it is after being carried over.
  EXPECT_TRUE(fs::exists(dir / "https___private_example_org__A_B.json"));

  // A file that does not read is kept aside once; the character starts empty.
  w.name = "Broken";
  // Cut off in the middle, so it does not parse; the same bytes must turn up again in the .bad
  // copy.
  std::ofstream(w.file()) << "{\"konto\":";
  (void)w.pass();
  EXPECT_EQ(log.count("nicht lesbar"), 1u);
  std::ifstream bad(w.file().string() + ".bad");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), "{\"konto\":");
  auto fresh = zustand_from_json(w.file_text());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->konto, std::string(kArPrivate) + "|Broken");
}

TEST(SettingsAutopilotRun, ThePageSeesTheCacheElseTheFileElseTheEmptyState) {
  ArWorld w;
  const std::string empty = zustand_to_json(Zustand{});
  EXPECT_EQ(settings_autopilot_state_json(w.server, w.name), empty);
  // The konto is a text no pass would make up, so finding it again shows which source was read.
  Zustand stored;
  stored.konto = "from the file";
  fs::create_directories(w.file().parent_path());
  std::ofstream(w.file()) << zustand_to_pretty_json(stored);
  EXPECT_EQ(settings_autopilot_state_json(w.server, w.name), zustand_to_json(stored));
  w.config.settings_autopilot = false;  // loads the file into the cache, changes nothing
  (void)w.pass();
  w.config.settings_autopilot = true;
  w.bag(3, true);
  (void)w.pass();
  // The new entry stands beside the konto from the file, so the pass went on from the loaded state
  // and did not begin an empty one.
  EXPECT_EQ(w.state().eintraege.size(), 1u);
  EXPECT_EQ(w.state().konto, "from the file");
}

TEST(SettingsAutopilotRun, AnAbortedPassPoisonsTheLockForEveryone) {
  ArWorld w;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::settings_autopilot"});
  w.bag(3, true);
  // Throws in the middle of a pass, when the shared state may be half changed.
  during_pass_for_testing = [] { throw std::runtime_error("boom"); };
  EXPECT_THROW((void)w.pass(), std::runtime_error);
  during_pass_for_testing = nullptr;
  // From then on a pass gives back the user's configuration untouched, for Bert as well, who had
  // no part in the failure; the log has one line for all of it.
  for (const char* name : {"Anna", "Bert"}) {
    w.name = name;
    EXPECT_EQ(w.pass(), w.config);
  }
  EXPECT_EQ(log.count("abgebrochen"), 1u);
  // The page then reads the file, never the half-changed cache.
  w.name = "Anna";
  // No file was written before the failure, so the page gets the empty state.
  EXPECT_EQ(settings_autopilot_state_json(w.server, w.name), zustand_to_json(Zustand{}));
}

}  // namespace
}  // namespace tovik_sf_lib::bot::settings_autopilot
