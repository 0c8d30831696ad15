#include "app/bot/engine/module_run.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include "app/bot/engine/action_table.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "core/log.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot::module_run {

tovik_sf_core::LocalDateTime DayContext::now() const {
  const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
  return tovik_sf_core::LocalDateTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

ModuleResult with_locked_session(const RunContext& context, const BotConfig& config,
                                 const std::function<ModuleResult(DayContext&)>& body) {
  if (!context.session) return std::unexpected(no_state());
  auto lock = context.lock_session();
  if (!lock.owns_lock()) return std::unexpected(tovik_sf_core::GameError::cancelled());
  if (!context.session->session) return std::unexpected(no_state());
  LockedSession port(*context.session->session, context);
  DayContext day{port,
                 config,
                 context.env.regs(),
                 *context.env.clock,
                 context.character_key(),
                 context.cancel,
                 context.env.outbound};
  return body(day);
}

bool waits_for_changed_state(DayContext& day, std::string_view action, std::string_view state) {
  return day.regs.day_marks.answer_left_unchanged(day.key + "|" + std::string(action), state);
}

namespace {

using Sent = std::expected<void, tovik_sf_core::GameError>;

// `key`: "{character key}|{action}".
bool mark_if_unchanged(Registries& regs, const std::string& key, std::string_view before,
                       std::string_view after, std::string_view log_target, std::string_view why) {
  if (before != after) return false;
  regs.day_marks.mark_answer_left_unchanged(key, before);
  if (regs.log_gate.log_on_change(key + "|unchanged", before))
    tovik_sf_core::log::get(log_target)->info("{}", why);
  return true;
}

bool holds(Registries& regs, const std::string& key, std::string_view state) {
  return regs.day_marks.unreadable_held(key) || regs.day_marks.answer_left_unchanged(key, state);
}

// The one hold around a send: held while the state reads as the last unchanged answer left it or
// while an unreadable answer's hold lasts; `text` reads the state, null without a game state. With
// `why_refused`, a refusal that left the state as it was holds the action as well.
using ReadState = std::function<std::optional<std::string>()>;
WatchedSend hold_around(Registries& regs, const std::string& key, std::string_view action,
                        const ReadState& text, const std::function<Sent()>& send, std::string_view log_target,
                        std::string_view why, std::optional<std::string_view> why_refused = std::nullopt) {
  WatchedSend out;
  const auto before = text();
  if (!before) {
    out.sent = std::unexpected(no_state());
    return out;
  }
  if (holds(regs, key, *before)) {
    out.waited = true;
    return out;
  }
  out.sent = send();
  if (!out.sent && why_refused && out.sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError) {
    // A refusal is an answer too: against the same state the game would refuse it again.
    regs.day_marks.release_unreadable(key);
    if (const auto after = text())
      out.unchanged = mark_if_unchanged(regs, key, *before, *after, log_target, *why_refused);
    return out;
  }
  if (!out.sent) {
    if (unreadable_answer(out.sent.error())) {
      const auto wait = regs.day_marks.hold_unreadable(key);
      tovik_sf_core::log::get(log_target)
          ->debug("{}: {} (asking again in {} min)", action, out.sent.error(), wait.count() / 60);
    }
    return out;
  }
  regs.day_marks.release_unreadable(key);
  if (const auto after = text())
    out.unchanged = mark_if_unchanged(regs, key, *before, *after, log_target, why);
  return out;
}

constexpr std::string_view kHeld = "not sent: its last answer changed nothing, or could not be read";

}  // namespace

ActionWatch* action_watch(session_port::SessionPort& port) {
  // The bot's own port carries the wait; a copy of the day made on the way keeps the same port.
  auto* locked = dynamic_cast<LockedSession*>(&port);
  return locked ? locked->action_watch() : nullptr;
}

tovik_sf_core::GameError held_error() {
  return tovik_sf_core::GameError::invalid_request(kHeld);
}

bool held(const tovik_sf_core::GameError& error) {
  return error.kind() == tovik_sf_core::GameError::Kind::InvalidRequest && error.static_text() == kHeld;
}

std::expected<void, tovik_sf_core::GameError> ActionWatch::send(
    const tovik_sf_core::command::Command& command, const State& state, const Send& send) {
  const auto& row = action_table::row(command.kind());
  if (own_ > 0 || row.road != action_table::Road::Watched) return send();
  const auto text = [&]() -> std::optional<std::string> {
    const auto* s = state();
    if (!s) return std::nullopt;
    return action_table::part_text(row.part, *s);
  };
  // Without a game state there is nothing to compare: the send goes out as it is.
  if (!state()) return send();
  // A refusal holds it too: against the same world the game would refuse it again.
  const auto watched =
      hold_around(regs_, key_of(command), row.name, text, send, "tovik_sf_lib::bot::engine",
                  fmt::format("{}: the game's answer left what it changes as it was, so it is not sent "
                              "again until that changes or the day turns",
                              row.name),
                  fmt::format("{}: the game refused it, so it is not sent again until what it changes "
                              "changes or the day turns",
                              row.name));
  if (watched.waited) return std::unexpected(held_error());
  return watched.sent;
}

// One action per command with its arguments: collecting the wood is not collecting the stone.
std::string ActionWatch::key_of(const tovik_sf_core::command::Command& command) const {
  return key_ + "|cmd:" + command.debug_text();
}

bool ActionWatch::would_hold(const tovik_sf_core::command::Command& command,
                             const tovik_sf_core::gamestate::GameState* state) const {
  const auto& row = action_table::row(command.kind());
  if (own_ > 0 || row.road != action_table::Road::Watched || !state) return false;
  return holds(regs_, key_of(command), action_table::part_text(row.part, *state));
}

bool port_holds(session_port::SessionPort& port, const tovik_sf_core::command::Command& command) {
  const auto* watch = action_watch(port);
  return watch && watch->would_hold(command, port.game_state());
}

bool note_answered_state(DayContext& day, std::string_view action, std::string_view before,
                         std::string_view after, std::string_view log_target, std::string_view why) {
  return mark_if_unchanged(day.regs, day.key + "|" + std::string(action), before, after, log_target, why);
}

bool send_watched_holds(DayContext& day, std::string_view action, const StateText& text) {
  const auto* state = day.state();
  return state && holds(day.regs, day.key + "|" + std::string(action), text(*state));
}

bool unreadable_answer(const tovik_sf_core::GameError& error) {
  using Kind = tovik_sf_core::GameError::Kind;
  return error.kind() != Kind::ServerError && error.kind() != Kind::Cancelled && !held(error);
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const std::function<std::expected<void, tovik_sf_core::GameError>()>& send,
                         std::string_view log_target, std::string_view why) {
  const auto read = [&]() -> std::optional<std::string> {
    const auto* state = day.state();
    if (!state) return std::nullopt;
    return text(*state);
  };
  ActionWatch::Own own(action_watch(day.session));
  return hold_around(day.regs, day.key + "|" + std::string(action), action, read, send, log_target, why);
}

WatchedSend send_watched_refusal_holds(
    DayContext& day, std::string_view action, const StateText& text,
    const std::function<std::expected<void, tovik_sf_core::GameError>()>& send, std::string_view log_target,
    std::string_view why) {
  const auto read = [&]() -> std::optional<std::string> {
    const auto* state = day.state();
    if (!state) return std::nullopt;
    return text(*state);
  };
  ActionWatch::Own own(action_watch(day.session));
  return hold_around(day.regs, day.key + "|" + std::string(action), action, read, send, log_target, why, why);
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const tovik_sf_core::command::Command& command, std::string_view log_target,
                         std::string_view why) {
  return send_watched(
      day, action, text, [&] { return day.session.send(command); }, log_target, why);
}

std::expected<void, tovik_sf_core::GameError> send_requested(DayContext& day,
                                                             const tovik_sf_core::command::Command& command) {
  ActionWatch::Own own(action_watch(day.session));
  return day.session.send(command);
}

namespace {

// The one run every module goes through: either body, under the lock or not.
class ModuleRun final : public ModuleFuture {
 public:
  ModuleRun(const RunContext& context, const BotConfig& config, Enabled enabled, DayBody day_body,
            RunBody run_body, FailureNote note_failure)
      : context_(context),
        config_(config),
        enabled_(enabled),
        day_body_(day_body),
        run_body_(run_body),
        note_failure_(note_failure) {}
  ModuleResult run() override {
    if (enabled_ && !enabled_(config_)) return {};
    auto result =
        run_body_ ? run_body_(context_, config_) : with_locked_session(context_, config_, day_body_);
    // A run that ended on a held action sent nothing more: its step had nothing to do this cycle,
    // which is no failure to back off from.
    if (!result && held(result.error())) return {};
    if (!result && note_failure_) {
      note_failure_(result.error());
      return {};
    }
    return result;
  }

 private:
  RunContext context_;
  BotConfig config_;
  Enabled enabled_;
  DayBody day_body_;
  RunBody run_body_;
  FailureNote note_failure_;
};

}  // namespace

std::unique_ptr<ModuleFuture> locked_run(const RunContext& context, const BotConfig& config, Enabled enabled,
                                         DayBody body, FailureNote note_failure) {
  return std::make_unique<ModuleRun>(context, config, enabled, body, nullptr, note_failure);
}

std::unique_ptr<ModuleFuture> unlocked_run(const RunContext& context, const BotConfig& config,
                                           Enabled enabled, RunBody body) {
  return std::make_unique<ModuleRun>(context, config, enabled, nullptr, body, nullptr);
}

}  // namespace tovik_sf_lib::bot::module_run
