// The cycle loop and the supervisor run on the test's thread with a clock whose sleeps pass at once,
// against scripted update answers and test modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <utility>

#include "app/accounts/character_key.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/module_habits.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/registries/world_boss_marks.hpp"
#include "core/http/http_client.hpp"
#include "core/session.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using tovik_sf_core::GameError;
using tovik_sf_lib::config::BotConfig;
using tovik_sf_lib::config::ModuleId;
using tovik_sf_test::LogCapture;
using tovik_sf_test::RecordingClock;
using namespace std::chrono_literals;

// What the test modules do: by module id, the n-th run (from 0).
std::function<ModuleResult(ModuleId, int)> g_behaviour;
// Holds the start time of each run by module id, so an entry's size is the number of runs and the
// differences give the waits between them. A new rig clears it. Indexing with [] creates an empty
// entry, so a test that asks whether the whole map is empty must do so before it looks up a
// module.
std::map<ModuleId, std::vector<tovik_sf_core::clock::Clock::SteadyTime>> g_runs;
// Points into the rig built last and is null once that rig is gone; the test modules read it on
// each run, so they may run only while that rig lives.
RecordingClock* g_clock = nullptr;

// The module id comes in as a template argument instead of a capture, so each index gives a plain
// function of its own for the table. Neither the context nor the config is looked at.
template <std::size_t I>
std::unique_ptr<ModuleFuture> test_module(const RunContext&, const BotConfig&) {
  struct Run final : ModuleFuture {
    ModuleResult run() override {
      const auto id = static_cast<ModuleId>(I);
      auto& runs = g_runs[id];
      // The run is noted before the behaviour is called, so a run that throws or fails still
      // counts. The first run makes the size 1 and passes n = 0.
      runs.push_back(g_clock->steady_now());
      return g_behaviour ? g_behaviour(id, static_cast<int>(runs.size()) - 1) : ModuleResult{};
    }
  };
  return std::make_unique<Run>();
}

// Expands to one function per index, in order, so slot 0 holds the module whose id has the value
// 0, and so on.
template <std::size_t... I>
ModuleTable make_table(std::index_sequence<I...>) {
  return ModuleTable{{&test_module<I>...}};
}
const ModuleTable kTestTable = make_table(std::make_index_sequence<tovik_sf_lib::config::kModuleCount>());

// One scripted answer to a send. Its parts take effect in a fixed order: the clock moves, the
// session changes, then the error is returned. A step without an error is a success, and a step
// with both a change and an error still makes its change.
struct LoopStep {
  LoopStep(std::optional<GameError> e = std::nullopt, std::chrono::seconds advance = std::chrono::seconds(0),
           std::function<void(tovik_sf_core::session::Session&)> c = nullptr)
      : error(std::move(e)), advance_before(advance), change(std::move(c)) {}
  std::optional<GameError> error;
  std::chrono::seconds advance_before{0};
  std::function<void(tovik_sf_core::session::Session&)> change;
};

// Holds what one loop needs and takes over the global hooks for its lifetime. The hooks capture
// this and env points at members, so a rig must not be copied or moved. Members are built in the
// order declared and later ones use earlier ones: regs needs clock and dir, notifier needs app,
// env needs clock and regs.
struct LoopRig {
  tovik_sf_test::TempDataFolder data_folder;  // notices write the notice file of the data folder
  // Runs after the members below are built, whatever its place in the class, so the address of
  // clock can be taken here. A second rig built while one lives takes over the hooks, the clock
  // pointer and the run list, so the first must have finished its run by then.
  LoopRig() {
    g_clock = &clock;
    g_runs.clear();
    g_behaviour = nullptr;
    // Stands in for the network: each call uses up one step of the script. When none is left it
    // requests the stop and answers as cancelled, which ends a test that has no stop of its own.
    // Such a run makes one send more than there were steps.
    engine::hooks().send = [this](tovik_sf_core::session::Session& session,
                                  const tovik_sf_core::command::Command&,
                                  std::stop_token) -> std::expected<void, GameError> {
      ++sends;
      // The number of sleeps so far marks where this send falls among them; pauses() cuts the list
      // of sleeps at these marks.
      send_marks.push_back(clock.sleeps().size());
      if (script.empty()) {
        stop.request_stop();
        return std::unexpected(GameError::cancelled());
      }
      LoopStep step = std::move(script.front());
      script.pop_front();
      clock.advance(step.advance_before);
      if (step.change) step.change(session);
      if (step.error) return std::unexpected(*step.error);
      return {};
    };
    engine::hooks().crash_report = [this] { ++crash_reports; };
  }
  // The hooks hold this rig's address and must go before it does. The whole set is reset, so a
  // wrapper that a test put around send goes too.
  ~LoopRig() {
    engine::hooks() = {};
    g_behaviour = nullptr;
    g_clock = nullptr;
  }

