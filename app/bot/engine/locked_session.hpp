#pragma once
// The session port over a real `Session` that the caller holds locked for the whole operation.

#include <optional>
#include <stop_token>

#include "app/bot/engine/action_watch.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/session_port.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib::bot {

class LockedSession final : public session_port::SessionPort {
 public:
  // A bot module's port over `session`: the run's stop token (once it is requested every send fails
  // at once as cancelled), and a wait for a changed world of its own that every action sent through
  // here takes, so no module can leave it out.
  LockedSession(tovik_sf_core::session::Session& session, const RunContext& context)
      : session_(session), stop_(context.cancel), watch_(context.env.regs(), context.character_key()) {}
  LockedSession(const LockedSession&) = delete;
  LockedSession& operator=(const LockedSession&) = delete;

  std::string server_url() const override { return session_.server_url.text; }
  std::string character_name() const override { return session_.label(); }
  std::expected<void, tovik_sf_core::GameError> send(const tovik_sf_core::command::Command& command) override;
  bool has_game_state() const override { return session_.game_state.has_value(); }
  std::uint32_t mushrooms() const override;
  bool bag_has_free_slot() const override;
  std::optional<session_port::WheelResult> wheel_result() const override;
  std::optional<std::uint8_t> offered_wheel() const override;
  bool wheel_layout_known(std::uint8_t wheel) const override;
  tovik_sf_core::gamestate::GameState* game_state() override {
    return session_.game_state ? &*session_.game_state : nullptr;
  }
  const tovik_sf_core::session::Session* session() const override { return &session_; }
  module_run::ActionWatch* action_watch() override { return &watch_; }

 private:
  tovik_sf_core::session::Session& session_;
  std::stop_token stop_;
  module_run::ActionWatch watch_;
};

}  // namespace tovik_sf_lib::bot
