#pragma once
// Slot by slot: the worn item's score against the best fitting candidate in the bag.

#include <nlohmann/json.hpp>

#include "core/gamestate/mod.hpp"
#include "core/simulate/class.hpp"

namespace tovik_sf_lib::simulation {

bool item_fits_slot(const tovik_sf_core::gamestate::Item& item, tovik_sf_core::gamestate::ItemType::Kind slot,
                    tovik_sf_core::simulate::Class c);
const char* quality_of(std::uint16_t model_id);

// The ten slot reports in the order Weapon, Shield, BreastPlate, FootWear, Gloves, Hat, Belt, Amulet,
// Ring, Talisman.
nlohmann::ordered_json analyze_gear_of(const tovik_sf_core::gamestate::Character& character);

}  // namespace tovik_sf_lib::simulation
