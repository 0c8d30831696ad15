/*
 * Picks the next gem to socket and judges whether a gem still has a use, from the game state and
 * the settings alone. The settings become a GemRatio, whose main share is folded into the class's
 * main attribute before it is compared with the gems already worn. Kind and ratio checks filter
 * the bag gems, and a worth of value times weight orders them. next_gem_socket returns one action
 * and changes nothing, so the ratio is counted afresh from the worn items on the next call.
 * gem_still_useful applies the same kind and replacement rules to a gem given by value and type.
 */
#include "app/bot/items/item/gems.hpp"

#include <algorithm>
#include <compare>
#include <limits>
#include <vector>

#include "app/bot/items/gem_ratio.hpp"
#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/locks.hpp"
#include "app/bot/items/item/measures.hpp"
#include "app/bot/items/item/text_forms.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::item {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::command::Companion;
using tovik_sf_core::gamestate::GameState;

// Slots are served in this order and the gems are tried best first, so the weapon gets the first
// choice.
constexpr std::array<EquipmentSlot, 10> kSocketOrder = {
    EquipmentSlot::Weapon, EquipmentSlot::Shield,  EquipmentSlot::BreastPlate, EquipmentSlot::FootWear,
    EquipmentSlot::Gloves, EquipmentSlot::Hat,     EquipmentSlot::Belt,        EquipmentSlot::Amulet,
    EquipmentSlot::Ring,   EquipmentSlot::Talisman};

// Indexed by companion, in the same order as kCompanionClasses in gem_still_useful.
constexpr std::array<AttributeType, 3> kCompanionMain = {AttributeType::Strength, AttributeType::Intelligence,
                                                         AttributeType::Dexterity};

std::shared_ptr<spdlog::logger> gems_companion_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::item::companions");
  return logger;
}

// A bag gem with its backpack index. The worth depends on whose main attribute is asked about, so
// it stays 0 until gems_by_worth fills it in.
struct BagGem {
  std::size_t index;
  std::uint32_t value;
  GemType type;
  double worth;
};

// Adds in 64 bits and stops at the 32-bit maximum, so 4294967295 plus 1 stays 4294967295 where
// plain addition would wrap to 0 and wipe out a share.
std::uint32_t gems_saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// Collects the gems that may be used, in bag order. Locked ones are dropped here, so none of the
// later steps has to ask about locks.
std::vector<BagGem> gems_in_bag(const GameState& state, std::string_view key) {
  std::vector<BagGem> out;
  const auto& bag = state.character.backpack;
  for (std::size_t i = 0; i < bag.size(); ++i) {
    const auto& item = bag[i];
    if (!item || item->typ.kind != ItemKind::Gem) continue;
    if (item_locks().is_item_locked(key, tovik_sf_core::gamestate::item_ident(*item))) continue;
    out.push_back({i, item->typ.gem.value, item->typ.gem.typ, 0});
  }
  return out;
}

// Fills in each worth for this main attribute and sorts: preferred kinds first, whatever their
// worth, then the higher worth. The sort is stable, so equal gems keep the order they came in.
void gems_by_worth(std::vector<BagGem>& gems, AttributeType main, const Weights& w, bool prefer_black,
                   bool prefer_legendary) {
  for (auto& g : gems)
    g.worth = gem_worth(g.value, g.type, main, w);
  auto preferred = [&](const BagGem& g) {
    return (g.type == GemType::All && prefer_black) || (g.type == GemType::Legendary && prefer_legendary);
  };
  std::stable_sort(gems.begin(), gems.end(), [&](const BagGem& a, const BagGem& b) {
    const bool pa = preferred(a), pb = preferred(b);
    if (pa != pb) return pa;
    // A total order over doubles, NaN included, so the comparison stays valid for the sort
    // whatever the weights give.
    return std::strong_order(a.worth, b.worth) > 0;
  });
}

// The index must come from gems_in_bag, since the place is dereferenced without a check.
tovik_sf_core::command::ItemCommandIdent gems_ident(const GameState& state, std::size_t index) {
  return command_ident(*state.character.backpack[index]);
}

}  // namespace

GemRatio gem_ratio_of(const config::BotConfig& c) {
  GemRatio r;
  // The main share counts only in dynamic mode; otherwise a value left in the setting has no
  // effect.
  r.main = c.gem_ratio_dynamic ? c.gem_ratio_main : 0;
  r.weights = {c.gem_ratio_strength, c.gem_ratio_dexterity, c.gem_ratio_constitution,
               c.gem_ratio_intelligence, c.gem_ratio_luck};
  r.black = c.gem_ratio_black;
  return r;
}

