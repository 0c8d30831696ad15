#include "app/bot/engine/module_run.hpp"

#include <date/tz.h>

#include "app/bot/engine/locked_session.hpp"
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

namespace {

class LockedRun final : public ModuleFuture {
 public:
  LockedRun(const RunContext& context, const BotConfig& config, bool (*enabled)(const BotConfig&),
            DayBody body)
      : context_(context), config_(config), enabled_(enabled), body_(body) {}
  ModuleResult run() override {
    if (enabled_ && !enabled_(config_)) return {};
    return with_locked_session(context_, config_, body_);
  }

 private:
  RunContext context_;
  BotConfig config_;
  bool (*enabled_)(const BotConfig&);
  DayBody body_;
};

}  // namespace

std::unique_ptr<ModuleFuture> locked_run(const RunContext& context, const BotConfig& config,
                                         bool (*enabled)(const BotConfig&), DayBody body) {
  return std::make_unique<LockedRun>(context, config, enabled, body);
}

}  // namespace tovik_sf_lib::bot::module_run
