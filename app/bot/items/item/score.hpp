#pragma once
// The item score: one number per item and class from the item's attributes, gem, armour and weapon
// damage under a set of class weights, and the small wearing rules that go with it (who may wear
// what, into which slots an item goes, epic and legendary, the extra hit points a rune still adds).
// Everything here but the weights lookup is pure and allocates nothing: it runs inside sort
// comparisons.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/config/bot_config.hpp"
#include "core/gamestate/items.hpp"

namespace tovik_sf_lib::bot::item {

using tovik_sf_core::command::AttributeType;
using tovik_sf_core::command::Class;
using tovik_sf_core::command::EquipmentSlot;
using tovik_sf_core::gamestate::Equipment;
using tovik_sf_core::gamestate::Item;
using ItemKind = tovik_sf_core::gamestate::ItemType::Kind;

struct Weights {
  double main = 3.0;
  double constitution = 1.5;
  double luck = 1.2;
  double other = 0.3;
  bool operator==(const Weights&) const = default;
};

inline constexpr Weights kDefaultItemWeights{};

// The bundle's weights of the class, else its general item weights, else the built-in ones.
Weights item_weights_for_class(Class c);

// Strength, Dexterity or Intelligence.
AttributeType class_main_attribute(Class c);
// [main attribute, Constitution, Luck].
std::array<AttributeType, 3> class_key_attributes(Class c);

double item_score(const Item& item, Class c, config::GearCompareMode mode, const Weights& weights);
// The sum over the non-empty items with the class's weights; 0 for an empty set.
double equipment_score(const Equipment& items, Class c, config::GearCompareMode mode);

bool class_may_wear(const Item& item, Class c);
// Epic from model 50, legendary from 90.
bool passes_restriction(const Item& item, config::EquipRestriction restriction);

// The slots an item may go to for the class, in order: at most two (an Assassin's weapon goes to
// 9 or 10), none for a kind that is not worn.
struct SlotList {
  std::array<EquipmentSlot, 2> slots{};
  std::uint8_t count = 0;
  const EquipmentSlot* begin() const { return slots.data(); }
  const EquipmentSlot* end() const { return slots.data() + count; }
  bool empty() const { return count == 0; }
};
SlotList item_slots(ItemKind kind, Class c);
// The one slot of an equipment kind, without the Assassin rule; none for other kinds.
std::optional<EquipmentSlot> single_slot(ItemKind kind);

// (item, slot) for every slot of `item_slots` when the class may wear the item.
void fitting_slots(const Item& item, Class c, std::vector<std::pair<const Item*, EquipmentSlot>>& out);

// The part of the item's extra-hit-points rune that still counts in `slot`: 15 over all ten slots.
std::uint8_t usable_hp_rune(const std::optional<Item>& item, const Equipment& worn, EquipmentSlot slot);

inline const std::optional<Item>& worn_in(const Equipment& worn, EquipmentSlot slot) {
  return worn[static_cast<std::size_t>(slot) - 1];
}

// Socket bytes: 0-6 a gem's GemType, 255 an empty socket, 254 no socket.
inline constexpr std::uint8_t kEmptySocket = 255;
inline constexpr std::uint8_t kNoSocket = 254;
inline std::uint8_t socket_byte(const Item& item) {
  if (!item.gem_slot) return kNoSocket;
  if (!item.gem_slot->filled) return kEmptySocket;
  return static_cast<std::uint8_t>(item.gem_slot->filled->typ);
}
inline bool has_socket(const Item& item) {
  return item.gem_slot.has_value();
}

}  // namespace tovik_sf_lib::bot::item
