#pragma once
// One character's day for the module tests on the port a bot module really sends through, with its
// wait for a changed world: a session the test fills, answered through the engine's send hook per
// command kind or in turn, every command that went out kept.

#include <date/tz.h>

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/misc.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

// The real port over a real session; only the game's answers are the test's.
class PortSession final : public tovik_sf_lib::bot::session_port::SessionPort {
 public:
  using GameError = tovik_sf_core::GameError;
  using GameState = tovik_sf_core::gamestate::GameState;
  using Command = tovik_sf_core::command::Command;
  using Step = std::function<std::expected<void, GameError>(GameState&)>;
  using Answer = std::function<std::expected<void, GameError>(GameState&, const Command&)>;

  std::vector<Command> sent;                                 // what went out
  std::map<tovik_sf_core::command::CommandKind, Answer> on;  // the answer to a kind of command
  std::deque<Step> steps;                                    // else the next answers in turn; none: unchanged

  PortSession(tovik_sf_core::clock::Clock& clock, tovik_sf_lib::bot::Registries& regs,
              const std::filesystem::path& folder)
      : slot_(make_slot()),
        context_(anna_run_context(slot_, clock, regs, folder)),
        port_(std::make_unique<tovik_sf_lib::bot::LockedSession>(*slot_->session, context_)) {
    tovik_sf_lib::bot::engine::hooks().send = [this](tovik_sf_core::session::Session& session,
                                                     const Command& command,
                                                     std::stop_token) -> std::expected<void, GameError> {
      if (holding_) return {};
      sent.push_back(command);
      if (const auto it = on.find(command.kind()); it != on.end())
        return it->second(*session.game_state, command);
      if (steps.empty()) return {};
      auto step = std::move(steps.front());
      steps.pop_front();
      return step(*session.game_state);
    };
  }
  ~PortSession() override { tovik_sf_lib::bot::engine::hooks() = {}; }
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  GameState& world() { return *slot_->session->game_state; }
  // The game server the session talks to (the wait's own key stays Anna's of s1).
  void set_server(const std::string& url) { slot_->session->server_url = *tovik_sf_core::Url::parse(url); }
  // `command` goes out once against the world as it is and is answered without a change: from now
  // on the wait holds it until that changes. It is not counted in `sent`.
  void hold(const Command& command) {
    holding_ = true;
    (void)port_->send(command);
    holding_ = false;
  }
  std::size_t count(tovik_sf_core::command::CommandKind kind) const {
    std::size_t n = 0;
    for (const auto& c : sent)
      n += c.kind() == kind ? 1 : 0;
    return n;
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : sent)
      out.push_back(c.request_text().value_or("?"));
    return out;
  }

  std::string server_url() const override { return port_->server_url(); }
  std::string character_name() const override { return port_->character_name(); }
  std::expected<void, GameError> send(const Command& command) override { return port_->send(command); }
  bool has_game_state() const override { return port_->has_game_state(); }
  std::uint32_t mushrooms() const override { return port_->mushrooms(); }
  bool bag_has_free_slot() const override { return port_->bag_has_free_slot(); }
  std::optional<tovik_sf_lib::bot::session_port::WheelResult> wheel_result() const override {
    return port_->wheel_result();
  }
  std::optional<std::uint8_t> offered_wheel() const override { return port_->offered_wheel(); }
  bool wheel_layout_known(std::uint8_t wheel) const override { return port_->wheel_layout_known(wheel); }
  GameState* game_state() override { return port_->game_state(); }
  const tovik_sf_core::session::Session* session() const override { return port_->session(); }
  tovik_sf_lib::bot::module_run::ActionWatch* action_watch() override { return port_->action_watch(); }

 private:
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot_;
  tovik_sf_lib::bot::RunContext context_;
  std::unique_ptr<tovik_sf_lib::bot::LockedSession> port_;
  bool holding_ = false;
};

// A day of Anna of s1, as BotDay, on that port.
struct PortDay {
  TempDir dir;
  FakeClock clock;
  const date::time_zone* zone;
  tovik_sf_lib::bot::Registries regs;
  PortSession session;
  tovik_sf_lib::bot::BotConfig config;
  std::string key = "https://s1.sfgame.net/|Anna";

  explicit PortDay(DaySetup setup = {})
      : clock(setup.start),
        zone(date::locate_zone(setup.zone)),
        regs(clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone),
        session(clock, regs, dir.path()),
        item_locks_(setup.item_locks) {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    if (item_locks_)
      tovik_sf_lib::bot::item::reset_item_locks_for_testing(
          tovik_sf_lib::files::fixed_data_folder(dir.path()));
  }
  ~PortDay() {
    if (item_locks_) tovik_sf_lib::bot::item::reset_item_locks_for_testing({});
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  PortDay(const PortDay&) = delete;
  PortDay& operator=(const PortDay&) = delete;

  tovik_sf_core::gamestate::GameState& state() { return session.world(); }
  tovik_sf_lib::bot::module_run::DayContext context() { return {session, config, regs, clock, key, {}}; }
  tovik_sf_lib::bot::ModuleResult run(
      tovik_sf_lib::bot::ModuleResult (*body)(tovik_sf_lib::bot::module_run::DayContext&)) {
    auto day = context();
    return body(day);
  }

 private:
  bool item_locks_;
};

}  // namespace tovik_sf_test
