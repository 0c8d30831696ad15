// The planner's shop stages: better items for the companions and the character (then cheap album
// items), special items, and the restock of an empty-handed shop for one mushroom.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/bot/items/item/equipping.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "app/bot/shared/diag.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::item::equipping {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::gamestate::PetItemType;

// On a potion this mushroom price counts as no mushroom price at all.
constexpr std::uint32_t kAllOnes = std::numeric_limits<std::uint32_t>::max();
// Checked against the running events when hourglass buying is tied to the event planner.
constexpr std::uint8_t kHourglassEvent = 7;

std::shared_ptr<spdlog::logger> shop_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::equipping");
  return logger;
}

// Tells the items that cost mushrooms from those paid with silver alone. A mushroom price of 0 is
// silver alone, and so is a potion whose price field is all ones. The same all-ones value on
// another kind still counts as a mushroom price.
bool shop_mushroom_item(const Item& item) {
  if (item.mushroom_price == 0) return false;
  return !(item.typ.kind == ItemKind::Potion && item.mushroom_price == kAllOnes);
}

// The silver minus the save-money reserve, never below 0.
std::uint64_t shop_money_at_hand(const ItemContext& ctx) {
  const std::uint64_t silver = ctx.state.character.silver;
  if (!ctx.config.save_money) return silver;
  const std::uint64_t gold = ctx.config.min_gold;
  // A reserve too large to express in silver would wrap to a small number and free money that
  // should be kept, so nothing is at hand instead.
  if (gold > std::numeric_limits<std::uint64_t>::max() / 100) return 0;
  // Settings hold gold and prices are in silver, 100 to the gold. With min_gold 50 the reserve is
  // 5000: 7200 silver leaves 2200 to spend, 4000 leaves 0.
  const std::uint64_t reserve = gold * 100;
  return silver > reserve ? silver - reserve : 0;
}

// The first empty backpack place as a zero-based index, or none when the bag is full. Callers turn
// it into a command position with bag_position.
std::optional<std::size_t> shop_free_position(const ItemContext& ctx) {
  const auto& bag = ctx.state.character.backpack;
  const auto it = std::find(bag.begin(), bag.end(), std::nullopt);
  if (it == bag.end()) return std::nullopt;
  return static_cast<std::size_t>(it - bag.begin());
}

// Asks the shared guard whether this character may spend that many mushrooms now, given its
// present state and settings.
bool shop_guard_allows(const ItemContext& ctx, std::uint32_t mushrooms) {
  return ctx.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(ctx.state), ctx.config,
                                                ctx.key, mushrooms);
}

// Equipment bought with gold, or with mushrooms within the settings and what the guard grants.
bool shop_affordable(const ItemContext& ctx, const Item& item, std::uint64_t money) {
  // The silver price has to be covered even when the item also costs mushrooms. The caller passes
  // money with the reserve already taken off.
  if (money < item.price) return false;
  if (!shop_mushroom_item(item)) return true;
  const auto& c = ctx.config;
  const std::uint32_t have = ctx.state.character.mushrooms;
  const std::uint32_t cost = item.mushroom_price;
  // Bounding the cost by the balance as well as by the cap also keeps the unsigned subtraction
  // below from wrapping.
  if (!c.buy_better_items_mushrooms || cost > std::min(have, c.max_item_mushroom_price)) return false;
  // With 30 mushrooms and min_mushrooms 10, a cost of 20 leaves exactly 10 and passes, while 21
  // leaves 9 and is refused.
  if (have - cost < c.min_mushrooms) return false;
  return shop_guard_allows(ctx, cost);
}

// Builds the purchase of one shop item into the first free bag place, or nothing when the bag is
// full. The command names the item by its ident as well as its position. Both indices must be in
// range, as the callers' loops ensure.
std::optional<ItemAction> shop_buy(const ItemContext& ctx, std::size_t shop, std::size_t pos,
                                   ItemActionKind kind) {
  const auto free = shop_free_position(ctx);
  if (!free) return std::nullopt;
  const auto& s = ctx.state.shops[shop];
  return ItemAction{cmd::BuyShop{{s.typ, pos}, bag_position(*free), command_ident(s.items[pos])}, kind};
}

}  // namespace

