// The Legendary Dungeon and Hellevator modules over the loopback game server, and the legendary
// dungeon's view through the command table: the requests one run sends, in order, and that no
// mushroom goes unless the run was allowed to spend it.

#include <gtest/gtest.h>

#include <fstream>

#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/dungeons/hellevator.hpp"
#include "app/bot/dungeons/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/dungeons/legendary_dungeon/decide.hpp"
#include "app/bot/dungeons/legendary_dungeon/mod.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/commands/worldboss.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/state.hpp"
#include "app/views/legendary_dungeon.hpp"
#include "core/rfc3339.hpp"
#include "tests/support/fake_day.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/hellevator_treat.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace ld = tovik_sf_lib::bot::legendary_dungeon;
using namespace std::chrono_literals;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::hellevator_treat;
using tovik_sf_test::number_list;
using tovik_sf_test::TavernFakeDay;

// Runs the dungeon and hellevator modules on a fake day with a settable clock and compares what
// they leave behind: requests in order, log lines, run records, trace lines and registry marks.
// LdFakeDay logs in, then edits the parsed game state directly so that an event is open and no run
// is active; HvFakeDay adds an open hellevator to it. LdViewCall skips the server and reads views
// as JSON through the command table. The learned values, run records and traces live in
// process-wide stores, as do the time zone and command clock, so the fixtures redirect them on
// entry and put them back on exit.
struct LdFakeDay : TavernFakeDay {
  LdFakeDay() {
    const auto folder = tovik_sf_lib::files::fixed_data_folder(dir.path());
    // The three stores are pointed at this test's temporary folder before any run, so that records
    // from another test cannot change a decision or a count here.
    ld::reset_gelernt_for_testing(folder);
    ld::reset_ld_runs_for_testing(folder);
    ld::reset_ld_traces_for_testing(folder);
    AnswerBuilder login;
    TavernFakeDay::login(world.official(), FakeWorld::kOfficialHost, login);
    config.auto_legendary_dungeon = true;
    config.legendary_dungeon_climb = false;
    auto& s = edit();
    // An idle character in an open event without an active run is the starting point: the first
    // step the module finds is to enter. Tests that need a run in progress emplace one themselves.
    s.tavern.current_action = {};
    const auto at = std::chrono::floor<std::chrono::seconds>(local_now());
    auto& e = s.legendary_dungeon;
    e.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
    e.start = at - 1h;
    e.end = at + 48h;
    e.active.reset();
  }
  // This body runs before the base class destroys its temporary folder, so the stores have let go
  // of the folder by the time it is removed.
  ~LdFakeDay() {
    ld::reset_gelernt_for_testing({});
    ld::reset_ld_runs_for_testing({});
    ld::reset_ld_traces_for_testing({});
  }
  tovik_sf_core::LocalDateTime local_now() const {
    return tovik_sf_core::LocalDateTime{zone->to_local(clock.system_now()).time_since_epoch()};
  }
  gs::GameState& edit() { return *slot->session->game_state; }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : world.official().requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
  // Server address and character label joined by a bar. The registries, the run records and the
  // trace file name are all looked up with this same key, so a test that sets a mark under another
  // key would see no effect.
  std::string key() const { return slot->session->server_url.text + "|" + slot->session->label(); }
  std::vector<std::string> trace_lines() {
    std::vector<std::string> out;
    // The file name is derived from the store's salt and the character key, not from the plain
    // name. A file that does not exist gives an empty list, since the stream fails to open and the
    // loop ends at once.
    const auto file = dir.path() / "ld-traces" /
                      (ld::ld_character_id(ld::ld_traces().ld_trace_salt().value(), key()) + ".ndjson");
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
};

// The dungeon's answer part: stage, health, floor and the door or room numbers.
std::string ld_part(std::int64_t stage, std::int64_t hp, std::int64_t door0_or_room, std::int64_t door1,
                    std::int64_t encounter) {
  // Indexes 19 and 20 serve two stages. At stage 1 they carry the doors, where 1003 and 1000 are
  // read back as OpenDoor and Blocked; at stage 10 the first of them carries the room. Health goes
  // to index 2 while 1000 stays at index 4, so passing 0 describes a run whose health is gone.
  return "iadungeon:" + number_list(48, {{2, hp},
                                         {4, 1000},
                                         {15, stage},
                                         {17, 1},
                                         {18, 100},
                                         {19, door0_or_room},
                                         {20, door1},
                                         {22, encounter}});
}

// Where the module's own, its ladder's and its bookkeeping's lines go.
tovik_sf_test::LogCapture ld_lines() {
  return tovik_sf_test::LogCapture({"tovik_sf_lib::bot::legendary_dungeon",
                                    "tovik_sf_lib::bot::legendary_dungeon::decide",
                                    "tovik_sf_lib::bot::legendary_dungeon::bookkeeping"});
}

// Each line that holds `needle`, as "target level".
std::vector<std::string> ld_written(const tovik_sf_test::LogCapture& logs, std::string_view needle) {
  // Returning the target and level rather than the text lets a test check how many lines were
  // written, by which part and how loudly, in a single comparison.
  std::vector<std::string> out;
  for (const auto& r : logs.records())
    if (r.text.find(needle) != std::string::npos)
      out.push_back(r.target + " " + std::string(spdlog::level::to_string_view(r.level).data()));
  return out;
}

// Three scripted answers lead the module through one life: entering offers two doors, picking the
// first leads to a monster, and the fight ends with health 0. The module decides each step from
// the state the previous answer left, so the order of the scripts matters.
TEST(LegendaryDungeonIntegration, ScriptedRunEntersPicksFightsAndClosesTheDeadRun) {
  LdFakeDay f;
  f.config.legendary_dungeon_trace = true;
  f.world.official().set_mushrooms(30);
  f.world.official().script("IADungeonStart", {.state = ld_part(1, 1000, 1003, 1000, 0)});
  f.world.official().script("IADungeonInteract", {.state = ld_part(10, 1000, 1, 0, -5)});
  f.world.official().script("IADungeonInteract", {.state = ld_part(10, 0, 1, 0, -5)});
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(f.requests(),
            (std::vector<std::string>{"IADungeonStart:6/0", "IADungeonInteract:1", "IADungeonInteract:20"}));
  // The balance is read from the server's side, so a mushroom spent by any of the three commands
  // would show even if the local state missed it.
  EXPECT_EQ(f.world.official().mushrooms(), 30u);

  // The door choice went into the run records and was closed as died once the health was gone.
  const auto runs = ld::ld_runs_store().ld_runs_load(f.key());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].offered, (std::array<std::string, 2>{"OpenDoor", "Blocked"}));
  EXPECT_EQ(runs[0].died, true);

  // One trace line belongs to each command sent, numbered from 0. The door line has to hold the
  // doors as they were offered together with the choice made, not the room that the answer led to.
  const auto lines = f.trace_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("seq":0,)"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("cmd":"LegendaryDungeonEnter")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("cmd":"LegendaryDungeonPickDoor")"), std::string::npos);
  EXPECT_NE(lines[1].find(
                R"("doors":[{"typ":"OpenDoor"},{"typ":"Blocked"}]},"decision":{"taken":0,"typ":"OpenDoor")"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(R"("cmd":"LegendaryDungeonMonsterFight")"), std::string::npos);
  for (const auto& line : lines) {
    EXPECT_NE(line.find(R"("raw":")"), std::string::npos) << line;
    // The raw answer is wanted in the trace, but the session's id and crypto values must not reach
    // the file. The search covers the whole line, not just the raw field.
    for (const auto secret :
         {tovik_sf_fake::FakeGameServer::kSessionId, tovik_sf_fake::FakeGameServer::kCryptoKey,
          tovik_sf_fake::FakeGameServer::kCryptoId})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  // With the run closed, no later line needs a raw answer and the session stops keeping it.
  // Compare the healing test below, where the switch has to stay on between runs.
  EXPECT_FALSE(f.slot->session->keep_last_answer);
}

TEST(LegendaryDungeonIntegration, ARepeatedStateClimbsTheRungsThenParks) {
  LdFakeDay f;
  // The limit of 20 lies well above the nine commands expected, so it is parking that ends this
  // run and not the action limit.
  f.config.legendary_dungeon_max_actions = 20;
  auto& run = f.edit().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::RoomEntered;
  run.room_type = gs::RoomType::Generic;
  run.encounter.kind = gs::RoomEncounter::Kind::BronzeChest;
  run.current_hp = run.max_hp = 1000;
  const auto logs = ld_lines();
  // The fake's plain answers leave the dungeon as it is, so every pass sees the same state.
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  // The nine requests split into two tries of the chest's own command, 40 and 40, and seven rungs:
  // 70, 40, 50, 42, 60, 20, 51. Each rung writes one of these lines at info level, and a single
  // warning follows when the ladder is used up.
  EXPECT_EQ(ld_written(logs, "LD: nothing moved in ").size(), 7u);
  EXPECT_EQ(ld_written(logs, "LD: nothing moved in ").front(),
            "tovik_sf_lib::bot::legendary_dungeon::decide info");
  EXPECT_EQ(ld_written(logs, "LD: stuck in "),
            std::vector<std::string>{"tovik_sf_lib::bot::legendary_dungeon::decide warning"});
  EXPECT_EQ(f.requests(), (std::vector<std::string>{
                              "IADungeonInteract:40", "IADungeonInteract:40", "IADungeonInteract:70",
                              "IADungeonInteract:40", "IADungeonInteract:50", "IADungeonInteract:42",
                              "IADungeonInteract:60", "IADungeonInteract:20", "IADungeonInteract:51"}));
  // Parking is kept in the registry under the character's key, so it outlasts the run: the next
  // run succeeds but sends nothing.
  EXPECT_TRUE(f.regs.legendary_dungeon.parked(f.key()));
  f.world.official().clear_requests();
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_TRUE(f.requests().empty());
}

TEST(LegendaryDungeonIntegration, NoActionLimitStillSendsOneCommand) {
  LdFakeDay f;
  // Zero means neither unlimited nor nothing. The run still takes its first step, here entering,
  // and stops after it.
  f.config.legendary_dungeon_max_actions = 0;
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"IADungeonStart:6/0"}));
}

