#pragma once
// The per-server record of which game events run: one JSON line in event-log.jsonl for every
// change, shared by all bots of a server.

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::event_log {

using EventSet = std::set<std::string>;

// The running events' names, in byte order.
EventSet event_set(const tovik_sf_core::gamestate::GameState& state);

// {"at":"...+00:00","events":[...],"server":"..."}
std::string event_line(std::chrono::system_clock::time_point now, const EventSet& events,
                       std::string_view server);

// Notes the server's events; on a change appends the line to `data_folder`/event-log.jsonl (no
// file without a folder) and logs it.
void record_events(const tovik_sf_core::gamestate::GameState& state, std::string_view server,
                   std::chrono::system_clock::time_point now,
                   const std::optional<std::filesystem::path>& data_folder);

// Forgets every server's last events (tests).
void reset_for_testing();

}  // namespace tovik_sf_lib::bot::event_log
