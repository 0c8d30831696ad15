#pragma once
// The status report at the start of a bot's loop. The engine calls it; the achievements module
// defines it beside the catalogue it reads, so the engine needs no module header.

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot {

// Class and level, achievements, the open ones the bot works on and those it cannot automate, the
// scrapbook and the arena strategy.
void log_character_status(const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot
