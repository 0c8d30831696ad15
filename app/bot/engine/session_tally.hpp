#pragma once
// The session outcomes that modules report per character, taken by the engine at the end of a
// cycle.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_sf_lib::bot {

// Outcomes that modules report, per character key: (kind code, amount).
enum class TallyKind : std::uint32_t {
  ArenaWin = 0,
  ArenaLoss = 1,
  DungeonWin = 2,
  DungeonLoss = 3,
  QuestCompleted = 4,
  ScrapbookWin = 5,
  ScrapbookLoss = 6,
  ScrapbookItems = 7,  // the amount is the number of album items
};
namespace session_tally {
// Only ScrapbookItems carries an amount; the others push 0.
using TallyKind = bot::TallyKind;
inline void add(std::string_view character_key, TallyKind kind, std::uint32_t amount = 0);
void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount);
std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key);
inline void add(std::string_view character_key, TallyKind kind, std::uint32_t amount) {
  add(character_key, static_cast<std::uint32_t>(kind), amount);
}
// Empties every character's outcomes.
void forget_for_testing();
}  // namespace session_tally

}  // namespace tovik_sf_lib::bot
