/*
 * Weighs single items, runes and gems by the class weights, without keeping any state. Upgrades
 * compare two item scores in percent, runes are ranked by kind first and usable value second, and
 * gems get the weight of the attributes they raise.
 */
#include "app/bot/items/item/measures.hpp"

#include <algorithm>
#include <array>

namespace tovik_sf_lib::bot::item {

namespace {

// The weights lie at least 5,000 apart and the value added to them is at most 75, so a rune's kind
// decides before its value does.
struct MeasureRuneRow {
  std::uint32_t cap;
  std::uint32_t weight;
};

// By rune number 31 to 42.
constexpr std::array<MeasureRuneRow, 12> kMeasureRunes = {{
    {50, 90'000},   // QuestGold
    {50, 80'000},   // EpicChance
    {5, 85'000},    // ItemQuality
    {10, 100'000},  // QuestXP
    {60, 65'000},   // ExtraHitPoints
    {75, 40'000},   // FireResistance
    {75, 40'000},   // ColdResistence
    {75, 40'000},   // LightningResistance
    {50, 55'000},   // TotalResistence
    {60, 35'000},   // FireDamage
    {60, 35'000},   // ColdDamage
    {60, 35'000},   // LightningDamage
}};

// The main attribute is tested first, so a fighter whose main is Constitution gets the main weight
// for it.
double measure_attribute_weight(AttributeType a, AttributeType main, const Weights& w) {
  if (a == main) return w.main;
  if (a == AttributeType::Constitution) return w.constitution;
  if (a == AttributeType::Luck) return w.luck;
  return w.other;
}

}  // namespace

// A socket is never given up for a better score. The boost is inclusive: 110 against a worn 100
// passes at 10 percent. A worn score of 0 is handled apart, as it cannot be divided by.
bool is_upgrade(const Item& candidate, const std::optional<Item>& worn, Class c, config::GearCompareMode mode,
                double min_boost_percent) {
  const Weights w = item_weights_for_class(c);
  if (!worn) return item_score(candidate, c, mode, w) > 0;
  if (has_socket(*worn) && !has_socket(candidate)) return false;
  const double mine = item_score(candidate, c, mode, w);
  const double theirs = item_score(*worn, c, mode, w);
  if (theirs == 0) return mine > 0;
  return (mine - theirs) / theirs * 100 >= min_boost_percent;
}

std::uint32_t rune_worth(const Equipment& worn, std::uint8_t rune_kind, std::uint8_t rune_value,
                         EquipmentSlot slot) {
  if (rune_kind < 31 || rune_kind > 42) return 0;
  const auto& row = kMeasureRunes[rune_kind - 31];
  std::uint32_t others = 0;
  for (std::size_t i = 0; i < worn.size(); ++i) {
    // Slots count from 1 and the array from 0. The slot's own rune is left out because the new one
    // would replace it.
    if (i + 1 == static_cast<std::size_t>(slot) || !worn[i] || !worn[i]->rune) continue;
    if (static_cast<std::uint8_t>(worn[i]->rune->typ) == rune_kind) others += worn[i]->rune->value;
  }
  // This also keeps the unsigned subtraction below from wrapping. With cap 10 and 8 worn
  // elsewhere, a QuestXP rune of 5 gives 100,000 + 2.
  if (others >= row.cap) return 0;
  return row.weight + std::min<std::uint32_t>(row.cap - others, rune_value);
}

double gem_weight(tovik_sf_core::gamestate::GemType gem, AttributeType main, const Weights& w) {
  using tovik_sf_core::gamestate::GemType;
  switch (gem) {
    case GemType::Strength:
      return measure_attribute_weight(AttributeType::Strength, main, w);
    case GemType::Dexterity:
      return measure_attribute_weight(AttributeType::Dexterity, main, w);
    case GemType::Intelligence:
      return measure_attribute_weight(AttributeType::Intelligence, main, w);
    case GemType::Constitution:
      return measure_attribute_weight(AttributeType::Constitution, main, w);
    case GemType::Luck:
      return measure_attribute_weight(AttributeType::Luck, main, w);
    case GemType::All: {
      double sum = 0;
      for (std::uint8_t a = 1; a <= 5; ++a)
        sum += measure_attribute_weight(static_cast<AttributeType>(a), main, w);
      return sum;
    }
    // Counts for the main attribute and Constitution; when these are the same, the main weight
    // counts twice.
    case GemType::Legendary:
      return main == AttributeType::Constitution ? 2 * w.main : w.main + w.constitution;
  }
  return 0;
}

}  // namespace tovik_sf_lib::bot::item
