#pragma once
// Fighters from the game state: the character and its three companions (through `FighterBuild`, a
// plain value that callers copy to try other equipment), and looked-up players, whose attributes
// the server has already summed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gamestate/mod.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_core::simulate {

struct FighterBuild {
  gamestate::Equipment equipment{};
  std::shared_ptr<const std::string> name;
  std::array<double, 5> pet_bonus{};
  std::array<std::uint32_t, 5> base_attributes{};
  std::uint32_t portal_hp_bonus = 0;
  std::uint32_t portal_dmg_bonus = 0;
  std::uint32_t gladiator_lvl = 0;
  gamestate::ActivePotions potions{};
  std::uint16_t level = 0;
  Class fighter_class = Class::Warrior;
  bool is_companion = false;

  static struct FighterBuilds for_character(const gamestate::GameState& state);
};

struct FighterBuilds {
  FighterBuild character;
  // Warrior, Mage, Scout; none when the state has no companions.
  std::optional<std::array<FighterBuild, 3>> companions;
};

inline constexpr std::array<std::string_view, 3> kCompanionNames = {"Warrior", "Mage", "Scout"};

Class class_of(gamestate::Class c);
// Strength 0, Dexterity 1, Intelligence 2 by class.
std::size_t class_main_attribute(Class c);
double class_health_factor(Class c, bool is_companion);
std::uint32_t pet_points(std::uint16_t level);

gamestate::Equipment copy_equipment(const gamestate::Equipment& equipment);

// A looked-up player's fighter; draws its id from the calling thread's generator.
BattleFighter equipment_bonuses(const gamestate::OtherPlayer& player);

void drop_fighter_builds(FighterBuilds& builds);

}  // namespace tovik_sf_core::simulate
