#pragma once
// What the engine needs of the modules beyond the module table, declared here so that the engine
// includes no module: the roster (app/bot/roster/), the one room above the modules, implements it,
// as it defines `module_table()` (mod.hpp).

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot {

class ModuleRoster {
 public:
  // The status report at the start of a bot's loop.
  virtual void log_character_status(const tovik_sf_core::gamestate::GameState& state) const = 0;

 protected:
  ~ModuleRoster() = default;
};

// The program's one roster, defined in app/bot/roster/.
const ModuleRoster& module_roster();

}  // namespace tovik_sf_lib::bot
