#pragma once
// The small comparisons beside the item score: whether an item is an upgrade over the worn one, how
// much a rune is worth in a slot given the other worn runes, and what a gem's value weighs for a
// class. Pure, and free of allocations.

#include <cstdint>
#include <optional>

#include "app/bot/items/item/score.hpp"

namespace tovik_sf_lib::bot::item {

bool is_upgrade(const Item& candidate, const std::optional<Item>& worn, Class c, config::GearCompareMode mode,
                double min_boost_percent);

// Rune numbers 31 to 42 (RuneType); other kinds are worth 0.
std::uint32_t rune_worth(const Equipment& worn, std::uint8_t rune_kind, std::uint8_t rune_value,
                         EquipmentSlot slot);

// The factor a gem's value is multiplied by for a fighter whose main attribute is `main`.
double gem_weight(tovik_sf_core::gamestate::GemType gem, AttributeType main, const Weights& weights);

}  // namespace tovik_sf_lib::bot::item
