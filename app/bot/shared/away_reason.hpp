#pragma once
// Whether the character is away on a one-thing-at-a-time server: the arena, the dungeons and the
// legendary dungeon all wait for it.

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::combat {

// Why the character cannot fight now on a one-thing-at-a-time server: "city guard", "quest" or
// "expedition"; none elsewhere, with a complete mirror, or when it is free.
std::optional<std::string> away_reason(std::string_view server_url,
                                       const tovik_sf_core::gamestate::GameState& state,
                                       tovik_sf_core::LocalDateTime now);

}  // namespace tovik_sf_lib::bot::combat
