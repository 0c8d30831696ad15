#pragma once
// A locked session for the module tests whose game state a test sets and whose answers change it:
// every sent command is kept, and each send may change the state or fail with a given error. With
// `watched_by`, sends go through the wait for a changed world as the engine's port sends them; a
// held one is not kept.

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/engine/action_watch.hpp"
#include "app/bot/engine/session_port.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_test {

class GameSession : public tovik_sf_lib::bot::session_port::SessionPort {
 public:
  using GameError = tovik_sf_core::GameError;
  using GameState = tovik_sf_core::gamestate::GameState;
  using Command = tovik_sf_core::command::Command;
  using Step = std::function<std::expected<void, GameError>(GameState&)>;
  std::optional<GameState> state = GameState{};
  std::string server = "https://s1.sfgame.net/";
  std::vector<Command> sent;
  std::deque<Step> steps;

  std::string server_url() const override { return server; }
  std::string character_name() const override { return "Anna"; }
  std::expected<void, GameError> send(const Command& command) override {
    if (watch_)
      return watch_->send(
          command, [this] { return game_state(); }, [&] { return answer(command); });
    return answer(command);
  }
  void watched_by(tovik_sf_lib::bot::Registries& regs, const std::string& key) { watch_.emplace(regs, key); }
  tovik_sf_lib::bot::module_run::ActionWatch* action_watch() override { return watch_ ? &*watch_ : nullptr; }
  bool has_game_state() const override { return state.has_value(); }
  std::uint32_t mushrooms() const override { return state ? state->character.mushrooms : 0; }
  bool bag_has_free_slot() const override { return true; }
  std::optional<tovik_sf_lib::bot::session_port::WheelResult> wheel_result() const override { return {}; }
  std::optional<std::uint8_t> offered_wheel() const override { return {}; }
  bool wheel_layout_known(std::uint8_t) const override { return false; }
  GameState* game_state() override { return state ? &*state : nullptr; }

 protected:
  virtual std::expected<void, GameError> answer(const Command& command) {
    sent.push_back(command);
    if (steps.empty()) return {};
    auto step = std::move(steps.front());
    steps.pop_front();
    return step(*state);
  }

 private:
  std::optional<tovik_sf_lib::bot::module_run::ActionWatch> watch_;
};

// A session whose answers are set per command kind; commands without one succeed unchanged.
class KindSession : public GameSession {
 public:
  using Answer = std::function<std::expected<void, GameError>(GameState&, const Command&)>;
  std::map<tovik_sf_core::command::CommandKind, Answer> on;
  std::expected<void, GameError> answer(const Command& command) override {
    sent.push_back(command);
    auto it = on.find(command.kind());
    if (it == on.end()) return {};
    return it->second(*state, command);
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : sent)
      out.push_back(c.request_text().value_or("?"));
    return out;
  }
  std::size_t count(tovik_sf_core::command::CommandKind kind) const {
    std::size_t n = 0;
    for (const auto& c : sent)
      n += c.kind() == kind ? 1 : 0;
    return n;
  }
};

}  // namespace tovik_sf_test
