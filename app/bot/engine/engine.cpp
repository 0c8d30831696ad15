/*
 * Runs each bot on a background thread of its own and keeps it going until it is asked to stop. A
 * start first ends any bot listed at the same index, then launches the thread, where a supervisor
 * runs the loop and begins it anew after a crash or an early end. The loop loads its saved totals
 * and then repeats one cycle: refresh the session, do the bookkeeping, run the modules in order,
 * save, sleep. Handle and thread share cells for the configuration, status and current task. The
 * session lock is taken in short scopes and is not held while the loop sleeps or while a module is
 * run.
 */
#include "app/bot/engine/engine.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "app/accounts/character_key.hpp"
#include "app/analytics/analytics.hpp"
#include "app/analytics/reset_marks.hpp"
#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/engine/module_roster.hpp"
#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/pacing.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/engine/zustand_dump.hpp"
#include "app/bot/models/remote.hpp"
#include "app/bot/models/schedule.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/module_habits.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/registries/world_boss_marks.hpp"
#include "app/bot/settings_autopilot/mod.hpp"
#include "app/notifications/routing.hpp"
#include "app/runtime/crash_report.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/process_start.hpp"
#include "app/runtime/runtime_limits.hpp"
#include "app/twitch/handover_marks.hpp"
#include "app/version.hpp"
#include "core/keyed_shards.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot {

using tovik_sf_core::GameError;
using tovik_sf_core::command::Command;
using tovik_sf_core::gamestate::GameState;
using tovik_sf_core::session::Session;
using Steady = tovik_sf_core::clock::Clock::SteadyTime;
using namespace std::chrono_literals;

// What the stop path needs after the session's report, out of the stop's bound.
constexpr std::chrono::milliseconds kStopPathRoom = 1s;
// The game-window handover's sets, as the loop reads and marks them.
using account_handover::handover_is_marked;
using account_handover::handover_mark;
using account_handover::HandoverSet;

namespace {

const auto& lg() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::engine");
  return logger;
}

std::string tf(bool value) {
  return value ? "true" : "false";
}

std::string host_of(const Session& session, std::string_view none) {
  return session.server_url.host ? *session.server_url.host : std::string(none);
}

}  // namespace

// A jthread that is destroyed while joinable asks for a stop and then joins, so dropping the last
// handle could block for as long as a module runs. Detaching avoids that wait. It asks for no stop
// either: that is what stop() is for, and it leaves no task behind here.
BotHandle::~BotHandle() {
  std::lock_guard lock(task_lock);
  if (task && task->joinable()) task->detach();
}