// An answer that cannot be read holds the step back as the wait holds every other action: not a
// minute later, but once its 5 minutes are over.
TEST(LegendaryDungeonIntegration, AnUnreadableAnswerHoldsTheStepFiveMinutes) {
  LdFakeDay f;
  // The predicate stays in force for the whole test, so the second attempt fails like the first.
  // That is why the run after the hold is expected to fail too, with the request counted twice.
  f.world.official().garble_answers([](std::string_view command) { return command == "IADungeonStart"; });
  // The session drops a state it could not read; the engine's next login brings it back.
  const auto state = f.edit();
  EXPECT_FALSE(f.run(ld::legendary_dungeon_module));
  // Puts back the copy taken before the failed run. Without it the next run would have no game
  // state to decide from, and the empty request list would say nothing about the hold.
  f.slot->session->game_state = state;
  f.clock.advance(62s);
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"IADungeonStart:6/0"}));
  // Together with the 62 seconds already passed this makes exactly 300 seconds, so the test fixes
  // the boundary: at five minutes the step is free again.
  f.clock.advance(5min - 62s);
  EXPECT_FALSE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(f.requests(), (std::vector<std::string>(2, "IADungeonStart:6/0")));
}

// A step whose last answer could not be read is held before it counts anything: the held pass is no
// sighting (no rung goes out in its place, the character is not parked), a held door pick records no
// choice, a held revive counts no mushrooms or health, a held re-entry writes no line, resets nothing
// and leaves its re-entry check for the pass that goes in.
TEST(LegendaryDungeonIntegration, AHeldStepLeavesNothingBehind) {
  using Kind = ld::LdAction::Kind;
  const auto theme = tovik_sf_core::command::EventType::AbyssOfMadness;
  // Back-dates the start of healing, because progress is worked out from the time passed. A full
  // heal takes 86,400 seconds, so 34,560 gives 40 % and 30 hours lie beyond 100 %.
  const auto healing = [](LdFakeDay& f, std::chrono::seconds healed_for) {
    auto& run = f.edit().legendary_dungeon.active.emplace();
    run.stage = gs::DungeonStage::Healing;
    run.max_hp = 1000;
    run.heal_quarter_cost = 3;
    run.healing_start = std::chrono::floor<std::chrono::seconds>(f.local_now()) - healed_for;
  };
  // A case pairs a state with the action the module will derive from it. The action is needed to
  // build the hold's key, and the line is the log text that must be absent during the hold and
  // present once the step goes out.
  const struct {
    const char* name;
    std::function<void(LdFakeDay&)> set;
    ld::LdAction action;
    const char* line;
  } cases[] = {
      {"a door pick",
       [](LdFakeDay& f) {
         auto& run = f.edit().legendary_dungeon.active.emplace();
         run.stage = gs::DungeonStage::DoorSelect;
         run.current_hp = run.max_hp = 1000;
         // Two equal doors leave the choice to the tie, which the expected action below takes to
         // be door 0. If the pick changed, the hold would sit on a different command and the step
         // would go out.
         run.doors[0].typ = tovik_sf_core::command::DoorType::OpenDoor;
         run.doors[1].typ = tovik_sf_core::command::DoorType::OpenDoor;
       },
       [] {
         auto a = ld::LdAction::of(Kind::PickDoor);
         a.door = 0;
         a.door_type = tovik_sf_core::command::DoorType::OpenDoor;
         return a;
       }(),
       "Legendary dungeon: picking door"},
      {"a revive",
       [&](LdFakeDay& f) {
         f.config.use_mushrooms_legendary = true;
         // At 40 % healed, a re-entry mark of 100 rules out going back in, which leaves the revive
         // as the step to take. The 30 mushrooms, zero reserve and disabled budget ensure that the
         // hold is what stops it.
         f.config.legendary_dungeon_reentry_percent = 100;
         f.config.min_mushrooms = 0;
         f.config.mushroom_budget_enabled = false;
         f.edit().character.mushrooms = 30;
         healing(f, std::chrono::seconds(34'560));  // 40 %
       },
       [&] {
         auto a = ld::LdAction::of(Kind::BuyLife);
         a.theme = theme;
         // Has to equal the heal_quarter_cost of 3 set in the healing helper, since the hold is
         // keyed by the text of the finished command.
         a.amount = 3;
         return a;
       }(),
       "LD: healing with mushrooms"},
      {"a re-entry",
       [&](LdFakeDay& f) {
         f.config.legendary_dungeon_reentry_percent = 100;
         healing(f, std::chrono::hours(30));
         // Gives the counter a value other than its starting one. A re-entry that reset the run's
         // counters during the hold would then show as a difference.
         f.regs.legendary_dungeon.add_life_bought(f.key());
       },
       [&] {
         auto a = ld::LdAction::of(Kind::Enter);
         a.theme = theme;
         return a;
       }(),
       "LD: der alte Lauf ist ausgeheilt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LdFakeDay f;
    f.config.legendary_dungeon_max_actions = 20;
    // The state has to be in place before the hold is set and the counter is read, so that both
    // describe the run which the cycles below will see.
    c.set(f);
    (void)f.regs.day_marks.hold_unreadable(f.key() + "|cmd:" + ld::ld_command(c.action).debug_text());
    // The expected value is read rather than written down, because the re-entry case starts with a
    // life already bought and the other two do not.
    const auto life = f.regs.legendary_dungeon.life_bought(f.key());
    const auto logs = ld_lines();
    // Cycle after cycle inside the hold's 5 minutes, as the engine would run it.
    for (int cycle = 0; cycle < 4; ++cycle) {
      // A held step still counts as a successful run. The four runs come at 0, 62, 124 and 186
      // seconds, and the loop ends at 248, inside the hold's 300.
      ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
      f.clock.advance(62s);
    }
    // The streamed message is evaluated on failure only, when the list has an entry, so front() is
    // not reached on an empty list.
    EXPECT_TRUE(f.requests().empty()) << f.requests().front();
    EXPECT_FALSE(logs.contains(c.line));
    EXPECT_FALSE(logs.contains("LD: nothing moved in "));
    EXPECT_FALSE(f.regs.legendary_dungeon.parked(f.key()));
    const auto memo = f.regs.legendary_dungeon.progress(f.key());
    // Either no progress was noted or the repeat count is still 0. A held pass counted as a
    // sighting would move the character towards the ladder and finally park it.
    EXPECT_TRUE(!memo || memo->repeat_count == 0);
    EXPECT_TRUE(ld::ld_runs_store().ld_runs_load(f.key()).empty());
    EXPECT_EQ(f.regs.legendary_dungeon.revive_spent(f.key()), 0u);
    EXPECT_EQ(f.regs.legendary_dungeon.life_bought(f.key()), life);
    // The re-entry check must still be waiting after the held cycles. Had a held pass used it up,
    // the pass that really goes in would skip it.
    EXPECT_TRUE(f.regs.legendary_dungeon.reentry_due(f.key()));
    // Once the hold is over the step goes out, with what belongs to it.
    f.clock.advance(5min);
    (void)f.run(ld::legendary_dungeon_module);
    EXPECT_FALSE(f.requests().empty());
    EXPECT_TRUE(logs.contains(c.line));
  }
}

TEST(LegendaryDungeonIntegration, ARefusedRungGoesOnWithTheNextInTheSameRun) {
  LdFakeDay f;
  // Exactly three actions are allowed, so the run ends in the middle of the seven rungs.
  f.config.legendary_dungeon_max_actions = 3;
  // A gem choice with no gem offered has no command of its own: the rungs start at once.
  auto& run = f.edit().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::RoomSpecial;
  run.room_type = gs::RoomType::BossRoom;
  run.current_hp = run.max_hp = 1000;
  // One refusal is scripted, so it hits the first rung, 70. The requests for 40 and 50 after it
  // show that a refusal neither ends the run nor repeats the rung.
  f.world.official().script("IADungeonInteract", {.body = "Error:not possible here"});
  const auto logs = ld_lines();
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(ld_written(logs, " weiss dieses Modul keinen Befehl. "),
            std::vector<std::string>(3, "tovik_sf_lib::bot::legendary_dungeon::decide warning"));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"IADungeonInteract:70", "IADungeonInteract:40",
                                                    "IADungeonInteract:50"}));
  // Parking needs the ladder used up, and just three of its rungs have gone out. The limit ended
  // the run, so the character stays in play.
  EXPECT_FALSE(f.regs.legendary_dungeon.parked(f.key()));
}

