#pragma once
// What a module works with during one run (the character's locked session, the cycle's
// configuration, the registries and the clock), and the shell every module's run is built in.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/bot/engine/action_watch.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::module_run {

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

// waits_for_changed_state and note_answered_state around one send, for every action whose answer can leave its trigger as it was.
// `text` writes that trigger of a game state as text; `send` sends the action. `why` goes to the log
// once when the answer (or the refusal) left the trigger unchanged; the refusal still reaches the
// caller in `sent`. An answer that could not be read holds the action back too (`waited` on the
// next sends until the hold ends); a readable answer ends the hold. The port's wait holds each
// command of `send` by its own row as well, and a send it held is `waited` here too.
using StateText = std::function<std::string(const tovik_sf_core::gamestate::GameState&)>;
WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const std::function<std::expected<void, tovik_sf_core::GameError>()>& send,
                         std::string_view log_target, std::string_view why);
WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const tovik_sf_core::command::Command& command, std::string_view log_target,
                         std::string_view why);

// send_watched under its older name: every send_watched holds a refusal that left `text` as it was
// like an accepted answer that changed nothing. `sent` keeps the refusal.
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
