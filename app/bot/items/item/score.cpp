/*
 * Turns an item into one comparable number for a class, and decides who may wear it and where.
 * item_score takes five attribute values, adds a socketed gem, weighs them and then adds armour or
 * weapon damage or applies a shield's block chance. Callers pass the weights in, so a sort can
 * fetch them once with item_weights_for_class. The wearing rules work apart from the score:
 * fitting_slots joins class_may_wear and item_slots into candidate pairs. Attribute and slot
 * numbers start at one while the arrays start at zero, hence the shifts by one.
 */
#include "app/bot/items/item/score.hpp"

#include <algorithm>
#include <cmath>

#include "app/bot/models/remote.hpp"
#include "core/simulate/builders.hpp"

namespace tovik_sf_lib::bot::item {

namespace {

using config::GearCompareMode;

// The blacksmith's upgrades undone: each one added 4 % to the value, rounded.
double score_reduce(double x, const Item& item, GearCompareMode mode) {
  if (mode == GearCompareMode::Full || item.price == 0) return x;
  // Rounds after each step, so the upgrades come off one at a time: with two upgrades, 108 becomes
  // 104 and then 100.
  for (std::uint8_t n = 0; n < item.upgrade_count; ++n)
    x = std::round(x / 1.04);
  return x;
}

bool score_is_armour_kind(ItemKind kind) {
  switch (kind) {
    case ItemKind::Hat:
    case ItemKind::BreastPlate:
    case ItemKind::Gloves:
    case ItemKind::FootWear:
    case ItemKind::Amulet:
    case ItemKind::Belt:
    case ItemKind::Ring:
    case ItemKind::Talisman:
      return true;
    default:
      return false;
  }
}

}  // namespace

Weights item_weights_for_class(Class c) {
  // The lookup can come back empty, and the built-in weights then keep every class scorable.
  const auto fetched = models::remote::REMOTE_MODELS.item_weights(static_cast<std::uint8_t>(c));
  if (!fetched) return kDefaultItemWeights;
  return Weights{fetched->main, fetched->constitution, fetched->luck, fetched->other};
}

AttributeType class_main_attribute(Class c) {
  // The simulator keeps the table: 0 Strength, 1 Dexterity, 2 Intelligence.
  namespace sim = tovik_sf_core::simulate;
  // The table counts from 0 and AttributeType from 1, so Intelligence, 2 in the table, becomes 3.
  return static_cast<AttributeType>(sim::class_main_attribute(sim::class_of(c)) + 1);
}

std::array<AttributeType, 3> class_key_attributes(Class c) {
  return {class_main_attribute(c), AttributeType::Constitution, AttributeType::Luck};
}

// The attributes are weighed first, because a shield multiplies the sum reached so far. With the
// default weights, 100 in the main attribute and 50 Constitution give 300 + 75 = 375 before armour
// or damage.
double item_score(const Item& item, Class c, GearCompareMode mode, const Weights& w) {
  std::array<double, 5> value{};
  for (std::size_t a = 0; a < 5; ++a)
    value[a] = score_reduce(static_cast<double>(item.attributes[a]), item, mode);
  // Back to an array index from 0 to 2; index 3 is Constitution and 4 is Luck.
  const std::size_t main = static_cast<std::size_t>(class_main_attribute(c)) - 1;
  const std::uint8_t socket = socket_byte(item);
  // A byte up to 6 proves that the slot exists and is filled, so both dereferences below hold. The
  // gem's value is added after score_reduce and is never scaled down with the upgrades.
  if (socket <= 6 && mode != GearCompareMode::BaseOnly) {
    const double g = item.gem_slot->filled->value;
    using tovik_sf_core::gamestate::GemType;
    switch (static_cast<GemType>(socket)) {
      case GemType::All:
        for (auto& v : value)
          v += g;
        break;
      case GemType::Legendary:
        value[main] += g;
        value[3] += g;
        break;
      // The gem's number serves directly as the attribute index here, so the types left to this
      // case must be numbered 0 to 4 in attribute order.
      default:
        value[socket] += g;
        break;
    }
  }
  double score = 0;
  for (std::size_t a = 0; a < 3; ++a)
    score += value[a] * (a == main ? w.main : w.other);
  score += value[3] * w.constitution;
  score += value[4] * w.luck;
  const ItemKind kind = item.typ.kind;
  if (score_is_armour_kind(kind)) {
    score += score_reduce(static_cast<double>(item.type_specific_val), item, mode) * 0.25;
  } else if (kind == ItemKind::Weapon) {
    // Averages the damage range before undoing upgrades, so rounding happens on the mean: 10 to 20
    // damage gives 15 and adds 45.
    const double d = (static_cast<double>(item.typ.min_dmg) + static_cast<double>(item.typ.max_dmg)) * 0.5;
    score += score_reduce(d, item, mode) * 3.0;
  } else if (kind == ItemKind::Shield) {
    // Scales the whole score instead of adding to it: a block chance of 25 gives 1.25 times the
    // attributes' worth, and the cap at 100 limits it to double.
    score *= 1 + static_cast<double>(std::min<std::uint32_t>(item.typ.block_chance, 100)) / 100;
  }
  return score;
}

double equipment_score(const Equipment& items, Class c, GearCompareMode mode) {
  const Weights w = item_weights_for_class(c);
  double sum = 0;
  for (const auto& item : items)
    if (item) sum += item_score(*item, c, mode, w);
  return sum;
}

bool class_may_wear(const Item& item, Class c) {
  // An item that names no class fits everyone, so only classed items reach the table below.
  if (!item.class_) return true;
  const Class made = *item.class_;
  const bool weapon = item.typ.kind == ItemKind::Weapon;
  const bool shield = item.typ.kind == ItemKind::Shield;
  switch (c) {
    case Class::Warrior:
    case Class::Paladin:
    case Class::Bloodweaver:
      return made == Class::Warrior;
    case Class::Mage:
    case Class::Necromancer:
      return made == Class::Mage;
    case Class::Scout:
      return made == Class::Scout;
    case Class::Assassin:
      return weapon ? made == Class::Warrior : made == Class::Scout;
    case Class::BattleMage:
    case Class::PlagueDoctor:
      return weapon ? made == Class::Warrior : made == Class::Mage;
    case Class::Berserker:
      return made == Class::Warrior && !shield;
    case Class::DemonHunter:
      // The conditional binds last: a weapon must be a Scout's, anything else a Warrior's and not
      // a shield.
      return weapon ? made == Class::Scout : made == Class::Warrior && !shield;
    case Class::Druid:
    case Class::Bard:
      return weapon ? made == Class::Mage : made == Class::Scout;
  }
  return false;
}

bool passes_restriction(const Item& item, config::EquipRestriction restriction) {
  switch (restriction) {
    case config::EquipRestriction::EpicAndLegendary:
      return item.model_id >= 50;
    case config::EquipRestriction::OnlyLegendary:
      return item.model_id >= 90;
    default:
      return true;
  }
}

std::optional<EquipmentSlot> single_slot(ItemKind kind) {
  switch (kind) {
    case ItemKind::Hat:
      return EquipmentSlot::Hat;
    case ItemKind::BreastPlate:
      return EquipmentSlot::BreastPlate;
    case ItemKind::Gloves:
      return EquipmentSlot::Gloves;
    case ItemKind::FootWear:
      return EquipmentSlot::FootWear;
    case ItemKind::Amulet:
      return EquipmentSlot::Amulet;
    case ItemKind::Belt:
      return EquipmentSlot::Belt;
    case ItemKind::Ring:
      return EquipmentSlot::Ring;
    case ItemKind::Talisman:
      return EquipmentSlot::Talisman;
    case ItemKind::Weapon:
      return EquipmentSlot::Weapon;
    case ItemKind::Shield:
      return EquipmentSlot::Shield;
    default:
      return std::nullopt;
  }
}

SlotList item_slots(ItemKind kind, Class c) {
  SlotList out;
  // Must come before single_slot, which would hand out the Shield slot that an Assassin fills with
  // a second weapon.
  if (c == Class::Assassin && kind == ItemKind::Shield) return out;
  if (c == Class::Assassin && kind == ItemKind::Weapon) {
    out.slots = {EquipmentSlot::Weapon, EquipmentSlot::Shield};
    out.count = 2;
    return out;
  }
  if (const auto s = single_slot(kind)) {
    out.slots[0] = *s;
    out.count = 1;
  }
  return out;
}

// Appends without clearing, so several items can share one list. The pairs point at the caller's
// item, which must outlive them.
void fitting_slots(const Item& item, Class c, std::vector<std::pair<const Item*, EquipmentSlot>>& out) {
  if (!class_may_wear(item, c)) return;
  for (const EquipmentSlot s : item_slots(item.typ.kind, c))
    out.emplace_back(&item, s);
}

std::uint8_t usable_hp_rune(const std::optional<Item>& item, const Equipment& worn, EquipmentSlot slot) {
  using tovik_sf_core::gamestate::RuneType;
  constexpr std::uint32_t kHpRuneTotal = 15;
  if (!item || !item->rune || item->rune->typ != RuneType::ExtraHitPoints) return 0;
  std::uint32_t others = 0;
  for (std::size_t i = 0; i < worn.size(); ++i) {
    // The item now in the target slot is skipped, since its rune would leave with it.
    if (i + 1 == static_cast<std::size_t>(slot) || !worn[i] || !worn[i]->rune) continue;
    if (worn[i]->rune->typ == RuneType::ExtraHitPoints) others += worn[i]->rune->value;
  }
  // The test keeps the unsigned subtraction from wrapping. With 12 points elsewhere, a rune of 5
  // still adds 3; with 15 or more it adds nothing.
  const std::uint32_t room = others >= kHpRuneTotal ? 0 : kHpRuneTotal - others;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(item->rune->value, room));
}

}  // namespace tovik_sf_lib::bot::item
