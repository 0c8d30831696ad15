/*
 * Decides for one item whether it may be sold, by walking a fixed list of rules and returning the
 * first that keeps it. keep_reason starts with locks, waiting moves and refused sales, goes on to
 * the item's kind and the player's settings, and ends with the comparison against worn gear. It
 * reads the state and registries through the context, and the answer can be turned into text with
 * keep_reason_text. The order of the rules matters, since a later one is not asked once an earlier
 * one has answered.
 */
#include "app/bot/items/item/selling.hpp"

#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/marks.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "app/bot/registries/level_gates.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/slot_holds.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::item::selling {

namespace {

using tovik_sf_core::gamestate::PotionSize;
using tovik_sf_core::gamestate::PotionType;

std::shared_ptr<spdlog::logger> selling_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::selling");
  return logger;
}

bool selling_main_potion(PotionType typ) {
  return typ == PotionType::Strength || typ == PotionType::Dexterity || typ == PotionType::Intelligence;
}

// Valid only for the three main attribute potions, so callers test selling_main_potion first.
// Potion numbers lie one below the attribute numbers.
AttributeType selling_potion_attribute(PotionType typ) {
  return static_cast<AttributeType>(static_cast<std::uint8_t>(typ) + 1);
}

}  // namespace

std::string_view keep_reason_text(KeepReason reason) {
  switch (reason) {
    case KeepReason::Locked:
      return "you locked it";
    case KeepReason::RefusedRecently:
      return "the server refused to buy it: retrying in an hour";
    case KeepReason::SlotHeld:
      return "an achievement is keeping that slot empty";
    case KeepReason::NotSellable:
      return "the game does not allow selling it";
    case KeepReason::BottlesKept:
      return "\"ignore bottles\" is on";
    case KeepReason::PotionInUse:
      return "your class can drink it, so the potion module keeps it";
    case KeepReason::PetItemsKept:
      return "\"ignore pet items\" is on";
    case KeepReason::EpicsKept:
      return "\"ignore epics\" is on";
    case KeepReason::EnchantedKept:
      return "\"ignore enchanted\" is on";
    case KeepReason::GemStuck:
      return "a gem is still socketed and the blacksmith has not released it. Selling it now would destroy "
             "the "
             "gem";
    case KeepReason::GemsKept:
      return "\"ignore gems\" is on";
    case KeepReason::GemTypeKept:
      return "you selected that gem type to keep";
    case KeepReason::GemStillUseful:
      return "the gem would still improve one of your characters";
    case KeepReason::Upgrade:
      return "it is an upgrade the equipper should be wearing";
    case KeepReason::Sell:
      // Sell has no reason to show and gives the empty text.
      break;
  }
  return "";
}

// Built from the item's ident and not its bag position, so a refusal still matches after the item
// has moved.
std::string refused_sale_key(std::string_view character_key, const Item& item) {
  std::string key(character_key);
  key += '|';
  key += item_ident_display(tovik_sf_core::gamestate::item_ident(item));
  return key;
}

bool potion_outclassed_in_bag(std::size_t index, const std::vector<std::optional<Item>>& bag) {
  if (index >= bag.size() || !bag[index] || bag[index]->typ.kind != ItemKind::Potion) return false;
  const PotionType typ = bag[index]->typ.potion.typ;
  std::optional<std::size_t> keep;
  // Below every real size, so the first potion of the type always becomes the one to keep.
  int best = -1;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || item->typ.kind != ItemKind::Potion || item->typ.potion.typ != typ) continue;
    const int size = potion_size_percent(item->typ.potion.size);
    // Strictly larger, so the earlier of two equal potions stays. With sizes 10, 25 and 25 at
    // positions 0, 1 and 2, position 1 is kept and the other two are outclassed.
    if (size > best) {
      best = size;
      keep = i;
    }
  }
  return keep && *keep != index;
}

bool gem_extraction_stuck(const ItemContext& ctx, const tovik_sf_core::gamestate::ItemCommandIdent& ident) {
  if (ctx.regs.level_gates.level_gate_blocked(std::string(ctx.key) + "|gem_extract",
                                              ctx.state.character.level))
    return true;
  if (!ctx.state.blacksmith) return true;
  // Asked before the failed tries: with no dismantles left the answer is "not stuck", even for an
  // item already given up on.
  if (ctx.state.blacksmith->dismantle_left == 0) return false;
  return ctx.regs.items.extract_given_up(std::string(ctx.key) + "|" + item_ident_display(ident));
}

// False whenever the setting is off, which lets keep_reason skip the upgrade comparison
// altogether.
bool item_fits_character(const Item& item, bool sell_ignore_better, config::EquipRestriction restriction,
                         Class c) {
  return sell_ignore_better && class_may_wear(item, c) && passes_restriction(item, restriction);
}

