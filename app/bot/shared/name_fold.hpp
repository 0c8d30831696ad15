#pragma once
// How the game's member lists match a character's name: the guild modules and the Hellevator use it.

#include <string_view>

namespace tovik_sf_lib::bot::guild_fights {

// Same length, A-Z matched to a-z: how the game's member lists match a character's name.
bool ascii_equal_folded(std::string_view a, std::string_view b);

}  // namespace tovik_sf_lib::bot::guild_fights
