#pragma once
// The diagnostic dump of each character's game state into the folder that TOVIK_STATE_DUMP names:
// one file per character, replaced at most every 15 minutes.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::zustand_dump {

// The dump folder: TOVIK_STATE_DUMP when set and not empty, read once per process.
const std::optional<std::filesystem::path>& state_dump_enabled();
// Reads a value as the switch would (tests).
std::optional<std::filesystem::path> state_dump_switch_init(const char* value);

// The game state as its compact JSON text (`GameState::write_json`), the buffer reserved at
// `size_hint` bytes (the character's last dump).
std::string write_json(const tovik_sf_core::gamestate::GameState& state, std::size_t size_hint = 0);

// "<16 hex digits of SipHash-1-3 of ("tovik-zustand", key)>.json"
std::string dump_file_name(std::string_view character_key);

// Writes the state into `folder` unless this character was dumped less than 900 s ago.
void dump_state(const std::filesystem::path& folder, std::string_view character_key,
                const tovik_sf_core::gamestate::GameState& state, const tovik_sf_core::clock::Clock& clock);

void reset_for_testing();

}  // namespace tovik_sf_lib::bot::zustand_dump
