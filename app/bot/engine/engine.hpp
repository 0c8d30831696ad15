#pragma once
// The bot engine: one thread per started character. `start` builds the handle and the thread,
// `stop` ends it; `start_bot`/`stop_bot` are the one way every caller starts and stops the bot of a
// session index. The thread runs the supervisor, which keeps the cycle loop going.
//
// Bots run on plain threads instead of an asynchronous runtime: the thread's stop token is the
// bot's cancellation token, every wait of the loop watches it, and the session lock is taken by
// timed tries that watch it too, so a stop takes effect within moments wherever the loop is.

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "app/bot/engine/mod.hpp"
#include "app/state.hpp"
#include "core/protocol/family.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot {

// One running bot, kept in the bot map under its session index.
struct BotHandle {
  std::string label;  // "{server}|{login name}"
  std::stop_source cancel;
  std::shared_ptr<Cell<BotConfig>> config;
  std::shared_ptr<Cell<BotStatus>> status_cell;
  std::shared_ptr<Cell<std::string>> current_task_cell;
  std::shared_ptr<Cell<std::uint8_t>> current_module;
  struct TaskEnd {
    std::mutex lock;
    std::condition_variable ended_cv;
    bool ended = false;
  };
  std::mutex task_lock;
  std::optional<std::jthread> task;  // taken by `engine::stop`
  std::shared_ptr<TaskEnd> task_end = std::make_shared<TaskEnd>();
  tovik_sf_core::protocol::ServerFeatures features;
  EngineEnv env;

  BotHandle() = default;
  BotHandle(const BotHandle&) = delete;
  BotHandle& operator=(const BotHandle&) = delete;
  // Lets the thread go without stopping it: only `engine::stop` ends a bot.
  ~BotHandle();

  BotStatus status() const { return status_cell->get(); }
  std::string current_task() const { return current_task_cell->get(); }
};

namespace engine {

// How the loop sends a command; tests put a scripted server here.
using SendFn = std::function<std::expected<void, tovik_sf_core::GameError>(
    tovik_sf_core::session::Session&, const tovik_sf_core::command::Command&, std::stop_token)>;

struct Hooks {
  SendFn send;                         // Session::send_command when empty
  std::function<void()> crash_report;  // report_current_exception when empty
  std::chrono::seconds restart_delay{10};
};
// Process-wide hooks (tests only change them while no bot runs).
Hooks& hooks();
// Every send of a bot, the loop's and its modules': the send hook when one is set, else the session.
std::expected<void, tovik_sf_core::GameError> send_through_hooks(
    tovik_sf_core::session::Session& session, const tovik_sf_core::command::Command& command,
    std::stop_token stop);

// The configuration with the features the server family lacks switched off.
BotConfig mask_by_features(BotConfig config, const tovik_sf_core::protocol::ServerFeatures& features);

// Builds the handle and starts the bot's thread; nothing when the slot holds no session.
std::shared_ptr<BotHandle> start(BotConfig config, std::shared_ptr<SessionSlot> session, Notifier notifier,
                                 EngineEnv env = {});
// Asks the bot to stop and waits up to the grace (5 s); a thread still running then is let go.
void stop(BotHandle& handle);
void replace_config(BotHandle& handle, BotConfig config);

inline constexpr char kNoSessionToStart[] =
    "This character has no game session to start a bot with; log in again first";

// The one start and stop of the bot of a session index, serialised per index: a start stops the bot
// there first, and a handle that the new one displaces is stopped too. A slot without a session is
// refused with kNoSessionToStart. `before_listed` runs once the new bot's thread runs and before its
// handle enters the bot map.
std::expected<void, std::string> start_bot(AppState& state, std::size_t index, BotConfig config,
                                           EngineEnv env = {},
                                           const std::function<void()>& before_listed = {});
void stop_bot(AppState& state, std::size_t index);
// The program's end: every bot is asked to stop at once, then each is stopped as `stop_bot` does,
// so all of them end (with their session reports and last saves) within one grace.
void stop_all_bots(AppState& state);

// What a bot's thread runs with.
struct BotInputs {
  std::string account;  // "{login name}@{host}"
  std::shared_ptr<SessionSlot> session;
  BotCells cells;
  Notifier notifier;
  EngineEnv env;
};

// The thread's body: runs the loop, restarts it 10 s after a crash or an unexpected end.
void supervise(std::stop_token cancel, BotInputs inputs);
// The cycle loop; returns when `cancel` is requested.
void run_loop(std::stop_token cancel, const BotInputs& inputs);

// "{login name}@{host}" ("?" for no host).
std::string account_text(const tovik_sf_core::session::Session& session);

}  // namespace engine
}  // namespace tovik_sf_lib::bot
