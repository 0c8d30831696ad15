#pragma once
// A Hellevator shop offer for the tests of the treat choice: a Chill Ice Cream of the given price,
// duration and strength.

#include <cstdint>

#include "core/gamestate/mod.hpp"

namespace tovik_sf_test {

inline tovik_sf_core::gamestate::HellevatorShopItem hellevator_treat(std::uint32_t price,
                                                                     std::uint32_t duration,
                                                                     std::uint32_t strength) {
  tovik_sf_core::gamestate::HellevatorShopItem item;
  item.typ = tovik_sf_core::command::HellevatorTreat::ChillIceCream;
  item.price = price;
  item.duration = duration;
  item.effect_strength = strength;
  return item;
}

}  // namespace tovik_sf_test