TEST(LegendaryDungeonIntegration, AHealingLineTakesTheAnswerKeptSinceTheLast) {
  LdFakeDay f;
  f.config.legendary_dungeon_trace = true;
  // Healing starts at 40 % and gains about 4.2 % an hour, so the three runs see roughly 40, 44 and
  // 48 %. All stay under this mark of 60, which is why no command goes out and a healing line is
  // written each time.
  f.config.legendary_dungeon_reentry_percent = 60;
  auto& run = f.edit().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::Healing;
  run.max_hp = 1000;
  run.healing_start = std::chrono::floor<std::chrono::seconds>(f.local_now()) - std::chrono::seconds(34'560);
  auto& session = *f.slot->session;
  // What another module's command left while the switch was on.
  session.keep_last_answer = true;
  session.last_answer = "iadungeon:101/7&kept:one";
  const auto logs = ld_lines();
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  EXPECT_EQ(ld_written(logs, "LD: Heilung erkannt ("),
            std::vector<std::string>{"tovik_sf_lib::bot::legendary_dungeon::bookkeeping info"});
  EXPECT_TRUE(f.requests().empty());
  // The switch stays on for the next healing line, which takes the next kept answer; one without
  // the dungeon's part is left out.
  EXPECT_TRUE(session.keep_last_answer);
  session.last_answer = "iadungeon:101/8&kept:two";
  f.clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  session.last_answer = "other:3";
  f.clock.advance(std::chrono::hours(1));
  ASSERT_TRUE(f.run(ld::legendary_dungeon_module));
  // Each run writes one line, and each takes the answer present at that moment. The second line
  // must show the second text, which proves that the first answer was not carried over.
  const auto lines = f.trace_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("raw":"iadungeon:101/7&kept:one")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("raw":"iadungeon:101/8&kept:two")"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].find(R"("raw")"), std::string::npos) << lines[2];
  for (const auto& line : lines)
    EXPECT_NE(line.find(R"("healing":{)"), std::string::npos) << line;
  EXPECT_TRUE(session.keep_last_answer);
}

// --- the view through the command table ------------------------------------------------------------

struct LdViewCall {
  // Declared first and therefore destroyed last, so the folder is there for the whole life of the
  // state and the saved settings.
  tovik_sf_test::TempDataFolder data;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::AppState state;
  tovik_sf_lib::bot::BotConfig config = tovik_sf_test::quiet_config();

  LdViewCall() {
    tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC"));
    // The commands read the time through a process-wide pointer to this object's own clock. The
    // destructor has to clear it, or the next command would read a destroyed clock.
    tovik_sf_lib::commands::set_command_clock_for_testing(&clock);
    state.sessions->list.slots.push_back(tovik_sf_test::make_slot("Anna"));
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.sfgame.net/", "Anna", ""});
    config.auto_legendary_dungeon = true;
    auto& e = game().legendary_dungeon;
    const auto at = std::chrono::floor<std::chrono::seconds>(now());
    e.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
    e.start = at - 1h;
    e.end = at + 48h;
  }
  ~LdViewCall() {
    tovik_sf_lib::commands::set_command_clock_for_testing(nullptr);
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  // Takes the system time as local time without converting it. This holds because the constructor
  // sets the time zone to UTC; with another zone the event window and the healing times would be
  // shifted.
  tovik_sf_core::LocalDateTime now() const {
    return tovik_sf_core::LocalDateTime{
        std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now()).time_since_epoch()};
  }
  gs::GameState& game() { return *state.sessions->list.slots[0]->session->game_state; }
  nlohmann::ordered_json view(std::uint64_t index = 0) {
    // The settings are saved before every call since the command reads them from storage. A test
    // can therefore change config between two calls of view() and the next reply follows it.
    EXPECT_TRUE(
        tovik_sf_lib::config::methods::save_bot_config(tovik_sf_lib::commands::config_storage(), config));
    const auto table = tovik_sf_lib::dispatch::builtin_commands();
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [](const auto& e) { return e.name == "get_legendary_dungeon_view"; });
    EXPECT_NE(entry, table.end());
    tovik_sf_lib::dispatch::CommandContext context{.shell = nullptr, .state = &state, .command = entry->name};
    const auto reply = entry->body(context, nlohmann::json{{"index", index}});
    EXPECT_TRUE(reply.has_value());
    // Parsed into the ordered JSON type, as the plain one sorts its keys and would make the key
    // order check below meaningless.
    return nlohmann::ordered_json::parse(reply->dump());
  }
};

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items())
    out.push_back(k);
  return out;
}

