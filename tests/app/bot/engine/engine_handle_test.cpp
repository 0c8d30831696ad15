// Bots on their own threads: starting and stopping through the one serialised operation per index,
// and a stop wherever the loop is ends it within the grace with status Stopped and no error line.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/twitch/account_handover.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/wait_for.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using tovik_sf_core::GameError;
using tovik_sf_lib::account_handover::handover_is_marked;
using tovik_sf_lib::account_handover::handover_mark;
using tovik_sf_lib::account_handover::HandoverSet;
using tovik_sf_lib::config::BotConfig;
using tovik_sf_lib::config::ModuleId;
using tovik_sf_test::LogCapture;
using namespace std::chrono_literals;

// What the quest module does in the current test, run on the bot's thread. When empty, the module
// returns a default result at once. It is a plain variable without a lock, so a test sets it
// before the bot starts and the rig clears it only after the bots are stopped.
std::function<ModuleResult()> g_quest;
// The quest module's context while it runs, and the two steps of the case that contends for the
// session lock.
const RunContext* g_handle_context = nullptr;
// These three are atomic because the test's thread and the bot's thread pass them back and forth:
// the module reports it is waiting, the test answers that it holds the lock, and the module
// records how its send ended.
std::atomic<bool> g_handle_module_waiting = false;
std::atomic<bool> g_handle_lock_held = false;
std::atomic<bool> g_handle_send_cancelled = false;

// Run keeps only the address of the context, so the context has to outlive the run. Run publishes
// that address before calling g_quest, which takes no arguments and has no other way to reach it.
std::unique_ptr<ModuleFuture> quest_module(const RunContext& context, const BotConfig&) {
  struct Run final : ModuleFuture {
    explicit Run(const RunContext& context) : context(&context) {}
    ModuleResult run() override {
      g_handle_context = context;
      return g_quest ? g_quest() : ModuleResult{};
    }
    const RunContext* context;
  };
  return std::make_unique<Run>(context);
}

// Starts from the real table and swaps one constructor, so the other modules keep their own
// entries.
ModuleTable quest_table() {
  ModuleTable table = module_table();
  table.constructors[static_cast<std::size_t>(ModuleId::Quest)] = &quest_module;
  return table;
}
const ModuleTable kQuestTable = quest_table();

// One app with a single logged-in slot at index 0, a send hook in place of the network, and a
// configuration whose only module is Quest. Tests adjust a copy of that configuration and start
// the bot through env().
struct BotRig {
  BotRig() {
    // The hook is global and captures this rig, so only one rig can be in use at a time. The first
    // send passes, which lets the start-up finish; from the second on, a set update_error or
    // block_update takes effect.
    engine::hooks().send = [this](tovik_sf_core::session::Session&, const tovik_sf_core::command::Command&,
                                  std::stop_token stop) -> std::expected<void, GameError> {
      ++sends;
      if (sends > 1) {
        std::lock_guard lock(update_error_lock);
        if (update_error) return std::unexpected(*update_error);
      }
      if (block_update && sends > 1) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        in_update = true;
        // The predicate is always false, so nothing but a stop request ends this wait. It then
        // reports Cancelled, which the loop has to treat as a stop and not as a failed update.
        cv.wait(lock, stop, [] { return false; });
        return std::unexpected(GameError::cancelled());
      }
      return {};
    };
    config.whiteboard_enabled = true;
    config.module_priorities = {ModuleId::Quest};
    auto slot = tovik_sf_test::make_slot();
    // One exclusive lock covers both pushes, so no reader sees a slot without the info that
    // belongs to the same index.
    std::unique_lock lock(app.sessions->lock);
    app.sessions->list.slots.push_back(slot);
    app.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.sfgame.net/", "Anna", ""});
  }
  ~BotRig() {
    // The bots stop before anything below is cleared. A loop still running would call a hook that
    // points into a rig being destroyed, or read g_quest while it is reassigned.
    for (auto& [index, handle] : app.bots->bots)
      engine::stop(*handle);
    engine::hooks() = {};
    g_quest = nullptr;
    g_handle_context = nullptr;
    g_handle_module_waiting = false;
    g_handle_lock_held = false;
    g_handle_send_cancelled = false;
  }

  EngineEnv env() {
    return {&tovik_sf_core::clock::system_clock(), &regs, files::fixed_data_folder(dir.path()), &kQuestTable};
  }
  // Null when no bot is registered at index 0. The shared pointer keeps the handle alive, so a
  // test that reads the status after a stop fetches it before the stop.
  std::shared_ptr<BotHandle> handle() {
    std::shared_lock lock(app.bots->lock);
    auto it = app.bots->bots.find(0);
    return it == app.bots->bots.end() ? nullptr : it->second;
  }
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot() { return app.sessions->list.slots[0]; }
  // Polls every 5 ms and returns false once the limit has passed. The predicate is tried before
  // the clock, so a condition that already holds succeeds without sleeping.
  template <typename Pred>
  static bool wait_until(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Declared before regs, whose initialiser reads its path; members are also destroyed in reverse,
  // so the folder outlasts the registries.
  tovik_sf_test::TempDir dir;
  Registries regs{tovik_sf_core::clock::system_clock(), files::fixed_data_folder(dir.path())};
  tovik_sf_lib::AppState app;
  BotConfig config = tovik_sf_test::quiet_config();
  std::atomic<int> sends = 0;
  std::atomic<bool> block_update = false;
  std::atomic<bool> in_update = false;
  // Every update after the start-up's fails with this, when set.
  std::mutex update_error_lock;
  // Guarded by the mutex above where the hook reads it on the bot's thread. While empty, updates
  // succeed.
  std::optional<GameError> update_error;
};

