#pragma once
// A repeatable simulation seed from the character's state, so that the same character, level and
// attributes replay the same random streams for one purpose.

#include <cstdint>
#include <string_view>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_core::simulate {

// SipHash-1-3 with zero keys over the tag, 0xFF, the character's name, 0xFF, the level (16 bits)
// and the five base attributes (32 bits each), numbers little-endian.
std::uint64_t sim_seed(const gamestate::GameState& state, std::string_view tag);

}  // namespace tovik_sf_core::simulate