namespace engine {

// One set of replacements for the whole process, created at first use and shared by all bots. A
// send hook takes the place of the session's own send, a crash_report hook that of the crash
// writer, and restart_delay is the supervisor's wait between two runs.
Hooks& hooks() {
  static Hooks h;
  return h;
}

// The value of a successful send is dropped here. Callers learn only whether it worked and read
// what changed from the session's game_state.
std::expected<void, GameError> send_through_hooks(Session& session, const Command& command,
                                                  std::stop_token stop) {
  if (hooks().send) return hooks().send(session, command, stop);
  auto sent = session.send_command(command, stop);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

// Label and host joined for the log scope: label "Ann" on a URL without a host gives "Ann@?".
std::string account_text(const Session& session) {
  return session.label() + "@" + host_of(session, "?");
}

// Works on its own copy and only ever switches things off, so a feature the server has keeps the
// user's choice. Without dungeons, for example, auto_dungeon and auto_tower both end up false
// whatever they were. Both start and replace_config go through it, so a configuration replaced
// later cannot switch a masked module back on.
BotConfig mask_by_features(BotConfig c, const tovik_sf_core::protocol::ServerFeatures& f) {
  if (!f.expeditions) c.auto_expedition = false;
  if (!f.underworld) c.auto_underworld = false;
  if (!f.pets) c.auto_pets = false;
  if (!f.fortress) c.auto_fortress = false;
  if (!f.dungeons) c.auto_dungeon = c.auto_tower = false;
  if (!f.hellevator) c.auto_hellevator = false;
  if (!f.legendary_dungeon) c.auto_legendary_dungeon = false;
  if (!f.world_boss) c.auto_world_boss = false;
  if (!f.idle_game) c.auto_idle_game = false;
  if (!f.scrapbook) c.auto_scrapbook = false;
  if (!f.games_of_chance) c.auto_dice_game = c.auto_lucky_turn = false;
  if (!f.daily_tasks)
    c.auto_do_tasks = c.event_tasks_push = c.expedition_prefer_daily_task = c.open_task_rewards = false;
  return c;
}

// Gives null when there is no slot or the slot holds no session; the caller has to check. What is
// needed of the session is copied out under a shared lock, which is released before the thread
// exists.
std::shared_ptr<BotHandle> start(BotConfig config, std::shared_ptr<SessionSlot> slot, Notifier notifier,
                                 EngineEnv env) {
  if (!slot) return nullptr;
  auto handle = std::make_shared<BotHandle>();
  std::string server_text, login, account;
  {
    std::shared_lock lock(slot->lock);
    if (!slot->session) return nullptr;
    const Session& session = *slot->session;
    // Kept in the handle because replace_config has to mask again later, without access to the
    // session.
    handle->features = tovik_sf_core::protocol::server_family_for_url(session.server_url).features();
    server_text = session.server_url.text;
    login = session.label();
    account = account_text(session);
  }
  BotConfig effective = mask_by_features(std::move(config), handle->features);
  handle->label = account::character_key(server_text, login);
  lg()->info(
      "Engine start [{}|{}]: dungeon={}/{}/{} skills={} dice={} toilet={} guild={} fortress={} underworld={} "
      "pets={} "
      "quest={}",
      server_text, login, tf(effective.auto_dungeon), tf(effective.auto_tower),
      tf(effective.auto_dungeon_portal), tf(effective.auto_skills), tf(effective.auto_dice_game),
      tf(effective.auto_toilet), tf(effective.auto_guild), tf(effective.auto_fortress),
      tf(effective.auto_underworld), tf(effective.auto_pets), tf(effective.auto_quest));
  // The cells are shared pointers held by both the handle and the thread's inputs, so either side
  // may go first without leaving the other with a dangling cell.
  handle->config = std::make_shared<Cell<BotConfig>>(std::move(effective));
  handle->status_cell = std::make_shared<Cell<BotStatus>>(BotStatus::running());
  handle->current_task_cell = std::make_shared<Cell<std::string>>("Starting...");
  handle->current_module = std::make_shared<Cell<std::uint8_t>>(kNoModule);
  handle->env = env;

  BotInputs inputs{account,
                   std::move(slot),
                   {handle->config, handle->status_cell, handle->current_task_cell, handle->current_module},
                   std::move(notifier),
                   std::move(env)};
  std::lock_guard lock(handle->task_lock);
  // The thread captures task_end itself and not the handle. After stop() has let it go it can
  // outlive the handle, and it still has to set the flag at its end.
  handle->task.emplace([inputs = std::move(inputs), end = handle->task_end](std::stop_token cancel) mutable {
    // A module recursing without end must still reach the fatal-signal handler.
    process_start::prepare_thread("bot");
    supervise(cancel, std::move(inputs));
    // The flag is set under the same lock that stop() waits with. Otherwise the notification could
    // fall between the waiter's test and its sleep and be missed.
    std::lock_guard ended(end->lock);
    end->ended = true;
    end->ended_cv.notify_all();
  });
  // A copy of the stop source lives outside the task, so a stop can be requested without task_lock
  // and also after the task has been moved out.
  handle->cancel = handle->task->get_stop_source();
  return handle;
}

// Ends the thread within stop_grace or lets it go. A second call finds no task and returns, and a
// call made at the same time waits on task_lock until the first is through. The request is sent
// before that lock is taken, so the loop starts winding down at once.
void stop(BotHandle& handle) {
  handle.cancel.request_stop();
  std::lock_guard lock(handle.task_lock);
  if (!handle.task) return;
  // From here the local jthread owns the thread. It must be joined or detached on every way out,
  // since its destructor would join without any time limit.
  std::jthread task = std::move(*handle.task);
  handle.task.reset();
  bool ended = false;
  {
    std::unique_lock wait(handle.task_end->lock);
    // The predicate covers a thread that ended before the wait began: it is tested first, and the
    // wait returns at once.
    ended = handle.task_end->ended_cv.wait_for(wait, handle.env.stop_grace,
                                               [&] { return handle.task_end->ended; });
  }
  if (ended) {
    task.join();
    return;
  }
  lg()->warn("Bot task did not stop within 5s. Aborting");
  // A thread cannot be aborted: it is let go, and its token is cancelled, so every send it still
  // tries fails at once.
  task.detach();
}

// Swaps the configuration without restarting the bot. The loop copies the cell at the start of
// each cycle, so a pass already under way goes on with the copy it was given and the new values
// count from the next cycle.
void replace_config(BotHandle& handle, BotConfig config) {
  BotConfig e = mask_by_features(std::move(config), handle.features);
  lg()->info(
      "Engine: configuration replaced while running [{}]: dungeon={}/{}/{} skills={} dice={} toilet={} "
      "guild={} "
      "fortress={}",
      handle.label, tf(e.auto_dungeon), tf(e.auto_tower), tf(e.auto_dungeon_portal), tf(e.auto_skills),
      tf(e.auto_dice_game), tf(e.auto_toilet), tf(e.auto_guild), tf(e.auto_fortress));
  handle.config->set(std::move(e));
}

namespace {

// Finds or creates the mutex that puts starts and stops of one index in a row. control_lock guards
// only the map lookup; the caller locks the returned mutex afterwards, so a slow stop at one index
// does not hold up another.
std::shared_ptr<std::mutex> index_lock(SharedBots& bots, std::size_t index) {
  std::lock_guard lock(bots.control_lock);
  auto& entry = bots.index_locks[index];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

// Takes the handle out of the list under the exclusive lock and leaves the stopping to the caller.
// A stop can last the whole grace time, and readers of the list should not wait for it. Null means
// that no bot was listed.
std::shared_ptr<BotHandle> take_handle(SharedBots& bots, std::size_t index) {
  std::unique_lock lock(bots.lock);
  auto it = bots.bots.find(index);
  if (it == bots.bots.end()) return nullptr;
  auto handle = std::move(it->second);
  bots.bots.erase(it);
  return handle;
}

}  // namespace

std::expected<void, std::string> start_bot(AppState& state, std::size_t index, BotConfig config,
                                           EngineEnv env, const std::function<void()>& before_listed) {
  auto& bots = *state.bots;
  // The shared pointer is declared before the guard so that it is destroyed after it: the mutex
  // has to outlive its own unlocking.
  const auto serial = index_lock(bots, index);
  std::lock_guard one_at_a_time(*serial);
  // The old bot goes first, ahead of the session checks, so that two loops never work the same
  // index. A start that then fails with an error therefore leaves the index without a bot.
  if (auto old = take_handle(bots, index)) stop(*old);
  auto slot = session_at(*state.sessions, index);
  if (!slot) return std::unexpected(std::string(kInvalidSessionIndex));
  {
    std::shared_lock lock(slot->lock);
    if (!slot->session) return std::unexpected(std::string(kNoSessionToStart));
  }
  auto handle = start(std::move(config), std::move(slot), state.notifier(), std::move(env));
  // The session went between the check and the start.
  if (!handle) return std::unexpected(std::string(kNoSessionToStart));
  // Runs when the new thread is already going but the handle is not yet in the list, and not at
  // all when the start failed.
  if (before_listed) before_listed();
  std::shared_ptr<BotHandle> displaced;
  {
    std::unique_lock lock(bots.lock);
    auto& entry = bots.bots[index];
    // An entry that appeared in the meantime is moved aside under the lock and stopped after it is
    // released, again to keep the wait out of bots.lock.
    displaced = std::move(entry);
    entry = std::move(handle);
  }
  // Nothing can be left that no one could stop.
  if (displaced) stop(*displaced);
  return {};
}

void stop_bot(AppState& state, std::size_t index) {
  auto& bots = *state.bots;
  const auto serial = index_lock(bots, index);
  std::lock_guard one_at_a_time(*serial);
  if (auto old = take_handle(bots, index)) stop(*old);
}

// First asks every bot to stop, then waits for them one by one. Because they wind down side by
// side, three bots that need 2s each take about 2s together and not 6s.
void stop_all_bots(AppState& state) {
  auto& bots = *state.bots;
  std::vector<std::size_t> indexes;
  {
    std::shared_lock lock(bots.lock);
    for (const auto& [index, handle] : bots.bots) {
      indexes.push_back(index);
      if (handle) handle->cancel.request_stop();
    }
  }
  // The shared lock has to be gone by now: stop_bot takes the same mutex exclusively, and holding
  // both on one thread would deadlock.
  for (const auto index : indexes)
    stop_bot(state, index);
}

// Keeps run_loop alive until the token is cancelled. Both an exception and a plain return count as
// a failed run and lead to a new one after restart_delay; only a requested stop leaves the while
// loop, and the status then ends as stopped.
void supervise(std::stop_token cancel, BotInputs inputs) {
  auto& clock = *inputs.env.clock;
  while (!cancel.stop_requested()) {
    std::string account = inputs.account;
    {
      // Only tried, never waited for, as a command may be holding the session. If the lock is not
      // free, the account text taken at the start serves for the log scope.
      std::shared_lock lock(inputs.session->lock, std::try_to_lock);
      if (lock.owns_lock() && inputs.session->session) account = account_text(*inputs.session->session);
    }
    bool panicked = false;
    try {
      logging::AccountScope scope(account);
      // Each run builds a new Loop, so module backoffs, error counts and known repeats start empty
      // after a crash, and the totals are read from the file again.
      run_loop(cancel, inputs);
    } catch (...) {
      // A crash during a stop is a crash all the same; only the log line is left out then.
      panicked = true;
      if (hooks().crash_report)
        hooks().crash_report();
      else
        crash_report::report_current_exception();
    }
    if (cancel.stop_requested()) break;
    if (panicked) {
      lg()->error("Bot loop PANICKED; restarting in 10s (see crashes.log for details)");
      inputs.cells.status->set(BotStatus::failed("Recovered from a crash: restarting"));
    } else {
      lg()->warn("Bot loop exited unexpectedly (not cancelled); restarting in 10s");
    }
    // False means the stop came during the wait, so the restart is dropped.
    if (!clock.sleep_for(hooks().restart_delay, cancel)) break;
  }
  inputs.cells.status->set(BotStatus::stopped());
}

namespace {

// The values the session report compares between start and end. Silver, mushrooms and honor are
// signed because their difference may be negative and is shown that way.
struct Snapshot {
  std::chrono::system_clock::time_point at;
  std::uint16_t level = 0;
  std::uint64_t experience = 0;
  std::int64_t silver = 0;
  std::int64_t mushrooms = 0;
  std::int64_t honor = 0;
};

Snapshot character_snapshot(const GameState& state, std::chrono::system_clock::time_point now) {
  const auto& c = state.character;
  return {now, c.level, c.experience, static_cast<std::int64_t>(c.silver), c.mushrooms, c.honor};
}

tovik_sf_lib::analytics::StatSnapshot stat_snapshot(const GameState& state,
                                                    std::chrono::system_clock::time_point now) {
  return tovik_sf_lib::analytics::StatSnapshot::from_state(state, now);
}

// Character key -> level at the last update; each bot reads and writes its own key every cycle.
using LastLevels = tovik_sf_core::KeyedShards<std::uint16_t>;

// The map is static and so outlives a single Loop. After a restart the loop still knows the level
// from before it and notices a level-up that fell in between.
LastLevels& last_levels() {
  static LastLevels map;
  return map;
}

std::string signed_text(std::int64_t value) {
  return fmt::format("{}", value);
}

// One run of one bot, used by a single thread, so its own fields need no lock. It keeps references
// to the inputs and the environment, which supervise owns and keeps alive beyond the run.
class Loop {
 public:
  Loop(std::stop_token cancel, const BotInputs& in)
      : cancel_(cancel), in_(in), env_(in.env), clock_(*in.env.clock), regs_(in.env.regs()) {}

  void run();

 private:
  // Cycle means carry on with the next cycle, Stop ends the run and leads to stop_path.
  enum class Next { Cycle, Stop };

  // Once a stop is requested nothing more goes out: the command is refused here as cancelled
  // before it reaches the hook or the session.
  std::expected<void, GameError> send(Session& session, const Command& command) {
    if (cancel_.stop_requested()) return std::unexpected(GameError::cancelled());
    return send_through_hooks(session, command, cancel_);
  }

  // The lock that comes back may own nothing. Every caller tests owns_lock before touching the
  // session and gives up its step if it does not.
  std::unique_lock<std::shared_mutex> lock_session() { return context_.lock_session(); }
  // Callers take false as a requested stop.
  bool wait(std::chrono::steady_clock::duration d) { return clock_.sleep_for(d, cancel_); }
  std::chrono::system_clock::time_point wall() const { return clock_.system_now(); }
  std::string key() const { return account::character_key(server_, name_); }

  // Any error that arrives after the stop was requested counts as part of the stop, whatever its
  // kind. That way a send broken off by the stop is not logged as a failure and sets no backoff.
  bool is_cancel(const GameError& error) const {
    return error.kind() == GameError::Kind::Cancelled || cancel_.stop_requested();
  }

  void start_up();
  Next cycle();
  Next update_failed(const BotConfig& config, const GameError& error);
  void updated_ok();
  void bookkeeping(BotConfig& config, const GameState& state);
  Next module_pass(const BotConfig& config, const std::vector<ModuleId>& order);
  void module_failed(ModuleId module, const GameError& error, std::uint64_t elapsed_ms,
                     const std::optional<std::pair<std::string, std::uint16_t>>& gate);
  // The cycle's sleep, with the cycle's closing line.
  std::chrono::milliseconds cycle_sleep(const BotConfig& config);
  // Every wait between two cycles, in slices of at most a second so that a game client asking for
  // the account has it within a second; a parked bot starts its next cycle once released.
  Next pace(std::chrono::milliseconds sleep);
  void stop_path();

  std::stop_token cancel_;
  const BotInputs& in_;
  const EngineEnv& env_;
  tovik_sf_core::clock::Clock& clock_;
  Registries& regs_;
  RunContext context_;

  std::string name_, server_, label_;
  std::optional<std::uint32_t> family_min_ms_;
  std::uint64_t cycle_number_ = 0;
  Steady cycle_start_{};
  // Stays empty if the first update failed; the session report is then left out at the end.
  std::optional<Snapshot> start_snapshot_;
  // Failed updates in a row. The count sets the next delay, and the first good update clears it.
  std::uint32_t update_errors_ = 0;
  std::uint32_t session_ends_ = 0;
  // When the loop last finished waiting to log in again. Together with session_ends_ it decides
  // whether a new session end belongs to the same row.
  std::optional<Steady> last_session_end_;
  // The time until which a module is skipped. A run without an error removes the entry.
  std::map<ModuleId, Steady> backoff_;
  // Module name and error text with the time that pair was last noted. module_failed keeps it to
  // 2000 entries.
  std::map<std::pair<std::string, std::string>, Steady> repeats_;
  tovik_sf_lib::analytics::AnalyticsData analytics_;
  Steady last_analytics_save_{};

  // Without a folder the totals live in memory only: loading and saving are both skipped.
  std::optional<std::filesystem::path> analytics_folder() const {
    auto folder = env_.folder();
    if (!folder) return std::nullopt;
    return *folder / "analytics";
  }
  // A prune the retention sweep posted reaches the record first, so the save does not bring the
  // pruned snapshots back.
  // A clear from the statistics page starts the record afresh, so the save does not bring the
  // cleared totals back.
  void save_analytics() {
    if (tovik_sf_lib::analytics::take_reset(key())) {
      analytics_ = {};
      // The assignment above replaced the start time along with the totals, so it is set again to
      // now.
      analytics_.bot_start_time = wall();
    }
    if (auto cutoff = tovik_sf_lib::analytics::posted_prune()) analytics_.prune_before(*cutoff);
    if (auto folder = analytics_folder()) tovik_sf_lib::analytics::save(*folder, analytics_, server_, name_);
  }
  void add_runtime() { analytics_.count_runtime(wall()); }
};

// A failed start_up does not end the run, since the first cycle asks for the state again. An
// exception from either passes stop_path by and is handled in supervise.
void Loop::run() {
  start_up();
  while (true) {
    if (cancel_.stop_requested() || cycle() == Next::Stop) break;
  }
  stop_path();
}

void Loop::start_up() {
  lg()->info("Bot loop started");
  {
    // Names and address are copied once under the lock, so key() and the log lines can use them
    // later without holding the session.
    std::shared_lock lock(in_.session->lock);
    const Session& session = *in_.session->session;
    name_ = session.label();
    server_ = session.server_url.text;
    label_ = account_handover::handover_key(name_, session.server_url);
    family_min_ms_ =
        tovik_sf_core::protocol::server_family_for_url(session.server_url).min_command_delay_ms();
  }
  // Has to come after the names are filled in, because it copies them, and before the first
  // lock_session, which goes through this context.
  context_ = RunContext{in_.session, in_.cells, cancel_, in_.notifier, name_, server_, label_, env_};
  if (auto folder = analytics_folder()) analytics_ = tovik_sf_lib::analytics::load(*folder, server_, name_);
  // A clear that came while no bot ran is in the file already.
  (void)tovik_sf_lib::analytics::take_reset(key());
  // Loading leaves the session counters at 0 whatever analytics_keep_session says.
  analytics_.bot_start_time = wall();
  save_analytics();
  last_analytics_save_ = clock_.steady_now();

  auto lock = lock_session();
  if (!lock.owns_lock()) return;
  Session& session = *in_.session->session;
  auto first = send(session, Command{});
  // A send can succeed and still leave no game state, so both are tested. The session lock is held
  // to the end of this method, which keeps the state reference valid.
  if (first && session.game_state) {
    const GameState& state = *session.game_state;
    module_roster().log_character_status(state);
    const auto& c = state.character;
    std::size_t potions = 0;
    constexpr auto kPotion = tovik_sf_core::gamestate::ItemType::Kind::Potion;
    for (const auto& item : state.shops[1].items)
      if (item.typ.kind == kPotion) ++potions;
    std::size_t inv_potions = 0;
    for (const auto& item : c.backpack)
      if (item && item->typ.kind == kPotion) ++inv_potions;
    const auto achieved = std::count_if(state.achievements.begin(), state.achievements.end(),
                                        [](const auto& a) { return a.achieved; });
    lg()->info(
        "Diagnostics v{}: class={} | underworld={} pets={} fortress={} guild={} witch={} | shops(magic "
        "potions)={} "
        "inv_potions={} | achievements={}/{}",
        version::kVersion, static_cast<int>(c.class_), tf(state.underworld.has_value()),
        tf(state.pets.has_value()), tf(state.fortress.has_value()), tf(state.guild.has_value()),
        tf(state.witch.has_value()), potions, inv_potions, achieved, state.achievements.size());
    start_snapshot_ = character_snapshot(state, wall());
    // Sets the baseline for this session's statistics; the snapshot is then recorded and saved at
    // once, so even a short run leaves a data point.
    analytics_.session_start = stat_snapshot(state, wall());
    analytics_.record(stat_snapshot(state, wall()), wall());
    save_analytics();
    notifications::notify_bot_events(in_.notifier, state, key(), name_,
                                     notifications::NotifySettings::at_start());
  } else if (!first && !is_cancel(first.error())) {
    lg()->error("Failed initial update: {}. Will retry in loop.", logging::redact(first.error().to_string()));
  }
}

// One full round. Every wait goes through pace, and every return before the modules run has either
// waited already or is a stop, so a failing update cannot turn into a tight loop.
Loop::Next Loop::cycle() {
  ++cycle_number_;
  cycle_start_ = clock_.steady_now();
  lg()->debug("── Cycle #{} start ──", cycle_number_);
  models::remote::fetch_model_bundle(cancel_);
  BotConfig config = in_.cells.config->get();

  // The schedule is tested before the update, so outside it the account's session is left alone.
  // The active hours further down are tested after the update: there the state, statistics and
  // notifications stay current and only the modules rest.
  if (config.schedule_enabled) {
    const auto at = schedule::local_minute(wall());
    if (!schedule::in_schedule(config.schedule_windows, at)) {
      in_.cells.current_task->set("Outside the schedule");
      if (regs_.log_gate.log_throttled(fmt::format("{}|{}|schedule_idle", server_, name_), 60))
        lg()->info("Schedule: not a playing time right now ({}, {:02}:{:02}): waiting",
                   schedule::weekday_name(at.weekday), at.minute / 60, at.minute % 60);
      // A short wait, since the next cycle reads the configuration anew: a changed schedule counts
      // after about 30 seconds.
      return pace(30s);
    }
  }

  notifications::store_channel_texts(in_.notifier, config);
  regs_.decision_tally.decision_tally("engine", "cycle_update");

  {
    auto lock = lock_session();
    if (!lock.owns_lock()) return Next::Stop;
    Session& session = *in_.session->session;
    auto updated = send(session, Command{});
    if (!updated) {
      // Released before the failure is handled, because update_failed may wait for a long time and
      // others need the session meanwhile.
      lock.unlock();
      if (is_cancel(updated.error())) return Next::Stop;
      return update_failed(config, updated.error());
    }
    updated_ok();
    // Runs under the lock because it reads the state by reference. It may also replace the local
    // config, and everything later in this cycle uses the result.
    if (session.game_state) bookkeeping(config, *session.game_state);
  }

  // Queued messages go out after the session lock is released, so a slow notifier does not hold up
  // the game session.
  for (auto& queued : notification_queue::take(key()))
    notifications::notify_route(in_.notifier, queued.event,
                                notifications::NotifySettings::from_config(config), queued.title,
                                queued.body);

  if (cancel_.stop_requested()) return Next::Stop;

  // Active hours that are switched on but have no windows are no limit; otherwise the bot would
  // never play.
  if (config.active_hours_enabled && !config.active_windows.empty() &&
      !schedule::in_active_hours(config.active_windows, schedule::local_minute(wall()))) {
    in_.cells.current_task->set("Paused: outside active hours");
    in_.cells.status->set(BotStatus::running());
    // The poll interval is used with a floor of 30: 10 becomes 30, while 90 stays 90.
    return pace(pacing::seconds_sleep(std::max<std::uint64_t>(config.poll_interval_secs, 30)));
  }

  std::vector<ModuleId> order = module_run_order(config);
  if (lg()->should_log(spdlog::level::debug)) {
    std::string names;
    for (ModuleId module : order)
      names += (names.empty() ? "" : " -> ") + std::string(module_name(module));
    lg()->debug("Module order ({}): {}", config.module_priorities.empty() ? "built-in" : "yours", names);
  }
  if (config.event_priority_mode) {
    // The lock lives only inside this block. module_pass locks the session itself, and this mutex
    // may not be locked twice by one thread.
    auto lock = lock_session();
    if (!lock.owns_lock()) return Next::Stop;
    const auto& state = in_.session->session->game_state;
    if (state && event_running(*state, config.event_ending_threshold_mins, wall())) {
      lg()->debug("Event active: prioritizing event modules");
      order = with_event_modules_first(order);
    }
  }

  // What the pass returns is not acted on here. Tallies and battles gathered before a stop are
  // still taken over below, and only then is the stop looked at.
  module_pass(config, order);

  for (const auto& [kind, amount] : session_tally::take(key()))
    analytics_.apply_tally(kind, amount);
  // Limits the file to one write in 30 seconds however short the cycles are. What gathers after
  // the last write is saved by stop_path.
  if (clock_.steady_now() - last_analytics_save_ >= 30s) {
    add_runtime();
    save_analytics();
    last_analytics_save_ = clock_.steady_now();
  }

  // Pending battles are fetched even when no history is kept; without keep_history or a folder
  // they are dropped here.
  auto battles = tovik_sf_lib::battle_history::take_pending(key());
  if (!battles.empty() && runtime_limits::keep_history.load()) {
    if (auto folder = env_.folder())
      tovik_sf_lib::battle_history::append_records(*folder / "battle_history", key(), std::move(battles));
  }

  in_.cells.current_module->set(kNoModule);
  // A quest run that held the character back says why in its own log line.
  in_.cells.current_task->set("All tasks done - waiting");
  in_.cells.status->set(BotStatus::running());
  // The cycle's line is written also when the pass ended on a stop.
  const auto sleep = cycle_sleep(config);
  if (cancel_.stop_requested()) return Next::Stop;
  return pace(sleep);
}

// Clears the traces of earlier failures after a good update, though not both kinds at once:
// ordinary errors are forgotten immediately, session ends only after a quiet time.
void Loop::updated_ok() {
  if (update_errors_ > 0) {
    lg()->info("Session recovered after {} errors", update_errors_);
    update_errors_ = 0;
  }
  const auto now = clock_.steady_now();
  // A login that works proves little if another client takes the session again a moment later. The
  // row is therefore forgotten only when 300s have passed since the last wait ended; a good update
  // after 20s leaves the count, and the next end gets the longer count's delay.
  if (session_ends_ > 0 && (!last_session_end_ || now - *last_session_end_ >= 300s)) {
    lg()->info("Session has held again after {} restarts", session_ends_);
    session_ends_ = 0;
    last_session_end_.reset();
  }
  in_.cells.status->set(BotStatus::running());
}

// Sorts a failed update into three cases, tested in this order: a session replaced during a
// handover, a session that ended, and any other error. Only the last raises update_errors_, sets
// the failed status and notifies the user.
Loop::Next Loop::update_failed(const BotConfig& config, const GameError& error) {
  const std::string text = logging::redact(error.to_string());
  if (handover_is_marked(HandoverSet::SessionReplaced, label_)) {
    // The mark is used up here, so it excuses one failure only; the next one is judged by its own
    // text.
    handover_mark(HandoverSet::SessionReplaced, label_, false);
    lg()->info("Session replaced while a game client held this account; logging in again ({})", text);
    in_.cells.current_task->set("Logging in again");
    return pace(2s);
  }
  // The test reads the raw text, while the log gets the redacted one, in which a word the test
  // looks for might be missing.
  if (pacing::is_session_end(error.to_string())) {
    const auto now = clock_.steady_now();
    std::uint32_t n = 1;
    // An end within 300s of the last wait adds one to the row, a later one starts again at 1. With
    // a count of 2, an end after 40s gives 3 and an end after 400s gives 1. At the type's maximum
    // the count stays put, as wrapping to 0 would reset the delay.
    if (last_session_end_ && now - *last_session_end_ < 300s)
      n = session_ends_ == std::numeric_limits<std::uint32_t>::max() ? session_ends_ : session_ends_ + 1;
    session_ends_ = n;
    const auto delay = pacing::relogin_delay(n);
    if (n == 1)
      lg()->info("Session ended (signed in elsewhere?); logging in again ({})", text);
    else
      lg()->info("Session ended for the {}. time in a row; logging in again in {}s ({})", n, delay.count(),
                 text);
    in_.cells.current_task->set("Logging in again");
    if (pace(delay) == Next::Stop) return Next::Stop;
    // Taken after the wait, so the delay itself does not use up the 300s. It also means a stop
    // during the wait leaves the old time untouched.
    last_session_end_ = clock_.steady_now();
    return Next::Cycle;
  }
  ++update_errors_;
  lg()->error("Failed to update session (attempt {}): {}", update_errors_, text);
  in_.cells.status->set(BotStatus::failed(text));
  in_.cells.current_task->set(fmt::format("Reconnecting... ({})", text));
  notifications::notify_bot_error(in_.notifier, notifications::NotifySettings::from_config(config), name_,
                                  text, clock_.steady_now());
  return pace(pacing::update_error_delay(update_errors_));
}

// Everything that follows a good update and needs the fresh state. The caller holds the session
// lock throughout.
void Loop::bookkeeping(BotConfig& config, const GameState& state) {
  analytics_.record(stat_snapshot(state, wall()), wall());
  event_log::record_events(state, server_, wall(), env_.folder());

  const std::string character = key();
  const auto level = state.character.level;
  // Stores the current level and returns the one before it, in one step under the map's lock. A
  // character seen for the first time returns nothing, so starting a bot at level 41 is no
  // level-up, while 41 followed by 42 is. A lower level is stored as well but triggers nothing.
  const auto previous = last_levels().with(character, [&](auto& levels) -> std::optional<std::uint16_t> {
    auto [it, fresh] = levels.try_emplace(character, level);
    const auto before = it->second;
    it->second = level;
    return fresh ? std::nullopt : std::optional(before);
  });
  if (previous && *previous < level) {
    // Blocks noted at the old level are void now: the modules refused for their level may try
    // again in this very cycle.
    regs_.level_gates.level_gate_clear_character(character);
    regs_.world_boss.forget_enter_probes(character);
    tovik_sf_core::log::get("tovik_sf_lib::bot")
        ->info("Level up detected ({} -> {}): re-checking every level-gated feature now", *previous, level);
  }

  if (const auto& folder = zustand_dump::state_dump_enabled())
    zustand_dump::dump_state(*folder, character, state, clock_);

  // The result goes into the cycle's own copy and not into the shared cell. It comes before the
  // mushroom ledger and the notifications because both read settings it may have changed.
  config = settings_autopilot::run(config, state, server_, name_, analytics_.snapshots, clock_);
  regs_.mushroom_ledger.mushroom_ledger_update(character, state.character.mushrooms,
                                               config.mushroom_budget_period);
  notifications::notify_bot_events(in_.notifier, state, character, name_,
                                   notifications::NotifySettings::from_config(config));
}

// Takes the modules in order through four holds: the server start phase, the speedrun, the backoff
// and the level gate. A held module is passed over without a run, a pause or a change of the shown
// task. The session is locked anew for each look at the state, as a module needs it free while it
// runs.
Loop::Next Loop::module_pass(const BotConfig& config, const std::vector<ModuleId>& order) {
  const ModuleTable& table = env_.table();
  std::optional<std::uint8_t> previous_group;
  for (ModuleId module : order) {
    const auto index = static_cast<std::size_t>(module);
    // The index goes straight into the constructor table, so a value outside it is skipped.
    if (index >= config::kModuleCount) continue;
    const std::string name(module_name(module));
    const auto now = clock_.steady_now();

    if (config.server_start_enabled) {
      auto lock = lock_session();
      if (!lock.owns_lock()) return Next::Stop;
      if (const auto& state = in_.session->session->game_state) {
        const auto progress = server_start_progress(*state);
        const auto phase = server_start_phase(progress, config);
        const auto status = server_start_phase_status(progress, config, phase);
        // Phase and status are worked out before this, because the state must not be read once the
        // lock is released.
        lock.unlock();
        const bool allowed = !server_start_holds_back(module, phase, config);
        if (!allowed) {
          lg()->trace("{}: not in the {} phase", name, server_start_phase_name(phase));
          if (regs_.log_gate.log_throttled(fmt::format("{}|{}|held|{}|opening", server_, name_, name), 60))
            lg()->info("{}", server_start_hold_text(name, phase, status));
          continue;
        }
      }
    }

    if (config.speedrun_enabled) {
      auto lock = lock_session();
      if (!lock.owns_lock()) return Next::Stop;
      if (const auto& state = in_.session->session->game_state) {
        // A target of 0 is no end: the speed run runs until it is switched off, as its beers do.
        const bool on = !config.speedrun_stop_at_target || config.speedrun_target_level == 0 ||
                        state->character.level < config.speedrun_target_level;
        lock.unlock();
        using M = ModuleId;
        const std::initializer_list<M> set = {M::Achievements, M::Rewards, M::Items,   M::Mount,  M::Toilet,
                                              M::Potion,       M::Skills,  M::Enchant, M::Combat, M::Dungeon,
                                              M::Tavern,       M::Quest,   M::Tasks};
        const bool allowed = std::find(set.begin(), set.end(), module) != set.end() ||
                             (module == M::Scrapbook && config.speedrun_keep_scrapbook) ||
                             (module == M::Guild && config.speedrun_keep_guild);
        // With the stop at target switched on and a target of 200, level 199 still holds back the
        // other modules and level 200 lets them all run again.
        if (on && !allowed) {
          lg()->trace("{}: not while the speedrun is on", name);
          if (regs_.log_gate.log_throttled(fmt::format("{}|{}|held|{}|speedrun", server_, name_, name), 60))
            lg()->info(
                "{}: held back by the speedrun, which lets only what turns thirst into levels run; switch "
                "the speedrun "
                "off to use it",
                name);
          continue;
        }
      }
    }

    // The time is read afresh for each module, so a backoff that runs out during a long pass
    // already counts in that pass.
    if (auto it = backoff_.find(module); it != backoff_.end() && it->second > now) continue;

    // Key and level are copied out under the lock and handed to module_failed later. A refusal is
    // thus recorded with the level the module started at. Without a game state there is no gate,
    // and the module is not blocked.
    std::optional<std::pair<std::string, std::uint16_t>> gate;
    {
      auto lock = lock_session();
      if (!lock.owns_lock()) return Next::Stop;
      if (const auto& state = in_.session->session->game_state)
        gate.emplace(fmt::format("{}|{}|{}", server_, name_, name), state->character.level);
    }
    if (gate && regs_.level_gates.level_gate_blocked(gate->first, gate->second)) {
      lg()->trace("{}: still below the level the server asked for", name);
      continue;
    }

    const std::uint8_t group = module_group(module);
    // Between two groups a requested stop ends the pass before the next module is announced as the
    // current one.
    if (previous_group && *previous_group != group && cancel_.stop_requested()) return Next::Stop;
    previous_group = group;

    in_.cells.current_task->set(name);
    in_.cells.current_module->set(static_cast<std::uint8_t>(module));

    {
      auto lock = lock_session();
      if (!lock.owns_lock()) return Next::Stop;
      Session& session = *in_.session->session;
      // An earlier module may have left the session without a state. If it cannot be fetched
      // again, the whole pass ends, as the next cycle begins with an update and has the delays for
      // repeated failures.
      if (!session.game_state) {
        regs_.decision_tally.decision_tally("engine", "state_reacquired");
        auto again = send(session, Command{});
        if (!again) {
          if (is_cancel(again.error())) return Next::Stop;
          lg()->warn("Failed to re-acquire game state: {}", logging::redact(again.error().to_string()));
          return Next::Cycle;
        }
      }
    }

    lg()->trace("→ running module '{}' (group {})", name, group);
    const auto started = clock_.steady_now();
    // Every request sent counts, answered or not: refused and failed work is work too.
    const std::uint64_t requests_before = tovik_sf_core::session::requests_sent();
    // Stays empty only if building or running the module threw. An ordinary error arrives as a
    // filled result holding a GameError.
    std::optional<ModuleResult> result;
    try {
      auto run = table.constructors[index](context_, config);
      result = run->run();
    } catch (...) {
      if (hooks().crash_report)
        hooks().crash_report();
      else
        crash_report::report_current_exception();
    }
    if (!result) {
      // The exception ends here, so the rest of the pass and the bot's thread go on. The module
      // rests for 300s, and the pass moves on to the next one.
      backoff_[module] = clock_.steady_now() + 300s;
      lg()->error("{} module PANICKED: isolated and skipped for 5m (see crashes.log). The app keeps running.",
                  name);
    } else {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steady_now() - started).count();
      const std::uint64_t requests_after = tovik_sf_core::session::requests_sent();
      const auto requests = requests_after > requests_before ? requests_after - requests_before : 0;
      // The count is cut to the 32-bit maximum before the cast, which would otherwise wrap to a
      // small number. A run that threw is not counted.
      regs_.module_habits.record_module_habit(
          fmt::format("{}|{}|{}", server_, name_, name),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(requests, UINT32_MAX)));
      if (*result) {
        backoff_.erase(module);
        lg()->debug("{}: ok ({}ms)", name, elapsed);
      } else if (is_cancel(result->error())) {
        // A stop is not the module's failure: it gets no backoff and no error line.
        return Next::Stop;
      } else {
        module_failed(module, result->error(), static_cast<std::uint64_t>(elapsed), gate);
      }
    }

    // The pause follows each module that really ran, with or without success. Held modules have
    // already left through continue, so a pass with many of them is not drawn out.
    if (config.humanize_enabled) {
      const auto pause = pacing::humanised_pause(config, pacing::pseudo_random(wall()));
      if (pause.count() > 0 && !wait(pause)) return Next::Stop;
    }
  }
  return Next::Cycle;
}

// Decides how long a failed module rests, whether it waits for a level-up, and how loudly the
// failure is logged.
void Loop::module_failed(ModuleId module, const GameError& error, std::uint64_t elapsed_ms,
                         const std::optional<std::pair<std::string, std::uint16_t>>& gate) {
  const std::string name(module_name(module));
  const std::string text = logging::redact(error.to_string());
  // The error text alone decides the length, so the same text gets the same wait whichever module
  // it comes from.
  const std::uint32_t backoff = pacing::backoff_secs(text);
  const auto now = clock_.steady_now();
  backoff_[module] = now + std::chrono::seconds(backoff);
  // Only a refusal about the level holds the module until a level-up.
  if (gate && level_gates::level_refusal(text)) {
    // This hold works apart from the backoff: even when the backoff has run out, module_pass keeps
    // skipping the module while the gate blocks it. bookkeeping lifts it at a level-up.
    regs_.level_gates.level_gate_record(gate->first, gate->second);
    lg()->debug(
        "{}: the server wants a higher level than {}: not trying again until this character levels up", name,
        gate->second);
  }
  const auto repeat_key = std::make_pair(name, text);
  bool repeat = false;
  if (auto it = repeats_.find(repeat_key); it != repeats_.end()) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count();
    repeat = secs < static_cast<std::int64_t>(backoff);
  }
  if (!repeat) {
    // Error texts can vary without end, so the map is trimmed before it grows. Entries an hour old
    // or more go first; if 2000 younger ones remain, the oldest is removed, leaving 1999 and room
    // for the new one.
    if (repeats_.size() >= 2000) {
      std::erase_if(repeats_, [&](const auto& entry) { return now - entry.second >= 3600s; });
      if (repeats_.size() >= 2000) {
        std::vector<std::pair<Steady, std::pair<std::string, std::string>>> by_time;
        // Times and keys are copied to a list for sorting, since the map itself is ordered by name
        // and text and must not be erased from while it is walked.
        for (const auto& [k, t] : repeats_)
          by_time.emplace_back(t, k);
        std::sort(by_time.begin(), by_time.end());
        for (std::size_t i = 0; repeats_.size() > 1999; ++i)
          repeats_.erase(by_time[i].second);
      }
    }
    repeats_[repeat_key] = now;
  }
  // A long backoff is tested first and goes to the debug log as a skip, so 300s is never a
  // warning, while 299s is one unless it is a repeat.
  if (backoff >= 300)
    lg()->debug("{} module skipped: {} (backing off {}s, took {}ms)", name, text, backoff, elapsed_ms);
  else if (!repeat)
    lg()->warn("{} module error: {} (backing off {}s, took {}ms)", name, text, backoff, elapsed_ms);
  else
    lg()->trace("{} module error (repeat): {} (backing off {}s)", name, text, backoff);
}

// The sleep is not shortened by the time the cycle took; that time is only logged.
std::chrono::milliseconds Loop::cycle_sleep(const BotConfig& config) {
  const auto sleep = pacing::cycle_sleep(config, family_min_ms_, pacing::pseudo_random(wall()));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steady_now() - cycle_start_);
  lg()->debug("── Cycle #{} done in {}ms: sleeping {}ms ──", cycle_number_, took.count(), sleep.count());
  return sleep;
}

