// The legendary dungeon's ladder, event window, notices and traces over built game states.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/command/command.hpp"
#include "core/command/json_form.hpp"
#include "core/json/dom.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace ld = tovik_sf_lib::bot::legendary_dungeon;
namespace gs = tovik_sf_core::gamestate;
using namespace std::chrono_literals;
using tovik_sf_core::command::DoorType;
using ActionKind = ld::LdAction::Kind;
using RunStatus = gs::LegendaryDungeonStatus;

// Counters, marks and progress in the registry are looked up by this string. The run states below
// carry the same key, so what a decision records can be read back through it.
constexpr char kLdRunKey[] = "https://s1.sfgame.net/|Anna";

// Member order matters: regs is built from clock and dir, so both must be declared before it, and
// they outlive it on destruction.
struct LadderFixture {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path())};
  tovik_sf_lib::config::BotConfig config;
  gs::GameState state;
  // Noon on 10 January 2025, fixed. Advancing clock moves cooldowns and parking, while the event
  // window is judged against this value, so the two times can be moved separately.
  tovik_sf_core::LocalDateTime now{
      std::chrono::sys_days{std::chrono::January / 10 / 2025}.time_since_epoch() + 12h};

  LadderFixture() {
    // This state lives outside the fixture and is shared by the whole process, so it is pointed at
    // the temporary folder before a test uses it.
    ld::reset_gelernt_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    ld::reset_ld_runs_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
    // With no reserve, no general budget and 100 mushrooms in hand, the revive tests depend on
    // their own switch and budget.
    config.min_mushrooms = 0;
    config.mushroom_budget_enabled = false;
    state.character.mushrooms = 100;
    auto& e = state.legendary_dungeon;
    e.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
    // The window runs from one day before now to three days after, so the event is open unless a
    // test changes it.
    e.start = std::chrono::floor<std::chrono::seconds>(now) - 24h;
    e.end = std::chrono::floor<std::chrono::seconds>(now) + 72h;
    auto& run = e.active.emplace();
    run.max_hp = 1000;
    run.current_hp = 1000;
    run.current_floor = 3;
    run.max_floor = 100;
  }
  ~LadderFixture() {
    // Runs while dir still exists, as members are destroyed after this body. Later tests are thus
    // not left pointing at a deleted folder.
    ld::reset_gelernt_for_testing({});
    ld::reset_ld_runs_for_testing({});
  }
  gs::LegendaryDungeon& run() { return *state.legendary_dungeon.active; }
  // The caller keeps r, because a decision also leaves results in it: the on_send callbacks and
  // the early_entry flag.
  std::optional<ld::LdAction> decide(const RunStatus& status, ld::LdRunState& r) {
    ld::LdDecideEnv env{regs.legendary_dungeon, regs.mushroom_guard, state, now};
    return ld::ld_decide(status, r, config, env);
  }
  // For tests that need just the action. The run state is dropped on return, and callbacks queued
  // in on_send are dropped with it, unrun.
  std::optional<ld::LdAction> decide(const RunStatus& status) {
    ld::LdRunState r;
    r.key = kLdRunKey;
    return decide(status, r);
  }
  // Writes room type and encounter into the active run as well as the status, so both agree
  // whichever one the ladder reads. The change to the run stays for later calls.
  RunStatus room(gs::RoomType t, gs::RoomEncounter::Kind e, gs::RoomStatus s = gs::RoomStatus::Entered) {
    RunStatus status;
    status.kind = RunStatus::Kind::Room;
    status.room_type = t;
    status.encounter.kind = e;
    status.room_stage = s;
    run().room_type = t;
    run().encounter.kind = e;
    return status;
  }
  RunStatus healing(std::uint8_t percent) {
    RunStatus status;
    status.kind = RunStatus::Kind::Healing;
    status.healing_known = true;
    status.healed_percent = percent;
    return status;
  }
};

// Door one has to be strictly better: 80 against 80 stays with door zero. A missing score loses to
// 0 but not to -5, so a door known to be bad does not beat an unknown one.
TEST(LdLadder, DoorChoiceTakesTheBetterScoredDoorAndDoorZeroOtherwise) {
  using Scores = std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>;
  const struct {
    Scores scores;
    std::size_t door;
  } cases[] = {
      {{std::nullopt, std::nullopt}, 0},
      {{std::nullopt, -5}, 0},
      {{-14, 0}, 1},
      {{-1, -1}, 0},
      {{std::nullopt, 0}, 1},
      {{50, 80}, 1},
      {{80, 80}, 0},
      {{80, std::nullopt}, 0},
  };
  // In the failure text 999 marks a missing score.
  for (const auto& c : cases)
    EXPECT_EQ(ld::ld_door_choice(c.scores), c.door)
        << c.scores.first.value_or(999) << " / " << c.scores.second.value_or(999);
}

