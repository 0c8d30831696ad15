#pragma once
// The monster tables, generated at build time from data/dungeon_monsters.json. Slot i of a world
// holds the rows of the dungeon with progress index i, row j being stage j + 1.

#include <array>
#include <span>

#include "core/simulate/monsters.hpp"

namespace tovik_sf_core::simulate::monster_tables {

extern const std::array<std::span<const MonsterRow>, kLightDungeonCount> kLight;
extern const std::array<std::span<const MonsterRow>, kShadowDungeonCount> kShadow;
extern const std::array<std::span<const MonsterRow>, kClassDungeonCount> kClassDungeons;

}  // namespace tovik_sf_core::simulate::monster_tables
