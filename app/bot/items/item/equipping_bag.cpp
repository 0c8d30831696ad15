// The planner's bag stages: selling when the bag runs short of free positions (and gems of kinds
// the user does not keep at any time), using up consumable bag items, and feeding the witch.
#include <fmt/format.h>

#include <algorithm>
#include <compare>

#include "app/bot/items/blacksmith.hpp"
#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/items/item/selling.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::item::equipping {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using selling::KeepReason;
using tovik_sf_core::gamestate::GameState;

// Upper bound on the steps played forward, so the loop ends even if the planner kept finding
// another socketing.
constexpr std::size_t kPlannedSocketings = 32;

std::shared_ptr<spdlog::logger> bag_selling_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::selling");
  return logger;
}

ItemAction bag_sell(std::size_t index, const Item& item) {
  return ItemAction{cmd::SellShop{bag_position(index), command_ident(item)}, ItemActionKind::Sell};
}

// The bag positions of the gems the socketing plan would still use, played forward on a copy.
std::vector<std::size_t> bag_planned_gems(const ItemContext& ctx, const Weights& weights) {
  std::vector<std::size_t> planned;
  // Each step fills a socket and removes a gem, so the next question to next_gem_socket sees the
  // outcome of the earlier ones. The real state is left as it is.
  GameState copy = ctx.state;
  for (std::size_t step = 0; step < kPlannedSocketings; ++step) {
    const auto socketing = next_gem_socket(copy, ctx.config, ctx.key, weights);
    if (!socketing) break;
    const auto* command = &socketing->command;
    tovik_sf_core::command::PlayerItemPosition from;
    EquipmentSlot slot = EquipmentSlot::Hat;
    Equipment* target_set = nullptr;
    if (const auto* e = command->get_if<cmd::Equip>()) {
      from = e->from_pos;
      slot = e->to_slot;
      target_set = &copy.character.equipment;
    } else if (const auto* on_companion = command->get_if<cmd::EquipCompanion>();
               on_companion && copy.dungeons.companions) {
      from = on_companion->from_pos;
      slot = on_companion->to_slot;
      target_set =
          &(*copy.dungeons.companions)[static_cast<std::size_t>(on_companion->to_companion)].equipment;
    } else {
      // A command that is neither kind of equip cannot be played forward, so the plan ends with
      // the gems found so far.
      break;
    }
    const auto index = bag_index(from);
    auto& bag = copy.character.backpack;
    // Confirms that the command really names a gem in the copied bag before its gem data is read.
    if (!index || *index >= bag.size() || !bag[*index] || bag[*index]->typ.kind != ItemKind::Gem) break;
    auto& target = (*target_set)[static_cast<std::size_t>(slot) - 1];
    if (!target) break;
    // The gem is read out of the bag entry here, so this must happen before the entry is emptied.
    target->gem_slot = tovik_sf_core::gamestate::GemSlot{bag[*index]->typ.gem};
    // Emptied in place: later steps still report indexes that are valid in the real bag, which
    // sell_stage compares with its own.
    bag[*index].reset();
    planned.push_back(*index);
  }
  return planned;
}

}  // namespace

