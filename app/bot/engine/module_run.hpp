#pragma once
// What a module works with during one run (the character's locked session, the cycle's
// configuration, the registries and the clock), and the shell every module's run is built in.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::module_run {

// The wait for a changed world on the port a module sends through: a watched action of the
// command table (action_table.def) sent straight through the port is held as send_watched holds
// it, per command with its arguments, on the table's part of the world. A send made inside send_watched or
// send_requested is the caller's own and goes out as it asks.
class ActionWatch {
 public:
  ActionWatch(Registries& regs, std::string key) : regs_(regs), key_(std::move(key)) {}

  using Send = std::function<std::expected<void, tovik_sf_core::GameError>()>;
  using State = std::function<const tovik_sf_core::gamestate::GameState*()>;
  // Sends `command` through `send` unless the table holds it; `state` reads the game state.
  std::expected<void, tovik_sf_core::GameError> send(const tovik_sf_core::command::Command& command,
                                                     const State& state, const Send& send);
  // Whether send would hold `command` now, against `state`.
  bool would_hold(const tovik_sf_core::command::Command& command,
                  const tovik_sf_core::gamestate::GameState* state) const;

  // While one lives, sends are the caller's own.
  class Own {
   public:
    explicit Own(ActionWatch* watch) : watch_(watch) {
      if (watch_) ++watch_->own_;
    }
    ~Own() {
      if (watch_) --watch_->own_;
    }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;

   private:
    ActionWatch* watch_;
  };

 private:
  std::string key_of(const tovik_sf_core::command::Command& command) const;

  Registries& regs_;
  std::string key_;
  int own_ = 0;
};

// The wait of the port a module sends through; null for a port without one.
ActionWatch* action_watch(session_port::SessionPort& port);
// Whether the port's wait would hold `command` now: for a caller whose own step before the send (a
// throttle it uses up) belongs to the send.
bool port_holds(session_port::SessionPort& port, const tovik_sf_core::command::Command& command);

// What a send the table held ends with: nothing went out.
tovik_sf_core::GameError held_error();
bool held(const tovik_sf_core::GameError& error);
// A send's result that is the wait's: nothing went out.
inline bool held(const std::expected<void, tovik_sf_core::GameError>& sent) {
  return !sent && held(sent.error());
}

struct DayContext {
  session_port::SessionPort& session;
  const BotConfig& config;
  Registries& regs;
  const tovik_sf_core::clock::Clock& clock;
  std::string key;  // the character key
  std::stop_token stop;
  const dispatch::Outbound* outbound = nullptr;  // the maker's web service: the built-in address when null

  // Local wall time in the program's zone.
  tovik_sf_core::LocalDateTime now() const;
  tovik_sf_core::gamestate::GameState* state() { return session.game_state(); }
};

// Runs `body` with the character's session locked for the whole run and sent through that lock.
// Cancelled when the bot stops while waiting for the lock.
ModuleResult with_locked_session(const RunContext& context, const BotConfig& config,
                                 const std::function<ModuleResult(DayContext&)>& body);

// Every module's run is one of the two below. A run keeps its own copies of the context and the
// configuration, ends at once with success while `enabled` (when given) says no, and then runs its
// body.
using Enabled = bool (*)(const BotConfig&);
using DayBody = ModuleResult (*)(DayContext&);
// A body that takes the session's lock itself, as often as it needs it or never: a module that locks
// step by step, or keeps state across passes of its own.
using RunBody = ModuleResult (*)(const RunContext&, const BotConfig&);
// Where a module that keeps its failures to itself writes them; the run then ends with success.
using FailureNote = void (*)(const tovik_sf_core::GameError&);

// `body` under the session lock (with_locked_session); with `note_failure`, a failure is noted
// there and the run succeeds.
std::unique_ptr<ModuleFuture> locked_run(const RunContext& context, const BotConfig& config, Enabled enabled,
                                         DayBody body, FailureNote note_failure = nullptr);
// `body` with the run's own context and configuration, nothing locked for it.
std::unique_ptr<ModuleFuture> unlocked_run(const RunContext& context, const BotConfig& config,
                                           Enabled enabled, RunBody body);

// An action the game answered without changing what made the bot send it (a free roll whose answer
// leaves the dice as they were) would go out again every cycle. `action` names it per character,
// `state` is that state written as text. True while the action waits: its last answer left the same
// state today.
bool waits_for_changed_state(DayContext& day, std::string_view action, std::string_view state);
// After the action was sent: when the answer left `state` as `before` read, the action waits until
// it changes or the day turns, and `why` goes to the log once (at info, on the module's log target).
// True when it now waits.
bool note_answered_state(DayContext& day, std::string_view action, std::string_view before,
                         std::string_view after, std::string_view log_target, std::string_view why);

// An error that is neither the server's refusal nor the bot's stop: the answer could not be read (or
// never came). Such an action waits (UnreadHold) rather than going out again every cycle.
bool unreadable_answer(const tovik_sf_core::GameError& error);

// The two above around one send, for every action whose answer can leave its trigger as it was.
// `text` writes that trigger of a game state as text; `send` sends the action. `why` goes to the log
// once when the answer left the trigger unchanged. An answer that could not be read holds the action
// back too (`waited` on the next sends until the hold ends); a readable answer ends the hold.
using StateText = std::function<std::string(const tovik_sf_core::gamestate::GameState&)>;
struct WatchedSend {
  bool waited = false;     // not sent: the last answer left the same state today, or could not be read
  bool unchanged = false;  // sent, and the answer left the state as it was
  std::expected<void, tovik_sf_core::GameError> sent{};
};
WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const std::function<std::expected<void, tovik_sf_core::GameError>()>& send,
                         std::string_view log_target, std::string_view why);
WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const tovik_sf_core::command::Command& command, std::string_view log_target,
                         std::string_view why);

// send_watched for an action whose refusal is the game's answer as well: a refusal that left `text`
// as it was holds the action like an accepted answer that changed nothing. `sent` keeps the refusal.
WatchedSend send_watched_refusal_holds(
    DayContext& day, std::string_view action, const StateText& text,
    const std::function<std::expected<void, tovik_sf_core::GameError>()>& send, std::string_view log_target,
    std::string_view why);

// A request the user made (a shift asked for by hand): never held.
std::expected<void, tovik_sf_core::GameError> send_requested(DayContext& day,
                                                             const tovik_sf_core::command::Command& command);

// Whether send_watched would hold the action now, for a caller whose own steps before the send (a
// line that says it happens, a throttle it uses up) belong to the send.
bool send_watched_holds(DayContext& day, std::string_view action, const StateText& text);

// The empty-answer error a run ends with when the session has no game state.
inline tovik_sf_core::GameError no_state() {
  return tovik_sf_core::GameError::empty_response();
}

}  // namespace tovik_sf_lib::bot::module_run
