/*
 * Reads the watched part of the world as text before and after a send, and records in the day
 * marks, under the action's key, when the two are equal. ActionWatch::send takes that text from
 * the command's table row and passes it to hold_around, which checks the marks, sends and then
 * judges the answer. A held send travels back as held_error, by which an outer hold_around knows
 * that nothing went out. would_hold and the port helpers ask the same question without sending, so
 * they have to build the same key and text as send does.
 */
#include "app/bot/engine/action_watch.hpp"

#include <fmt/format.h>

#include "app/bot/engine/action_table.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::module_run {

// Returns false without touching the marks when the texts differ. An empty `why` still marks the
// action and only skips the log gate.
bool mark_if_unchanged(Registries& regs, const std::string& key, std::string_view before,
                       std::string_view after, std::string_view log_target, std::string_view why) {
  if (before != after) return false;
  regs.day_marks.mark_answer_left_unchanged(key, before);
  if (!why.empty() && regs.log_gate.log_on_change(key + "|unchanged", before))
    tovik_sf_core::log::get(log_target)->info("{}", why);
  return true;
}

bool holds(Registries& regs, const std::string& key, std::string_view state) {
  return regs.day_marks.unreadable_held(key) || regs.day_marks.answer_left_unchanged(key, state);
}

// The text is read again after the send because the answer may have changed the state; without a
// state afterwards nothing is marked. A missing state beforehand ends in an error with `waited`
// false, and `send` is not called.
WatchedSend hold_around(Registries& regs, const std::string& key, std::string_view action,
                        const ReadState& text, const std::function<Sent()>& send, std::string_view log_target,
                        std::string_view why, std::optional<std::string_view> why_refused) {
  WatchedSend out;
  const auto before = text();
  if (!before) {
    out.sent = std::unexpected(tovik_sf_core::GameError::empty_response());
    return out;
  }
  if (holds(regs, key, *before)) {
    out.waited = true;
    return out;
  }
  out.sent = send();
  // This check comes before the error branches because a held send is also an error, though it
  // says nothing about the world. `sent` is cleared, so a caller has to look at `waited` to tell
  // this from a real success.
  if (held(out.sent)) {
    // The port's own wait held it: nothing went out, so there is no answer to judge.
    out.waited = true;
    out.sent = {};
    return out;
  }
  if (!out.sent && out.sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError) {
    // A refusal is an answer too: against the same state the game would refuse it again.
    regs.day_marks.release_unreadable(key);
    // An empty `why_refused` counts as given and silences the line; only an absent one falls back
    // to `why`. `sent` keeps the refusal either way.
    if (const auto after = text())
      out.unchanged = mark_if_unchanged(regs, key, *before, *after, log_target, why_refused.value_or(why));
    return out;
  }
  if (!out.sent) {
    // A cancelled send passes through here with neither a mark nor a hold, so stopping the bot
    // does not delay the action later.
    if (unreadable_answer(out.sent.error())) {
      const auto wait = regs.day_marks.hold_unreadable(key);
      tovik_sf_core::log::get(log_target)
          ->debug("{}: {} (asking again in {} min)", action, out.sent.error(), wait.count() / 60);
    }
    return out;
  }
  // A readable answer ends the unreadable hold even when it changed nothing; the unchanged mark
  // then does the holding.
  regs.day_marks.release_unreadable(key);
  if (const auto after = text())
    out.unchanged = mark_if_unchanged(regs, key, *before, *after, log_target, why);
  return out;
}

namespace {

constexpr std::string_view kHeld = "not sent: its last answer changed nothing, or could not be read";

}  // namespace

tovik_sf_core::GameError held_error() {
  return tovik_sf_core::GameError::invalid_request(kHeld);
}

// The kind alone is not enough, since other invalid requests share it, so the text is compared as
// well. held_error and this check must keep using the same constant.
bool held(const tovik_sf_core::GameError& error) {
  return error.kind() == tovik_sf_core::GameError::Kind::InvalidRequest && error.static_text() == kHeld;
}

bool unreadable_answer(const tovik_sf_core::GameError& error) {
  using Kind = tovik_sf_core::GameError::Kind;
  return error.kind() != Kind::ServerError && error.kind() != Kind::Cancelled && !held(error);
}

Sent ActionWatch::send(const tovik_sf_core::command::Command& command, const State& state, const Send& send) {
  const auto& row = action_table::row(command.kind());
  // Requests by the user and rows that are not watched skip the marks entirely: they are neither
  // held nor recorded.
  if (requested_ > 0 || row.road != action_table::Road::Watched) return send();
  const auto text = [&]() -> std::optional<std::string> {
    const auto* s = state();
    if (!s) return std::nullopt;
    return action_table::part_text(row.fields, *s);
  };
  // Without a game state there is nothing to compare: the send goes out as it is.
  if (!state()) return send();
  // A refusal holds it as well: against the same world the game would refuse it again. Inside a
  // caller's own watch the caller's line says why.
  const bool quiet = caller_watches_ > 0;
  // The formatted strings are temporaries that live until this whole statement ends, which covers
  // the views hold_around takes of them.
  const auto watched =
      hold_around(regs_, key_of(command), row.name, text, send, "tovik_sf_lib::bot::engine",
                  quiet ? std::string()
                        : fmt::format("{}: the game's answer left what it changes as it was, so it is not "
                                      "sent again until that changes or the day turns",
                                      row.name),
                  quiet ? std::string()
                        : fmt::format("{}: the game refused it, so it is not sent again until what it "
                                      "changes changes or the day turns",
                                      row.name));
  // hold_around reported the wait with an empty `sent`, which would read as success, so it becomes
  // an error again for the caller.
  if (watched.waited) return std::unexpected(held_error());
  return watched.sent;
}

// One action per command with its arguments: collecting the wood is not collecting the stone.
std::string ActionWatch::key_of(const tovik_sf_core::command::Command& command) const {
  return key_ + "|cmd:" + command.debug_text();
}

// Follows the same exemptions as send, including no hold without a state, but sends and marks
// nothing.
bool ActionWatch::would_hold(const tovik_sf_core::command::Command& command,
                             const tovik_sf_core::gamestate::GameState* state) const {
  const auto& row = action_table::row(command.kind());
  if (requested_ > 0 || row.road != action_table::Road::Watched || !state) return false;
  return holds(regs_, key_of(command), action_table::part_text(row.fields, *state));
}

bool port_holds(session_port::SessionPort& port, const tovik_sf_core::command::Command& command) {
  const auto* watch = action_watch(port);
  return watch && watch->would_hold(command, port.game_state());
}

// `line` runs before the send, so its effects stand even if the send then fails; an empty `line`
// is skipped.
Sent send_with_line(session_port::SessionPort& port, const tovik_sf_core::command::Command& command,
                    const std::function<void()>& line) {
  if (port_holds(port, command)) return std::unexpected(held_error());
  if (line) line();
  return port.send(command);
}

}  // namespace tovik_sf_lib::bot::module_run