// Has three outcomes in order: with enough positions free, only gems of unwanted kinds are sold;
// otherwise one sellable item goes; and if nothing is sellable, the weakest gem that only the gem
// rules protect. One call answers with at most one sale.
std::optional<ItemAction> sell_stage(const ItemContext& ctx) {
  const auto& c = ctx.config;
  const auto& bag = ctx.state.character.backpack;
  const Class cls = ctx.state.character.class_;
  const std::size_t n = bag.size();
  const std::size_t e = static_cast<std::size_t>(std::count(bag.begin(), bag.end(), std::nullopt));
  const std::size_t k = c.keep_slots_free;
  // Caps the wish at the bag's size. With 10 asked for and 5 positions, 5 applies, and the reserve
  // is met only by an empty bag.
  const std::size_t r = std::min(n, k);

  // With 20 positions and a reserve of 3, three free ones stop ordinary sales and two allow them.
  // A reserve of zero skips this branch, so sellable items go even while the bag has room.
  if (k != 0 && e >= r) {
    if (ctx.regs.log_gate.log_throttled(std::string(ctx.key) + "|sell_slots_free", 60)) {
      const std::string tail =
          k <= n
              ? std::string()
              : fmt::format(" (you asked for {}, but the bag only holds {}, so {} is what applies)", k, n, r);
      bag_selling_log()->info(
          "Not selling on {}: {} of {} bag slots are free and \"keep slots free\" is {}{}. Selling starts "
          "once "
          "fewer than that are left. Lower the setting to sell sooner.",
          ctx.key, e, n, r, tail);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto& item = bag[i];
      if (!item || item->typ.kind != ItemKind::Gem || c.sell_ignore_gems) continue;
      const GemType gem = item->typ.gem.typ;
      if ((gem == GemType::All && c.sell_ignore_black_gems) ||
          (gem == GemType::Legendary && c.sell_ignore_legendary_gems))
        continue;
      if (gem_kind_wanted(gem, c, cls)) continue;
      // An unwanted kind alone is not enough; the general keep rules can still protect the gem.
      if (selling::keep_reason(*item, i, ctx) != KeepReason::Sell) continue;
      return announced(bag_sell(i, *item), [sold = item->typ.debug_text()] {
        bag_selling_log()->info(
            "Selling a {}: its type is not one you keep, so the free-slot reserve does not hold it", sold);
      });
    }
    return std::nullopt;
  }

  // Every filled position lands in one of the two lists, and the reasons are kept for the gem
  // fallback and the closing log line.
  std::vector<std::size_t> sellable;
  std::vector<std::pair<std::size_t, KeepReason>> kept;
  for (std::size_t i = 0; i < n; ++i) {
    if (!bag[i]) continue;
    const KeepReason reason = selling::keep_reason(*bag[i], i, ctx);
    if (reason == KeepReason::Sell)
      sellable.push_back(i);
    else
      kept.emplace_back(i, reason);
  }
  if (!sellable.empty()) {
    const Weights w = item_weights_for_class(cls);
    const auto mode = c.gear_compare_mode;
    if (c.sell_worst_first) {
      std::vector<std::pair<double, std::size_t>> scored;
      for (const std::size_t i : sellable)
        scored.emplace_back(item_score(*bag[i], cls, mode, w), i);
      // The lowest score goes first and, among equal scores, the lower price. Items equal in both
      // stay in bag order because the sort is stable.
      std::stable_sort(scored.begin(), scored.end(), [&](const auto& a, const auto& b) {
        if (const auto order = std::strong_order(a.first, b.first); order != 0) return order < 0;
        return bag[a.second]->price < bag[b.second]->price;
      });
      return bag_sell(scored.front().second, *bag[scored.front().second]);
    }
    std::vector<blacksmith::PricedItem> priced;
    priced.reserve(sellable.size());
    for (const std::size_t i : sellable)
      priced.emplace_back(i, &*bag[i]);
    // Reached only when worst-first is off; the setting then picks which end of the price range is
    // sold.
    blacksmith::sort_by_price(priced, c.sell_most_expensive ? blacksmith::PriceOrder::DearestFirst
                                                            : blacksmith::PriceOrder::CheapestFirst);
    return bag_sell(priced.front().first, *bag[priced.front().first]);
  }

  // Everything is protected: with the bag full, the weakest kept gem goes.
  std::vector<std::pair<double, std::size_t>> gems;
  // Filled at the first gem that qualifies and then reused, since gem_weights may run the
  // simulator. A non-empty `gems` therefore means the weights are set, which the code below relies
  // on when it dereferences them.
  std::optional<Weights> weights;
  for (const auto& [i, reason] : kept) {
    // Only these two reasons can be overridden. A gem kept for another reason, like any item that
    // is not a gem, stays even when nothing else can be sold.
    if (bag[i]->typ.kind != ItemKind::Gem ||
        (reason != KeepReason::GemTypeKept && reason != KeepReason::GemStillUseful))
      continue;
    if (!weights) weights = ctx.gem_weights();
    const auto& gem = bag[i]->typ.gem;
    // Weakness is value times weight, not size alone: a gem of 40 at weight 0.5 counts 20 and goes
    // before one of 25 at weight 1.
    gems.emplace_back(gem.value * gem_weight(gem.typ, class_main_attribute(cls), *weights), i);
  }
  // While a position is still free, gems the socketing plan would use are spared, and the list may
  // end up empty. With no position free the plan is not asked, and even a gem it would use can be
  // sold.
  if (!gems.empty() && e > 0 && c.auto_equip_gems) {
    const auto planned = bag_planned_gems(ctx, *weights);
    std::erase_if(gems, [&](const auto& g) {
      return std::find(planned.begin(), planned.end(), g.second) != planned.end();
    });
  }
  if (!gems.empty()) {
    std::stable_sort(gems.begin(), gems.end(),
                     [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
    const auto& [value, i] = gems.front();
    return announced(bag_sell(i, *bag[i]), [sold = bag[i]->typ.debug_text(), character = std::string(ctx.key),
                                            worth = value] {
      bag_selling_log()->info(
          "Selling a {} on {}: the bag is out of room and every other item is protected, so the weakest held "
          "gem "
          "goes (value {} for your main attribute). Gems arrive for ever and sockets do not. To stop this, "
          "free a "
          "bag slot, lower \"keep slots free\", or switch off gem automation.",
          sold, character, worth);
    });
  }
  if (!kept.empty() && ctx.regs.log_gate.log_throttled(std::string(ctx.key) + "|sell_nothing_sellable", 10)) {
    std::string list;
    for (const auto& [i, reason] : kept) {
      if (!list.empty()) list += "; ";
      list += fmt::format("{} ({})", bag[i]->typ.debug_text(), selling::keep_reason_text(reason));
    }
    bag_selling_log()->info("Nothing to sell: all {} item(s) in the bag are protected. {}.", kept.size(),
                            list);
  }
  return std::nullopt;
}

// Answers with the first usable item in bag order, one per call. Locked items and those a held
// move wants are passed over.
std::optional<ItemAction> use_bag_item_stage(const ItemContext& ctx) {
  const auto& bag = ctx.state.character.backpack;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || bag_item_locked(ctx, *item)) continue;
    switch (item->typ.kind) {
      case ItemKind::Shard:
      case ItemKind::QuickSandGlass:
      case ItemKind::HeartOfDarkness:
      case ItemKind::WheelOfFortune:
      case ItemKind::Resource:
      case ItemKind::Gral:
        // Using these kinds is expressed as an equip into the Talisman slot; no worn item is
        // looked at or compared.
        return ItemAction{cmd::Equip{bag_position(i), EquipmentSlot::Talisman, command_ident(*item)},
                          ItemActionKind::UseBagItem};
      case ItemKind::ToiletKey:
        // This command carries no bag position or item ident, so the key found here only triggers
        // it.
        return ItemAction{cmd::ToiletOpen{}, ItemActionKind::UseBagItem};
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<ItemAction> witch_drop_stage(const ItemContext& ctx) {
  const auto& witch = ctx.state.witch;
  if (!witch || witch->cauldron_bubbling || !witch->required_item) return std::nullopt;
  const EquipmentSlot asked = *witch->required_item;
  // Checked before the search because the asked slot is fixed: if it is held, no bag item can
  // qualify.
  if (ctx.regs.slot_holds.is_slot_held(ctx.key, static_cast<std::uint8_t>(asked))) return std::nullopt;
  const auto& bag = ctx.state.character.backpack;
  std::optional<std::size_t> cheapest;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    // single_slot may be empty, and an empty result never equals the asked slot, so kinds without
    // a single slot drop out here.
    if (!item || single_slot(item->typ.kind) != asked || bag_item_locked(ctx, *item)) continue;
    // Enchanted or runed items are never given up, whatever their price.
    if (item->model_id > 49 || item->enchantment || item->rune || socket_byte(*item) <= 6) continue;
    // The strict comparison keeps the earliest of equally cheap items.
    if (!cheapest || item->price < bag[*cheapest]->price) cheapest = i;
  }
  if (!cheapest) return std::nullopt;
  // Unlike a sale, this command names the item by position alone, so the index has to come from
  // the bag as it stands in this state.
  return ItemAction{cmd::WitchDropCauldron{bag_position(*cheapest)}, ItemActionKind::WitchDrop};
}

}  // namespace tovik_sf_lib::bot::item::equipping