std::size_t ratio_position(GemType gem) {
  // Indexed by the numeric value of GemType. Entries 2 and 3 are swapped because Intelligence
  // comes before Constitution there and after it in ratio order. A new gem type needs an entry
  // here.
  constexpr std::array<std::size_t, 7> kPositions = {0, 1, 3, 2, 4, 5, 6};
  return kPositions[static_cast<std::size_t>(gem)];
}

// For a class whose main attribute is Strength, main 3 with weights 1, 0, 2, 0, 0 becomes 4, 0, 2,
// 0, 0. Clearing main afterwards makes a second fold harmless.
GemRatio fold_main_share(GemRatio ratio, Class c) {
  if (ratio.main == 0) return ratio;
  std::size_t at = 1;  // Dexterity
  switch (class_main_attribute(c)) {
    case AttributeType::Strength:
      at = 0;
      break;
    case AttributeType::Intelligence:
      at = 3;
      break;
    default:
      break;
  }
  ratio.weights[at] = gems_saturating_add(ratio.weights[at], ratio.main);
  ratio.main = 0;
  return ratio;
}

// With every share at 0 the ratio does not apply even if it is switched on, and the manual
// selection decides instead.
bool ratio_in_force(const config::BotConfig& c) {
  if (!c.equip_gems_ratio_enabled) return false;
  if (c.gem_ratio_main != 0 && c.gem_ratio_dynamic) return true;
  return c.gem_ratio_strength || c.gem_ratio_dexterity || c.gem_ratio_constitution ||
         c.gem_ratio_intelligence || c.gem_ratio_luck || c.gem_ratio_black;
}

// An active ratio takes precedence over the manual selection. Black and legendary gems follow
// their own switches in both modes.
bool gem_kind_wanted(GemType gem, const config::BotConfig& c, Class cls) {
  if (ratio_in_force(c)) {
    if (gem == GemType::All) return c.equip_gem_black;
    if (gem == GemType::Legendary) return c.equip_gem_legendary;
    // Folded first, so the main attribute's gem is wanted through the main share even when its own
    // weight is 0.
    return fold_main_share(gem_ratio_of(c), cls).weights[ratio_position(gem)] != 0;
  }
  // Without a ratio or a manual selection, every kind is wanted.
  if (!c.equip_gems_manual_selection) return true;
  switch (gem) {
    case GemType::Strength:
      return c.equip_gem_strength;
    case GemType::Dexterity:
      return c.equip_gem_dexterity;
    case GemType::Intelligence:
      return c.equip_gem_intelligence;
    case GemType::Constitution:
      return c.equip_gem_constitution;
    case GemType::Luck:
      return c.equip_gem_luck;
    case GemType::All:
      return c.equip_gem_black;
    case GemType::Legendary:
      return c.equip_gem_legendary;
  }
  return false;
}

// Says whether one more gem of position k keeps the worn set on course for the ratio. Black and
// legendary gems are settled by their switches. ratio.black only keeps the ratio from counting as
// empty; it sets no share here.
bool gem_fits_ratio(const GemRatio& ratio, const Equipment& worn, std::size_t k, bool black_wanted,
                    bool legendary_wanted) {
  const bool all_zero =
      ratio.main == 0 && ratio.black == 0 &&
      std::all_of(ratio.weights.begin(), ratio.weights.end(), [](auto w) { return w == 0; });
  if (all_zero) return true;
  if (k == 5) return black_wanted;
  if (k == 6) return legendary_wanted;
  if (ratio.weights[k] == 0) return false;
  const auto tally = gem_ratio::gem_tally(worn);
  const std::uint64_t special = std::uint64_t{tally.gems[5]} + tally.gems[6];
  // Sockets taken by black or legendary gems are not shared out among the five attributes. The
  // comparison keeps the unsigned difference from wrapping.
  const auto n = static_cast<std::uint32_t>(tally.sockets > special ? tally.sockets - special : 0);
  const auto targets = gem_ratio::apportion_gems(ratio.weights, n);
  // If weights 2, 0, 1, 0, 0 over 9 sockets give targets of 6 and 3, then with 6 Strength and 2
  // Constitution worn, Constitution passes here and Strength goes on to the loop below.
  if (tally.gems[k] < targets[k]) return true;
  // A kind at its target is still taken once no other weighted kind falls short, so a socket need
  // not stay empty.
  for (std::size_t j = 0; j < 5; ++j)
    if (j != k && ratio.weights[j] != 0 && tally.gems[j] < targets[j]) return false;
  return true;
}

