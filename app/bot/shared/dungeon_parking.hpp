#pragma once
// The Dungeon module's park and refusal marks as the quest and guild modules read them: whether
// every open dungeon is refused, how many are open, whether the character is done questing for
// today, and the server's once-a-day refusal. The Dungeon module (dungeons/dungeon.hpp) sets them.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/shared/dungeon_marks.hpp"
#include "core/command/arguments.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::module_run {
struct DayContext;
}

namespace tovik_sf_lib::bot::dungeon {

using DungeonRef = tovik_sf_core::command::Dungeon;
inline constexpr std::chrono::seconds kRefusalWindow{3'600};
inline constexpr std::chrono::seconds kParkWindow{900};

// The debug form without the world: "Hell", "Tower", "Class World Scout".
std::string dungeon_label(const DungeonRef& dungeon);
DungeonRef light_dungeon(std::uint8_t number);
DungeonRef shadow_dungeon(std::uint8_t number);
DungeonRef class_dungeon(std::uint8_t number);

inline bool dungeon_open(const tovik_sf_core::gamestate::DungeonProgress& p) {
  return p.kind == tovik_sf_core::gamestate::DungeonProgress::Kind::Open;
}

// "After quests": the character cannot or will not quest any more today.
bool quests_done_for_today(module_run::DayContext& day, const tovik_sf_core::gamestate::GameState& state);
// On an already lower-cased text: "once per day", "already fought today", "... error: tomorrow",
// "tomorrow" alone, "dungeon level too high".
bool is_once_a_day_refusal(std::string_view lower_text);

// (class number, finished) of the open class dungeons among the first four entries.
std::vector<std::pair<std::uint8_t, std::uint16_t>> class_dungeon_candidates(
    const tovik_sf_core::gamestate::GameState& state);
// Every light, shadow and open class dungeon that is not locked is refused (true when there is none).
bool all_open_dungeons_refused(const DungeonMarks& marks, std::string_view character_key,
                               const tovik_sf_core::gamestate::GameState& state);
// The quest module's name for the same test.
inline bool all_dungeons_parked(const DungeonMarks& marks, std::string_view character_key,
                                const tovik_sf_core::gamestate::GameState& state) {
  return all_open_dungeons_refused(marks, character_key, state);
}
std::uint64_t open_dungeon_count(const tovik_sf_core::gamestate::GameState& state);

}  // namespace tovik_sf_lib::bot::dungeon