// Returns Cycle when the time is up or a handover has ended, and Stop when the token was
// cancelled.
Loop::Next Loop::pace(std::chrono::milliseconds sleep) {
  const auto wait_start = clock_.steady_now();
  while (true) {
    // Tested before the elapsed time, so a waiting game client gets the account even when the
    // sleep is 0.
    if (handover_is_marked(HandoverSet::Requested, label_)) {
      in_.cells.current_task->set("Paused: a game client has this account");
      handover_mark(HandoverSet::Parked, label_, true);
      bool stopped = false;
      while (handover_is_marked(HandoverSet::Requested, label_)) {
        if (!wait(1s)) {
          stopped = true;
          break;
        }
      }
      // Cleared on both ways out, after a release and after a stop, so the account is not left
      // marked as parked by a bot that has moved on.
      handover_mark(HandoverSet::Parked, label_, false);
      if (stopped) return Next::Stop;
      in_.cells.current_task->set("All tasks done - waiting");
      return Next::Cycle;
    }
    const auto elapsed = clock_.steady_now() - wait_start;
    // Measured from the start of the wait and not added up from slices, so slices that run long do
    // not stretch the total. A sleep of 2.5s is waited as about 1s, 1s and 0.5s.
    if (elapsed >= sleep) return Next::Cycle;
    if (!wait(std::min<std::chrono::steady_clock::duration>(sleep - elapsed, 1s))) return Next::Stop;
  }
}