double gem_worth(std::uint32_t value, GemType gem, AttributeType main, const Weights& w) {
  return value * gem_weight(gem, main, w);
}

// Decides whether a new gem is worth the loss of the old one. The slot factor scales both sides,
// so it cancels out in the 1.25 test and in Manual mode and matters only for the minimum
// difference.
bool gem_replace_better(std::uint32_t old_value, GemType old_gem, std::uint32_t new_value, GemType new_gem,
                        AttributeType main, const config::BotConfig& c, double slot_factor,
                        const Weights& w) {
  if (!c.equip_gems_replace) return false;
  const double old_worth = gem_worth(old_value, old_gem, main, w) * slot_factor;
  const double new_worth = gem_worth(new_value, new_gem, main, w) * slot_factor;
  switch (c.gem_value_mode) {
    case config::GemValueMode::Automatic:
      // Both tests must hold. Worths of 40 and 52 with factor 2 become 80 and 104: the gain of 24
      // has to reach the minimum, and 104 clears 1.25 times 80, which is 100. A new worth of 49
      // gives 98 and fails.
      return new_worth - old_worth >= c.equip_gems_replace_min_diff && new_worth >= 1.25 * old_worth;
    case config::GemValueMode::Manual:
      return new_worth > old_worth && new_value >= c.better_item_gem_value;
    default:
      return false;
  }
}

// Measured weights also need automatic gem equipping to be on.
Weights character_gem_weights(const config::BotConfig& c, const std::optional<Weights>& measured) {
  if (c.gem_weights_by_simulation && c.auto_equip_gems && measured) return *measured;
  return kDefaultGemWeights;
}

// Three passes, ending at the first hit: the character's empty sockets, replacements on the
// character, then the companions.
std::optional<ItemAction> next_gem_socket(const GameState& state, const config::BotConfig& c,
                                          std::string_view key, const Weights& w) {
  const Class cls = state.character.class_;
  const AttributeType main = class_main_attribute(cls);
  const auto bag = gems_in_bag(state, key);
  if (bag.empty()) return std::nullopt;
  auto gems = bag;
  gems_by_worth(gems, main, w, c.gem_prefer_black, c.gem_prefer_legendary);
  const auto& worn = state.character.equipment;
  const bool ratio_mode = ratio_in_force(c);
  const GemRatio folded = fold_main_share(gem_ratio_of(c), cls);
  // The ratio is measured against what the character wears now, before this gem goes in.
  auto allowed = [&](const BagGem& g) {
    if (!gem_kind_wanted(g.type, c, cls)) return false;
    return !ratio_mode ||
           gem_fits_ratio(folded, worn, ratio_position(g.type), c.equip_gem_black, c.equip_gem_legendary);
  };
  auto equip = [&](const BagGem& g, EquipmentSlot slot) {
    return ItemAction{cmd::Equip{bag_position(g.index), slot, gems_ident(state, g.index)},
                      ItemActionKind::SocketGems};
  };

  for (const EquipmentSlot slot : kSocketOrder) {
    const auto& item = worn_in(worn, slot);
    if (!item || socket_byte(*item) != kEmptySocket) continue;
    for (const auto& g : gems) {
      if (!allowed(g)) continue;
      // The manual minimum value applies to empty sockets too, so a weak gem waits in the bag.
      if (c.gem_value_mode == config::GemValueMode::Manual && g.value < c.better_item_gem_value) continue;
      return equip(g, slot);
    }
  }
  const bool replacing = c.gem_value_mode != config::GemValueMode::Disabled && c.equip_gems_replace;
  if (replacing) {
    for (const EquipmentSlot slot : kSocketOrder) {
      const auto& item = worn_in(worn, slot);
      // Only a byte up to 6 goes on, and the next line relies on such an item having a filled gem
      // slot.
      if (!item || socket_byte(*item) > 6) continue;
      const auto& old = *item->gem_slot->filled;
      // A weapon gem counts double except for the Assassin. gem_still_useful uses the same factor,
      // and the two have to agree.
      const double factor = slot == EquipmentSlot::Weapon && cls != Class::Assassin ? 2.0 : 1.0;
      for (const auto& g : gems)
        if (allowed(g) && gem_replace_better(old.value, old.typ, g.value, g.type, main, c, factor, w))
          return equip(g, slot);
    }
  }

  if (!state.dungeons.companions) return std::nullopt;
  for (std::uint8_t k = 0; k < 3; ++k) {
    const auto& companion = (*state.dungeons.companions)[k];
    if (companion.level <= 0) continue;
    // From the bag's order: a tie must not keep the character's preferences and order.
    auto ordered = bag;
    // Companions are ranked by their own main attribute with the fixed weights, and without the
    // black and legendary preferences.
    gems_by_worth(ordered, kCompanionMain[k], kDefaultGemWeights, false, false);
    for (const EquipmentSlot slot : kSocketOrder) {
      const auto& item = worn_in(companion.equipment, slot);
      if (!item || !has_socket(*item)) continue;
      const bool empty = socket_byte(*item) == kEmptySocket;
      // Filled sockets are left alone unless replacement is on.
      if (!empty && !replacing) continue;
      const double old_worth = empty ? 0
                                     : gem_worth(item->gem_slot->filled->value, item->gem_slot->filled->typ,
                                                 kCompanionMain[k], kDefaultGemWeights);
      for (const auto& g : ordered) {
        // Only the kind is checked for companions; the shares of the ratio are not counted for
        // them.
        if (!gem_kind_wanted(g.type, c, cls)) continue;
        const bool manual = c.gem_value_mode == config::GemValueMode::Manual;
        if (empty) {
          if (manual && g.value < c.better_item_gem_value) continue;
        } else if (manual) {
          // Manual mode wants the minimum value and a strictly higher worth, so an equal gem is
          // not swapped in.
          if (g.value < c.better_item_gem_value || !(g.worth > old_worth)) continue;
        } else if (!(g.worth - old_worth >= c.equip_gems_replace_min_diff)) {
          continue;
        }
        // The line is formatted now, from the present gem and slot, and only written when the
        // action is announced.
        return announced(
            ItemAction{cmd::EquipCompanion{bag_position(g.index), slot, gems_ident(state, g.index),
                                           static_cast<Companion>(k)},
                       ItemActionKind::SocketGems},
            [line = fmt::format(
                 "Items: socketing {} gem (value {}) into {} companion's {}{}", gem_display(g.type), g.value,
                 companion_display(k), tovik_sf_core::command::name_of(slot),
                 empty ? "" : " (replacing a weaker gem)")] { gems_companion_log()->info("{}", line); });
      }
    }
  }
  return std::nullopt;
}

