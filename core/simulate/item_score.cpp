/*
 * Rates an item as a single number: the gem is folded into the attributes, the attributes are
 * weighted, and the item's kind then adjusts the sum. The class decides which attribute counts as
 * main.
 */
#include "core/simulate/item_score.hpp"

#include <algorithm>
#include <array>

#include "core/simulate/builders.hpp"

namespace tovik_sf_core::simulate {

Weights item_weights_for_class(Class) {
  return Weights{};
}

double item_score(const gamestate::Item& item, Class c, int, const Weights& w) {
  using Kind = gamestate::ItemType::Kind;
  std::array<double, 5> attrs{};
  for (std::size_t k = 0; k < 5; ++k)
    attrs[k] = item.attributes[k];
  if (item.gem_slot && item.gem_slot->filled) {
    const auto& gem = *item.gem_slot->filled;
    const double v = gem.value;
    switch (gem.typ) {
      case gamestate::GemType::All:
        for (auto& a : attrs)
          a += v;
        break;
      case gamestate::GemType::Legendary:
        attrs[3] += v;
        attrs[class_main_attribute(c)] += v;
        break;
      default:
        // The gem type's number is the attribute index here, so a type reaching this branch must
        // lie between 0 and 4.
        attrs[static_cast<std::size_t>(gem.typ)] += v;
        break;
    }
  }
  const std::size_t main = class_main_attribute(c);
  double score = 0;
  for (std::size_t k = 0; k < 3; ++k)
    score += attrs[k] * (k == main ? w.main : w.other);
  score += attrs[3] * w.constitution + attrs[4] * w.luck;
  switch (item.typ.kind) {
    case Kind::Hat:
    case Kind::BreastPlate:
    case Kind::Gloves:
    case Kind::FootWear:
    case Kind::Amulet:
    case Kind::Belt:
    case Kind::Ring:
    case Kind::Talisman:
      score += 0.25 * static_cast<double>(item.type_specific_val);
      break;
    case Kind::Weapon:
      // Average damage times three: 10 to 20 adds 45.
      score += (static_cast<double>(item.typ.min_dmg) + static_cast<double>(item.typ.max_dmg)) * 0.5 * 3;
      break;
    case Kind::Shield:
      // Block chance scales the score instead of adding to it, so 25 percent turns 200 into 250.
      // The limit of 100 means it can at most double.
      score *= 1 + static_cast<double>(std::min<std::uint32_t>(item.typ.block_chance, 100)) / 100;
      break;
    default:
      break;
  }
  return score;
}

}  // namespace tovik_sf_core::simulate
