/*
 * Packs a purpose tag and the character's identity into one byte string and hashes it into a seed.
 */
#include "core/simulate/sim_seed.hpp"

#include <string>

#include "core/siphash.hpp"

namespace tovik_sf_core::simulate {

std::uint64_t sim_seed(const gamestate::GameState& state, std::string_view tag) {
  std::string bytes;
  bytes.reserve(tag.size() + state.character.name.size() + 24);
  bytes += tag;
  // The separator keeps the boundary visible: without it, "ab" with "c" would hash like "a" with
  // "bc".
  bytes.push_back('\xFF');
  bytes += state.character.name;
  bytes.push_back('\xFF');
  const auto put = [&bytes](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
      bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(state.character.level, 2);
  for (const auto a : state.character.attribute_basis)
    put(a, 4);
  return siphash::siphash13(bytes);
}

}  // namespace tovik_sf_core::simulate