TEST(LdLadder, RoomsBossesAndShops) {
  LadderFixture f;
  f.config.legendary_dungeon_climb = false;
  f.config.legendary_dungeon_escape_hp_percent = 50;
  f.run().current_hp = 100;  // well under the escape mark
  // 100 of 1000 life is 10 per cent, below the mark of 50, so an ordinary monster is escaped.
  EXPECT_EQ(f.decide(f.room(gs::RoomType::Generic, gs::RoomEncounter::Kind::Monster))->kind,
            ActionKind::EscapeMonster);
  // Life is still at 10 per cent here: in both kinds of boss room the escape mark does not apply.
  EXPECT_EQ(f.decide(f.room(gs::RoomType::BossRoom, gs::RoomEncounter::Kind::Monster))->kind,
            ActionKind::FightMonster);
  EXPECT_EQ(f.decide(f.room(gs::RoomType::FinalBossRoom, gs::RoomEncounter::Kind::Monster))->kind,
            ActionKind::FightMonster);

  // Even with curse buying on and two keys in hand, an offer of Unknown effect is not taken and
  // the room is left.
  f.config.legendary_dungeon_buy_curses = true;
  f.run().merchant_offers = {gs::MerchantOffer{tovik_sf_core::command::DungeonEffectType::Unknown, 3, 10, 0}};
  f.run().keys = 2;
  EXPECT_EQ(f.decide(f.room(gs::RoomType::KeyToFailureShop, gs::RoomEncounter::Kind::Unknown))->kind,
            ActionKind::LeaveRoom);
  EXPECT_EQ(f.decide(f.room(gs::RoomType::Armory, gs::RoomEncounter::Kind::Unknown))->kind,
            ActionKind::RoomInteract);
  const auto rps = f.decide(
      f.room(gs::RoomType::RockPaperScissors, gs::RoomEncounter::Kind::Unknown, gs::RoomStatus::Special));
  // The text form also shows the chosen move, which the action's kind alone would not.
  EXPECT_EQ(ld::debug_text(*rps), "PlayRPC(Rock)");
  // The Finished stage decides here, not the chest: the room is left although the encounter is
  // still set.
  EXPECT_EQ(
      f.decide(f.room(gs::RoomType::Generic, gs::RoomEncounter::Kind::BronzeChest, gs::RoomStatus::Finished))
          ->kind,
      ActionKind::LeaveRoom);
}

TEST(LdLadder, HealingBuysLifeOnlyWithSwitchBudgetAndUnderEightyOnePercent) {
  LadderFixture f;
  // A target of 100 keeps the healing values below it, so entering the dungeon does not come into
  // play.
  f.config.legendary_dungeon_reentry_percent = 100;
  f.config.use_mushrooms_legendary = true;
  f.config.legendary_dungeon_revive_mushroom_budget = 5;
  f.run().heal_quarter_cost = 2;

  // Kept outside the call because the purchase is counted by callbacks that the decision leaves in
  // on_send.
  ld::LdRunState pass;
  pass.key = kLdRunKey;
  // A purchase adds 20, so 79 would reach 99, while the 81 tried further down would pass 100.
  const auto bought = f.decide(f.healing(79), pass);
  ASSERT_TRUE(bought);
  EXPECT_EQ(ld::debug_text(*bought), "BuyLife { theme: AbyssOfMadness, mushrooms: 2 }");
  // Counted as the purchase goes out, before any answer: 20 % more and 2 mushrooms on the budget. A
  // purchase still waiting to go out has counted nothing.
  EXPECT_EQ(f.regs.legendary_dungeon.revive_spent(kLdRunKey), 0u);
  // Plays the sender's part: the counters move when these callbacks run, not when the decision is
  // made.
  for (const auto& goes_out : pass.on_send)
    goes_out();
  EXPECT_EQ(f.regs.legendary_dungeon.revive_spent(kLdRunKey), 2u);
  EXPECT_EQ(f.regs.legendary_dungeon.life_bought(kLdRunKey), 20);
  // Clears the spent mushrooms and the bought life, so the refusal at 81 comes from the percentage
  // and not from what was bought before.
  f.regs.legendary_dungeon.reset_run_counters(kLdRunKey);

  EXPECT_FALSE(f.decide(f.healing(81)));
  f.regs.legendary_dungeon.add_revive_spent(kLdRunKey, 4);  // 4 + 2 passes the budget of 5
  EXPECT_FALSE(f.decide(f.healing(10)));
  // Puts the budget back to unspent, which leaves the switch as the one reason for the next
  // refusal.
  f.regs.legendary_dungeon.reset_run_counters(kLdRunKey);
  f.config.use_mushrooms_legendary = false;
  EXPECT_FALSE(f.decide(f.healing(10)));
  EXPECT_EQ(f.regs.legendary_dungeon.revive_spent(kLdRunKey), 0u);
}

