/*
 * Scores the worn item of each slot and the backpack items that could replace it, and reports the
 * comparison as JSON. analyze_gear_of walks a fixed list of slots; item_fits_slot and
 * class_may_wear filter the backpack, and item_score rates what is left with one set of class
 * weights. Both sides use the same weights and compare mode, so their scores are comparable.
 */
#include "app/simulation/gear_analysis.hpp"

#include <cmath>

#include "app/bot/items/item/score.hpp"
#include "core/simulate/builders.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;
using Kind = gs::ItemType::Kind;
using sim::Class;

// Rounds to one decimal: 12.34 becomes 12.3.
double round1(double v) {
  return std::round(v * 10) / 10;
}

}  // namespace

// An item may fit several slots depending on the class, so the wanted slot is looked for among all
// that item_slots returns.
bool item_fits_slot(const gs::Item& item, Kind slot, Class c) {
  const auto wanted = bot::item::single_slot(slot);
  for (const auto s : bot::item::item_slots(item.typ.kind, static_cast<gs::Class>(c)))
    if (wanted == s) return true;
  return false;
}

// The highest limit is tested first: 90 is Legendary, 89 and 50 are Epic, 49 is Normal.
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
  const Class c = sim::class_of(character.class_);
  const gs::Class cls = character.class_;
  const auto full = config::GearCompareMode::Full;
  const bot::item::Weights w = bot::item::item_weights_for_class(cls);
  auto out = nlohmann::ordered_json::array();
  for (const auto& slot : kOrder) {
    // Slot numbers start at 1 and the array at 0, hence the - 1. A kind without a slot number
    // would fall back to 10, index 9.
    const auto& worn = character.equipment[gs::equipment_slot_of(slot.kind).value_or(10) - 1];
    // An empty slot scores 0, so an item with a positive score beats it.
    const double e = worn ? bot::item::item_score(*worn, cls, full, w) : 0.0;
    double b = 0;
    std::string quality;
    for (const auto& item : character.backpack) {
      if (!item || !item_fits_slot(*item, slot.kind, c) || !bot::item::class_may_wear(*item, cls)) continue;
      const double s = bot::item::item_score(*item, cls, full, w);
      // Strictly greater: of equal scores the first in the bag wins. If nothing scores above 0,
      // best_score stays 0 and best_quality stays empty.
      if (s > b) {
        b = s;
        quality = quality_of(item->model_id);
      }
    }
    // The change in percent, to one decimal: 80 worn against 100 gives 25.0, and no candidate
    // gives -100.0. With nothing worn there is no base to divide by, so a candidate counts as 100
    // and none as 0.
    const double delta = e > 0 ? std::round((b - e) / e * 100 * 10) / 10 : (b > 0 ? 100.0 : 0.0);
    nlohmann::ordered_json r;
    r["slot"] = slot.name;
    r["equipped_score"] = round1(e);
    r["best_score"] = round1(b);
    r["delta_pct"] = delta;
    // Compares the unrounded scores, and the margin keeps tiny floating-point differences from
    // counting as an upgrade.
    r["has_upgrade"] = b > e + 0.01;
    r["best_quality"] = quality;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tovik_sf_lib::simulation
