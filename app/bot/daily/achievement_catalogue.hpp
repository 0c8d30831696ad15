#pragma once
// The game's 142 achievements in the order of its list: name, what the game asks, the part of the
// game that drives each and how the bot pursues it. The achievement table, the status report and
// the achievements module read this one table.

#include <array>
#include <cstdint>
#include <string_view>

namespace tovik_sf_lib::bot {

enum class AchievementDriver : std::uint8_t {
  Quest,
  Arena,
  Dungeon,
  Fortress,
  Underworld,
  Pets,
  Guild,
  Blacksmith,
  Items,
  Witch,
  IdleGame,
  WheelOfFortune,
  Character,
  None,
};

enum class AchievementPursuit : std::uint8_t { Passive, Nudge, Costly, Manual };

struct AchievementRow {
  std::string_view name;
  std::string_view requirement;
  std::uint64_t index;
  AchievementDriver driver;
  AchievementPursuit pursuit;
};

inline constexpr std::size_t kAchievementCount = 142;
extern const std::array<AchievementRow, kAchievementCount> ACHIEVEMENT_CATALOGUE;

// "Quest" ... "Wheel of Fortune", "Character", "None".
std::string_view achievement_driver_name(AchievementDriver driver);
// "passive", "nudge", "costly", "manual".
std::string_view achievement_pursuit_name(AchievementPursuit pursuit);

}  // namespace tovik_sf_lib::bot
