#pragma once
// Album idents of worn items and the look-up of one in the character's album.

#include <vector>

#include "core/gamestate/items.hpp"
#include "core/gamestate/unlockables.hpp"

namespace tovik_sf_lib::simulation {

// One ident per worn item, in slot order; empty slots give none.
std::vector<tovik_sf_core::gamestate::ScrapbookItem> player_album_idents(
    const tovik_sf_core::gamestate::Equipment& equipment);

bool album_has_ident(const tovik_sf_core::gamestate::ScrapBook& album,
                     const tovik_sf_core::gamestate::ScrapbookItem& ident);

}  // namespace tovik_sf_lib::simulation
