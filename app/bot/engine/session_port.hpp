#pragma once
// What the engine's game operations (the wheel spin, the unexpected-charge check) need of one
// character's session, which the calling module holds locked for the whole operation. The bot loop
// adapts its `Session` to this; tests use a scripted one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/accounts/character_key.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}
namespace tovik_sf_core::session {
struct Session;
}

namespace tovik_sf_lib::bot::module_run {
class ActionWatch;
}

namespace tovik_sf_lib::bot::session_port {

// What a reward of the Wheel of Fortune is called in the activity feed.
enum class WheelReward : std::uint8_t {
  Mushrooms,
  Stone,
  Wood,
  Experience,
  Silver,
  ArcaneSplinters,
  Souls,
  Item,
  Fruits,
  PetItem,
  Unknown,
};

// The game state's last wheel result. `kind_code` is the game state's own kind, so two kinds that
// share a word (the two stone prizes) still compare different.
struct WheelResult {
  std::uint16_t kind_code = 0;
  WheelReward reward = WheelReward::Unknown;
  std::int64_t detail = 0;
  std::int64_t amount = 0;

  bool operator==(const WheelResult&) const = default;
};

class SessionPort {
 public:
  virtual ~SessionPort() = default;

  // The server address as text and the login name: the character key is "{server}|{name}".
  virtual std::string server_url() const = 0;
  virtual std::string character_name() const = 0;

  // The session's send operation: on success the game state exists and holds the answer.
  virtual std::expected<void, tovik_sf_core::GameError> send(
      const tovik_sf_core::command::Command& command) = 0;

  // Game-state reads; each is meaningless (and the first false) while there is no game state.
  virtual bool has_game_state() const = 0;
  virtual std::uint32_t mushrooms() const = 0;                    // the character's mushrooms
  virtual bool bag_has_free_slot() const = 0;                     // at least one inventory slot is free
  virtual std::optional<WheelResult> wheel_result() const = 0;    // the last spin's result
  virtual std::optional<std::uint8_t> offered_wheel() const = 0;  // the 32-field wheel offered now
  virtual bool wheel_layout_known(std::uint8_t wheel) const = 0;  // that wheel is in the known list

  // The whole game state for the modules that read more than the values above; null without one.
  virtual tovik_sf_core::gamestate::GameState* game_state() { return nullptr; }
  // The real session behind the port (its HTTP settings), when there is one.
  virtual const tovik_sf_core::session::Session* session() const { return nullptr; }
  // The wait for a changed world every action sent through here takes; null for a port without one.
  virtual module_run::ActionWatch* action_watch() { return nullptr; }

  std::string character_key() const { return account::character_key(server_url(), character_name()); }
};

}  // namespace tovik_sf_lib::bot::session_port
