#include "app/bot/engine/module_run.hpp"

#include <date/tz.h>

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
  LockedSession port(*context.session->session, context.cancel);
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
  if (before != after) return false;
  const std::string key = day.key + "|" + std::string(action);
  day.regs.day_marks.mark_answer_left_unchanged(key, before);
  if (day.regs.log_gate.log_on_change(key + "|unchanged", before))
    tovik_sf_core::log::get(log_target)->info("{}", why);
  return true;
}

namespace {

// `key`: "{character key}|{action}".
bool holds(DayContext& day, const std::string& key, std::string_view state) {
  return day.regs.day_marks.unreadable_held(key) || day.regs.day_marks.answer_left_unchanged(key, state);
}

}  // namespace

bool send_watched_holds(DayContext& day, std::string_view action, const StateText& text) {
  const auto* state = day.state();
  return state && holds(day, day.key + "|" + std::string(action), text(*state));
}

bool unreadable_answer(const tovik_sf_core::GameError& error) {
  using Kind = tovik_sf_core::GameError::Kind;
  return error.kind() != Kind::ServerError && error.kind() != Kind::Cancelled;
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const std::function<std::expected<void, tovik_sf_core::GameError>()>& send,
                         std::string_view log_target, std::string_view why) {
  WatchedSend out;
  const auto* state = day.state();
  if (!state) {
    out.sent = std::unexpected(no_state());
    return out;
  }
  const std::string key = day.key + "|" + std::string(action);
  const std::string before = text(*state);
  if (holds(day, key, before)) {
    out.waited = true;
    return out;
  }
  out.sent = send();
  if (!out.sent) {
    if (unreadable_answer(out.sent.error())) {
      const auto wait = day.regs.day_marks.hold_unreadable(key);
      tovik_sf_core::log::get(log_target)
          ->debug("{}: {} (asking again in {} min)", action, out.sent.error(), wait.count() / 60);
    }
    return out;
  }
  day.regs.day_marks.release_unreadable(key);
  if (const auto* after = day.state())
    out.unchanged = note_answered_state(day, action, before, text(*after), log_target, why);
  return out;
}

WatchedSend send_watched(DayContext& day, std::string_view action, const StateText& text,
                         const tovik_sf_core::command::Command& command, std::string_view log_target,
                         std::string_view why) {
  return send_watched(
      day, action, text, [&] { return day.session.send(command); }, log_target, why);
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