TEST(LegendaryDungeonView, KeyOrderAndANotEnteredCharacter) {
  LdViewCall call;
  const auto view = call.view();
  // The exact sequence is compared, so adding, removing or moving a field in the reply requires a
  // change here as well.
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"live",
                                                     "busy",
                                                     "status",
                                                     "theme",
                                                     "theme_id",
                                                     "gems",
                                                     "calculator",
                                                     "starts",
                                                     "ends",
                                                     "closes",
                                                     "floor",
                                                     "max_floor",
                                                     "hp",
                                                     "max_hp",
                                                     "healing_percent",
                                                     "keys",
                                                     "blessings",
                                                     "curses",
                                                     "room",
                                                     "encounter",
                                                     "monster_id",
                                                     "doors",
                                                     "heal_cost",
                                                     "revive_spent",
                                                     "revive_budget",
                                                     "would_revive",
                                                     "automating",
                                                     "use_mushrooms",
                                                     "buy_blessings",
                                                     "buy_curses",
                                                     "escape_hp_percent",
                                                     "flee_below_hp",
                                                     "would_flee",
                                                     "haul",
                                                     "next_action"}));
  EXPECT_EQ(
      keys_of(view["calculator"]),
      (std::vector<std::string>{"on", "here", "decision", "reason", "fight_factor", "flee_damage_factor",
                                "flee_chance_factor", "reentry_at", "reentry_when", "bands"}));
  EXPECT_EQ(view["status"], "not_entered");
  EXPECT_EQ(view["floor"], 0);
  EXPECT_EQ(view["hp"], 0);
  EXPECT_EQ(view["max_hp"], 0);
  EXPECT_TRUE(view["gems"].empty() && view["doors"].empty() && view["blessings"].empty());
  for (const auto& [k, v] : view["haul"].items())
    EXPECT_EQ(v, 0) << k;
  EXPECT_EQ(view["next_action"], "Starting a run.");
  std::vector<double> flee_cost;
  for (const auto& band : view["calculator"]["bands"])
    flee_cost.push_back(band["flee_cost"].get<double>());
  ASSERT_EQ(flee_cost.size(), 4u);
  const double expected[] = {5.2, 8.16, 10.15, 12.71};
  for (std::size_t b = 0; b < 4; ++b)
    EXPECT_NEAR(flee_cost[b], expected[b], 1e-9);
  // Just one session is registered, so index 7 names nothing. The command answers with a JSON null
  // and still reports success, which view() itself checks.
  EXPECT_EQ(call.view(7), nullptr);
}

