#pragma once
// A fighter's class as one byte, and its name as the game state and the interface write it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik_sf_core::simulate {

enum class Class : std::uint8_t {
  Warrior = 0,
  Mage = 1,
  Scout = 2,
  Assassin = 3,
  BattleMage = 4,
  Berserker = 5,
  DemonHunter = 6,
  Druid = 7,
  Bard = 8,
  Necromancer = 9,
  Paladin = 10,
  PlagueDoctor = 11,
  Bloodweaver = 12,
};

inline constexpr std::size_t kClassCount = 13;

inline constexpr std::array<std::string_view, kClassCount> kClassNames = {
    "Warrior", "Mage", "Scout",       "Assassin", "BattleMage",   "Berserker",  "DemonHunter",
    "Druid",   "Bard", "Necromancer", "Paladin",  "PlagueDoctor", "Bloodweaver"};

constexpr std::string_view class_name(Class c) {
  return kClassNames[static_cast<std::size_t>(c)];
}

// Byte-exact: "warrior" is not a class name.
constexpr std::optional<Class> class_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kClassCount; ++i) {
    if (kClassNames[i] == name) return static_cast<Class>(i);
  }
  return std::nullopt;
}

constexpr std::optional<Class> class_from_byte(std::uint8_t b) {
  if (b >= kClassCount) return std::nullopt;
  return static_cast<Class>(b);
}

}  // namespace tovik_sf_core::simulate
