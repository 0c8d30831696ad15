#pragma once
// The gem ratio's counting: the gems and sockets of the worn items, and the split of a number of
// sockets among the five attributes by the user's weights, largest remainders first.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot::gem_ratio {

// The ratio's order; an item's GemType maps here by name (Intelligence and Constitution swap, All
// is Black).
enum class GemKind : std::uint8_t { Strength, Dexterity, Constitution, Intelligence, Luck, Black, Legendary };
inline constexpr std::size_t kGemKinds = 7;
std::string_view gem_kind_name(GemKind kind);
GemKind gem_kind_of(tovik_sf_core::gamestate::GemType type);

struct GemTally {
  std::array<std::uint32_t, kGemKinds> gems{};  // by GemKind
  std::uint32_t sockets = 0;
};
GemTally gem_tally(const tovik_sf_core::gamestate::Equipment& worn);

// Weights and shares of Strength, Dexterity, Constitution, Intelligence, Luck.
using AttributeShares = std::array<std::uint32_t, 5>;
AttributeShares apportion_gems(const AttributeShares& weights, std::uint32_t sockets);

}  // namespace tovik_sf_lib::bot::gem_ratio