// Falling through a rule means only that this rule has no objection; the item is sold when none is
// left. A new rule belongs above the returns of Sell that it has to prevent.
KeepReason keep_reason(const Item& item, std::optional<std::size_t> index, const ItemContext& ctx) {
  const auto& c = ctx.config;
  const auto& state = ctx.state;
  const auto& bag = state.character.backpack;
  const Class cls = state.character.class_;
  if (item_locks().is_item_locked(ctx.key, tovik_sf_core::gamestate::item_ident(item))) {
    selling_log()->trace("{}: leaving {} alone, you locked it", ctx.key, item.typ.debug_text());
    return KeepReason::Locked;
  }
  // A move that waits wants it: a held extraction's gem is still in it, and selling it would take a
  // held equip's upgrade away. (A held sale's own stage is past for the rest of the run.)
  if (const auto* held = ctx.held_move(item))
    return held->kind == ItemActionKind::ExtractGem ? KeepReason::GemStuck : KeepReason::Upgrade;
  if (ctx.regs.items.refused_recently(refused_sale_key(ctx.key, item))) return KeepReason::RefusedRecently;

  const ItemKind kind = item.typ.kind;
  switch (kind) {
    case ItemKind::Shard:
    case ItemKind::DungeonKey:
    case ItemKind::QuickSandGlass:
    case ItemKind::HeartOfDarkness:
    case ItemKind::WheelOfFortune:
    case ItemKind::Resource:
    case ItemKind::ToiletKey:
    case ItemKind::Gral:
    case ItemKind::EpicItemBag:
      return KeepReason::NotSellable;
    case ItemKind::Scrapbook:
    case ItemKind::Mannequin: {
      // The first of equal ones is kept; any further copy may go.
      if (!index) return KeepReason::NotSellable;
      for (std::size_t i = 0; i < bag.size(); ++i) {
        if (!bag[i] || !(bag[i]->typ == item.typ)) continue;
        // The first equal entry settles it: with copies at 2 and 5, the one at 2 stays and the one
        // at 5 goes. This Sell returns at once, so the settings further down are not asked.
        return i == *index ? KeepReason::NotSellable : KeepReason::Sell;
      }
      return KeepReason::NotSellable;
    }
    case ItemKind::Potion: {
      if (c.sell_ignore_bottles) return KeepReason::BottlesKept;
      const PotionType typ = item.typ.potion.typ;
      // A potion for another class's main attribute, such as Strength for a Mage, may go whatever
      // its size.
      const bool foreign_main =
          selling_main_potion(typ) && selling_potion_attribute(typ) != class_main_attribute(cls);
      // Any other potion goes only when the bag holds a better one or an earlier equal one.
      // Without a position that cannot be checked, and the potion is kept.
      if (!foreign_main && !(index && potion_outclassed_in_bag(*index, bag))) return KeepReason::PotionInUse;
      break;
    }
    default:
      if (item.typ.is_equipment()) {
        // Looks up the kind's ordinary slot whatever the class, so an Assassin's weapon is checked
        // against the Weapon slot alone.
        const auto slot = single_slot(kind);
        if (slot && ctx.regs.slot_holds.is_slot_held(ctx.key, static_cast<std::uint8_t>(*slot)))
          return KeepReason::SlotHeld;
      }
      break;
  }

  if (kind == ItemKind::PetItem && c.sell_ignore_pets) return KeepReason::PetItemsKept;
  // The bound of 50 also takes in legendaries, whose models start at 90.
  if (c.sell_ignore_epics && item.model_id >= 50) return KeepReason::EpicsKept;
  if (c.sell_ignore_enchanted && item.enchantment) return KeepReason::EnchantedKept;
  if (socket_byte(item) <= 6) {
    // Selling destroys the gem, so it takes both the player's setting and an extraction that is
    // really stuck. If either is missing the item waits.
    if (!c.sell_gemmed_when_stuck || !gem_extraction_stuck(ctx, tovik_sf_core::gamestate::item_ident(item)))
      return KeepReason::GemStuck;
    // The throttle limits only the warning, keyed by character; the rules below run either way.
    if (ctx.regs.log_gate.log_throttled(std::string(ctx.key) + "|selling_gemmed", 60))
      selling_log()->warn(
          "Selling an item with its gem still in it: the gem cannot be extracted and the \"sell anyway\" "
          "setting "
          "is on. The gem is lost with the item.");
  }
  if (kind == ItemKind::Gem) {
    const auto& gem = item.typ.gem;
    if (c.sell_ignore_gems) return KeepReason::GemsKept;
    if ((gem.typ == GemType::Legendary && c.sell_ignore_legendary_gems) ||
        (gem.typ == GemType::All && c.sell_ignore_black_gems))
      return KeepReason::GemsKept;
    // The manual selection is asked before the usefulness check, so a chosen gem type is kept even
    // when the gem would improve nothing.
    if (c.equip_gems_manual_selection && gem_kind_wanted(gem.typ, c, cls)) return KeepReason::GemTypeKept;
    if (gem_still_useful(state, gem.value, gem.typ, c, ctx.gem_weights())) return KeepReason::GemStillUseful;
  }
  // Items the class cannot wear, or that miss the restriction, need no comparison.
  if (!item_fits_character(item, c.sell_ignore_better, c.equip_restriction_player, cls))
    return KeepReason::Sell;
  // An Assassin's weapon is compared with both weapon slots, and beating one is enough to keep it.
  // Kinds that are not worn have no slots, so they pass straight on to the sale.
  for (const EquipmentSlot slot : item_slots(kind, cls))
    if (is_upgrade(item, worn_in(state.character.equipment, slot), cls, c.gear_compare_mode,
                   c.min_item_boost_percent))
      return KeepReason::Upgrade;
  return KeepReason::Sell;
}

int potion_size_percent(PotionSize size) {
  switch (size) {
    case PotionSize::Small:
      return 10;
    case PotionSize::Medium:
      return 15;
    case PotionSize::Large:
      break;
  }
  // Large is the remaining size, and a value outside the enum would be treated like it.
  return 25;
}

}  // namespace tovik_sf_lib::bot::item::selling
