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

// A move this run holds back while its last answer moved nothing: the rest of the run's planning
// leaves what it would change as it is. Its bag item stays where it is, a held purchase's shop item is
// not bought instead, and nothing is bought or socketed for the slot a held equip would fill.
struct HeldMove {
  ItemActionKind kind = ItemActionKind::Sell;
  std::optional<tovik_sf_core::command::ItemCommandIdent> item;  // the bag or shop item it names
  std::uint8_t companion = 0;                                    // a companion equip's companion
  EquipmentSlot slot = EquipmentSlot::Hat;                       // an equip's slot

  bool buys() const {
    return kind == ItemActionKind::BuyForCompanion || kind == ItemActionKind::BuyBetterItem ||
           kind == ItemActionKind::BuySpecialItem;
  }
  bool equips_character() const {
    return kind == ItemActionKind::EquipSimulated || kind == ItemActionKind::EquipWeighed;
  }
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
    const auto it = std::find_if(held.begin(), held.end(),
                                 [&](const HeldMove& m) { return !m.buys() && m.item == ident; });
    return it == held.end() ? nullptr : &*it;
  }
  // Whether a held purchase would buy this shop item.
  bool held_purchase(const Item& item) const {
    const auto ident = tovik_sf_core::gamestate::command_ident(item);
    return std::any_of(held.begin(), held.end(),
                       [&](const HeldMove& m) { return m.buys() && m.item == ident; });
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
  // The character's slot a held equip would fill, or null.
  const HeldMove* held_character_equip() const {
    const auto it =
        std::find_if(held.begin(), held.end(), [](const HeldMove& m) { return m.equips_character(); });
    return it == held.end() ? nullptr : &*it;
  }
  bool character_slot_held(EquipmentSlot slot) const {
    const auto* equip = held_character_equip();
    return equip && equip->slot == slot;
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
