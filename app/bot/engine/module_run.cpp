/*
 * Builds the shell of a module's run and the helpers its body sends with. The factories wrap a
 * body in a ModuleRun, whose run() applies the enabled test, calls the body and sorts its result.
 * A body from locked_run goes through with_locked_session, which takes the character's lock and
 * fills a DayContext; one from unlocked_run gets the run's context and configuration directly. The
 * watch helpers all key an action as the character key, a bar and the action name, so a caller
 * must use the same name before and after a send.
 */
#include "app/bot/engine/module_run.hpp"

#include <date/tz.h>

#include "app/bot/engine/locked_session.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot::module_run {

tovik_sf_core::LocalDateTime DayContext::now() const {
  const auto wall = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
  return tovik_sf_core::LocalDateTime{tovik_sf_core::local_time_zone()->to_local(wall).time_since_epoch()};
}

// The outer session pointer is tested before locking, the inner one only once the lock is held.
// The lock is declared before the port and the day, so it is released after both are gone.
ModuleResult with_locked_session(const RunContext& context, const BotConfig& config,
                                 const std::function<ModuleResult(DayContext&)>& body) {
  if (!context.session) return std::unexpected(no_state());
  auto lock = context.lock_session();
  if (!lock.owns_lock()) return std::unexpected(tovik_sf_core::GameError::cancelled());
  if (!context.session->session) return std::unexpected(no_state());
  LockedSession port(*context.session->session, context);
  // The day refers to the local port and the caller's configuration, so a body must not keep it
  // beyond its own return. The initialisers follow the field order of DayContext.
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

bool note_answered_state(DayContext& day, std::string_view action, std::string_view before,
                         std::string_view after, std::string_view log_target, std::string_view why) {
  return mark_if_unchanged(day.regs, day.key + "|" + std::string(action), before, after, log_target, why);
}

// Without a game state there is no trigger to compare, so the answer is false and the send is not
// held here.
bool send_watched_holds(DayContext& day, std::string_view action, const StateText& text) {
  const auto* state = day.state();
  return state && holds(day.regs, day.key + "|" + std::string(action), text(*state));
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const std::function<std::expected<void, tovik_sf_core::GameError>()>& send,
                         std::string_view log_target, std::string_view why) {
  // Looks the state up on every call instead of keeping a pointer, so a read made after the send
  // sees the state as it is then. No state reads as nullopt, which stays distinct from an empty
  // text.
  const auto read = [&]() -> std::optional<std::string> {
    const auto* state = day.state();
    if (!state) return std::nullopt;
    return text(*state);
  };
  // The port's wait holds the command as well; the line is this caller's.
  ActionWatch::CallerWatches watching(action_watch(day.session));
  // The watching guard above lives until this call has returned, so it covers the whole send.
  return hold_around(day.regs, day.key + "|" + std::string(action), action, read, send, log_target, why);
}

WatchedSend send_watched_refusal_holds(
    DayContext& day, std::string_view action, const StateText& text,
    const std::function<std::expected<void, tovik_sf_core::GameError>()>& send, std::string_view log_target,
    std::string_view why) {
  return send_watched(day, action, text, send, log_target, why);
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const tovik_sf_core::command::Command& command, std::string_view log_target,
                         std::string_view why) {
  return send_watched(
      day, action, text, [&] { return day.session.send(command); }, log_target, why);
}

// The guard must stay in scope during the send, since it marks the command as requested for the
// action watch; the result goes back unaltered.
std::expected<void, tovik_sf_core::GameError> send_requested(DayContext& day,
                                                             const tovik_sf_core::command::Command& command) {
  ActionWatch::Requested requested(action_watch(day.session));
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
    // A disabled module ends here, before it waits for the session lock.
    if (enabled_ && !enabled_(config_)) return {};
    // Exactly one of the two bodies is set by the factories, so a null run_body_ means the day
    // body under the lock.
    auto result =
        run_body_ ? run_body_(context_, config_) : with_locked_session(context_, config_, day_body_);
    // A run that ended on a held action sent nothing more: its step had nothing to do this cycle,
    // which is no failure to back off from.
    if (!result && held(result.error())) return {};
    // The held case has to be sorted out first, or a mere hold would be written as a failure.
    // Without a note function the error goes on to the caller.
    if (!result && note_failure_) {
      note_failure_(result.error());
      return {};
    }
    return result;
  }

 private:
  // Held by value so that run() does not depend on the objects passed to the factory still
  // existing.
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

// Passes no failure note, so every error of the body other than a hold reaches the caller of
// run().
std::unique_ptr<ModuleFuture> unlocked_run(const RunContext& context, const BotConfig& config,
                                           Enabled enabled, RunBody body) {
  return std::make_unique<ModuleRun>(context, config, enabled, nullptr, body, nullptr);
}

}  // namespace tovik_sf_lib::bot::module_run