  // Built afresh at each call, so a slot or notifier that a test swaps in beforehand reaches the
  // loop. The settings travel in the cells; the config member itself is not handed over.
  engine::BotInputs inputs() { return {"Anna@s1.sfgame.net", slot, cells, notifier, env}; }
  void run() { engine::run_loop(stop.get_token(), inputs()); }
  void supervise() { engine::supervise(stop.get_token(), inputs()); }
  void oks(int n) {
    for (int i = 0; i < n; ++i)
      script.push_back(LoopStep());
  }
  // The waits between two sends (and after the last), each the sum of its one-second slices.
  std::vector<std::chrono::milliseconds> pauses() const {
    // With marks {0, 0, 10} and 30 sleeps of a second, the first group is empty and dropped, the
    // second is sleeps 0 to 9 and gives 10 s, and the last runs to the end of the list and gives
    // 20 s. Because empty groups are dropped, an entry's place is not the number of its send.
    const auto sleeps = clock.sleeps();
    std::vector<std::chrono::milliseconds> out;
    for (std::size_t k = 0; k < send_marks.size(); ++k) {
      const std::size_t end = k + 1 < send_marks.size() ? send_marks[k + 1] : sleeps.size();
      std::chrono::milliseconds total{0};
      for (std::size_t i = send_marks[k]; i < end; ++i)
        total += sleeps[i];
      if (total > 0ms) out.push_back(total);
    }
    return out;
  }

  RecordingClock clock;
  tovik_sf_test::TempDir dir;
  // UTC is fixed so that hours and weekdays come out the same whatever zone the machine is set to.
  Registries regs{clock, files::fixed_data_folder(dir.path()), date::locate_zone("UTC")};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot = tovik_sf_test::make_slot();
  BotConfig config = tovik_sf_test::quiet_config();
  BotCells cells{
      std::make_shared<Cell<BotConfig>>(config), std::make_shared<Cell<BotStatus>>(BotStatus::running()),
      std::make_shared<Cell<std::string>>("Starting..."), std::make_shared<Cell<std::uint8_t>>(kNoModule)};
  tovik_sf_lib::AppState app;
  tovik_sf_lib::Notifier notifier = app.notifier();
  EngineEnv env{&clock, &regs, files::fixed_data_folder(dir.path()), &kTestTable};
  std::stop_source stop;
  std::deque<LoopStep> script;
  int sends = 0;
  std::vector<std::size_t> send_marks;
  int crash_reports = 0;

  // The cell got its own copy of config when the rig was built, so changing the member alone would
  // not reach the loop. Both are set here to keep them equal.
  void set_config(BotConfig c) {
    config = std::move(c);
    cells.config->set(config);
  }
};

std::vector<std::chrono::milliseconds> ms(std::initializer_list<int> seconds) {
  std::vector<std::chrono::milliseconds> out;
  for (int s : seconds)
    out.push_back(std::chrono::seconds(s));
  return out;
}

TEST(BotLoop, UpdateFailuresWaitLongerAndASuccessStartsOver) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  // The first answer is for the update at the start. The first cycle's update follows it without a
  // wait, so the start leaves no entry in pauses().
  rig.oks(1);
  for (int i = 0; i < 5; ++i)
    rig.script.push_back(LoopStep(GameError::connection_error()));
  rig.oks(1);
  rig.script.push_back(LoopStep(GameError::connection_error()));
  rig.run();
  // The five failures wait 10, 20, 40, 60 and 60 s: doubled each time and held at 60, where 80
  // would follow. The success then waits the normal 5 s, and the next failure is back at 10.
  EXPECT_EQ(rig.pauses(), ms({10, 20, 40, 60, 60, 5, 10}));
  EXPECT_TRUE(log.contains("Failed to update session (attempt 5): Could not communicate with the server"));
  EXPECT_TRUE(log.contains("Session recovered after 5 errors"));
  EXPECT_TRUE(log.contains("Failed to update session (attempt 1)"));
  EXPECT_EQ(rig.cells.status->get(), BotStatus::stopped());
  EXPECT_TRUE(log.contains("Bot loop stopped"));
}

TEST(BotLoop, SessionEndsLogInAgainWithGrowingPausesAndHoldAgainAfter300Seconds) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  rig.oks(1);
  for (int i = 0; i < 7; ++i)
    rig.script.push_back(LoopStep(GameError::server_error("SessionID invalid")));
  rig.run();
  // Seven session ends in a row double from 2 s; the sixth would be 64 s and is held at 60, like
  // the seventh.
  EXPECT_EQ(rig.pauses(), ms({2, 4, 8, 16, 32, 60, 60}));
  EXPECT_TRUE(log.contains("Session ended (signed in elsewhere?); logging in again"));
  EXPECT_TRUE(log.contains("Session ended for the 7. time in a row; logging in again in 60s"));

  LoopRig again;
  LogCapture log2({"tovik_sf_lib::bot::engine"});
  again.oks(1);
  again.script.push_back(LoopStep(GameError::server_error("login required")));
  again.script.push_back(LoopStep(GameError::server_error("login required")));
  again.oks(1);                                          // within 300 s: the count is kept
  again.script.push_back(LoopStep(std::nullopt, 301s));  // the first success 300 s later
  again.script.push_back(LoopStep(GameError::server_error("login required"), 400s));
  again.run();
  const auto lines = log2.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Session has held again after 2 restarts"), 1);
  // Two ends wait 2 and 4 s, the two successes the usual 5 s each, and the end after the count was
  // cleared starts at 2 s again instead of going on to 8.
  EXPECT_EQ(again.pauses(), ms({2, 4, 5, 5, 2}));
}

