#pragma once
// A session for the engine's game operations whose answers a test writes down: every sent command is
// kept, and each send may change the game state or fail with a given error.

#include <deque>
#include <functional>
#include <vector>

#include "app/bot/engine/session_port.hpp"

namespace tovik_sf_test {

class ScriptedSession : public tovik_sf_lib::bot::session_port::SessionPort {
 public:
  using Command = tovik_sf_core::command::Command;
  using GameError = tovik_sf_core::GameError;
  using WheelResult = tovik_sf_lib::bot::session_port::WheelResult;
  // What one send does: change the state, then succeed or fail.
  using Step = std::function<std::expected<void, GameError>(ScriptedSession&)>;

  std::string server = "https://s1.sfgame.net/";
  std::string name = "Anna";
  bool state = true;
  std::uint32_t mushroom_count = 0;
  bool free_slot = true;
  std::optional<WheelResult> result;
  std::optional<std::uint8_t> offered;
  std::vector<std::uint8_t> known;

  std::vector<Command> sent;
  std::deque<Step> steps;  // a send with no step left succeeds and changes nothing

  std::string server_url() const override { return server; }
  std::string character_name() const override { return name; }
  std::expected<void, GameError> send(const Command& command) override {
    sent.push_back(command);
    if (steps.empty()) return {};
    Step step = std::move(steps.front());
    steps.pop_front();
    return step(*this);
  }
  bool has_game_state() const override { return state; }
  std::uint32_t mushrooms() const override { return mushroom_count; }
  bool bag_has_free_slot() const override { return free_slot; }
  std::optional<WheelResult> wheel_result() const override { return result; }
  std::optional<std::uint8_t> offered_wheel() const override { return offered; }
  bool wheel_layout_known(std::uint8_t wheel) const override {
    for (auto w : known) {
      if (w == wheel) return true;
    }
    return false;
  }
};

}  // namespace tovik_sf_test
