#pragma once
// What the item planner and its rules read during one planning call: the game state, the cycle's
// configuration, the character key and the process's registries.

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "app/bot/items/attribute_worth.hpp"
#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/gems.hpp"
#include "app/bot/registries/registries.hpp"

namespace tovik_sf_lib::bot::item {

// A move this run holds back while its last answer moved nothing (a gem extraction, a companion
// equip, a sale): the rest of the run's planning leaves its bag item where it is, and buys or
// sockets nothing for the companion's slot a held equip would fill.
struct HeldMove {
  ItemActionKind kind = ItemActionKind::Sell;
  tovik_sf_core::command::ItemCommandIdent item;
  std::uint8_t companion = 0;  // a companion equip's companion and slot
  EquipmentSlot slot = EquipmentSlot::Hat;
};

struct ItemContext {
  const tovik_sf_core::gamestate::GameState& state;
  const config::BotConfig& config;
  std::string_view key;
  Registries& regs;
  std::span<const HeldMove> held = {};

  // The held move that wants this bag item, or null.
  const HeldMove* held_move(const Item& item) const {
    const auto ident = tovik_sf_core::gamestate::command_ident(item);
    const auto it =
        std::find_if(held.begin(), held.end(), [&](const HeldMove& m) { return m.item == ident; });
    return it == held.end() ? nullptr : &*it;
  }
  // The held companion equip, or null.
  const HeldMove* held_companion_equip() const {
    const auto it = std::find_if(held.begin(), held.end(),
                                 [](const HeldMove& m) { return m.kind == ItemActionKind::CompanionEquip; });
    return it == held.end() ? nullptr : &*it;
  }
  // That companion's slot, which the held equip would fill.
  bool companion_slot_held(std::uint8_t companion, EquipmentSlot slot) const {
    const auto* equip = held_companion_equip();
    return equip && equip->companion == companion && equip->slot == slot;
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