TEST(BotLoop, OneErrorNotificationPer30SecondsForOneName) {
  LogCapture log({"tovik_sf_lib::notifications"});
  std::shared_ptr<tovik_sf_lib::AppState> shared_app = std::make_shared<tovik_sf_lib::AppState>();
  RecordingClock* first_clock = nullptr;
  auto count = [&] {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("Notification: Bot Error - "); });
  };
  {
    LoopRig a;
    first_clock = &a.clock;
    (void)first_clock;
    auto c = a.config;
    c.auto_notify = true;
    a.set_config(c);
    // Both bots get their notifier from the same app, so the limit for a name can outlive the
    // first bot.
    a.notifier = shared_app->notifier();
    a.oks(1);
    a.script.push_back(LoopStep(GameError::connection_error()));
    a.script.push_back(LoopStep(GameError::connection_error()));  // 10 s later: inside 30 s
    a.run();
  }
  EXPECT_EQ(count(), 1);
  {
    LoopRig b;  // another bot of the same name: its clock starts where the first one did
    auto c = b.config;
    c.auto_notify = true;
    b.set_config(c);
    b.notifier = shared_app->notifier();
    b.oks(1);
    b.script.push_back(LoopStep(GameError::connection_error()));
    b.script.push_back(LoopStep(GameError::connection_error(), 60s));
    b.run();
  }
  // The first bot notified at its start time, so the second bot's first error, at the same clock
  // time, stays silent. The next error comes 10 s of waiting and 60 s of advance later, outside
  // the 30 s, and adds the second line. If each bot kept its own limit, the count would be 3.
  EXPECT_EQ(count(), 2);
}

// A run's requests are the requests it sent, whether or not any answer came back: a run whose
// request found no server is work, not an idle run.
TEST(BotLoop, AModuleRunCountsTheRequestsItSentAnsweredOrNot) {
  LoopRig rig;
  auto c = rig.config;
  c.whiteboard_enabled = true;
  c.whiteboard_links = {{ModuleId::Quest, ModuleId::Tavern}};
  rig.set_config(c);
  g_behaviour = [](ModuleId id, int n) -> ModuleResult {
    if (id != ModuleId::Quest || n != 0) return {};
    namespace session = tovik_sf_core::session;
    const auto url = tovik_sf_core::Url::parse("http://127.0.0.1:1/");  // a closed port
    // This goes through a real client, not the scripted send, so a request really goes out and its
    // failure comes back as the module's error.
    auto made = session::new_session_state(*url, session::DirectLogin{"ann", "digest"},
                                           std::make_shared<tovik_sf_core::http::HttpClient>(), {});
    auto sent = session::send_command_request(made, tovik_sf_core::command::cmd::Update{});
    if (sent) return {};
    return std::unexpected(sent.error());
  };
  rig.oks(2);  // the start, then one cycle
  rig.run();
  ASSERT_EQ(g_runs[ModuleId::Quest].size(), 1u);
  ASSERT_EQ(g_runs[ModuleId::Tavern].size(), 1u);
  std::map<std::string, std::uint64_t> requests;
  // The habit key ends in the module's name after the last '|', so cutting there leaves "Quest" or
  // "Tavern".
  for (const auto& [key, habit] : rig.regs.module_habits.snapshot())
    requests[key.substr(key.rfind('|') + 1)] = habit.requests;
  EXPECT_EQ(requests["Quest"], 1u);
  EXPECT_EQ(requests["Tavern"], 0u);
}

// A stop during the pass ends it at the next change of group; the cycle still closes: the resting
// text (a quest's reason for holding back stays out of it) and the cycle's line.
TEST(BotLoop, APassEndedByAStopStillClosesItsCycle) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  auto c = rig.config;
  c.whiteboard_enabled = true;
  c.whiteboard_links = {{ModuleId::Quest, ModuleId::Guild}};  // groups 2 and 6
  rig.set_config(c);
  g_behaviour = [&rig](ModuleId id, int) -> ModuleResult {
    if (id == ModuleId::Quest) {
      rig.regs.tavern.note_quest_wait(
          tovik_sf_lib::account::character_key(rig.slot->session->server_url.text, "Anna"),
          "Quest: inventory full");
      rig.stop.request_stop();
    }
    return {};
  };
  // One step for the start and one for the cycle. The stop comes inside that cycle, so it is the
  // module and not an empty script that ends the loop.
  rig.oks(2);
  rig.run();
  EXPECT_EQ(g_runs[ModuleId::Quest].size(), 1u);
  EXPECT_EQ(g_runs[ModuleId::Guild].size(), 0u);
  EXPECT_EQ(rig.cells.current_task->get(), "All tasks done - waiting");
  EXPECT_EQ(log.count("── Cycle #1 done in "), 1u);
  EXPECT_EQ(rig.cells.status->get(), BotStatus::stopped());
}