// Closes the run: status, runtime, session report, save. The report needs the session and may be
// missing; the save does not depend on it.
void Loop::stop_path() {
  in_.cells.status->set(BotStatus::stopped());
  // The last stretch has to be counted before the start time is cleared, which the next line does.
  add_runtime();
  analytics_.bot_start_time.reset();
  std::optional<Snapshot> end;
  {
    std::shared_lock lock(in_.session->lock, std::defer_lock);
    // A command may hold the session: it is waited for within the stop's bound, leaving the rest of
    // this path (the save, the last line) room before the stop lets the thread go.
    const auto patience = std::max<std::chrono::milliseconds>(env_.stop_grace - kStopPathRoom, 0ms);
    // A grace of 5s leaves 4s of patience; a grace of 1s or less leaves none, and the lock is then
    // tried just once. The real steady clock is used here and not clock_, because stop() also
    // measures its grace in real time.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!lock.try_lock() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(5ms);
    if (!lock.owns_lock()) {
      lg()->warn("No session report for {}: a command still held the session after {} ms", name_,
                 patience.count());
    } else if (in_.session->session->game_state) {
      end = character_snapshot(*in_.session->session->game_state, wall());
    }
  }
  if (end && start_snapshot_) {
    const auto& s = *start_snapshot_;
    // The wall clock can be set back during a session, so the duration is kept from going below 0.
    // As an example of the split, 3725 seconds become 1h 2m 5s.
    const auto secs =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(end->at - s.at).count());
    const auto h = secs / 3600, m = secs / 60 % 60, sec = secs % 60;
    // Level and experience are unsigned, and a smaller end value would wrap to a huge gain; it is
    // reported as 0 instead.
    const std::uint32_t levels = end->level > s.level ? end->level - s.level : 0;
    const std::uint64_t xp = end->experience > s.experience ? end->experience - s.experience : 0;
    const auto silver = end->silver - s.silver, mush = end->mushrooms - s.mushrooms,
               honor = end->honor - s.honor;
    const auto& a = analytics_;
    // The order matters: the log line and the event parameters below both pick these values by
    // position, so a new counter belongs at the end.
    const std::uint64_t k[] = {
        a.session_arena_wins,       a.session_arena_losses,           a.session_scrapbook_wins,
        a.session_scrapbook_losses, a.session_scrapbook_items_gained, a.session_dungeon_wins,
        a.session_dungeon_losses,   a.session_quests_completed};
    lg()->info(
        "── Session Report for {} ──\n  Duration: {}h {}m {}s\n  Level: {} → {} (+{})\n  XP gained: {}\n  "
        "Silver: "
        "{:+}\n  Mushrooms: {:+}\n  Honor: {:+}\n  Arena: {}W / {}L\n  Scrapbook: {}W / {}L ({} items "
        "gained)\n  "
        "Dungeons: {}W / {}L\n  Quests completed: {}",
        name_, h, m, sec, s.level, end->level, levels, xp, silver, mush, honor, k[0], k[1], k[2], k[3], k[4],
        k[5], k[6], k[7]);
    // The keys are the placeholder names of the event text below; a name changed in one place has
    // to be changed in the other.
    activity_events::Params params = {
        {"duration", fmt::format("{}h {}m {}s", h, m, sec)},
        {"start", std::to_string(s.level)},
        {"end", std::to_string(end->level)},
        {"levels", std::to_string(levels)},
        {"xp", std::to_string(xp)},
        {"silver", signed_text(silver)},
        {"mush", signed_text(mush)},
        {"aw", std::to_string(k[0])},
        {"al", std::to_string(k[1])},
        {"sw", std::to_string(k[2])},
        {"sl", std::to_string(k[3])},
        {"si", std::to_string(k[4])},
        {"dw", std::to_string(k[5])},
        {"dl", std::to_string(k[6])},
        {"q", std::to_string(k[7])},
    };
    regs_.activity_events.push_activity_event(key(),
                                              "Session report: {duration} | Level {start}→{end} (+{levels}) "
                                              "| XP +{xp} | Silver {silver:+} | Mushrooms "
                                              "{mush:+} | Arena {aw}W/{al}L | Scrapbook {sw}W/{sl}L ({si} "
                                              "items) | Dungeons {dw}W/{dl}L | Quests {q}",
                                              "info", std::move(params));
  }
  // Outside the report's condition, so the counted runtime and the totals reach the file even when
  // the session stayed locked or had no state.
  save_analytics();
  lg()->info("Bot loop stopped");
}

}  // namespace

// Returns after a requested stop, but also when the session lock could not be had in a cycle;
// supervise tells the two apart by the token. The inputs are held by reference and must outlive
// the call.
void run_loop(std::stop_token cancel, const BotInputs& inputs) {
  Loop loop(cancel, inputs);
  loop.run();
}

}  // namespace engine
}  // namespace tovik_sf_lib::bot