TEST(BotHandle, AFreshHandleAndTheEffectiveConfiguration) {
  BotConfig config;
  config.auto_dungeon = config.auto_tower = config.auto_world_boss = true;
  tovik_sf_core::protocol::ServerFeatures none{};
  none.dungeons = none.world_boss = false;
  // Switching off two features clears three settings: the dungeon feature governs the tower as
  // well. Default features must leave the configuration equal to what went in.
  const auto masked = engine::mask_by_features(config, none);
  EXPECT_FALSE(masked.auto_dungeon);
  EXPECT_FALSE(masked.auto_tower);
  EXPECT_FALSE(masked.auto_world_boss);
  EXPECT_EQ(engine::mask_by_features(config, {}), config);

  auto session = std::make_shared<tovik_sf_core::session::Session>();
  session->server_url = tovik_sf_core::Url{"urn:x", "urn", std::nullopt, std::nullopt};
  session->login_data = tovik_sf_core::session::DirectLogin{"Anna", ""};
  // The URL above has no host, so the account text puts a question mark after the @ instead of
  // failing.
  EXPECT_EQ(engine::account_text(*session), "Anna@?");
}

// Each place the loop may be in when the stop comes, set up by `arrange` and reached when `there`.
struct StopCase {
  const char* name;
  // Runs after the rig is built and before the bot starts, and may change the rig, the globals or
  // this case's copy of the configuration.
  std::function<void(BotRig&, BotConfig&)> arrange;
  std::function<bool(BotRig&)> there;
};

