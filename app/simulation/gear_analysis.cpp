#include "app/simulation/gear_analysis.hpp"

#include <cmath>

#include "core/simulate/builders.hpp"
#include "core/simulate/item_score.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;
using sim::Class;

double round1(double v) {
  return std::round(v * 10) / 10;
}

}  // namespace

bool item_fits_slot(const gs::Item& item, Kind slot, Class c) {
  const Kind k = item.typ.kind;
  if (k == Kind::Weapon) return slot == Kind::Weapon || (c == Class::Assassin && slot == Kind::Shield);
  if (k == Kind::Shield) return c != Class::Assassin && slot == Kind::Shield;
  switch (k) {
    case Kind::Hat:
    case Kind::BreastPlate:
    case Kind::Gloves:
    case Kind::FootWear:
    case Kind::Amulet:
    case Kind::Belt:
    case Kind::Ring:
    case Kind::Talisman:
      return k == slot;
    default:
      return false;
  }
}

bool item_fits_class(const gs::Item& item, Class c) {
  if (!item.class_) return true;
  const Class made = sim::class_of(*item.class_);
  const bool weapon = item.typ.kind == Kind::Weapon;
  const bool shield = item.typ.kind == Kind::Shield;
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
      if (weapon) return made == Class::Scout;
      return made == Class::Warrior && !shield;
    case Class::Druid:
    case Class::Bard:
      return weapon ? made == Class::Mage : made == Class::Scout;
  }
  return false;
}

const char* quality_of(std::uint16_t model_id) {
  if (model_id >= 90) return "Legendary";
  if (model_id >= 50) return "Epic";
  return "Normal";
}

nlohmann::ordered_json analyze_gear_of(const gs::Character& character) {
  struct SlotName {
    Kind kind;
    const char* name;
  };
  static constexpr SlotName kOrder[] = {
      {Kind::Weapon, "Weapon"},     {Kind::Shield, "Shield"}, {Kind::BreastPlate, "BreastPlate"},
      {Kind::FootWear, "FootWear"}, {Kind::Gloves, "Gloves"}, {Kind::Hat, "Hat"},
      {Kind::Belt, "Belt"},         {Kind::Amulet, "Amulet"}, {Kind::Ring, "Ring"},
      {Kind::Talisman, "Talisman"}};
  // Equipment slot of each kind: Hat, BreastPlate, Gloves, FootWear, Amulet, Belt, Ring, Talisman,
  // Weapon, Shield.
  auto slot_index = [](Kind k) -> std::size_t {
    switch (k) {
      case Kind::Hat:
        return 0;
      case Kind::BreastPlate:
        return 1;
      case Kind::Gloves:
        return 2;
      case Kind::FootWear:
        return 3;
      case Kind::Amulet:
        return 4;
      case Kind::Belt:
        return 5;
      case Kind::Ring:
        return 6;
      case Kind::Talisman:
        return 7;
      case Kind::Weapon:
        return 8;
      default:
        return 9;
    }
  };
  const Class c = sim::class_of(character.class_);
  const sim::Weights w = sim::item_weights_for_class(c);
  auto out = nlohmann::ordered_json::array();
  for (const auto& slot : kOrder) {
    const auto& worn = character.equipment[slot_index(slot.kind)];
    const double e = worn ? sim::item_score(*worn, c, 0, w) : 0.0;
    double b = 0;
    std::string quality;
    for (const auto& item : character.backpack) {
      if (!item || !item_fits_slot(*item, slot.kind, c) || !item_fits_class(*item, c)) continue;
      const double s = sim::item_score(*item, c, 0, w);
      if (s > b) {
        b = s;
        quality = quality_of(item->model_id);
      }
    }
    const double delta = e > 0 ? std::round((b - e) / e * 100 * 10) / 10 : (b > 0 ? 100.0 : 0.0);
    nlohmann::ordered_json r;
    r["slot"] = slot.name;
    r["equipped_score"] = round1(e);
    r["best_score"] = round1(b);
    r["delta_pct"] = delta;
    r["has_upgrade"] = b > e + 0.01;
    r["best_quality"] = quality;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tovik_sf_lib::simulation
