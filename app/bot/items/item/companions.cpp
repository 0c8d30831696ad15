// The planner's outfit stages: equipping the three companions from the bag, swapping in a clearly
// stronger mannequin set, and moving the best runes of the bag into the mannequin's set.
#include <limits>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"

namespace tovik_sf_lib::bot::item::equipping {

namespace {
namespace cmd = tovik_sf_core::command::cmd;
// The mannequin's score must exceed the worn score by more than a tenth: against 1000 worn, 1050
// stays put and 1150 qualifies. As a swap exchanges the two sets, the margin also keeps a swap
// from qualifying to be undone on the next call with unchanged items.
constexpr double kMannequinMargin = 1.1;

// Empty slots add nothing. mannequin_swap_stage runs it on the character's worn set and on the
// mannequin's.
std::uint32_t companions_main_sum(const Equipment& set, AttributeType main) {
  std::uint32_t sum = 0;
  for (const auto& item : set)
    if (item) sum += item->attribute(main);
  return sum;
}
}  // namespace

// Answers with the first acceptable pair, not the best one: companions in index order, then bag
// positions in order. A better item further back is reached only by a later planning call.
std::optional<ItemAction> companion_equip_stage(const ItemContext& ctx) {
  const auto& state = ctx.state;
  const auto& bag = state.character.backpack;
  if (!state.dungeons.companions || bag.empty()) return std::nullopt;
  // Three failures counted under this character's key close the stage for all three companions,
  // whatever the item.
  if (ctx.regs.day_counters.day_counter_get("companion_equip_failed", ctx.key) >= 3) return std::nullopt;
  const auto& c = ctx.config;
  // The same k indexes the companion array and is cast to Class and to the command's Companion, so
  // the three numberings must stay aligned.
  for (std::uint8_t k = 0; k < 3; ++k) {
    const auto& companion = (*state.dungeons.companions)[k];
    if (companion.level <= 0) continue;
    const auto companion_class = static_cast<Class>(k);
    for (std::size_t i = 0; i < bag.size(); ++i) {
      const auto& item = bag[i];
      if (!item || bag_item_locked(ctx, *item)) continue;
      // Must come before the slot lookup below, which dereferences the optional from single_slot
      // without a test.
      if (!item->typ.is_equipment() || item->typ.kind == ItemKind::Shield) continue;
      // The mark names both item and companion, so an item that did not take on one can still be
      // offered to another. It holds for 21,600 seconds, which is six hours.
      if (ctx.regs.cooldowns.cooldown_active(companion_equip_key(ctx.key, k, *item), kCompanionRetryAfter))
        continue;
      // An item that carries no class passes for every companion.
      if (item->class_ && *item->class_ != companion_class) continue;
      if (!passes_restriction(*item, c.equip_restriction_companion)) continue;
      // Zero switches the limit off. With a limit of 3, an item upgraded twice passes and one
      // upgraded three times is left alone.
      if (c.equip_companion_max_upgrade_count != 0 &&
          item->upgrade_count >= c.equip_companion_max_upgrade_count)
        continue;
      const EquipmentSlot s = *single_slot(item->typ.kind);
      if (!is_upgrade(*item, worn_in(companion.equipment, s), companion_class, c.gear_compare_mode,
                      c.min_item_boost_percent))
        continue;
      return ItemAction{cmd::EquipCompanion{bag_position(i), s, command_ident(*item),
                                            static_cast<tovik_sf_core::command::Companion>(k)},
                        ItemActionKind::CompanionEquip};
    }
  }
  return std::nullopt;
}

std::optional<ItemAction> mannequin_swap_stage(const ItemContext& ctx) {
  const auto& ch = ctx.state.character;
  // A held equip would change the worn set the swap trades away.
  if (!ch.mannequin || ctx.held_character_equip()) return std::nullopt;
  const double worn = equipment_score(ch.equipment, ch.class_, ctx.config.gear_compare_mode);
  const double stored = equipment_score(*ch.mannequin, ch.class_, ctx.config.gear_compare_mode);
  // Written as a negated comparison so that a score that is not a number also refuses the swap.
  if (!(stored > worn * kMannequinMargin)) return std::nullopt;
  const AttributeType main = class_main_attribute(ch.class_);
  // The total score can rise while the main attribute falls. A mannequin set with 480 of it
  // against 500 worn is refused however high its score; an equal sum passes.
  if (companions_main_sum(*ch.mannequin, main) < companions_main_sum(ch.equipment, main)) return std::nullopt;
  return ItemAction{cmd::SwapMannequin{}, ItemActionKind::MannequinSwap};
}

// Works in two passes: the best bag rune for each slot, then the slot where it gains most over the
// rune in place. Only rune worth is compared, so the item's own score plays no part.
std::optional<ItemAction> mannequin_rune_stage(const ItemContext& ctx) {
  const auto& ch = ctx.state.character;
  if (!ch.mannequin) return std::nullopt;
  const Equipment& stored = *ch.mannequin;
  struct Kept {
    std::size_t index = 0;
    std::uint32_t worth = 0;
  };
  // Entry s stands for slot number s + 1, the same offset the stored set uses.
  std::array<std::optional<Kept>, 10> best{};
  for (std::size_t i = 0; i < ch.backpack.size(); ++i) {
    const auto& item = ch.backpack[i];
    if (!item || !item->rune || !item->typ.is_equipment() || !class_may_wear(*item, ch.class_) ||
        bag_item_locked(ctx, *item))
      continue;
    const EquipmentSlot s = *single_slot(item->typ.kind);
    const std::uint32_t w =
        rune_worth(stored, static_cast<std::uint8_t>(item->rune->typ), item->rune->value, s);
    auto& kept = best[static_cast<std::size_t>(s) - 1];
    // The strict comparison keeps the earlier bag item when two runes are worth the same.
    if (!kept || w > kept->worth) kept = Kept{i, w};
  }
  // Slots in number order, so of two equal gains the lower slot is answered.
  std::optional<std::pair<std::size_t, std::uint32_t>> chosen;  // slot index, gain
  for (std::size_t s = 0; s < best.size(); ++s) {
    if (!best[s]) continue;
    const auto slot = static_cast<EquipmentSlot>(s + 1);
    const auto& in_place = stored[s];
    const std::uint32_t current =
        in_place && in_place->rune
            ? rune_worth(stored, static_cast<std::uint8_t>(in_place->rune->typ), in_place->rune->value, slot)
            : 0;
    // Also guards the unsigned subtraction below, which would wrap to a huge gain if the rune in
    // place were worth more.
    if (best[s]->worth <= current) continue;
    const std::uint32_t gain = best[s]->worth - current;
    // Gain decides, not worth: a rune worth 6 for a slot without one (gain 6) beats one worth 12
    // over 8 (gain 4).
    if (!chosen || gain > chosen->second) chosen = std::pair{s, gain};
  }
  if (!chosen) return std::nullopt;
  const auto& kept = *best[chosen->first];
  return ItemAction{
      cmd::EquipMannequin{bag_position(kept.index), static_cast<EquipmentSlot>(chosen->first + 1),
                          command_ident(*ch.backpack[kept.index])},
      ItemActionKind::MannequinRune};
}

}  // namespace tovik_sf_lib::bot::item::equipping
