/*
 * Condenses equipment, attributes, potions and account-wide bonuses into the numbers a fight
 * needs. for_character gathers raw values into builds, and from_build later sums them into a
 * fighter; equipment_bonuses reaches the same result from a looked-up player's ready totals. Both
 * routes share add_effects for enchantments and runes and health_of for health, so a change there
 * affects both kinds of fighter. Each fighter made also steps the calling thread's random
 * generator for its id, so code relying on a fixed seed must set it after building.
 */
#include "core/simulate/builders.hpp"

#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_core::simulate {
namespace {

using gamestate::Item;
using gamestate::ItemType;
using gamestate::RuneType;
using Kind = gamestate::ItemType::Kind;

constexpr std::size_t kWeaponSlot = 8;
constexpr std::size_t kShieldSlot = 9;
constexpr std::size_t kConstitution = 3;

// Truncates toward zero, unlike round_to_u32 in the basket code, so 99.99 becomes 99. NaN and
// negatives give 0.
std::uint32_t sat_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint32_t sat_u32(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

std::int64_t sat_i64(double v) {
  if (std::isnan(v)) return 0;
  // The literal 9223372036854775807.0 rounds to 2^63 as a double, one above the largest int64, so
  // `>=` is needed to keep that value away from the undefined cast.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) {
    // On overflow the operand signs decide the limit: different signs mean the true product was
    // negative.
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    // Addition overflows only when both operands have the same sign, so looking at b is enough.
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

double potion_factor(gamestate::PotionSize size) {
  switch (size) {
    case gamestate::PotionSize::Small:
      return 0.10;
    case gamestate::PotionSize::Medium:
      return 0.15;
    case gamestate::PotionSize::Large:
      return 0.25;
  }
  return 0;
}

bool has_eternal_life(const gamestate::ActivePotions& potions) {
  for (const auto& p : potions) {
    if (p && p->typ == gamestate::PotionType::EternalLife) return true;
  }
  return false;
}

// Health from total Constitution: class factor, level, Eternal Life, portal and rune percentages.
double health_of(std::uint32_t constitution, double factor, std::uint16_t level,
                 const gamestate::ActivePotions& potions, std::uint32_t portal_hp_bonus,
                 std::uint32_t rune_hp) {
  // Each step truncates and feeds the next, so the percentages compound and their order matters.
  // Constitution 1000, factor 5 and level 99 give 5000 * 100 = 500,000; Eternal Life makes
  // 625,000, a 10% portal bonus 687,500, and 5% from runes 721,875.
  std::int64_t h = sat_i64(static_cast<double>(constitution) * factor);
  h = sat_mul(h, static_cast<std::int64_t>(level) + 1);
  if (has_eternal_life(potions)) h = sat_i64(static_cast<double>(h) * 1.25);
  h = sat_add(h, sat_i64(static_cast<double>(h) * static_cast<double>(portal_hp_bonus) / 100.0));
  h = sat_add(h, sat_i64(static_cast<double>(h) * static_cast<double>(rune_hp) / 100.0));
  return static_cast<double>(h);
}

// Returns 255 both for no rune and for a rune that is not elemental damage; equipment_bonuses
// relies on that value to discard the rune's strength. The elements 0, 1, 2 use the same order as
// the resistances array.
std::uint8_t weapon_element(const std::optional<gamestate::Rune>& rune) {
  if (!rune) return 255;
  switch (rune->typ) {
    case RuneType::FireDamage:
      return 0;
    case RuneType::ColdDamage:
      return 1;
    case RuneType::LightningDamage:
      return 2;
    default:
      return 255;
  }
}

// Accumulator for one fighter's worn items, filled by calling add_effects once per item.
// Resistances are ordered fire, cold, lightning.
struct SlotEffects {
  double crit_bonus = 0;
  bool reaction = false;
  std::uint32_t rune_hp = 0;
  std::array<std::uint32_t, 3> resistances{};
};

// Enchantments and runes of one worn item; the same for built and looked-up fighters.
void add_effects(const Item& item, SlotEffects& fx) {
  if (item.enchantment) {
    const auto id = static_cast<std::uint8_t>(*item.enchantment);
    // Enchantments are assigned rather than added, so a second item with the same one changes
    // nothing, whereas rune values below add up over all items.
    if (id == 11) fx.crit_bonus = 0.05;
    if (id == 51) fx.reaction = true;
  }
  if (!item.rune) return;
  const std::uint32_t v = item.rune->value;
  switch (item.rune->typ) {
    case RuneType::ExtraHitPoints:
      fx.rune_hp += v;
      break;
    case RuneType::FireResistance:
      fx.resistances[0] += v;
      break;
    case RuneType::ColdResistence:
      fx.resistances[1] += v;
      break;
    case RuneType::LightningResistance:
      fx.resistances[2] += v;
      break;
    case RuneType::TotalResistence:
      for (auto& r : fx.resistances)
        r += v;
      break;
    default:
      break;
  }
}

// Selects the kinds whose type_specific_val counts as armour in from_build; a weapon's value must
// not enter that sum.
bool is_armour_piece(Kind k) {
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

void add_gem(const gamestate::Gem& gem, std::uint32_t value, Class c, std::array<std::uint64_t, 5>& to) {
  switch (gem.typ) {
    case gamestate::GemType::All:
      for (auto& a : to)
        a += value;
      break;
    case gamestate::GemType::Legendary:
      to[kConstitution] += value;
      // Added separately from Constitution, so the gem raises two attributes by its full value.
      to[class_main_attribute(c)] += value;
      break;
    default:
      // Uses the gem type's enum value as the attribute index, so the single-attribute gem types
      // must stay numbered 0 to 4 in attribute order.
      to[static_cast<std::size_t>(gem.typ)] += value;
      break;
  }
}

}  // namespace

Class class_of(gamestate::Class c) {
  // A plain numeric cast: the two enums must number their classes identically, and a class added
  // to one needs the same value in the other.
  return static_cast<Class>(static_cast<std::uint8_t>(c));
}

std::size_t class_main_attribute(Class c) {
  switch (c) {
    case Class::Warrior:
    case Class::BattleMage:
    case Class::Berserker:
    case Class::Paladin:
    case Class::Bloodweaver:
      return 0;
    case Class::Scout:
    case Class::Assassin:
    case Class::DemonHunter:
    case Class::PlagueDoctor:
      return 1;
    case Class::Mage:
    case Class::Druid:
    case Class::Bard:
    case Class::Necromancer:
      return 2;
  }
  // Reached for a value outside the enumerators, which the cast in class_of can produce. With no
  // default case, compilers can warn when a new class is not handled above.
  return 0;
}

double class_health_factor(Class c, bool is_companion) {
  switch (c) {
    case Class::Warrior:
      // Warrior is the one class whose factor depends on being a companion; the flag is ignored
      // for the others.
      return is_companion ? 6.1 : 5.0;
    case Class::Mage:
    case Class::Bard:
      return 2.0;
    case Class::BattleMage:
    case Class::Druid:
      return 5.0;
    case Class::Paladin:
      return 6.0;
    default:
      return 4.0;
  }
}

// A step function of pet level rather than a linear one: levels 1 to 99 all give 100 points, and
// nothing grows past level 200.
std::uint32_t pet_points(std::uint16_t level) {
  if (level == 0) return 0;
  if (level < 100) return 100;
  if (level < 150) return 150;
  if (level < 200) return 175;
  return 200;
}

gamestate::Equipment copy_equipment(const gamestate::Equipment& equipment) {
  gamestate::Equipment out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = equipment[i];
  return out;
}

FighterBuilds FighterBuild::for_character(const gamestate::GameState& state) {
  // Habitats Shadow, Light, Earth, Fire, Water feed Constitution, Dexterity, Intelligence, Luck, Strength.
  static constexpr std::array<std::size_t, 5> kFeeds = {3, 1, 2, 4, 0};
  std::array<double, 5> pet_bonus{};
  if (state.pets) {
    for (std::size_t h = 0; h < 5; ++h) {
      std::uint32_t points = 0;
      for (const auto& pet : state.pets->habitats[h].pets)
        points += pet_points(pet.level);
      // The integer division drops incomplete hundreds: pets at levels 50, 120 and 200 give 100 +
      // 150 + 200 = 450 points, hence 4 and a bonus of 0.04.
      pet_bonus[kFeeds[h]] = static_cast<double>(points / 100) / 100.0;
    }
  }
  const auto& ch = state.character;
  // Holds the bonuses that the character and companions share. It has to be complete before it is
  // copied below, since later changes would not reach the copies.
  FighterBuild base;
  base.pet_bonus = pet_bonus;
  base.portal_hp_bonus = state.dungeons.portal ? state.dungeons.portal->player_hp_bonus : 0;
  base.portal_dmg_bonus = state.guild ? state.guild->portal.damage_bonus : 0;
  base.gladiator_lvl =
      state.underworld
          ? state.underworld
                ->buildings[static_cast<std::size_t>(command::UnderworldBuildingType::GladiatorTrainer)]
                .level
          : 0;
  base.potions = ch.active_potions;

  FighterBuilds out;
  out.character = base;
  out.character.name = std::make_shared<const std::string>(ch.name);
  out.character.equipment = copy_equipment(ch.equipment);
  out.character.base_attributes = ch.attribute_basis;
  out.character.level = ch.level;
  out.character.fighter_class = class_of(ch.class_);
  out.character.is_companion = false;

  if (state.dungeons.companions) {
    auto& list = out.companions.emplace();
    // The index k selects the stored record, the name and the class at once, so all three must
    // keep the order Warrior, Mage, Scout.
    for (std::size_t k = 0; k < 3; ++k) {
      const auto& rec = (*state.dungeons.companions)[k];
      FighterBuild b = base;
      b.name =
          std::make_shared<const std::string>(fmt::format("{}'a {} companion", ch.name, kCompanionNames[k]));
      b.equipment = copy_equipment(rec.equipment);
      b.base_attributes = rec.attributes;
      // A stored level that does not fit 16 unsigned bits becomes 1 instead of wrapping to an
      // unrelated level.
      b.level = rec.level >= 0 && rec.level < 65536 ? static_cast<std::uint16_t>(rec.level) : 1;
      b.fighter_class = static_cast<Class>(k);
      b.is_companion = true;
      list[k] = std::move(b);
    }
  }
  return out;
}

// Makes two passes over the equipment: the first sums attributes and gems, the second collects
// armour, effects and weapons. Health comes last because it needs the final Constitution from one
// and the rune percentage from the other.
BattleFighter BattleFighter::from_build(const FighterBuild& build) {
  const Class c = build.fighter_class;
  std::array<std::uint64_t, 5> items{};
  std::array<std::uint64_t, 5> gems{};
  for (std::size_t slot = 0; slot < build.equipment.size(); ++slot) {
    const auto& item = build.equipment[slot];
    if (!item) continue;
    for (std::size_t k = 0; k < 5; ++k)
      items[k] += item->attributes[k];
    if (item->gem_slot && item->gem_slot->filled) {
      const auto& gem = *item->gem_slot->filled;
      std::uint64_t value = gem.value;
      // A gem in a weapon counts double, except for companions and Assassins. The 64-bit value
      // leaves room for the doubling before it is saturated.
      if (item->typ.kind == Kind::Weapon && !build.is_companion && c != Class::Assassin) value *= 2;
      // Bloodweaver gems are summed apart so that the class factor below applies to item
      // attributes alone; for other classes gems are part of the item sum.
      add_gem(gem, sat_u32(value), c, c == Class::Bloodweaver ? gems : items);
    }
  }
  // Extra share of the item sum: a BattleMage with 900 from items and gems gains 99, as 99.99 is
  // truncated.
  const double class_factor = (c == Class::BattleMage || c == Class::Bloodweaver) ? 0.1111 : 0.0;

  BattleFighter f;
  // The order is flat sums, then potion, then pets, each percentage taken from the running value.
  // A sum of 1000 with a Large potion becomes 1250, and a pet bonus of 0.04 adds 50 for 1300.
  for (std::size_t k = 0; k < 5; ++k) {
    const std::uint32_t item_sum = sat_u32(items[k]);
    std::uint32_t s =
        sat_u32(gems[k] + items[k] + build.base_attributes[k] +
                static_cast<std::uint64_t>(sat_u32(static_cast<double>(item_sum) * class_factor)));
    for (const auto& p : build.potions) {
      // Compares the potion type's enum value with the attribute index, so attribute potions must
      // be numbered in the same order. The break lets one potion at most count per attribute.
      if (p && static_cast<std::size_t>(p->typ) == k) {
        s = sat_u32(static_cast<std::uint64_t>(s) + sat_u32(static_cast<double>(s) * potion_factor(p->size)));
        break;
      }
    }
    f.attributes[k] =
        sat_u32(static_cast<std::uint64_t>(s) + sat_u32(static_cast<double>(s) * build.pet_bonus[k]));
  }

  SlotEffects fx;
  std::uint64_t armor = 0;
  // Kept when the slot is empty or holds something other than a weapon; element 254 differs from
  // the 255 of a weapon without an elemental rune.
  f.main_weapon = FighterWeapon{0, 0, 0, 254};
  f.second_weapon = FighterWeapon{0, 0, 0, 254};
  for (std::size_t slot = 0; slot < build.equipment.size(); ++slot) {
    const auto& item = build.equipment[slot];
    if (!item) continue;
    if (is_armour_piece(item->typ.kind)) armor += item->type_specific_val;
    add_effects(*item, fx);
    if (item->typ.kind == Kind::Weapon && (slot == kWeaponSlot || slot == kShieldSlot)) {
      FighterWeapon w{static_cast<double>(item->typ.min_dmg), static_cast<double>(item->typ.max_dmg),
                      item->rune ? item->rune->value : 0u, weapon_element(item->rune)};
      (slot == kWeaponSlot ? f.main_weapon : f.second_weapon) = w;
    }
  }

  f.health = health_of(f.attributes[kConstitution], class_health_factor(c, build.is_companion), build.level,
                       build.potions, build.portal_hp_bonus, fx.rune_hp);
  f.name = build.name;
  // Base 2.0 plus enchantment plus 0.11 per gladiator level: level 5 with the 0.05 enchantment
  // gives 2.60.
  f.crit_multiplier = (fx.crit_bonus + 2.0) + 0.11 * static_cast<double>(build.gladiator_lvl);
  f.damage_bonus = static_cast<double>(build.portal_dmg_bonus);
  // Keeps the low 32 bits of a fresh draw, so building twice from the same build normally gives
  // different ids.
  f.id = static_cast<std::uint32_t>(thread_next());
  f.armor = sat_u32(armor);
  f.resistances = fx.resistances;
  f.gladiator = build.gladiator_lvl;
  f.level = build.level;
  f.fighter_class = c;
  f.reaction_enchantment = fx.reaction;
  f.is_companion = build.is_companion;
  return f;
}

BattleFighter equipment_bonuses(const gamestate::OtherPlayer& player) {
  SlotEffects fx;
  std::uint8_t element = 255;
  std::uint32_t rune_value = 0;
  for (std::size_t slot = 0; slot < player.equipment.size(); ++slot) {
    const auto& item = player.equipment[slot];
    if (!item) continue;
    add_effects(*item, fx);
    if (slot == kWeaponSlot && item->rune) {
      element = weapon_element(item->rune);
      // A rune on the weapon that is not elemental damage must not pass on its value as weapon
      // damage, so it is zeroed here.
      rune_value = element == 255 ? 0 : item->rune->value;
    }
  }
  const Class c = class_of(player.class_);
  BattleFighter f;
  for (std::size_t k = 0; k < 5; ++k) {
    // These three parts are already totals, so gems, item attributes and attribute potions are not
    // applied again; the potions passed below matter only for Eternal Life.
    f.attributes[k] = sat_u32(static_cast<std::uint64_t>(player.attribute_basis[k]) +
                              player.attribute_additions[k] + player.attribute_pet_bonus[k]);
  }
  f.health = health_of(f.attributes[kConstitution], class_health_factor(c, false), player.level,
                       player.active_potions, player.portal_hp_bonus, fx.rune_hp);
  f.main_weapon = FighterWeapon{static_cast<double>(player.min_damage),
                                static_cast<double>(player.max_damage), rune_value, element};
  f.second_weapon = f.main_weapon;
  // The second weapon copies the main one's damage and rune value, but only an Assassin keeps its
  // element; other classes get the 254 that from_build uses for a hand without a weapon.
  f.second_weapon.element = c == Class::Assassin ? element : 254;
  f.armor = sat_u32(player.armor);
  f.crit_multiplier = (fx.crit_bonus + 2.0) + 0.11 * static_cast<double>(player.gladiator_lvl);
  f.damage_bonus = static_cast<double>(player.portal_dmg_bonus);
  f.gladiator = player.gladiator_lvl;
  f.level = player.level;
  f.fighter_class = c;
  f.is_companion = false;
  f.reaction_enchantment = fx.reaction;
  f.resistances = fx.resistances;
  f.id = static_cast<std::uint32_t>(thread_next());
  f.name = std::make_shared<const std::string>(player.name);
  return f;
}

void drop_fighter_builds(FighterBuilds& builds) {
  // Releases only this reference: fighters already built hold their own shared pointer and keep
  // their names. A fighter built from these builds afterwards would have a null name.
  builds.character.name.reset();
  if (builds.companions) {
    for (auto& b : *builds.companions)
      b.name.reset();
  }
}

}  // namespace tovik_sf_core::simulate