// Returns at most one purchase: the first match by companion, then shop, then position, not the
// best one on offer. A full bag ends the stage before any item is looked at.
std::optional<ItemAction> buy_for_companion_stage(const ItemContext& ctx) {
  const auto& state = ctx.state;
  if (!state.dungeons.companions || !shop_free_position(ctx)) return std::nullopt;
  const auto& c = ctx.config;
  const std::uint64_t money = shop_money_at_hand(ctx);
  for (std::uint8_t k = 0; k < 3; ++k) {
    const auto& companion = (*state.dungeons.companions)[k];
    // A companion without a level is passed over.
    if (companion.level <= 0) continue;
    // The loop index doubles as the class, so the first three Class values have to stay in the
    // order of the companions array.
    const auto companion_class = static_cast<Class>(k);
    for (std::size_t shop = 0; shop < state.shops.size(); ++shop)
      for (std::size_t pos = 0; pos < state.shops[shop].items.size(); ++pos) {
        const Item& item = state.shops[shop].items[pos];
        // Shields are left out for companions, and with them gone the slot lookup below is
        // dereferenced without a check.
        if (!item.typ.is_equipment() || item.typ.kind == ItemKind::Shield || ctx.held_purchase(item))
          continue;
        // An item without a class suits each companion.
        if (item.class_ && *item.class_ != companion_class) continue;
        if (!passes_restriction(item, c.equip_restriction_companion)) continue;
        const EquipmentSlot s = *single_slot(item.typ.kind);
        // A slot waiting for a held equip is left alone, since what is worn there now is about to
        // change.
        if (ctx.companion_slot_held(k, s)) continue;
        if (!is_upgrade(item, worn_in(companion.equipment, s), companion_class, c.gear_compare_mode,
                        c.min_item_bought_boost_percent))
          continue;
        if (!shop_affordable(ctx, item, money)) continue;
        return shop_buy(ctx, shop, pos, ItemActionKind::BuyForCompanion);
      }
  }
  return std::nullopt;
}

// Works in two passes and returns the first hit. The first looks for an item that beats what the
// character wears. Only when that finds nothing affordable does the second take any item cheap
// enough under the buy-all setting.
std::optional<ItemAction> buy_better_item_stage(const ItemContext& ctx) {
  const auto& state = ctx.state;
  if (!shop_free_position(ctx)) return std::nullopt;
  const auto& c = ctx.config;
  const Class cls = state.character.class_;
  const Weights w = item_weights_for_class(cls);
  const std::uint64_t money = shop_money_at_hand(ctx);
  for (std::size_t shop = 0; shop < state.shops.size(); ++shop)
    for (std::size_t pos = 0; pos < state.shops[shop].items.size(); ++pos) {
      const Item& item = state.shops[shop].items[pos];
      if (!class_may_wear(item, cls) || !passes_restriction(item, c.equip_restriction_player) ||
          ctx.held_purchase(item))
        continue;
      bool passed = false;
      // A kind may go into more than one slot, and one slot where the item passes is enough.
      for (const EquipmentSlot s : item_slots(item.typ.kind, cls)) {
        // The slot a held equip would fill is judged once that equip has gone out.
        if (ctx.character_slot_held(s)) continue;
        const auto& worn = worn_in(state.character.equipment, s);
        const double fresh = item_score(item, cls, c.gear_compare_mode, w);
        if (!worn) {
          // Anything with a positive score beats an empty slot.
          passed = fresh > 0;
        } else if (has_socket(*worn) && !has_socket(item)) {
          // A worn item with a socket is not given up for one without, however good the score.
          passed = false;
        } else {
          const double old = item_score(*worn, cls, c.gear_compare_mode, w);
          // The gain is a percentage of the old score: 200 against 230 is 15, which passes a
          // minimum of 10 and fails one of 20. An old score of 0 would divide by zero, so there
          // any positive new score will do.
          passed = old != 0 ? c.min_item_bought_boost_percent <= (fresh - old) / old * 100 : fresh > 0;
        }
        if (passed) break;
      }
      // Checked last, so an upgrade that is too dear does not end the search; the loop moves on to
      // the next item.
      if (passed && shop_affordable(ctx, item, money))
        return shop_buy(ctx, shop, pos, ItemActionKind::BuyBetterItem);
    }
  // A cap of 0 switches the second pass off, it does not mean unlimited.
  if (!c.buy_all_items_without_mushrooms || c.buy_all_items_max_gold == 0) return std::nullopt;
  // Gold to silver, held at the largest value where the multiplication would overflow.
  const std::uint64_t cap = c.buy_all_items_max_gold > std::numeric_limits<std::uint64_t>::max() / 100
                                ? std::numeric_limits<std::uint64_t>::max()
                                : c.buy_all_items_max_gold * 100;
  // The smaller of the two binds: a cap of 500 gold is 50000 silver, but with 32000 at hand the
  // limit is 32000.
  const std::uint64_t limit = std::min(cap, money);
  for (std::size_t shop = 0; shop < state.shops.size(); ++shop)
    for (std::size_t pos = 0; pos < state.shops[shop].items.size(); ++pos) {
      const Item& item = state.shops[shop].items[pos];
      // Neither kind nor class is looked at here; the price and the absence of a mushroom cost
      // decide.
      if (shop_mushroom_item(item) || item.price > limit || ctx.held_purchase(item)) continue;
      auto buy = shop_buy(ctx, shop, pos, ItemActionKind::BuyBetterItem);
      if (buy)
        buy->announce = [bought = item.typ.debug_text(), gold = item.price / 100,
                         most = c.buy_all_items_max_gold] {
          shop_log()->info("Shop: buying {} for the album ({} gold, cap {})", bought, gold, most);
        };
      return buy;
    }
  return std::nullopt;
}

