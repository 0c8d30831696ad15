#pragma once
// The wait for a changed world: an action whose last answer left its part of the world as it was,
// or could not be read, is held until that part changes or the day turns (or the hold of an
// unreadable answer ends). Both roads take it: the port of a bot module (ActionWatch, by the rows of
// action_table.def) and module_run's send_watched (by the caller's own text of the state).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::module_run {

using Sent = std::expected<void, tovik_sf_core::GameError>;

struct WatchedSend {
  bool waited = false;     // not sent: the last answer left the same state today, or could not be read
  bool unchanged = false;  // sent, and the answer (or the refusal) left the state as it was
  Sent sent{};
};

// The one hold around a send, under `key` ("{character key}|{action}"): held while `text` reads
// the state as the last unchanged answer left it, or while an unreadable answer's hold lasts;
// `text` is empty without a game state. An answer that leaves the text as it was holds
// the action; so does a refusal, which against the same world the game would give again. `why` (a
// refusal's `why_refused` when given) goes to the log once, on `log_target`; an empty one writes
// nothing. A send the port's own wait held counts as waited: nothing went out.
using ReadState = std::function<std::optional<std::string>()>;
WatchedSend hold_around(Registries& regs, const std::string& key, std::string_view action,
                        const ReadState& text, const std::function<Sent()>& send, std::string_view log_target,
                        std::string_view why, std::optional<std::string_view> why_refused = std::nullopt);
// Whether hold_around would hold the action under `key` against `state` now.
bool holds(Registries& regs, const std::string& key, std::string_view state);
// After an answer: when it left `before` as it was, the action under `key` waits. True then.
bool mark_if_unchanged(Registries& regs, const std::string& key, std::string_view before,
                       std::string_view after, std::string_view log_target, std::string_view why);

// What a send the wait held ends with: nothing went out.
tovik_sf_core::GameError held_error();
bool held(const tovik_sf_core::GameError& error);
// A send's result that is the wait's: nothing went out.
inline bool held(const Sent& sent) {
  return !sent && held(sent.error());
}

// An error that is neither the server's refusal nor the bot's stop: the answer could not be read (or
// never came). Such an action waits rather than going out again every cycle.
bool unreadable_answer(const tovik_sf_core::GameError& error);

// The wait on the port a module sends through: a watched action of the command table
// (action_table.def) sent straight through the port is held as send_watched holds it, per command
// with its arguments, on the fields of the world the table's row names. A send made inside
// send_requested is the user's own and goes out as it asks; one made inside send_watched is held by
// both waits.
class ActionWatch {
 public:
  ActionWatch(Registries& regs, std::string key) : regs_(regs), key_(std::move(key)) {}

  using Send = std::function<Sent()>;
  using State = std::function<const tovik_sf_core::gamestate::GameState*()>;
  // Sends `command` through `send` unless the table holds it; `state` reads the game state.
  Sent send(const tovik_sf_core::command::Command& command, const State& state, const Send& send);
  // Whether send would hold `command` now, against `state`.
  bool would_hold(const tovik_sf_core::command::Command& command,
                  const tovik_sf_core::gamestate::GameState* state) const;

  // While one lives, sends are the user's own requests: never held.
  class Requested {
   public:
    explicit Requested(ActionWatch* watch) : watch_(watch) {
      if (watch_) ++watch_->requested_;
    }
    ~Requested() {
      if (watch_) --watch_->requested_;
    }
    Requested(const Requested&) = delete;
    Requested& operator=(const Requested&) = delete;

   private:
    ActionWatch* watch_;
  };

  // While one lives, sends are watched by their caller as well (send_watched), whose line says why
  // it holds: the table still holds them, but writes no line of its own.
  class CallerWatches {
   public:
    explicit CallerWatches(ActionWatch* watch) : watch_(watch) {
      if (watch_) ++watch_->caller_watches_;
    }
    ~CallerWatches() {
      if (watch_) --watch_->caller_watches_;
    }
    CallerWatches(const CallerWatches&) = delete;
    CallerWatches& operator=(const CallerWatches&) = delete;

   private:
    ActionWatch* watch_;
  };

 private:
  std::string key_of(const tovik_sf_core::command::Command& command) const;

  Registries& regs_;
  std::string key_;
  int requested_ = 0;
  int caller_watches_ = 0;
};

// The wait of the port a module sends through; null for a port without one.
inline ActionWatch* action_watch(session_port::SessionPort& port) {
  return port.action_watch();
}
// A held send leaves nothing behind: a step asks the port first, and what belongs to its send (the
// line that says it happens, a try, mark, record, tally, throttle or spend) comes only with a command
// that goes out.
// Whether the port's wait would hold `command` now: for a step whose own work before the send is more
// than one callback (the Items run's stages, a walk of two commands).
bool port_holds(session_port::SessionPort& port, const tovik_sf_core::command::Command& command);
// The port's send of a step: the wait is asked first, then `line` (the step's own part of the send)
// runs, then the command goes out. Held, nothing runs or is sent (held_error()).
Sent send_with_line(session_port::SessionPort& port, const tovik_sf_core::command::Command& command,
                    const std::function<void()>& line);

}  // namespace tovik_sf_lib::bot::module_run
