#pragma once
// The status report at the start of a bot's loop, defined in achievements.cpp beside the catalogue it
// reads. The engine reaches it through the roster (engine/module_roster.hpp).

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot {

// Class and level, achievements, the open ones the bot works on and those it cannot automate, the
// scrapbook and the arena strategy.
void log_character_status(const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot
