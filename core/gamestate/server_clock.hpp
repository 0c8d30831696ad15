#pragma once
// Small readings of the game state that few callers need: the running events' names and the game
// server's time of day.

#include <cstdint>
#include <string_view>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_core::gamestate {

// The event's name ("ExceptionalXPEvent" ...), as settings and the event log write it.
std::string_view event_name(Event event);

// Seconds since midnight of the game server's clock (local time moved by `server_time_diff`).
std::uint32_t server_seconds_of_day(std::int64_t server_time_diff, LocalDateTime local_now);
std::uint32_t server_seconds_of_day(const GameState& state);

}  // namespace tovik_sf_core::gamestate