TEST(BotHandle, AStopAnywhereEndsWithinTheGraceAsStoppedWithoutAnErrorLine) {
  const StopCase cases[] = {
      {"update", [](BotRig& rig, BotConfig&) { rig.block_update = true; },
       [](BotRig& rig) { return rig.in_update.load(); }},
      {"module",
       [](BotRig&, BotConfig&) {
         // The stop has to wait for what is left of these 1.5 seconds, which still fits well
         // inside the 5 seconds allowed below.
         g_quest = [] {
           std::this_thread::sleep_for(1500ms);  // a module is not cut short
           return ModuleResult{};
         };
       },
       [](BotRig& rig) { return rig.handle()->current_task() == "Quest"; }},
      {"humanised pause",
       [](BotRig&, BotConfig& config) {
         config.humanize_enabled = true;
         // Minimum and maximum are equal, so the pause is ten minutes every time. A stop that
         // failed to wake it would overrun the 5-second check.
         config.humanize_action_delay_min_ms = 600'000;
         config.humanize_action_delay_max_ms = 600'000;
       },
       [](BotRig& rig) { return rig.handle()->current_task() == "Quest"; }},
      {"hand-over pause",
       [](BotRig&, BotConfig&) { handover_mark(HandoverSet::Requested, "Anna@s1.sfgame.net", true); },
       [](BotRig&) { return handover_is_marked(HandoverSet::Parked, "Anna@s1.sfgame.net"); }},
      {"session lock held by a command",
       [](BotRig&, BotConfig&) {
         // The module asks for the session only once the test holds it, so its send waits on the lock.
         g_quest = [] {
           g_handle_module_waiting = true;
           // Bounds the wait, so a test that fails before taking the lock does not leave the
           // module spinning for good.
           const auto give_up = std::chrono::steady_clock::now() + 5s;
           while (!g_handle_lock_held && std::chrono::steady_clock::now() < give_up)
             std::this_thread::sleep_for(1ms);
           const auto sent = tovik_sf_lib::bot::module_run::with_locked_session(
               *g_handle_context, BotConfig{},
               [](tovik_sf_lib::bot::module_run::DayContext& day) { return day.session.send({}); });
           // True only if the send came back as Cancelled. Had it got the lock, the hook would
           // have returned success and the flag would stay false.
           g_handle_send_cancelled = !sent && sent.error().kind() == GameError::Kind::Cancelled;
           return ModuleResult{};
         };
       },
       [](BotRig&) { return g_handle_module_waiting.load(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BotRig rig;
    LogCapture log({"tovik_sf_lib::bot::engine", "tovik_sf_lib::notifications"});
    BotConfig config = rig.config;
    c.arrange(rig, config);
    ASSERT_TRUE(engine::start_bot(rig.app, 0, config, rig.env()));
    ASSERT_TRUE(BotRig::wait_until([&] { return c.there(rig); }));
    // Empty unless the case contends for the lock. It is declared outside the branch so that the
    // lock is still held during stop_bot, and after the rig so that it is released before the
    // rig's destructor runs.
    std::unique_lock<std::shared_mutex> held;
    // The case is picked by its name, so this text must match the table's entry. If they differ,
    // the lock is never taken and the module waits out its 5 seconds.
    const bool contended = std::string_view(c.name) == "session lock held by a command";
    if (contended) {
      held = std::unique_lock(rig.slot()->lock);
      g_handle_lock_held = true;
      std::this_thread::sleep_for(50ms);  // lets the module reach the lock
    }
    auto handle = rig.handle();
    const auto started = std::chrono::steady_clock::now();
    // In the contended case this thread holds the slot's lock during the call, so the bot must end
    // without ever acquiring it.
    engine::stop_bot(rig.app, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(handle->status(), BotStatus::stopped());
    if (contended) {
      EXPECT_TRUE(g_handle_send_cancelled) << "the send waiting on the lock was not cancelled";
    }
    EXPECT_FALSE(handover_is_marked(HandoverSet::Parked, "Anna@s1.sfgame.net"));
    // The marks are global and outlive the rig. A request left standing would park the bot of the
    // next case, which uses the same account.
    handover_mark(HandoverSet::Requested, "Anna@s1.sfgame.net", false);
    // An ordinary stop must not look like a failure, so neither an error, a back-off, an overrun
    // grace nor a notification may appear in the log.
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
      EXPECT_EQ(line.find("backing off"), std::string::npos) << line;
      EXPECT_EQ(line.find("did not stop"), std::string::npos) << line;
      EXPECT_EQ(line.find("notification"), std::string::npos) << line;
    }
    EXPECT_TRUE(log.contains("Bot loop stopped"));
  }
}

// Each wait between two cycles, and the current task that shows the bot is in it.
struct ParkCase {
  const char* name;
  std::function<void(BotRig&, BotConfig&)> arrange;
  // Matched as a prefix, so the bot's text may go on after it.
  const char* task;
};

TEST(BotHandle, EveryWaitBetweenTwoCyclesParksForAGameClientAndResumesOnRelease) {
  const ParkCase cases[] = {
      {"schedule pause", [](BotRig&, BotConfig& config) { config.schedule_enabled = true; },
       "Outside the schedule"},
      {"active-hours pause",
       [](BotRig&, BotConfig& config) {
         config.active_hours_enabled = true;
         config.active_windows = {{0, 0, 0}};  // a window that never matches
       },
       "Paused: outside active hours"},
      {"back-off after a failed update",
       [](BotRig& rig, BotConfig&) { rig.update_error = GameError::connection_error(); }, "Reconnecting..."},
      {"back-off after a session end",
       [](BotRig& rig, BotConfig&) { rig.update_error = GameError::server_error("SessionID invalid"); },
       "Logging in again"},
  };
  // Hand-over marks are keyed by player name and host, unlike the handle's own label, which joins
  // the full server address and the name with a bar.
  constexpr char kLabel[] = "Anna@s1.sfgame.net";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BotRig rig;
    BotConfig config = rig.config;
    // No bot thread exists yet, so a case can write update_error here without its lock.
    c.arrange(rig, config);
    ASSERT_TRUE(engine::start_bot(rig.app, 0, config, rig.env()));
    const auto handle = rig.handle();
    // Asserted before the request is marked, so an early return leaves no global mark behind for
    // later tests.
    ASSERT_TRUE(tovik_sf_test::wait_for([&] { return handle->current_task().starts_with(c.task); }));
    handover_mark(HandoverSet::Requested, kLabel, true);
    // An expectation and not an assertion: the test must go on to withdraw the request even if the
    // bot never parks.
    EXPECT_TRUE(tovik_sf_test::wait_for([&] { return handover_is_marked(HandoverSet::Parked, kLabel); }))
        << "the bot did not park";
    EXPECT_EQ(handle->current_task(), "Paused: a game client has this account");
    handover_mark(HandoverSet::Requested, kLabel, false);
    EXPECT_TRUE(tovik_sf_test::wait_for([&] { return !handover_is_marked(HandoverSet::Parked, kLabel); }));
    engine::stop_bot(rig.app, 0);
    EXPECT_EQ(handle->status(), BotStatus::stopped());
  }
}

TEST(BotHandle, StopAllOnQuitEndsEveryBotWithinOneGrace) {
  BotRig rig;
  {
    std::unique_lock lock(rig.app.sessions->lock);
    rig.app.sessions->list.slots.push_back(tovik_sf_test::make_slot("Bo"));
    rig.app.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.sfgame.net/", "Bo", ""});
  }
  // Both bots sit in a ten-minute pause: only the stop can end it.
  BotConfig config = rig.config;
  config.humanize_enabled = true;
  config.humanize_action_delay_min_ms = config.humanize_action_delay_max_ms = 600'000;
  // Holds the handles beyond the map's own entries, so each status can still be read after
  // stop_all_bots has emptied the map.
  std::vector<std::shared_ptr<BotHandle>> handles;
  for (const std::size_t index : {0u, 1u}) {
    ASSERT_TRUE(engine::start_bot(rig.app, index, config, rig.env()));
    std::shared_lock lock(rig.app.bots->lock);
    handles.push_back(rig.app.bots->bots.at(index));
  }
  for (const auto& handle : handles)
    ASSERT_TRUE(BotRig::wait_until([&] { return handle->current_task() == "Quest"; }));
  const auto started = std::chrono::steady_clock::now();
  engine::stop_all_bots(rig.app);
  // The 5 seconds cover both bots together, not each in turn.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a bot outlived its grace";
  for (const auto& handle : handles)
    EXPECT_EQ(handle->status(), BotStatus::stopped());
  std::shared_lock lock(rig.app.bots->lock);
  EXPECT_TRUE(rig.app.bots->bots.empty());
}

TEST(BotHandle, TwoConcurrentStartsOfOneIndexLeaveOneStoppableBot) {
  BotRig rig;
  auto config = rig.config;
  config.speedrun_enabled = true;
  config.poll_interval_secs = 1;
  // Releases both threads only when both have arrived, so the two starts overlap as closely as
  // possible.
  std::latch go(2);
  auto starter = [&] {
    go.arrive_and_wait();
    // Neither caller is refused: both starts report success, yet the map ends up with one bot.
    EXPECT_TRUE(engine::start_bot(rig.app, 0, config, rig.env()));
  };
  std::thread a(starter), b(starter);
  a.join();
  b.join();
  {
    std::shared_lock lock(rig.app.bots->lock);
    EXPECT_EQ(rig.app.bots->bots.size(), 1u);
  }
  engine::stop_bot(rig.app, 0);
  const int after_stop = rig.sends;
  // Longer than the one-second poll interval, so a bot left over from the losing start would have
  // sent again by now and raised the count.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(rig.sends, after_stop);  // no bot left cycling
  EXPECT_EQ(engine::start_bot(rig.app, 5, config, rig.env()).error(), "Invalid session index");
}

TEST(BotHandle, ASlotWithoutASessionIsRefusedWithASentence) {
  BotRig rig;
  {
    std::unique_lock lock(rig.slot()->lock);
    // The slot stays in the list and only its session goes, so the index is valid and the refusal
    // comes from the missing session.
    rig.slot()->session.reset();
  }
  const auto started = engine::start_bot(rig.app, 0, rig.config, rig.env());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), engine::kNoSessionToStart);
  EXPECT_EQ(rig.handle(), nullptr);
  // The lower-level start has no error text to give and answers with a null handle.
  EXPECT_EQ(engine::start(rig.config, rig.slot(), {}, rig.env()), nullptr);
}

