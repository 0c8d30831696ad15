#pragma once
// How a command names a bag position: the item modules and the legendary dungeon share it.

#include <cstddef>
#include <optional>

#include "core/command/command.hpp"

namespace tovik_sf_lib::bot::item {

// Bag indexes 0-4 are the main bag, the rest the extended bag from position 0.
inline tovik_sf_core::command::PlayerItemPosition bag_position(std::size_t index) {
  using tovik_sf_core::command::PlayerItemPlace;
  if (index < 5) return {PlayerItemPlace::MainInventory, index};
  return {PlayerItemPlace::ExtendedInventory, index - 5};
}

// The bag index a position names, none for another place.
inline std::optional<std::size_t> bag_index(const tovik_sf_core::command::PlayerItemPosition& pos) {
  using tovik_sf_core::command::PlayerItemPlace;
  if (pos.place == PlayerItemPlace::MainInventory) return static_cast<std::size_t>(pos.position);
  if (pos.place == PlayerItemPlace::ExtendedInventory) return static_cast<std::size_t>(pos.position) + 5;
  return std::nullopt;
}

}  // namespace tovik_sf_lib::bot::item