TEST(BotLoop, AThrowingModuleIsIsolatedFor5MinutesAndTheOthersGoOn) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  auto c = rig.config;
  c.whiteboard_enabled = true;
  c.whiteboard_links = {{ModuleId::Quest, ModuleId::Tavern}};
  rig.set_config(c);
  g_behaviour = [](ModuleId id, int n) -> ModuleResult {
    if (id == ModuleId::Quest && n == 0) throw std::runtime_error("boom");
    return {};
  };
  rig.oks(1 + 70);  // 70 cycles of 5 s
  rig.run();
  EXPECT_EQ(rig.crash_reports, 1);
  EXPECT_TRUE(log.contains(
      "Quest module PANICKED: isolated and skipped for 5m (see crashes.log). The app keeps running."));
  EXPECT_EQ(g_runs[ModuleId::Tavern].size(), 70u);
  // The first run is in cycle 1 at 0 s. At 5 s a cycle, 300 s have passed in cycle 61, which runs
  // Quest again, as do cycles 62 to 70: 2 + 9 = 11 runs.
  ASSERT_EQ(g_runs[ModuleId::Quest].size(), 2u + (70u - 61u));
  EXPECT_GE(g_runs[ModuleId::Quest][1] - g_runs[ModuleId::Quest][0], 300s);
  EXPECT_LT(g_runs[ModuleId::Quest][1] - g_runs[ModuleId::Quest][0], 306s);
  // The throw left the module's run without a normal return; the cell naming the running module
  // must be cleared all the same.
  EXPECT_EQ(rig.cells.current_module->get(), kNoModule);
}

TEST(BotLoop, TheOpeningHoldsModulesOutsideItsPhaseWithItsText) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  auto c = rig.config;
  c.server_start_enabled = true;
  c.ss_guild_min_members = 0;
  c.ss_instructor_target = c.ss_treasure_target = 0;
  rig.set_config(c);  // no album: the Arena phase
  rig.oks(1 + 2);
  rig.run();
  EXPECT_TRUE(g_runs[ModuleId::Dungeon].empty());
  EXPECT_TRUE(g_runs[ModuleId::Fortress].empty());
  EXPECT_FALSE(g_runs[ModuleId::Guild].empty());
  const auto lines = log.lines();
  EXPECT_EQ(
      std::count(
          lines.begin(), lines.end(),
          "Dungeon: held back by the server-start opening (Arena phase, waiting for: Fighting the arena "
          "until the album can be bought); it runs again once the phase moves on, or switch the opening "
          "off under Settings > Server Start"),
      1);  // once an hour
}

TEST(BotLoop, TheSpeedRunHoldsItsModulesUntilItsTargetAndATargetOf0NeverEnds) {
  struct Case {
    std::uint16_t target;
    std::uint16_t level;
    bool held;
  };
  // Level 50 at target 50 counts as reached, so the hold ends at the target and not one above it.
  // A target of 0 would look reached at once if it were simply compared with the level; the rows
  // at 40 and 400 require that it is not.
  const Case cases[] = {{50, 40, true}, {50, 50, false}, {0, 40, true}, {0, 400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target << ", level " << c.level);
    LoopRig rig;
    // Set before the loop starts, so the first cycle already sees this level and no level-up
    // happens during the run.
    rig.slot->session->game_state->character.level = c.level;
    auto config = rig.config;
    config.speedrun_enabled = config.speedrun_stop_at_target = true;
    config.speedrun_target_level = c.target;
    rig.set_config(config);
    rig.oks(1 + 2);
    rig.run();
    for (auto module : {ModuleId::BlackMarket, ModuleId::IdleGame, ModuleId::Fortress})
      EXPECT_EQ(g_runs[module].empty(), c.held) << tovik_sf_lib::config::module_display_name(module);
    // Quest is outside the held set and must run in all four cases. This also shows that cycles
    // did take place where the other modules have no runs.
    EXPECT_FALSE(g_runs[ModuleId::Quest].empty());
  }
}