TEST(LegendaryDungeonView, HealingRevivalAndTheBotsDoor) {
  LdViewCall call;
  call.config.use_mushrooms_legendary = true;
  call.config.legendary_dungeon_revive_mushroom_budget = 5;
  call.config.legendary_dungeon_reentry_percent = 60;
  call.config.min_mushrooms = 0;
  call.config.mushroom_budget_enabled = false;
  // Fifty mushrooms with no reserve and no daily budget leave the revive allowance as the one
  // thing that can say no: 5 allowed, 5 spent.
  call.game().character.mushrooms = 50;
  auto& run = call.game().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::Healing;
  run.max_hp = 1000;
  run.heal_quarter_cost = 1;
  // 40 % healed: a full heal takes a day.
  run.healing_start = std::chrono::floor<std::chrono::seconds>(call.now()) - std::chrono::seconds(34'560);
  tovik_sf_lib::bot::process_registries().legendary_dungeon.add_revive_spent("https://s1.sfgame.net/|Anna",
                                                                             5);
  auto view = call.view();
  EXPECT_EQ(view["status"], "healing");
  EXPECT_EQ(view["healing_percent"], 40);
  EXPECT_EQ(view["would_revive"], false);
  EXPECT_EQ(view["next_action"], "Waiting to heal. This run has used its 5 mushroom allowance.");
  EXPECT_EQ(view["calculator"]["reentry_at"], 60);
  // From 40 to 60 % is 20 % of a day, and 0.2 times 86,400 seconds is 17,280.
  EXPECT_EQ(view["calculator"]["reentry_when"],
            tovik_sf_core::datetime_to_rfc3339(call.now() + std::chrono::seconds(17'280),
                                               tovik_sf_core::local_time_zone()));

  // A door choice: the view marks the door the bot takes for the same state.
  run.stage = gs::DungeonStage::DoorSelect;
  run.current_hp = 900;
  // Without keys the epic door cannot be paid for, which the affordable field must show whichever
  // door is chosen.
  run.keys = 0;
  run.doors = {gs::Door{tovik_sf_core::command::DoorType::EpicDoor, std::nullopt},
               gs::Door{tovik_sf_core::command::DoorType::Monster1, gs::DoorTrap::Shark}};
  view = call.view();
  // The expected door comes from the bot's own pick function instead of a fixed position, so the
  // test goes on comparing page and bot if the door ranking changes.
  const auto bot = ld::ld_door_pick(run, call.config).position;
  ASSERT_EQ(view["doors"].size(), 2u);
  EXPECT_EQ(view["doors"][bot]["would_take"], true);
  EXPECT_EQ(view["doors"][1 - bot]["would_take"], false);
  EXPECT_EQ(view["doors"][0]["affordable"], false);
  EXPECT_EQ(view["doors"][0]["trap_id"], nullptr);
  EXPECT_EQ(view["doors"][1]["trap"], "Shark");

  // No keys for either locked door: neither is marked, and the page says the bot waits.
  run.doors = {gs::Door{tovik_sf_core::command::DoorType::LockedDoor, std::nullopt},
               gs::Door{tovik_sf_core::command::DoorType::DoubleLockedDoor, std::nullopt}};
  view = call.view();
  EXPECT_EQ(view["doors"][0]["would_take"], false);
  EXPECT_EQ(view["doors"][1]["would_take"], false);
  EXPECT_EQ(view["next_action"], "No door here can be paid for, so it waits.");
}

// The page's revive, flight and re-entry follow the view's own rules, not the module's plan: the
// module buys no revive past 80 %, runs by the calculator above the mark and goes back in early at
// the event's end, and the page must still say what the mark and the allowance say.
TEST(LegendaryDungeonView, ReviveFleeAndReentryByTheirOwnRules) {
  using Enc = gs::RoomEncounter::Kind;
  // The trailing fields have defaults and the cases fill them by position, so a new field in the
  // middle would shift the values of every row. Room cases leave out the last one and get -1, no
  // re-entry.
  struct Case {
    const char* what;
    gs::DungeonStage stage;
    int healed = 0;       // healing: percent healed so far
    std::int64_t hp = 0;  // a room: health of 1000, the mark at 250
    Enc encounter = Enc::Monster;
    bool mushrooms = true;
    // A budget of 0 means no cap: with 7 already spent the page still offers a revive, while 5
    // spent of 5 does not.
    std::uint32_t budget = 0, spent = 0;
    std::uint32_t reentry = 60;
    bool revive = false, flee = false;
    int reentry_at = -1;  // -1: none; 0: the estimate's rule
  };
  // The mark is 25 % of 1000 health and belongs to the flight side: 250 runs, 251 stays. The room
  // rows also expect a revive to be allowed, so that answer depends on the switch and the
  // allowance and not on the healing stage.
  const Case cases[] = {
      {"no cap: a revive whatever was spent", gs::DungeonStage::Healing, 40, 0, Enc::Monster, true, 0, 7, 60,
       true, false, 60},
      {"past 80 % the allowance still allows one", gs::DungeonStage::Healing, 85, 0, Enc::Monster, true, 0, 0,
       60, true, false, 60},
      {"the allowance used up", gs::DungeonStage::Healing, 40, 0, Enc::Monster, true, 5, 5, 60, false, false,
       60},
      {"the switch off", gs::DungeonStage::Healing, 40, 0, Enc::Monster, false, 0, 0, 60, false, false, 60},
      {"a setting over 100", gs::DungeonStage::Healing, 40, 0, Enc::Monster, false, 0, 0, 250, false, false,
       100},
      {"no setting: the next boss's cost", gs::DungeonStage::Healing, 10, 0, Enc::Monster, false, 0, 0, 0,
       false, false, 0},
      {"at the mark: runs", gs::DungeonStage::RoomEntered, 0, 250, Enc::Monster, true, 0, 0, 60, true, true},
      {"a mimic under the mark", gs::DungeonStage::RoomEntered, 0, 10, Enc::MimicChest, true, 0, 0, 60, true,
       true},
      {"above the mark: no flight", gs::DungeonStage::RoomEntered, 0, 251, Enc::Monster, true, 0, 0, 60, true,
       false},
      {"a warrior skeleton is never run from", gs::DungeonStage::RoomEntered, 0, 1, Enc::WarriorSkeleton,
       true, 0, 0, 60, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LdViewCall call;
    call.config.use_mushrooms_legendary = c.mushrooms;
    call.config.legendary_dungeon_revive_mushroom_budget = c.budget;
    call.config.legendary_dungeon_reentry_percent = c.reentry;
    call.config.legendary_dungeon_escape_hp_percent = 25;
    // The calculator would run from a monster above the mark; the page still names the mark.
    call.config.legendary_dungeon_climb = true;
    call.config.legendary_dungeon_rechner = true;
    call.config.min_mushrooms = 0;
    call.config.mushroom_budget_enabled = false;
    call.game().character.mushrooms = 50;
    auto& registry = tovik_sf_lib::bot::process_registries().legendary_dungeon;
    // The view reads the process-wide registry, where mushrooms counted by an earlier case or test
    // would still be standing. Clearing comes first, then the case's own amount is added.
    registry.reset_run_counters("https://s1.sfgame.net/|Anna");
    registry.add_revive_spent("https://s1.sfgame.net/|Anna", c.spent);
    auto& run = call.game().legendary_dungeon.active.emplace();
    run.stage = c.stage;
    run.max_hp = 1000;
    run.current_hp = c.hp;
    run.heal_quarter_cost = 1;
    run.current_floor = 3;
    // One percent of healing is 864 seconds, so 40 back-dates the start by 34,560 seconds and 85
    // by 73,440.
    if (c.stage == gs::DungeonStage::Healing)
      run.healing_start =
          std::chrono::floor<std::chrono::seconds>(call.now()) - std::chrono::seconds(c.healed * 864);
    run.room_type = gs::RoomType::Generic;
    run.encounter.kind = c.encounter;

    const auto view = call.view();
    EXPECT_EQ(view["would_revive"], c.revive) << view.dump();
    EXPECT_EQ(view["would_flee"], c.flee) << view.dump();
    const auto& calc = view["calculator"];
    if (c.reentry_at < 0) {
      EXPECT_EQ(calc["reentry_at"], nullptr);
      continue;
    }
    // Without a setting the expected mark is recomputed from the figures in the same reply. For
    // example, boss_oben 40, four etagen_bis_boss and a smaller factor of 10 give 40 + 4 * 0.5 *
    // 10 + 5 = 65; the result is kept between 1 and 100 before rounding.
    int at = c.reentry_at;
    if (at == 0) {
      const auto& here = calc["here"];
      const double m = std::min(here["kampf"].get<double>(), here["flucht"].get<double>());
      at = static_cast<int>(std::lround(
          std::clamp(here["boss_oben"].get<double>() + here["etagen_bis_boss"].get<double>() * 0.5 * m + 5,
                     1.0, 100.0)));
    }
    EXPECT_EQ(calc["reentry_at"], at) << view.dump();
    // The wait never goes below zero. At 85 % healed with a mark of 60 the time is now, while 40 %
    // healed leaves 20 * 864 = 17,280 seconds.
    EXPECT_EQ(calc["reentry_when"], tovik_sf_core::datetime_to_rfc3339(
                                        call.now() + std::chrono::seconds(std::max(at - c.healed, 0) * 864),
                                        tovik_sf_core::local_time_zone()));
  }
}

// Learned failures past the flights tried (a hand-edited or old file) still show a share of at most 1.
TEST(LegendaryDungeonView, FleeFailuresShowAsAShare) {
  LdViewCall call;
  tovik_sf_test::TempDir dir;
  ld::reset_gelernt_for_testing(tovik_sf_lib::files::fixed_data_folder(dir.path()));
  ld::gelernt_store().update([](ld::Gelernt& g) {
    // A thousand failures over two flights would be a share of 500 without the cap. Index 0 of
    // both arrays feeds the first band, the one read below.
    g.flucht_fehl[0] = 1000;
    g.flucht_versuche[0] = 2;
  });
  const auto band = call.view()["calculator"]["bands"][0];
  // Released before the checks and before the temporary folder goes away, so the odd numbers do
  // not reach later tests through the shared store.
  ld::reset_gelernt_for_testing({});
  EXPECT_EQ(band["flee_fails"], 1.0);
  // With a share of 1 the two figures must coincide; an uncapped share would push the cost away
  // from the damage.
  EXPECT_EQ(band["flee_cost"], band["flee_damage"]);
}

// A run at a door choice with effects, a gem, a haul and the calculator on, as the events page reads it.
TEST(LegendaryDungeonView, ADoorChoiceAsTheEventsPageReadsIt) {
  LdViewCall call;
  call.config.legendary_dungeon_climb = true;
  call.config.legendary_dungeon_rechner = true;
  call.config.legendary_dungeon_escape_hp_percent = 30;
  call.config.legendary_dungeon_revive_mushroom_budget = 5;
  auto& run = call.game().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::DoorSelect;
  run.current_floor = 12;
  run.max_floor = 30;
  run.max_hp = 1000;
  // Health is at 60 %, above the escape mark of 30 %, and the single key set below meets a locked
  // door. The state thus fills fields that the other view tests leave empty or zero.
  run.current_hp = 600;
  run.keys = 1;
  run.heal_quarter_cost = 2;
  run.blessings[0] = gs::DungeonEffect{gs::DungeonEffectType::KeyMoment, 2, 4, 10};
  run.curses[0] = gs::DungeonEffect{gs::DungeonEffectType::Raider, 1, 3, 0};
  gs::GemOfFate gem;
  gem.typ = gs::GemOfFateType::EyeOfTheBull;
  gem.advantage = gs::GemOfFateEffect::ChanceOfKeys;
  gem.advantage_pwr = 10;
  gem.disadvantage = gs::GemOfFateEffect::DamageFromEscape;
  gem.disadvantage_pwr = 5;
  run.active_gems = {gem};
  run.doors = {gs::Door{tovik_sf_core::command::DoorType::Monster1, std::nullopt},
               gs::Door{tovik_sf_core::command::DoorType::LockedDoor, gs::DoorTrap::BearTrap}};
  run.stats = {2, 1, 4, 12'000, 3};
  run.total_stats = {1, 2, 88, 6, 150'000};
  // The whole reply is compared with the stored file. Its times come from the fake clock and the
  // fixed UTC zone, so the text does not change with the day of the run.
  tovik_sf_test::expect_golden("replies/get_legendary_dungeon_view/in_run.json", call.view().dump());
}

// --- the hellevator --------------------------------------------------------------------------------

struct HvFakeDay : LdFakeDay {
  HvFakeDay() {
    // The base constructor has already opened the legendary dungeon event too. This does not
    // disturb the tests, because run() is given the hellevator module alone.
    config.auto_hellevator = true;
    // No cards are held back and treats and guild raids are off, so joining and fighting are what
    // remains for the module to send. Tests for the other paths switch their setting back on.
    config.hellevator_keep_keycards = config.hellevator_min_keycards = 0;
    config.hellevator_buy_treats = config.hellevator_guild_raid = false;
    auto& s = edit();
    s.character.level = 20;
    s.guild.emplace();
    const auto at = std::chrono::floor<std::chrono::seconds>(local_now());
    s.hellevator.start = at - 1h;
    s.hellevator.end = at + 24h;
  }
};

TEST(HellevatorIntegration, JoinsOnceWhenNotJoined) {
  HvFakeDay f;
  // The hellevator's active part is left unset, which is how the state says that the character has
  // not joined. The fight tests below emplace it.
  ASSERT_TRUE(f.run(tovik_sf_lib::bot::hellevator::hellevator_module));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"GroupTournamentJoin:"}));
}

TEST(HellevatorIntegration, MushroomFightOnlyWithoutUsableCardsSwitchAndGuard) {
  // The argument tells the two fights apart: 0 is sent with cards in hand and costs no mushroom, 1
  // is sent without cards and brings the balance from 10 to 9. Turning off the switch or reserving
  // all ten mushrooms leaves the module with nothing to send.
  const struct {
    std::uint32_t cards;
    bool use_mushrooms;
    std::uint32_t reserve;
    std::vector<std::string> sent;
    std::uint32_t balance_after;
  } cases[] = {
      {3, true, 0, {"GroupTournamentBattle:0"}, 10},
      {0, true, 0, {"GroupTournamentBattle:1"}, 9},
      {0, false, 0, {}, 10},
      {0, true, 10, {}, 10},  // the reserve holds all ten
  };
  for (const auto& c : cases) {
    HvFakeDay f;
    f.config.use_mushrooms_hellevator = c.use_mushrooms;
    f.config.min_mushrooms = c.reserve;
    f.world.official().set_mushrooms(10);
    // The fake charges nothing for this command by itself here, so the test tells it to take one
    // mushroom for argument 1. Charging both kinds would hide a wrong argument from the balance
    // check.
    f.world.official().charge_mushrooms("GroupTournamentBattle", 1,
                                        [](std::string_view arguments) { return arguments == "1"; });
    // The module decides from the local game state and the fake keeps its own balance, so both
    // have to start at 10.
    f.edit().character.mushrooms = 10;
    auto& a = f.edit().hellevator.active.emplace();
    a.current_floor = 4;
    a.key_cards = c.cards;
    ASSERT_TRUE(f.run(tovik_sf_lib::bot::hellevator::hellevator_module));
    EXPECT_EQ(f.requests(), c.sent) << c.cards << " " << c.use_mushrooms << " " << c.reserve;
    EXPECT_EQ(f.world.official().mushrooms(), c.balance_after);
  }
}

// The view's treat is the best offer the cards above the reserve can pay; the module's purchase
// settings (buying on, the price cap, after a loss only, the refresh floors) do not change it.
TEST(HellevatorIntegration, TheViewsTreatReadsOnlyTheOffers) {
  struct Case {
    const char* what;
    bool buy = true, after_loss = false;
    std::uint32_t max_price = 0, keep = 0, refresh = 2;
    std::optional<std::uint32_t> current;  // floors the current treat has left
    std::optional<std::size_t> slot;
  };
  // With 10 cards the offers at 4, 6 and 9 are all within reach and the last one wins. Keeping 5
  // cards leaves 5 to spend, so just the offer at 4 remains. A current treat with 3 floors left
  // blocks a new one whatever the refresh setting says, and one with 2 left does not.
  const Case cases[] = {
      {"the best value", true, false, 0, 0, 2, {}, 2},
      {"a price cap is the module's", true, false, 6, 0, 2, {}, 2},
      {"within the cards above the reserve", true, false, 0, 5, 2, {}, 0},
      {"buying off is the module's", false, false, 0, 0, 2, {}, 2},
      {"after a loss only is the module's", true, true, 0, 0, 2, {}, 2},
      {"a treat with 3 floors left", true, false, 0, 0, 3, 3u, {}},
      {"a treat with 2 floors left: judged again", true, false, 0, 0, 0, 2u, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HvFakeDay f;
    f.config.hellevator_buy_treats = c.buy;
    f.config.hellevator_treats_after_loss = c.after_loss;
    f.config.hellevator_max_treat_price = c.max_price;
    f.config.hellevator_keep_keycards = c.keep;
    f.config.hellevator_treat_refresh_floors = c.refresh;
    auto& a = f.edit().hellevator.active.emplace();
    a.current_floor = 4;
    a.key_cards = 10;
    a.shop_items = {hellevator_treat(4, 2, 2), hellevator_treat(6, 3, 3), hellevator_treat(9, 9, 9)};
    if (c.current) a.current_treat = hellevator_treat(1, *c.current, 1);

    const auto view = tovik_sf_lib::commands::worldboss::hellevator_view(
        f.state(), {f.key(), f.slot->session->label()}, f.config, f.regs, f.local_now());
    std::optional<std::size_t> shown;
    for (std::size_t k = 0; k < 3; ++k)
      if (view["shop"][k]["would_buy"].get<bool>()) shown = k;
    EXPECT_EQ(shown, c.slot);
    // The announced action follows the marked offer, even in the row where buying is switched off.
    EXPECT_EQ(view["next_action"] == "Buying a treat", c.slot.has_value()) << view["next_action"];
  }
}

TEST(HellevatorIntegration, ChoicesAndTheSavingHold) {
  namespace hv = tovik_sf_lib::bot::hellevator;
  // With 7 cards to spend, the offer at 9 is out and the second beats the first. Of two equal
  // offers the later one is taken, and a price of 0 is not an offer. In the last call one offer
  // costs 8 and the others have a zero in one of their two values, so nothing is chosen.
  EXPECT_EQ(hv::best_treat_offer(
                {hellevator_treat(2, 10, 10), hellevator_treat(4, 10, 30), hellevator_treat(9, 50, 50)}, 7),
            1u);
  EXPECT_EQ(hv::best_treat_offer(
                {hellevator_treat(2, 10, 10), hellevator_treat(2, 10, 10), hellevator_treat(0, 10, 10)}, 7),
            1u);
  EXPECT_EQ(hv::best_treat_offer(
                {hellevator_treat(8, 10, 10), hellevator_treat(2, 0, 10), hellevator_treat(3, 10, 0)}, 7),
            std::nullopt);
  std::vector<gs::HellevatorRaidFloor> floors(3);
  floors[0].today_assigned = {"Ann"};
  floors[1].today_assigned = {"Bob"};
  // Floors 0 and 1 already have somebody assigned for today, so the choice falls on the free floor
  // at index 2.
  EXPECT_EQ(hv::raid_floor_choice(floors), 2u);

  HvFakeDay f;
  auto& marks = f.regs.event_marks;
  marks.set_saving_mark("k", {40, 0});
  // The mark holds for 20 checks with an unchanged value. The 21st returns false and removes it,
  // so saving cannot go on for ever when the number does not move.
  for (int held = 0; held < 20; ++held)
    EXPECT_TRUE(marks.saving_check("k", 40)) << held;
  EXPECT_FALSE(marks.saving_check("k", 40));
  EXPECT_FALSE(marks.saving_mark("k"));
  marks.set_saving_mark("k", {40, 0});
  // A value that differs from the marked 40 ends the hold on the first check, without waiting for
  // the count.
  EXPECT_FALSE(marks.saving_check("k", 41));

  // 5,000 characters fit; the next new one empties the map first.
  for (int i = 0; i < 5'000; ++i)
    marks.set_saving_mark(std::to_string(i), {1, 0});
  EXPECT_TRUE(marks.saving_mark("0") && marks.saving_mark("4999"));
  // Writing to a key that is already present must not count as a new character. The map is full at
  // this point, and "0" surviving shows that an update does not empty it.
  marks.set_saving_mark("4999", {2, 0});
  EXPECT_TRUE(marks.saving_mark("0"));
  marks.set_saving_mark("new", {1, 0});
  EXPECT_FALSE(marks.saving_mark("0"));
  EXPECT_TRUE(marks.saving_mark("new"));
}

}  // namespace