// The spacing of checks is held in the registry under the run key, so it applies across the fresh
// run states used here.
TEST(LdLadder, HealedToTargetEntersOnlyOnADueReentryCheck) {
  LadderFixture f;
  f.config.legendary_dungeon_reentry_percent = 60;
  ld::LdRunState first;
  first.key = kLdRunKey;
  EXPECT_FALSE(f.decide(f.healing(40), first));  // takes the check while still below the target
  ld::LdRunState second;
  second.key = kLdRunKey;
  // 70 is above the target of 60, but the first call has used up the check and no time has passed.
  EXPECT_FALSE(f.decide(f.healing(70), second));
  f.clock.advance(900s);
  ld::LdRunState third;
  third.key = kLdRunKey;
  const auto enter = f.decide(f.healing(70), third);
  ASSERT_TRUE(enter);
  EXPECT_EQ(ld::debug_text(*enter), "Enter(AbyssOfMadness)");
  // Marked as early because the run is at 70 per cent, not fully healed.
  EXPECT_TRUE(third.early_entry);
  // A refused early entry waits for 100 % from then on.
  f.regs.legendary_dungeon.mark_early_reentry_refused(kLdRunKey);
  // Makes the check due again, so the refusal that follows comes from the mark and not from the
  // spacing.
  f.clock.advance(900s);
  ld::LdRunState fourth;
  fourth.key = kLdRunKey;
  EXPECT_FALSE(f.decide(f.healing(70), fourth));
}

// The third decision gives no action, so a status that stays unknown cannot keep a pass continuing
// without end.
TEST(LdLadder, UnknownStatusesGiveTwoForcedContinues) {
  LadderFixture f;
  RunStatus unknown;
  unknown.kind = RunStatus::Kind::Unknown;
  ld::LdRunState r;
  r.key = kLdRunKey;
  EXPECT_EQ(f.decide(unknown, r)->kind, ActionKind::ForcedContinue);
  EXPECT_EQ(f.decide(unknown, r)->kind, ActionKind::ForcedContinue);
  EXPECT_FALSE(f.decide(unknown, r));
}

TEST(LdBookkeeping, EventWindowAndHealingNotice) {
  LadderFixture f;
  const auto at = std::chrono::floor<std::chrono::seconds>(f.now);
  auto& e = f.state.legendary_dungeon;
  // Close in the past, the event status still names the dungeon without an end: open.
  e.close = at - 1h;
  f.state.event_status =
      gs::EventStatus{{gs::EventKind::Kind::LegendaryDungeon}, at - 2h, std::nullopt, std::nullopt};
  EXPECT_TRUE(ld::legendary_dungeon_event_live(f.state, f.now));
  // Close and start in the future: the event status decides.
  e.close = at + 5h;
  e.start = at + 1h;
  EXPECT_TRUE(ld::legendary_dungeon_event_live(f.state, f.now));
  // Only the kind changes while both future times stay, which shows that the status made the
  // difference.
  f.state.event_status->typ.kind = gs::EventKind::Kind::Hellevator;
  EXPECT_FALSE(ld::legendary_dungeon_event_live(f.state, f.now));

  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::legendary_dungeon::bookkeeping"});
  // Three calls leave two lines, one of them for 20, so not every new percentage is announced.
  for (std::uint8_t p : {10, 15, 20})
    f.regs.legendary_dungeon.healing_notice(kLdRunKey, p);
  EXPECT_EQ(log.count("per cent recovered"), 2u);
  EXPECT_TRUE(log.contains("LD: the run is healing, 20 per cent recovered."));
}

TEST(LdBookkeeping, ParkLastsNineHundredSeconds) {
  LadderFixture f;
  auto& marks = f.regs.legendary_dungeon;
  // Reading a key that was never stored gives zero.
  EXPECT_EQ(marks.revive_spent("never|seen"), 0u);
  marks.store_progress(kLdRunKey, "x", 3, 2);
  marks.park_character(kLdRunKey);
  EXPECT_TRUE(marks.parked(kLdRunKey));
  // Parking clears the fingerprint but keeps the progress entry, so the pointer can still be
  // followed.
  EXPECT_FALSE(marks.progress(kLdRunKey)->fingerprint);
  f.clock.advance(899s);
  // The end is exclusive: still parked at 899 seconds, free at exactly 900.
  EXPECT_TRUE(marks.parked(kLdRunKey));
  f.clock.advance(1s);
  EXPECT_FALSE(marks.parked(kLdRunKey));
}