TEST(BotLoop, FailedModulesBackOffByTheirWordsAndOnlyLevelTextsGateTheLevel) {
  struct Case {
    const char* text;
    std::chrono::seconds backoff;
    bool gated;
    // The cycle's pause: a day's back-off is walked in hours, not in 1,440 one-minute cycles.
    std::chrono::seconds interval = 60s;
  };
  // "silver too low" and "level too low" share their last words and the same hour, but only the
  // second closes the level gate: the word about the level decides, not "too low".
  const Case cases[] = {
      {"connection lost", 60s, false},
      {"not enough silver", 300s, false},
      {"silver too low", 3'600s, false},
      {"level too low", 3'600s, true},
      {"unknown action", 86'400s, false, 3'600s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LoopRig rig;
    auto config = rig.config;
    config.whiteboard_enabled = true;
    config.module_priorities = {ModuleId::Quest};
    config.poll_interval_secs = static_cast<std::uint64_t>(c.interval.count());
    rig.set_config(config);
    const std::string text = c.text;
    g_behaviour = [text](ModuleId, int n) -> ModuleResult {
      if (n == 0) return std::unexpected(GameError::server_error(text));
      return {};
    };
    // Enough cycles to go past the retry: 300 s at 60 s a cycle gives 5 + 3 = 8, and a day at an
    // hour a cycle gives 24 + 3 = 27. The gated case gets 60 + 3 = 63, so its hour is over and
    // still no second run may follow.
    const int cycles = static_cast<int>(c.backoff / c.interval) + 3;
    rig.oks(1 + cycles);
    rig.run();
    const auto& runs = g_runs[ModuleId::Quest];
    const std::string key = "https://s1.sfgame.net/|Anna|Quest";
    if (c.gated) {
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_TRUE(rig.regs.level_gates.level_gate_blocked(key, 10));
    } else {
      ASSERT_GE(runs.size(), 2u);
      EXPECT_GE(runs[1] - runs[0], c.backoff);
      // A retry can only happen when a cycle comes round, so it may be late by up to one interval;
      // the extra second is slack.
      EXPECT_LT(runs[1] - runs[0], c.backoff + c.interval + 1s);
      EXPECT_FALSE(rig.regs.level_gates.level_gate_blocked(key, 10));
    }
  }
}

TEST(BotLoop, ALevelUpOpensTheLevelGate) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot"});
  auto config = rig.config;
  config.whiteboard_enabled = true;
  config.module_priorities = {ModuleId::Quest};
  rig.set_config(config);
  g_behaviour = [](ModuleId, int n) -> ModuleResult {
    if (n == 0) return std::unexpected(GameError::server_error("need higher level"));
    return {};
  };
  // The start and 100 cycles of 5 s, about 500 s, during which the gated module must stay at its
  // one run.
  rig.oks(1 + 100);
  // The advance of 4,000 s is longer than an hour's back-off, so that wait is over when the level
  // turns 11, and the gate is what the level-up has to open.
  rig.script.push_back(LoopStep(std::nullopt, 4'000s, [](tovik_sf_core::session::Session& session) {
    session.game_state->character.level = 11;
  }));
  rig.oks(1);
  rig.run();
  EXPECT_EQ(g_runs[ModuleId::Quest].size(),
            3u);  // the first run, then the cycle of the level-up and the next
  EXPECT_TRUE(log.contains("Level up detected (10 -> 11): re-checking every level-gated feature now"));
}

TEST(BotLoop, ALevelUpLetsTheWorldBossProbeGoAtOnce) {
  // Both ways are run so that the level-up alone accounts for the difference: without it, the
  // second question must still be refused.
  for (const bool level_up : {false, true}) {
    LoopRig rig;
    const std::string key = "https://s1.sfgame.net/|Anna";
    // Asking also records the probe: this call is allowed and starts the wait that the same call
    // at the end runs into.
    ASSERT_TRUE(rig.regs.world_boss.world_boss_enter_probe_allowed(key));  // a probe just went out
    const auto start = rig.clock.steady_now();
    rig.oks(1);
    rig.script.push_back(LoopStep(std::nullopt, 0s, [level_up](tovik_sf_core::session::Session& session) {
      if (level_up) session.game_state->character.level = 11;
    }));
    rig.run();
    // Guards the test itself: had 600 s or more gone by, the wait could have ended by time alone
    // and the next check would prove nothing.
    ASSERT_LT(rig.clock.steady_now() - start, 600s);
    EXPECT_EQ(rig.regs.world_boss.world_boss_enter_probe_allowed(key), level_up);
  }
}

TEST(BotLoop, OutsideTheActiveHoursNoModuleRuns) {
  LoopRig rig;
  auto config = rig.config;
  config.active_hours_enabled = true;
  // The fake clock starts on a Monday at 00:00 UTC; the window opens at 12:00.
  config.active_windows = {{720, 780, 0}};
  rig.set_config(config);
  rig.oks(1 + 3);
  rig.run();
  // Asked of the whole map, as no module may have an entry. The updates still go out, as the
  // pauses between sends show; only the modules rest.
  EXPECT_TRUE(g_runs.empty());
  EXPECT_EQ(rig.pauses(), ms({30, 30, 30}));
  EXPECT_EQ(rig.cells.current_task->get(), "Paused: outside active hours");
}

// A command that holds the session when the bot stops is waited for: the report still comes.
TEST(BotLoop, TheStopWaitsForABusySessionToWriteItsReport) {
  LoopRig rig;
  rig.oks(10);
  std::atomic<bool> held{false};
  std::thread command;
  rig.clock.on_sleep = [&](auto) {
    if (held || rig.sends < 2) return;  // after the start's update, which takes the first snapshot
    // Taken where the loop holds no lock (its pause), and kept past the stop.
    std::atomic<int> taken{0};  // 1: held, 2: the loop had it
    // The lock is tried from a second thread because a thread may not try a standard mutex it
    // already owns, and because someone other than the loop has to hold it. If the loop has it,
    // the helper reports 2 and the next sleep tries again.
    std::thread t([&] {
      std::unique_lock lock(rig.slot->lock, std::try_to_lock);
      // This is the helper's last touch of taken, a local of the callback. Once it is set the
      // callback may return while this thread goes on holding the lock.
      taken = lock.owns_lock() ? 1 : 2;
      if (!lock.owns_lock()) return;
      held = true;
      std::this_thread::sleep_for(800ms);  // longer than the half second a stop used to wait
    });
    // Waits until the helper has tried, so that the stop below is requested with the lock already
    // held.
    while (taken == 0)
      std::this_thread::yield();
    if (taken == 2) {
      t.join();
      return;
    }
    // Destroying a thread that is still joinable ends the program, so it is moved out to live past
    // this callback and is joined after the run.
    command = std::move(t);
    rig.stop.request_stop();
  };
  LogCapture log({"tovik_sf_lib::bot::engine"});
  rig.run();
  command.join();
  EXPECT_TRUE(log.contains("── Session Report for Anna ──"));
  EXPECT_FALSE(log.contains("No session report"));
}

TEST(BotLoop, OutsideTheScheduleNothingIsSent) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  auto config = rig.config;
  config.schedule_enabled = true;
  rig.set_config(config);
  rig.oks(1);
  // Five pauses of 30 s, each in slices of a second.
  int slices = 0;
  // No send happens outside the schedule, so the script cannot end the run by being empty; the
  // count of slices does, at the 150th.
  rig.clock.on_sleep = [&](auto) {
    if (++slices == 5 * 30) rig.stop.request_stop();
  };
  rig.run();
  EXPECT_EQ(rig.sends, 1);  // the start-up's update only
  EXPECT_EQ(rig.clock.sleeps(), std::vector<std::chrono::milliseconds>(5 * 30, 1s));
  EXPECT_EQ(rig.cells.current_task->get(), "Outside the schedule");
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            // The text is cut before the last digit of the minute, so 00:00 to
                            // 00:09 all match. The run covers 150 s and five pauses, and the line
                            // must still come only once.
                            return l.starts_with("Schedule: not a playing time right now (Mon, 00:0");
                          }),
            1);
}

