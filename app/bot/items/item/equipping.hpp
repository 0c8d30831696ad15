#pragma once
// The item planner: the next thing the Items module should do with the character's items, tried
// in fourteen stages in a fixed order; the first stage that finds something answers. It sends
// nothing and changes no game state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/context.hpp"
#include "app/bot/items/item/score.hpp"

namespace tovik_sf_lib::bot::item::equipping {

// One (bag item, slot) pair the equipping stages weigh: the adjusted score against the worn one.
struct EquipCandidate {
  double difference = 0;
  double adjusted = 0;
  double worn = 0;
  std::size_t index = 0;
  EquipmentSlot slot = EquipmentSlot::Hat;
  const Item* item = nullptr;
};

// The simulator's candidates: every pair within 90 % of the worn score, the largest difference
// first (bag order among equals), at most eight.
std::vector<EquipCandidate> simulated_candidates(const ItemContext& context);
// The key of the simulation of these candidates in the verdict memo, and its seed.
std::uint64_t simulated_setup_hash(const ItemContext& context, const std::vector<EquipCandidate>& kept);

// `item_stage`: the stages below it are skipped (the run raises it after a failure).
std::optional<ItemAction> run(const ItemContext& context, std::uint8_t item_stage);

// The stages, each answering or passing.
std::optional<ItemAction> extract_gem_stage(const ItemContext& context);
// The simulator's choice among the best candidates by weights; `weights_may_decide` tells whether
// the weights stage may still run when this one passes.
std::optional<ItemAction> simulated_equip_stage(const ItemContext& context, bool& weights_may_decide);
std::optional<ItemAction> weighed_equip_stage(const ItemContext& context);
std::optional<ItemAction> companion_equip_stage(const ItemContext& context);
std::optional<ItemAction> sell_stage(const ItemContext& context);
std::optional<ItemAction> buy_for_companion_stage(const ItemContext& context);
std::optional<ItemAction> buy_better_item_stage(const ItemContext& context);
std::optional<ItemAction> socket_gems_stage(const ItemContext& context);
// The next socketing of the stage and of its series, none into the slot of a held companion equip.
std::optional<ItemAction> next_socketing(const ItemContext& context);
std::optional<ItemAction> mannequin_swap_stage(const ItemContext& context);
std::optional<ItemAction> mannequin_rune_stage(const ItemContext& context);
std::optional<ItemAction> buy_special_item_stage(const ItemContext& context);
std::optional<ItemAction> use_bag_item_stage(const ItemContext& context);
std::optional<ItemAction> witch_drop_stage(const ItemContext& context);
std::optional<ItemAction> restock_shop_stage(const ItemContext& context);

// A bag item the user locked is never equipped, sold, used or given away; nor, for the rest of the
// run, the item of a companion equip that waits for a changed world.
bool bag_item_locked(const ItemContext& context, const Item& item);
// "{character key}|companion_equip|{companion}|{ident}", the mark of an equip that did not take.
std::string companion_equip_key(std::string_view character_key, std::uint8_t companion, const Item& item);
inline constexpr std::chrono::seconds kCompanionRetryAfter{21'600};

}  // namespace tovik_sf_lib::bot::item::equipping