// Takes the first wanted item it can pay for. With a full bag shop_buy yields nothing, and the
// stage ends there without trying later items.
std::optional<ItemAction> buy_special_item_stage(const ItemContext& ctx) {
  const auto& state = ctx.state;
  const auto& c = ctx.config;
  const auto& bag = state.character.backpack;
  auto bag_holds = [&](ItemKind kind) {
    return std::any_of(bag.begin(), bag.end(),
                       [&](const auto& item) { return item && item->typ.kind == kind; });
  };
  for (std::size_t shop = 0; shop < state.shops.size(); ++shop)
    for (std::size_t pos = 0; pos < state.shops[shop].items.size(); ++pos) {
      const Item& item = state.shops[shop].items[pos];
      if (ctx.held_purchase(item)) continue;
      bool wanted = false;
      switch (item.typ.kind) {
        case ItemKind::Scrapbook:
          // One that lies unused in the bag counts as owned, so a second is not bought before the
          // first is used.
          wanted = c.buy_scrapbook && !state.character.scrapbook && !bag_holds(ItemKind::Scrapbook);
          break;
        case ItemKind::DungeonKey:
          wanted = c.buy_dungeon_keys;
          break;
        case ItemKind::PetItem:
          // Other pet items share this kind, so the egg has to be told by its inner kind.
          wanted = c.buy_pet_eggs && (item.typ.pet_item.kind == PetItemType::Kind::Egg ||
                                      item.typ.pet_item.kind == PetItemType::Kind::SpecialEgg);
          break;
        case ItemKind::QuickSandGlass:
          // Only when both event settings are on does the purchase wait for the event; with either
          // one off, hourglasses are bought at any time.
          wanted = c.buy_hourglass && (!(c.event_planner && c.event_shop_hourglasses) ||
                                       event_set_contains(state.specials.events, kHourglassEvent));
          break;
        case ItemKind::Mannequin:
          wanted = c.buy_mannequin && !state.character.mannequin && !bag_holds(ItemKind::Mannequin);
          break;
        default:
          break;
      }
      if (!wanted) continue;
      bool on_mushrooms = false;
      // Compared with the whole silver: the save-money reserve does not hold back special items.
      if (state.character.silver < item.price) {
        if (!shop_mushroom_item(item) || !c.buy_better_items_mushrooms) continue;
        if (item.mushroom_price > c.max_item_mushroom_price) {
          shop_log()->debug("Items: skipping {}: costs {} mushrooms, over the {} cap", item.typ.debug_text(),
                            item.mushroom_price, c.max_item_mushroom_price);
          continue;
        }
        if (!shop_guard_allows(ctx, item.mushroom_price)) continue;
        // Marks purchases that went through the mushroom checks, so that only those carry the
        // spend line.
        on_mushrooms = true;
      }
      auto buy = shop_buy(ctx, shop, pos, ItemActionKind::BuySpecialItem);
      // The intent line goes out with the purchase, not with a plan the wait may hold.
      if (buy && on_mushrooms)
        buy->announce = [price = item.mushroom_price, balance = state.character.mushrooms,
                         reserve = c.min_mushrooms] {
          diag::log_spend_intent("shop", price, balance, reserve, "buy_special_item");
        };
      return buy;
    }
  return std::nullopt;
}

// Needs the setting, a daily count below the maximum and the guard's consent to one mushroom. A
// maximum of 0 means no restock. The count is only read here.
std::optional<ItemAction> restock_shop_stage(const ItemContext& ctx) {
  const auto& c = ctx.config;
  if (!c.shop_refresh_with_mushrooms) return std::nullopt;
  const std::uint32_t done = ctx.regs.day_counters.day_counter_get("shop_refresh", ctx.key);
  if (done >= c.shop_refresh_max_per_day || !shop_guard_allows(ctx, 1)) return std::nullopt;
  // The parity of the day's count picks the shop: 0 gives Weapon, 1 Magic, 2 Weapon again.
  const auto shop =
      done % 2 == 0 ? tovik_sf_core::command::ShopType::Weapon : tovik_sf_core::command::ShopType::Magic;
  return ItemAction{cmd::RefreshShop{shop}, ItemActionKind::RestockShop};
}

}  // namespace tovik_sf_lib::bot::item::equipping