TEST(BotLoop, EventLogWritesOneLinePerChangeOfAServersEvents) {
  LoopRig rig;
  // No other test here uses this server, so nothing noted for the usual one can change the number
  // of lines.
  rig.slot = tovik_sf_test::make_slot("Anna", "https://s77.sfgame.net/");
  rig.oks(1 + 2);
  rig.script.push_back(LoopStep(std::nullopt, 0s, [](tovik_sf_core::session::Session& session) {
    session.game_state->specials.events.active = {tovik_sf_core::gamestate::Event::LuckyDay,
                                                  tovik_sf_core::gamestate::Event::ExceptionalXPEvent};
  }));
  rig.oks(1);
  rig.run();
  const std::string text = rig.dir.read("event-log.jsonl");
  std::vector<std::string> lines;
  // Only text up to a newline is taken as a line, so a last record without its newline would be
  // missing from the count.
  for (std::size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at));
  // Five updates give two lines: the first, with no events, and the one where the events change.
  // The repeats add none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(R"(,"events":[],"server":"https://s77.sfgame.net/"})")) << lines[0];
  // The events were set as LuckyDay, then ExceptionalXPEvent, and are written the other way round,
  // in the order of their names.
  EXPECT_TRUE(lines[1].ends_with(
      R"(,"events":["ExceptionalXPEvent","LuckyDay"],"server":"https://s77.sfgame.net/"})"))
      << lines[1];
  EXPECT_TRUE(lines[0].starts_with(R"({"at":"2024-01-01T00:00:)")) << lines[0];
  const auto mode = std::filesystem::status(rig.dir / "event-log.jsonl").permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(BotSupervisor, AnEscapingLoopRestartsAfter10Seconds) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  // A copy of the rig's own hook, so that the wrapper can still pass calls on after it has taken
  // its place.
  auto inner = engine::hooks().send;
  int calls = 0;
  engine::hooks().send = [&](auto& session, const auto& command, std::stop_token stop) {
    // The second call is the first cycle's update. It throws before inner is reached, so no step
    // is used up and no mark is made; the restarted loop goes on with the script where it stood.
    if (++calls == 2) throw std::runtime_error("escaped");
    return inner(session, command, stop);
  };
  rig.oks(3);
  rig.supervise();
  EXPECT_EQ(rig.crash_reports, 1);
  EXPECT_TRUE(log.contains("Bot loop PANICKED; restarting in 10s (see crashes.log for details)"));
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Bot loop started"), 2);
  const auto sleeps = rig.pauses();
  // The wait before the restart falls between the first loop's start update and the second loop's,
  // so it shows up as a pause of its own.
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 10s), sleeps.end());
  EXPECT_EQ(rig.cells.status->get(), BotStatus::stopped());
}

