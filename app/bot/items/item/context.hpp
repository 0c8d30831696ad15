#pragma once
// What the item planner and its rules read during one planning call: the game state, the cycle's
// configuration, the character key and the process's registries.

#include <optional>
#include <string_view>

#include "app/bot/items/attribute_worth.hpp"
#include "app/bot/items/item/gems.hpp"
#include "app/bot/registries/registries.hpp"

namespace tovik_sf_lib::bot::item {

// A companion equip this run holds back while its last answer moved nothing: the rest of the run's
// planning leaves its bag item where it is and buys nothing for that companion's slot.
struct HeldCompanionEquip {
  tovik_sf_core::command::ItemCommandIdent item;
  std::uint8_t companion = 0;
  EquipmentSlot slot = EquipmentSlot::Hat;
};

struct ItemContext {
  const tovik_sf_core::gamestate::GameState& state;
  const config::BotConfig& config;
  std::string_view key;
  Registries& regs;
  const HeldCompanionEquip* held_equip = nullptr;

  // The bag item the held companion equip wants.
  bool held_for_companion(const Item& item) const {
    return held_equip && tovik_sf_core::gamestate::command_ident(item) == held_equip->item;
  }
  // That companion's slot, which the held equip would fill.
  bool companion_slot_held(std::uint8_t companion, EquipmentSlot slot) const {
    return held_equip && held_equip->companion == companion && held_equip->slot == slot;
  }

  // The character's gem weights, measured by the simulator when the settings ask for it.
  Weights gem_weights() const {
    std::optional<Weights> measured;
    if (config.gem_weights_by_simulation && config.auto_equip_gems)
      measured = attribute_worth::measure(regs.attribute_worth, regs.decision_tally, state,
                                          config.auto_dungeon, config.auto_tower);
    return character_gem_weights(config, measured);
  }
};

}  // namespace tovik_sf_lib::bot::item