// --- traces ----------------------------------------------------------------------------------------

struct TraceFolder {
  tovik_sf_test::TempDir dir;
  // Points the shared trace writer at this folder. The ld-traces folder itself is not made here,
  // so tests that write a salt beforehand create it themselves.
  TraceFolder() { ld::reset_ld_traces_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path())); }
  ~TraceFolder() { ld::reset_ld_traces_for_testing({}); }
  std::filesystem::path traces() const { return dir.path() / "ld-traces"; }
  // The file name is derived from salt and key, so this asks the shared writer for its salt and
  // throws if there is none. A file that does not exist gives an empty list.
  std::vector<std::string> lines(std::string_view key) {
    std::ifstream in(traces() /
                     (ld::ld_character_id(ld::ld_traces().ld_trace_salt().value(), key) + ".ndjson"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
};

// A space before the colon does not hide a key: "CryptoKey " is matched and written back with its
// space. Parts without a colon, and keys such as timestamp, pass unchanged.
TEST(LdTraces, RedactionKeepsKeysAsWrittenAndWithholdsCredentials) {
  const auto redacted = ld::redact_answer(
      "sessionid:abc&iadungeon:1/2&CryptoKey :Secret99&plain&sessionids:xyz&Login Count:7&timestamp:5");
  EXPECT_EQ(redacted,
            "sessionid:<removed>&iadungeon:1/2&CryptoKey :<removed>&plain&sessionids:<redacted>&Login "
            "Count:<removed>&timestamp:5");
}

TEST(LdTraces, OneSequenceForAllCharactersAndTheLineForm) {
  TraceFolder folder;
  auto& traces = ld::ld_traces();
  const auto record_for = [](const tovik_sf_core::command::Command& command) {
    ld::LdTraceRecord r;
    r.at = "2025-01-10T12:00:00Z";
    r.cmd = std::string(ld::ld_trace_command_name(command));
    r.args = tovik_sf_core::json::tree_text(tovik_sf_core::command::to_json_value(command));
    // Set but empty, so the line carries "raw":"". The healing record below leaves it unset, and
    // its line has no raw before rtt_ms.
    r.raw = "";
    return r;
  };
  traces.ld_trace_write("a|One", record_for(tovik_sf_core::command::cmd::LegendaryDungeonRoomInteract{}));
  traces.ld_trace_write("b|Two", record_for(tovik_sf_core::command::cmd::LegendaryDungeonMonsterFight{}));
  ld::LdTraceRecord healing;
  healing.at = "2025-01-10T12:00:00Z";
  healing.cmd = ld::kLdNoCommand;
  // The missing second time is left out of the line instead of being written as null.
  healing.healing = ld::LdTraceHealing{"2025-01-10T10:00:00Z", std::nullopt};
  traces.ld_trace_write("a|One", healing);

  const auto one = folder.lines("a|One");
  ASSERT_EQ(one.size(), 2u);
  const auto id = ld::ld_character_id(traces.ld_trace_salt().value(), "a|One");
  // Compares the whole line, which pins field order and spelling. This command is written as
  // "Other", with its own name in args.
  EXPECT_EQ(
      one[0],
      R"({"v":1,"seq":0,"at":"2025-01-10T12:00:00Z","char":")" + id +
          R"(","floor":0,"cmd":"Other","args":"LegendaryDungeonRoomInteract","before":{"hp":0,"max_hp":0,)"
          R"("hp_share":0,"keys":0,"floor":0,"blessings":0,"curses":0,"items_found":0},"raw":"","rtt_ms":0})");
  // Number 1 went to the other character, so this file goes from 0 to 2.
  EXPECT_NE(one[1].find(R"("seq":2,)"), std::string::npos);
  // The delimiter x is needed because the text itself contains a closing bracket followed by a
  // quote, which would end a plain raw string.
  EXPECT_NE(one[1].find(R"x("cmd":"(Zustand ohne Befehl)","before")x"), std::string::npos);
  EXPECT_NE(one[1].find(R"("healing":{"started":"2025-01-10T10:00:00Z"},"rtt_ms":0})"), std::string::npos);
  ASSERT_EQ(folder.lines("b|Two").size(), 1u);
  EXPECT_NE(folder.lines("b|Two")[0].find(R"("seq":1,)"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat((folder.traces() / (id + ".ndjson")).c_str(), &info), 0);
  // The mask drops the file type bits. Trace and salt are for the owner alone, and the folder adds
  // just the owner's search right.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder.traces() / "salt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.traces().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(LdTraces, SaltIsRandomHexOrTheFilesOwn) {
  {
    // Scoped so that this folder's destructor has reset the shared writer before the next folder
    // is set.
    TraceFolder folder;
    const auto salt = ld::ld_traces().ld_trace_salt().value();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::ifstream in(folder.traces() / "salt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), salt);
  }
  const std::string oversized(2048, 'a');
  // Surrounding blanks are trimmed, leaving the 9 characters of "kept-salt". A file of blanks
  // alone counts as empty and gets a new salt of 32 characters.
  for (const auto& [written, kept] :
       {std::pair<std::string, bool>{"  kept-salt \n", true}, {" \n\t", false}, {oversized, false}}) {
    TraceFolder folder;
    std::filesystem::create_directories(folder.traces());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // salt is read.
    std::ofstream(folder.traces() / "salt") << written;
    const auto salt = ld::ld_traces().ld_trace_salt().value();
    EXPECT_EQ(salt == "kept-salt", kept) << salt;
    EXPECT_EQ(salt.size(), kept ? 9u : 32u);
  }
  // An oversized file is not read: it is kept aside and the new salt takes its place.
  TraceFolder folder;
  std::filesystem::create_directories(folder.traces());
  std::ofstream(folder.traces() / "salt") << oversized;
  // Asking for the salt is what moves the bad file aside, so this must come before the check for
  // salt.bad.
  EXPECT_EQ(ld::ld_traces().ld_trace_salt().value().size(), 32u);
  EXPECT_TRUE(std::filesystem::exists(folder.traces() / "salt.bad"));
}

// A failed random source gives no salt rather than a guessable one: no line, one warning, and the
// next write after the source recovers is traced.
TEST(LdTraces, NoSaltNoTrace) {
  TraceFolder folder;
  bool fails = true;
  // A separate writer with its own random source. It gets the parent path because it adds the
  // ld-traces folder itself.
  ld::LdTraces traces(tovik_sf_lib::files::fixed_data_folder(folder.traces().parent_path()),
                      [&](std::size_t n) -> std::optional<std::string> {
                        if (fails) return std::nullopt;
                        return std::string(n, '\x01');
                      });
  tovik_sf_test::LogCapture log({"tovik_sf_lib::bot::legendary_dungeon::bookkeeping"});
  ld::LdTraceRecord r;
  r.cmd = ld::kLdNoCommand;
  traces.ld_trace_write("a|One", r);
  traces.ld_trace_write("a|One", r);
  EXPECT_FALSE(traces.ld_trace_salt());
  // Two writes and one direct request have failed by now, yet the warning appears once.
  EXPECT_EQ(log.count("no random salt could be made"), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.traces()));

  fails = false;
  traces.ld_trace_write("a|One", r);
  const auto salt = traces.ld_trace_salt();
  // The source returns bytes of value 1, each written as "01", so 32 characters mean 16 bytes were
  // requested.
  ASSERT_EQ(salt, "01010101010101010101010101010101");
  EXPECT_TRUE(std::filesystem::exists(folder.traces() / (ld::ld_character_id(*salt, "a|One") + ".ndjson")));
}

// The size is checked before the line is added: 16 * 1024 * 1024 = 16,777,216 rotates, while one
// byte less still takes the line and grows past the limit.
TEST(LdTraces, RotatesAtSixteenMebibytes) {
  for (const auto& [size, rotated] :
       {std::pair{std::uintmax_t{16'777'215}, false}, std::pair{std::uintmax_t{16'777'216}, true}}) {
    TraceFolder folder;
    auto& traces = ld::ld_traces();
    const auto file =
        folder.traces() / (ld::ld_character_id(traces.ld_trace_salt().value(), "a|One") + ".ndjson");
    std::filesystem::create_directories(folder.traces());
    // resize_file needs an existing file, so an empty one is made first and then stretched without
    // writing 16 MiB of text.
    std::ofstream(file).close();
    std::filesystem::resize_file(file, size);
    ld::LdTraceRecord r;
    r.cmd = ld::kLdNoCommand;
    traces.ld_trace_write("a|One", r);
    auto older = file;
    // Appends to the name itself, giving ".ndjson.1", where the / operator would add a path part.
    older += ".1";
    EXPECT_EQ(std::filesystem::exists(older), rotated) << size;
    // After rotation the file holds just the new line and is smaller than before; otherwise it has
    // grown.
    EXPECT_EQ(std::filesystem::file_size(file) < size, rotated) << size;
  }
}

}  // namespace
