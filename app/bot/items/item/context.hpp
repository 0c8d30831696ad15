#pragma once
// What the item planner and its rules read during one planning call: the game state, the cycle's
// configuration, the character key and the process's registries.

#include <optional>
#include <string_view>

#include "app/bot/items/attribute_worth.hpp"
#include "app/bot/items/item/gems.hpp"
#include "app/bot/registries/registries.hpp"

namespace tovik_sf_lib::bot::item {

struct ItemContext {
  const tovik_sf_core::gamestate::GameState& state;
  const config::BotConfig& config;
  std::string_view key;
  Registries& regs;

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