TEST(BotSupervisor, ALoopThatThrowsOnceStoppedIsReportedWithoutALineOrARestart) {
  LoopRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  auto inner = engine::hooks().send;
  int calls = 0;
  engine::hooks().send = [&](auto& session, const auto& command, std::stop_token stop) {
    if (++calls == 2) {
      // Requested before the throw, so the stop is already set when the exception reaches the
      // supervisor: the crash report is still made, but no restart is announced or tried.
      rig.stop.request_stop();
      throw std::runtime_error("escaped during the stop");
    }
    return inner(session, command, stop);
  };
  rig.oks(3);
  rig.supervise();
  EXPECT_EQ(rig.crash_reports, 1);
  EXPECT_FALSE(log.contains("Bot loop PANICKED; restarting in 10s (see crashes.log for details)"));
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Bot loop started"), 1);
  EXPECT_EQ(rig.cells.status->get(), BotStatus::stopped());
}

TEST(BotSupervisor, AStopBeforeTheFirstAttemptRunsNoLoop) {
  LoopRig rig;
  rig.stop.request_stop();
  rig.supervise();
  // Not even the start's update was tried. The status must still end as stopped, although the rig
  // set it to running when it was built.
  EXPECT_EQ(rig.sends, 0);
  EXPECT_EQ(rig.cells.status->get(), BotStatus::stopped());
}

}  // namespace

#include "app/battle_history/battle_history.hpp"
#include "app/files/file_names.hpp"

namespace {

TEST(BotLoop, BattleRecordsJoinTheStoredOnesAndTheNewest400Stay) {
  namespace history = tovik_sf_lib::battle_history;
  LoopRig rig;
  // Pending records live outside the rig, so what another test left behind must go first.
  history::reset_for_testing();
  const std::string key = "https://s1.sfgame.net/|Anna";
  const auto folder = rig.dir.path() / "battle_history";
  const auto numbered = [](std::uint64_t n) {
    history::BattleRecord r;
    r.id = n;
    return r;
  };
  std::vector<history::BattleRecord> stored;
  // Ids 0 to 394 go to the file and 395 to 404 wait as pending: 405 in all. Joining them must drop
  // the five oldest, 0 to 4, and leave 5 to 404 with the newest at the end.
  for (std::uint64_t i = 0; i < 395; ++i)
    stored.push_back(numbered(i));
  ASSERT_TRUE(history::append_records(folder, key, stored));
  history::reset_for_testing();
  for (std::uint64_t i = 395; i < 405; ++i)
    history::add_pending(key, numbered(i));
  rig.oks(2);
  rig.run();
  // The key holds slashes and a colon, so the file is looked up under the encoded form of the key.
  const auto list =
      nlohmann::json::parse(rig.dir.read("battle_history/" + tovik_sf_lib::files::encode(key) + ".json"));
  ASSERT_EQ(list.size(), 400u);
  EXPECT_EQ(list.front()["id"], 5);
  EXPECT_EQ(list.back()["id"], 404);
  // An empty list means the loop took the records out of the waiting list when it stored them, so
  // a later cycle cannot store them twice.
  EXPECT_TRUE(history::take_pending(key).empty());
}

}  // namespace

#include "app/bot/engine/zustand_dump.hpp"
#include "tests/support/full_login_state.hpp"

