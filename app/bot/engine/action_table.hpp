#pragma once
// Every game command a bot module sends, by how the wait for a changed world treats it: reads and
// the user's own requests are never held, some actions are paced by the game or their module, and
// the rest are held while the part of the world each changes stays as their last answer left it.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/command/command.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::action_table {

enum class Road : std::uint8_t { Read, Requested, Paced, Watched };

// The part of the world a watched action changes.
enum class Part : std::uint8_t {
  None,
  Character,   // the character's own values: silver, mushrooms, attributes, mount, potions
  Gear,        // the character, the bag, the shops, the companions, the smith, the witch, the toilet
  Tavern,      // the tavern (beer, work, dice, quests) and the character
  Specials,    // calendars, the wheel, the tasks, and the character
  Mail,        // the inbox and the claimables
  Guild,       // the guild and the character
  Fortress,    // the fortress and the character
  Underworld,  // the underworld and the character
  Pets,
  Hellevator,
  WorldBoss,
};

struct Row {
  std::string_view name;
  Road road;
  Part part;
};

const Row& row(tovik_sf_core::command::CommandKind kind);

// That part of `state` written as text: the same text, the same part.
std::string part_text(Part part, const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot::action_table