// Kind and automatic equipping are checked first; after that a single suitable socket on the
// character or a companion is enough. An empty socket counts without a look at the ratio or the
// minimum value.
bool gem_still_useful(const GameState& state, std::uint32_t value, GemType gem, const config::BotConfig& c,
                      const Weights& w) {
  const Class cls = state.character.class_;
  if (!gem_kind_wanted(gem, c, cls) || !c.auto_equip_gems) return false;
  // A socket holding a gem: would this one be worth putting in its place?
  const auto worth_replacing = [&](const Item& item, AttributeType main, double factor,
                                   const Weights& weights) {
    // Callers must have ruled out missing and empty sockets, since the filled gem is dereferenced
    // directly.
    const auto& old = *item.gem_slot->filled;
    return c.gem_value_mode != config::GemValueMode::Disabled &&
           gem_replace_better(old.value, old.typ, value, gem, main, c, factor, weights);
  };
  // Walks the slots by number, 1 to 10. The order does not matter, as any hit gives the same
  // answer.
  for (std::size_t s = 1; s <= 10; ++s) {
    const auto slot = static_cast<EquipmentSlot>(s);
    const auto& item = worn_in(state.character.equipment, slot);
    if (!item || !has_socket(*item)) continue;
    if (socket_byte(*item) == kEmptySocket) return true;
    const double factor = slot == EquipmentSlot::Weapon && cls != Class::Assassin ? 2.0 : 1.0;
    if (worth_replacing(*item, class_main_attribute(cls), factor, w)) return true;
  }
  if (!state.dungeons.companions) return false;
  constexpr std::array<Class, 3> kCompanionClasses = {Class::Warrior, Class::Mage, Class::Scout};
  for (std::size_t k = 0; k < kCompanionClasses.size(); ++k) {
    const auto& companion = (*state.dungeons.companions)[k];
    if (companion.level <= 0) continue;
    for (const auto& item : companion.equipment) {
      if (!item || !has_socket(*item)) continue;
      if (socket_byte(*item) == kEmptySocket) return true;
      // No double weight for a companion's weapon, and the fixed weights, as in the ranking in
      // next_gem_socket.
      if (worth_replacing(*item, class_main_attribute(kCompanionClasses[k]), 1.0, kDefaultGemWeights))
        return true;
    }
  }
  return false;
}

}  // namespace tovik_sf_lib::bot::item
