#pragma once
// The game's dungeon monsters as constant tables, the dungeons' identities, and how a stage's
// opponent becomes a fighter.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/simulate/class.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_core::simulate {

struct MonsterRow {
  std::string_view name;  // may be empty where no name is known
  std::uint64_t health;
  std::array<std::uint32_t, 5> attributes;
  std::uint32_t min_damage;
  std::uint32_t max_damage;
  std::uint32_t armor;
  std::uint32_t rune_value;
  std::array<std::uint32_t, 3> resistances;
  std::uint8_t element;  // 255 none
  std::uint16_t level;
  Class fighter_class;
};

// Dungeon kinds; any other value selects the class dungeons.
inline constexpr std::uint8_t kLightWorld = 0;
inline constexpr std::uint8_t kShadowWorld = 1;

inline constexpr std::size_t kLightDungeonCount = 36;
inline constexpr std::size_t kShadowDungeonCount = 35;
inline constexpr std::size_t kClassDungeonCount = 4;
inline constexpr std::uint8_t kTowerIdentifier = 14;
inline constexpr std::size_t kTowerIndex = 14;

// Each world's keys by progress index; the two worlds spell some keys differently.
inline constexpr std::array<std::string_view, kLightDungeonCount> kLightDungeonKeys = {
    "DesecratedCatacombs",
    "MinesOfGloria",
    "RuinsOfGnark",
    "CutthroatGrotto",
    "EmeraldScaleAltar",
    "ToxicTree",
    "MagmaStream",
    "FrostBloodTemple",
    "PyramidsofMadness",
    "BlackSkullFortress",
    "CircusOfHorror",
    "Hell",
    "The13thFloor",
    "Easteros",
    "Tower",
    "TimeHonoredSchoolofMagic",
    "Hemorridor",
    "NordicGods",
    "MountOlympus",
    "TavernoftheDarkDoppelgangers",
    "DragonsHoard",
    "HouseOfHorrors",
    "ThirdLeagueOfSuperheroes",
    "DojoOfChildhoodHeroes",
    "MonsterGrotto",
    "CityOfIntrigues",
    "SchoolOfMagicExpress",
    "AshMountain",
    "DizorEvoduHQ",
    "TrainingCamp",
    "Sandstorm",
    "ArcadeOfTheOldPixelIcons",
    "TheServerRoom",
    "WorkshopOfTheHunters",
    "RetroTVLegends",
    "MeetingRoom",
};

inline constexpr std::array<std::string_view, kShadowDungeonCount> kShadowDungeonKeys = {
    "DesecratedCatacombs",
    "MinesOfGloria",
    "RuinsOfGnark",
    "CutthroatGrotto",
    "EmeraldScaleAltar",
    "ToxicTree",
    "MagmaStream",
    "FrostBloodTemple",
    "PyramidsOfMadness",
    "BlackSkullFortress",
    "CircusOfHorror",
    "Hell",
    "The13thFloor",
    "Easteros",
    "Twister",
    "TimeHonoredSchoolOfMagic",
    "Hemorridor",
    "ContinuousLoopofIdols",
    "NordicGods",
    "MountOlympus",
    "TavernOfTheDarkDoppelgangers",
    "DragonsHoard",
    "HouseOfHorrors",
    "ThirdLeagueofSuperheroes",
    "DojoOfChildhoodHeroes",
    "MonsterGrotto",
    "CityOfIntrigues",
    "SchoolOfMagicExpress",
    "AshMountain",
    "DizorEvoduHQ",
    "ArcadeOfTheOldPixelIcons",
    "TheServerRoom",
    "WorkshopOfTheHunters",
    "RetroTVLegends",
    "MeetingRoom",
};

// The game numbers light dungeons without 17 and shadow dungeons without 30 and 31.
constexpr std::uint8_t light_identifier(std::size_t index) {
  return static_cast<std::uint8_t>(index <= 16 ? index : index + 1);
}
constexpr std::uint8_t shadow_identifier(std::size_t index) {
  return static_cast<std::uint8_t>(index <= 29 ? index : index + 2);
}
std::optional<std::size_t> light_index(std::uint8_t identifier);
std::optional<std::size_t> shadow_index(std::uint8_t identifier);

// The rows of a dungeon in stage order: kind 0 light, 1 shadow, any other the class dungeons
// (identifier below 4). An unknown identifier has no rows.
std::span<const MonsterRow> dungeon_monsters(std::uint8_t kind, std::uint8_t identifier);

// The Pyramids of Madness end in a mirror of the player's own character, which no row describes.
bool is_mirror_stage(std::uint8_t kind, std::uint8_t identifier, std::size_t stage);

// Stages with a known opponent: the rows, plus the mirror stage where there is one.
std::size_t dungeon_stage_count(std::uint8_t kind, std::uint8_t identifier);

// The opponent of a zero-based stage, or none past the known stages. `own` is the player's
// fighter, the model of the mirror stage. Draws one id from the calling thread's generator.
std::optional<BattleFighter> stage_opponent(std::uint8_t kind, std::uint8_t identifier, std::size_t stage,
                                            const BattleFighter& own);

// The mirror stage's opponent: the player's fighter with a fresh id, fighting as no companion.
BattleFighter mirror_of(const BattleFighter& own);

}  // namespace tovik_sf_core::simulate