namespace {

TEST(BotStateDump, OneFilePerCharacterReplacedAtMostEvery15Minutes) {
  RecordingClock clock;
  tovik_sf_test::TempDir dir;
  zustand_dump::reset_for_testing();
  auto state = tovik_sf_test::full_login_state();
  const std::string key = "https://s1.sfgame.net/|Anna";
  // Neither of the two levels exists yet, so the dump has to create both.
  const auto folder = dir.path() / "dump" / "nested";
  zustand_dump::dump_state(folder, key, state, clock);
  const auto file = folder / zustand_dump::dump_file_name(key);
  // The file holds the state's own text; it carries chat, whispers and ids, so only its owner reads it.
  std::string expected;
  state.write_json(expected);
  EXPECT_EQ(dir.read("dump/nested/" + zustand_dump::dump_file_name(key)), expected);
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  state.character.level = 11;
  // The second dump comes 10 minutes after the first and must be ignored. It must not restart the
  // wait either: the third comes 16 minutes after the first but only 6 after the second, and has
  // to be written.
  clock.advance(std::chrono::minutes(10));
  zustand_dump::dump_state(folder, key, state, clock);
  EXPECT_EQ(dir.read("dump/nested/" + zustand_dump::dump_file_name(key)), expected);
  clock.advance(std::chrono::minutes(6));
  zustand_dump::dump_state(folder, key, state, clock);
  std::string changed;
  state.write_json(changed);
  // If the two texts were equal, the next check would pass even on a file that was never replaced.
  EXPECT_NE(changed, expected);
  EXPECT_EQ(dir.read("dump/nested/" + zustand_dump::dump_file_name(key)), changed);
  // A single entry in the folder means the new dump took the same name and left no other file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace

#include "app/analytics/analytics.hpp"
#include "app/analytics/reset_marks.hpp"
#include "core/rfc3339.hpp"

namespace {

TEST(BotLoop, OutcomesAndRunTimeReachTheStatisticsFile) {
  LoopRig rig;
  const std::string key = "https://s1.sfgame.net/|Anna";
  const auto add = [&](TallyKind kind, std::uint32_t amount) {
    // The amounts are added before the loop starts; it has to collect them under the same key, the
    // server's address and the character's name.
    session_tally::add(key, static_cast<std::uint32_t>(kind), amount);
  };
  add(TallyKind::ArenaWin, 1);
  add(TallyKind::ArenaWin, 1);
  add(TallyKind::QuestCompleted, 1);
  add(TallyKind::ScrapbookItems, 3);
  rig.oks(1 + 8);  // 8 cycles of 5 s
  rig.run();
  const auto data =
      tovik_sf_lib::analytics::load(rig.dir.path() / "analytics", "https://s1.sfgame.net/", "Anna");
  EXPECT_EQ(data.arena_wins, 2u);
  EXPECT_EQ(data.quests_completed, 1u);
  EXPECT_EQ(data.total_scrapbook_items_gained, 3u);
  // Eight waits of 5 s give the 40 s; the start's update and the first cycle both fall at time 0.
  EXPECT_EQ(data.total_runtime_secs, 40u);
  EXPECT_FALSE(data.bot_start_time.has_value()) << "a clean stop leaves no start time";
  // Refreshes 5 s apart: only the first is a point of the series.
  ASSERT_EQ(data.snapshots.size(), 1u);
  EXPECT_EQ(tovik_sf_core::datetime_to_rfc3339(data.snapshots[0].timestamp), "2024-01-01T00:00:00Z");
}

TEST(BotLoop, ARetentionPruneIsNotUndoneByTheRunningBotsNextSave) {
  namespace analytics = tovik_sf_lib::analytics;
  LoopRig rig;
  const auto folder = rig.dir.path() / "analytics";
  const auto at = [](const char* text) { return *tovik_sf_core::parse_rfc3339(text); };
  analytics::AnalyticsData before;
  for (const char* stamp : {"2023-11-01T00:00:00Z", "2023-12-31T23:00:00Z"}) {
    analytics::StatSnapshot s;
    s.timestamp = at(stamp);
    before.snapshots.push_back(s);
  }
  ASSERT_TRUE(analytics::save(folder, before, "https://s1.sfgame.net/", "Anna"));
  // The start and two cycles, to give the bot time to load the saved points before the prune is
  // posted.
  rig.oks(3);
  // The sweep runs while the bot holds both old snapshots in memory.
  rig.script.push_back(LoopStep(std::nullopt, 0s, [&](tovik_sf_core::session::Session&) {
    // Called from inside the loop's own send. The test leaves the file alone and only posts the
    // cutoff, so the cycles that follow have to apply it.
    analytics::post_prune(at("2023-12-01T00:00:00Z"));
  }));
  rig.oks(3);
  rig.run();
  const auto data = analytics::load(folder, "https://s1.sfgame.net/", "Anna");
  std::vector<std::string> stamps;
  for (const auto& s : data.snapshots)
    stamps.push_back(tovik_sf_core::datetime_to_rfc3339(s.timestamp));
  // The cutoff of 1 December drops the point of 1 November and keeps that of 31 December; the last
  // point is the one the running bot took at its clock's start.
  EXPECT_EQ(stamps, (std::vector<std::string>{"2023-12-31T23:00:00Z", "2024-01-01T00:00:00Z"}));
}

TEST(BotLoop, AStatisticsClearIsNotUndoneByTheRunningBotsNextSave) {
  namespace analytics = tovik_sf_lib::analytics;
  LoopRig rig;
  const auto folder = rig.dir.path() / "analytics";
  analytics::AnalyticsData before;
  before.arena_wins = 7;
  before.quests_completed = 3;
  ASSERT_TRUE(analytics::save(folder, before, "https://s1.sfgame.net/", "Anna"));
  rig.oks(3);
  // The statistics page clears them while the bot holds the totals in memory.
  rig.script.push_back(LoopStep(std::nullopt, 0s, [&](tovik_sf_core::session::Session&) {
    // A failed ASSERT returns from this lambda only, so the loop would go on without the mark
    // below.
    ASSERT_TRUE(analytics::save(folder, analytics::AnalyticsData{}, "https://s1.sfgame.net/", "Anna"));
    // Emptying the file is not enough: the bot holds 7 wins and 3 quests and would write them back
    // with its next save. The mark makes it drop them as well.
    analytics::post_reset("https://s1.sfgame.net/|Anna");
  }));
  rig.oks(3);
  rig.run();
  const auto data = analytics::load(folder, "https://s1.sfgame.net/", "Anna");
  EXPECT_EQ(data.arena_wins, 0u);
  EXPECT_EQ(data.quests_completed, 0u);
  EXPECT_FALSE(analytics::take_reset("https://s1.sfgame.net/|Anna")) << "the bot took the mark";
}

}  // namespace
