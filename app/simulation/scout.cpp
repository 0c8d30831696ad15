/*
 * Builds the JSON report on another player: attributes, worn items, a simulated win chance against
 * the own character, and the number of items still missing from the album. scout_report does the
 * collecting and leans on the small converters above it for names, numbers, fighters and the
 * portrait. The name tables are indexed by position or enum value, so their order is part of the
 * logic. The JSON type keeps insertion order, so the order of the assignments is the order in the
 * output. trim_name stands apart and strips Unicode white space from both ends of a name.
 */
#include "app/simulation/scout.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/simulation/album.hpp"
#include "core/simulate/builders.hpp"
#include "core/simulate/engine.hpp"

namespace tovik_sf_lib::simulation {
namespace {

namespace sim = tovik_sf_core::simulate;
namespace gs = tovik_sf_core::gamestate;
using Json = nlohmann::ordered_json;
using Kind = gs::ItemType::Kind;

// The order must match the index of the attribute arrays of players and items.
constexpr const char* kAttributeNames[] = {"Strength", "Dexterity", "Intelligence", "Constitution", "Luck"};
// Indexed by the position in the equipment array, so it needs a name for every position there.
constexpr const char* kSlotNames[] = {"Hat",  "BreastPlate", "Gloves",   "FootWear", "Amulet",
                                      "Belt", "Ring",        "Talisman", "Weapon",   "Shield"};
// Rune types start at 31, so the index is the type minus 31: type 36 is index 5, FireResistance.
constexpr const char* kRuneNames[] = {"QuestGold",      "EpicChance",          "ItemQuality",
                                      "QuestXP",        "ExtraHitPoints",      "FireResistance",
                                      "ColdResistence", "LightningResistance", "TotalResistence",
                                      "FireDamage",     "ColdDamage",          "LightningDamage"};
// Indexed directly by the gem type, counted from 0.
constexpr const char* kGemNames[] = {"Strength", "Dexterity", "Intelligence", "Constitution",
                                     "Luck",     "All",       "Legendary"};

// The switch has no default, so a compiler can warn when an enumerator is added without a name. A
// value outside the enum gives an empty text.
const char* enchantment_name(gs::Enchantment e) {
  switch (e) {
    case gs::Enchantment::SwordOfVengeance:
      return "SwordOfVengeance";
    case gs::Enchantment::MariosBeard:
      return "MariosBeard";
    case gs::Enchantment::ManyFeetBoots:
      return "ManyFeetBoots";
    case gs::Enchantment::ShadowOfTheCowboy:
      return "ShadowOfTheCowboy";
    case gs::Enchantment::AdventurersArchaeologicalAura:
      return "AdventurersArchaeologicalAura";
    case gs::Enchantment::ThirstyWanderer:
      return "ThirstyWanderer";
    case gs::Enchantment::UnholyAcquisitiveness:
      return "UnholyAcquisitiveness";
    case gs::Enchantment::TheGraveRobbersPrayer:
      return "TheGraveRobbersPrayer";
    case gs::Enchantment::RobberBaronRitual:
      return "RobberBaronRitual";
  }
  return "";
}

// Tells for which kinds type_specific_val is counted as armour. Weapons and shields fall under
// default, so their value is not added.
bool carries_armour(Kind k) {
  switch (k) {
    case Kind::Hat:
    case Kind::BreastPlate:
    case Kind::Gloves:
    case Kind::FootWear:
    case Kind::Amulet:
    case Kind::Belt:
    case Kind::Ring:
    case Kind::Talisman:
      return true;
    default:
      return false;
  }
}

// Converting a double outside the target range is undefined in C++, so both ends are handled
// first. Fractions are cut off: 12.9 becomes 12.
std::uint32_t damage_u32(double v) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

Json fighter_summary(const sim::BattleFighter& f) {
  std::uint32_t attrs = 0;
  for (auto a : f.attributes)
    attrs += a;
  std::uint64_t health = 0;
  // As a double this constant is 2 to the power of 64, so every smaller positive value fits the
  // cast below. NaN fails both tests and leaves 0.
  if (f.health >= 18446744073709551615.0) {
    health = UINT64_MAX;
  } else if (f.health > 0) {
    health = static_cast<std::uint64_t>(f.health);
  }
  // Element 254 marks a missing weapon; its damage fields are then not read and 0 is reported.
  const bool armed = f.main_weapon.element != 254;
  Json out;
  out["class"] = std::string(sim::class_name(f.fighter_class));
  out["level"] = f.level;
  out["attributes"] = attrs;
  out["armor"] = f.armor;
  out["health"] = health;
  out["min_damage"] = armed ? damage_u32(f.main_weapon.min) : 0u;
  out["max_damage"] = armed ? damage_u32(f.main_weapon.max) : 0u;
  return out;
}

Json portrait_json(const gs::Portrait& p) {
  Json out;
// The included list expands this macro once per portrait field, so the field's name becomes the
// JSON key and its value is cast to the listed type.
#define TSF_PORTRAIT_FIELD(name, type) out[#name] = static_cast<type>(p.name);
#include "core/gamestate/portrait_fields.def"
  return out;
}

}  // namespace

// Works on whole code points, so white space of several bytes, such as the ideographic space
// U+3000, is removed too. A name made only of white space becomes empty.
std::string trim_name(std::string_view name) {
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t i = begin;
    UChar32 c = 0;
    U8_NEXT(name.data(), i, length, c);
    // ICU reports malformed UTF-8 as a negative c. Trimming stops there and leaves the bytes as
    // they are.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    // begin moves only after the code point has proved to be white space, so the first other
    // character is kept.
    begin = i;
  }
  std::int32_t end = length;
  // Walks backwards, but never past begin, so the substring length cannot turn negative.
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c = 0;
    U8_PREV(name.data(), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return std::string(name.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

Json scout_report(const gs::OtherPlayer& r, const gs::GameState& state) {
  Json attributes = Json::array();
  std::uint32_t total_attributes = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    // Each entry is a list of name, base value and added value; the total counts both values.
    attributes.push_back({kAttributeNames[k], r.attribute_basis[k], r.attribute_additions[k]});
    total_attributes += r.attribute_basis[k];
    total_attributes += r.attribute_additions[k];
  }
  std::vector<std::pair<std::string, Json>> items;
  std::array<std::uint32_t, 5> item_sums{};
  std::uint32_t total_armor = 0;
  std::uint32_t min_damage = 0;
  std::uint32_t max_damage = 0;
  for (std::size_t s = 0; s < r.equipment.size(); ++s) {
    const auto& item = r.equipment[s];
    if (!item) continue;
    // Other kinds report an armour of 0, so total_armor is the sum over the worn items and
    // independent of r.armor.
    const std::uint32_t armor = carries_armour(item->typ.kind) ? item->type_specific_val : 0;
    const bool weapon = item->typ.kind == Kind::Weapon;
    const std::uint32_t lo = weapon ? item->typ.min_dmg : 0;
    const std::uint32_t hi = weapon ? item->typ.max_dmg : 0;
    total_armor += armor;
    min_damage += lo;
    max_damage += hi;
    // Has to start as an array: pushing a two-part list onto a JSON object would insert a key and
    // value instead of a pair.
    Json attrs = Json::array();
    for (std::size_t k = 0; k < 5; ++k) {
      // An item lists only the attributes it has, while the summary below lists all five, zeros
      // included.
      if (item->attributes[k] == 0) continue;
      attrs.push_back({kAttributeNames[k], item->attributes[k]});
      item_sums[k] += item->attributes[k];
    }
    Json j;
    j["slot"] = kSlotNames[s];
    j["model_id"] = item->model_id;
    j["color"] = item->color;
    j["class"] =
        item->class_ ? Json(std::string(sim::class_name(sim::class_of(*item->class_)))) : Json(nullptr);
    // The limits overlap: model id 95 is both epic and legendary.
    j["is_epic"] = item->model_id >= 50;
    j["is_legendary"] = item->model_id >= 90;
    j["armor"] = armor;
    j["min_damage"] = lo;
    j["max_damage"] = hi;
    j["attributes"] = std::move(attrs);
    j["rune"] =
        item->rune
            ? Json::array({kRuneNames[static_cast<std::uint8_t>(item->rune->typ) - 31], item->rune->value})
            : Json(nullptr);
    j["enchantment"] = item->enchantment ? Json(enchantment_name(*item->enchantment)) : Json(nullptr);
    // An item without a gem slot and one with an empty slot both give null.
    j["gem"] = item->gem_slot && item->gem_slot->filled
                   ? Json::array({kGemNames[static_cast<std::uint8_t>(item->gem_slot->filled->typ)],
                                  item->gem_slot->filled->value})
                   : Json(nullptr);
    j["upgrades"] = item->upgrade_count;
    items.emplace_back(kSlotNames[s], std::move(j));
  }
  // Sorts by slot name and not by position, so Amulet comes first, then Belt and BreastPlate.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json item_list = Json::array();
  for (auto& [name, j] : items)
    item_list.push_back(std::move(j));
  Json item_attributes = Json::array();
  for (std::size_t k = 0; k < 5; ++k)
    item_attributes.push_back({kAttributeNames[k], item_sums[k]});

  const auto builds = sim::FighterBuild::for_character(state);
  const sim::BattleFighter you = sim::BattleFighter::from_build(builds.character);
  const sim::BattleFighter them = sim::equipment_bonuses(r);
  // Each side is a single fighter, passed as a pointer with a count of 1.
  const sim::SimOutcome outcome = sim::simulate_fight({&you, 1}, {&them, 1}, 1000, true);
  // When armour and both damage values are all 0, the player's fight values count as unknown.
  // "win_chance" and "them" are then null, so that no result based on zeros is shown.
  const bool fight_values = r.armor != 0 || r.min_damage != 0 || r.max_damage != 0;

  Json out;
  out["id"] = r.player_id;
  out["name"] = r.name;
  out["level"] = r.level;
  out["class"] = std::string(sim::class_name(sim::class_of(r.class_)));
  out["race"] = std::string(tovik_sf_core::command::name_of(r.race));
  out["honor"] = r.honor;
  out["rank"] = r.rank;
  out["guild"] = r.guild ? Json(*r.guild) : Json(nullptr);
  out["portrait"] = portrait_json(r.portrait);
  out["attributes"] = std::move(attributes);
  out["total_attributes"] = total_attributes;
  out["items"] = std::move(item_list);
  out["item_attributes"] = std::move(item_attributes);
  out["total_armor"] = total_armor;
  out["min_damage"] = min_damage;
  out["max_damage"] = max_damage;
  if (fight_values && outcome.fights > 0) {
    out["win_chance"] =
        static_cast<std::uint32_t>(std::clamp(std::round(outcome.win_ratio * 100), 0.0, 100.0));
  } else {
    out["win_chance"] = nullptr;
  }
  out["you"] = fighter_summary(you);
  out["them"] = fight_values ? fighter_summary(them) : Json(nullptr);
  std::uint64_t missing = 0;
  // Without a scrapbook nothing is compared and the count stays 0.
  if (state.character.scrapbook) {
    // Legendary items (model ids above 89) never go into the album.
    for (const auto& ident : player_album_idents(r.equipment)) {
      // The cheap test on the model id comes first and spares the album lookup for items that
      // never count.
      if (ident.model_id <= 89 && !album_has_ident(*state.character.scrapbook, ident)) ++missing;
    }
  }
  out["missing_scrapbook_items"] = missing;
  return out;
}

}  // namespace tovik_sf_lib::simulation