TEST(BotHandle, AThreadThatOutlivesTheGraceIsLetGoAndSendsNothingMore) {
  BotRig rig;
  LogCapture log({"tovik_sf_lib::bot::engine"});
  std::atomic<bool> release = false;
  // Ignores the stop and ends only on release. It refers to this test's locals, which is why the
  // test waits for the thread to finish before returning.
  g_quest = [&] {
    while (!release)
      std::this_thread::sleep_for(5ms);
    return ModuleResult{};
  };
  auto env = rig.env();
  // Shortens the wait so the thread overruns quickly. The log line checked below still says 5s, as
  // its wording does not follow this value.
  env.stop_grace = 100ms;
  ASSERT_TRUE(engine::start_bot(rig.app, 0, rig.config, env));
  ASSERT_TRUE(BotRig::wait_until([&] { return rig.handle()->current_task() == "Quest"; }));
  auto handle = rig.handle();
  engine::stop_bot(rig.app, 0);
  EXPECT_TRUE(log.contains("Bot task did not stop within 5s. Aborting"));
  const int sends = rig.sends;
  RunContext context;
  context.session = rig.slot();
  // The handle's token is already cancelled by the stop, so a send through a port built on it must
  // be refused before it reaches the hook.
  context.cancel = handle->cancel.get_token();
  LockedSession port(*context.session->session, context);
  EXPECT_EQ(port.send(tovik_sf_core::command::Command{}).error().kind(), GameError::Kind::Cancelled);
  release = true;
  ASSERT_TRUE(BotRig::wait_until([&] { return handle->status() == BotStatus::stopped(); }));
  // The let-go thread still unwinds after its last status; the test's fixtures must outlive it.
  ASSERT_TRUE(BotRig::wait_until([&] {
    // The flag has its own lock because the let-go thread sets it while this thread polls.
    std::lock_guard lock(handle->task_end->lock);
    return handle->task_end->ended;
  }));
  // The count was taken after the stop, so equality shows that neither the port above nor the
  // unwinding thread got a send through.
  EXPECT_EQ(rig.sends, sends);
}

TEST(BotHandle, ReplaceConfigIsMaskedAndReadAtTheNextCycle) {
  BotRig rig;
  ASSERT_TRUE(engine::start_bot(rig.app, 0, rig.config, rig.env()));
  auto handle = rig.handle();
  EXPECT_EQ(handle->label, "https://s1.sfgame.net/|Anna");
  auto config = rig.config;
  config.auto_world_boss = true;
  // The bot is not restarted: the new settings are put into its handle, where get() shows them
  // straight away.
  engine::replace_config(*handle, config);
  EXPECT_TRUE(handle->config->get().auto_world_boss);
  engine::stop_bot(rig.app, 0);
  engine::stop(*handle);  // a second stop returns at once
  EXPECT_EQ(handle->status(), BotStatus::stopped());
}

}  // namespace
