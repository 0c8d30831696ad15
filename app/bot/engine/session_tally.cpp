/*
 * Gathers outcome pairs per character in one process-wide store: reporters append through add, and
 * take hands a character's list to the caller.
 */
#include "app/bot/engine/session_tally.hpp"

#include <string>

#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::session_tally {

namespace {
using Lists = tovik_sf_core::KeyedShards<std::vector<std::pair<std::uint32_t, std::uint32_t>>>;
// By character, in shards: every bot takes its own list each cycle.
Lists& tally() {
  static Lists lists;
  return lists;
}
}  // namespace

void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount) {
  // The first outcome creates the character's list, and repeated kinds stay separate pairs in
  // order of arrival instead of being summed.
  tally().with(character_key,
               [&](auto& lists) { lists[std::string(character_key)].emplace_back(kind, amount); });
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key) {
  return tally().take(character_key);
}

void forget_for_testing() {
  tally().each([](auto& lists) { lists.clear(); });
}

}  // namespace tovik_sf_lib::bot::session_tally
