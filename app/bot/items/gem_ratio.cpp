/*
 * Counts sockets and gems on worn items, and splits a number of sockets among five weighted
 * attributes in whole numbers. The functions keep no state, and arrays are indexed by `GemKind` or
 * by attribute in that same order.
 */
#include "app/bot/items/gem_ratio.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tovik_sf_lib::bot::gem_ratio {

// The names must follow the order of `GemKind`; a value past the last one gives an empty view.
std::string_view gem_kind_name(GemKind kind) {
  constexpr std::array<std::string_view, kGemKinds> kGemKindNames = {
      "Strength", "Dexterity", "Constitution", "Intelligence", "Luck", "Black", "Legendary"};
  const auto i = static_cast<std::size_t>(kind);
  return i < kGemKindNames.size() ? kGemKindNames[i] : "";
}

GemKind gem_kind_of(tovik_sf_core::gamestate::GemType type) {
  using T = tovik_sf_core::gamestate::GemType;
  switch (type) {
    case T::Strength:
      return GemKind::Strength;
    case T::Dexterity:
      return GemKind::Dexterity;
    case T::Intelligence:
      return GemKind::Intelligence;
    case T::Constitution:
      return GemKind::Constitution;
    case T::Luck:
      return GemKind::Luck;
    case T::All:
      return GemKind::Black;
    // Leaves the switch for the final return, which also catches a value outside the enum.
    case T::Legendary:
      break;
  }
  return GemKind::Legendary;
}

GemTally gem_tally(const tovik_sf_core::gamestate::Equipment& worn) {
  GemTally tally;
  for (const auto& item : worn) {
    if (!item || !item->gem_slot) continue;
    // An empty socket counts here but adds no gem, so `sockets` can exceed the sum of `gems`.
    ++tally.sockets;
    if (const auto& gem = item->gem_slot->filled)
      ++tally.gems[static_cast<std::size_t>(gem_kind_of(gem->typ))];
  }
  return tally;
}

// Weights 3, 2, 1, 0, 0 with 4 sockets: the sum is 6, whole shares are 2, 1, 0 and remainders 0,
// 2, 4. The one socket left goes to the third attribute, giving 2, 1, 1, 0, 0.
AttributeShares apportion_gems(const AttributeShares& weights, std::uint32_t sockets) {
  AttributeShares shares{};
  const std::uint64_t sum = std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
  if (sockets == 0 || sum == 0) return shares;
  std::array<std::uint64_t, 5> remainders{};
  std::uint64_t given = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    // Widened to 64 bits first, because the product of two 32-bit values can overflow 32 bits.
    const std::uint64_t product = std::uint64_t{sockets} * weights[i];
    shares[i] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(product / sum, std::numeric_limits<std::uint32_t>::max()));
    remainders[i] = product % sum;
    given += shares[i];
  }
  if (given >= sockets) return shares;
  std::uint64_t left = sockets - given;
  std::array<std::size_t, 5> order{0, 1, 2, 3, 4};
  // Equal remainders go to the larger weight, and equal weights keep attribute order because the
  // sort is stable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (remainders[a] != remainders[b]) return remainders[a] > remainders[b];
    return weights[a] > weights[b];
  });
  // One pass is enough, since fewer sockets are left than there are nonzero remainders.
  for (const auto i : order) {
    if (left == 0) break;
    if (weights[i] == 0) continue;
    if (shares[i] != std::numeric_limits<std::uint32_t>::max()) ++shares[i];
    --left;
  }
  return shares;
}

}  // namespace tovik_sf_lib::bot::gem_ratio
