/*
 * Decodes items from fixed groups of server numbers, and turns decoded items into debug text,
 * command identifiers and blacksmith prices. Item::parse does the central work: it settles the
 * kind from the type and sub type numbers, then adds socket, class, attributes, colour and prices.
 * The slot, list, equipment and shop readers cut their input into groups, call it for each and
 * differ in how they treat empty or failing groups. The raw model number and the wire type are
 * kept or rebuilt so that an item can be named to the server again. Unknown kinds are logged and
 * kept as Unknown, while missing numbers are errors.
 */
#include "core/gamestate/items.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

// Looked up once and kept for the life of the program.
spdlog::logger& items_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::items");
  return *logger;
}

using Kind = ItemType::Kind;

// Indexed by the numeric value of the kind, so the order must follow ItemType::Kind exactly; a new
// kind needs its entry at the same position here and in the wire type table.
constexpr std::array<std::string_view, 25> kKindNames = {
    "Hat",
    "BreastPlate",
    "Gloves",
    "FootWear",
    "Weapon",
    "Amulet",
    "Belt",
    "Ring",
    "Talisman",
    "Shield",
    "Shard",
    "Potion",
    "Scrapbook",
    "DungeonKey",
    "Gem",
    "PetItem",
    "QuickSandGlass",
    "HeartOfDarkness",
    "WheelOfFortune",
    "Mannequin",
    "Resource",
    "ToiletKey",
    "Gral",
    "EpicItemBag",
    "Unknown",
};

// Wire type of each kind, in kind order.
constexpr std::array<std::uint8_t, 25> kWireTypes = {6,  3,  5,  4,  1,  8,  7,  9,  10, 2,  11, 12, 13,
                                                     11, 15, 16, 17, 18, 19, 20, 12, 11, 17, 11, 0};

// Golden eggs and nests print no habitat, because the one stored with them is only a filler. The
// return after the switch covers values outside the enumeration.
std::string pet_item_text(const PetItemType& p) {
  switch (p.kind) {
    case PetItemType::Kind::Egg:
      return fmt::format("Egg({})", command::name_of(p.habitat));
    case PetItemType::Kind::SpecialEgg:
      return fmt::format("SpecialEgg({})", command::name_of(p.habitat));
    case PetItemType::Kind::GoldenEgg:
      return "GoldenEgg";
    case PetItemType::Kind::Nest:
      return "Nest";
    case PetItemType::Kind::Fruit:
      return fmt::format("Fruit({})", command::name_of(p.habitat));
  }
  return "Unknown";
}

// For these kinds Item::parse takes the class from the thousands of the sub type. Amulets, rings
// and talismans are equipment too but carry no class.
bool is_class_bound(Kind kind) {
  switch (kind) {
    case Kind::Hat:
    case Kind::BreastPlate:
    case Kind::Gloves:
    case Kind::FootWear:
    case Kind::Weapon:
    case Kind::Belt:
    case Kind::Shield:
      return true;
    default:
      return false;
  }
}

// The accepted numbers are the enumerator values themselves, so the list guards the cast. Any
// other number, 0 included, gives no enchantment and is passed to note_unknown.
std::optional<Enchantment> enchantment_from(std::int64_t number) {
  switch (number) {
    case 11:
    case 31:
    case 41:
    case 51:
    case 61:
    case 71:
    case 81:
    case 91:
    case 101:
      return static_cast<Enchantment>(number);
    default:
      note_unknown("item enchantment", number);
      return std::nullopt;
  }
}

// Follows the same scheme as member_potion in the guild code, so the two must change together. Sub
// type 9 is Medium with remainder 4, so Constitution; 13 is Large with remainder 3, so
// Intelligence.
std::optional<Potion> potion_from(std::uint8_t s) {
  if (s == 16) return Potion{PotionType::EternalLife, PotionSize::Large, std::nullopt};
  if (s < 1 || s > 15) return std::nullopt;
  const auto size = s <= 5 ? PotionSize::Small : (s <= 10 ? PotionSize::Medium : PotionSize::Large);
  static constexpr std::array<PotionType, 5> kByRemainder = {PotionType::Luck, PotionType::Strength,
                                                             PotionType::Dexterity, PotionType::Intelligence,
                                                             PotionType::Constitution};
  return Potion{kByRemainder[s % 5], size, std::nullopt};
}

// Unsigned addition wraps past 32 bits, so oversized attribute values never cause undefined
// behaviour, but the total is not capped either.
void add_wrapping(std::uint32_t& target, std::uint32_t value) {
  target += value;
}

}  // namespace

TSF_GS_DEFINE_NAME_OF(PotionType, TSF_POTION_TYPES)
TSF_GS_DEFINE_NAME_OF(PotionSize, TSF_POTION_SIZES)
TSF_GS_DEFINE_NAME_OF(GemType, TSF_GEM_TYPES)
TSF_GS_DEFINE_NAME_OF(PetItemType::Kind, TSF_PET_ITEM_KINDS)
TSF_GS_DEFINE_NAME_OF(ResourceType, TSF_RESOURCE_TYPES)
TSF_GS_DEFINE_NAME_OF(Enchantment, TSF_ENCHANTMENTS)
TSF_GS_DEFINE_NAME_OF(RuneType, TSF_RUNE_TYPES)

std::optional<std::uint8_t> equipment_slot_of(ItemType::Kind kind) {
  using Kind = ItemType::Kind;
  // Slots run from 1 to 10 and do not follow the order of the kinds: the weapon comes fifth among
  // the kinds but sits in slot 9. Kinds that cannot be worn have no slot.
  switch (kind) {
    case Kind::Hat:
      return 1;
    case Kind::BreastPlate:
      return 2;
    case Kind::Gloves:
      return 3;
    case Kind::FootWear:
      return 4;
    case Kind::Amulet:
      return 5;
    case Kind::Belt:
      return 6;
    case Kind::Ring:
      return 7;
    case Kind::Talisman:
      return 8;
    case Kind::Weapon:
      return 9;
    case Kind::Shield:
      return 10;
    default:
      return std::nullopt;
  }
}

// There is no range check, so the kind must be a real enumerator.
std::string_view kind_name(Kind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

namespace {

// The unary plus promotes small integers to int; without it an 8-bit value could be formatted as a
// character.
template <typename T>
void text_number(std::string& out, T value) {
  fmt::format_to(std::back_inserter(out), "{}", +value);
}

// Array index 0 belongs to attribute type 1, hence the a + 1. Item::parse uses the same shift when
// it stores attributes.
void text_attributes(std::string& out, const std::array<std::uint32_t, 5>& values) {
  out += '{';
  for (std::size_t a = 0; a < values.size(); ++a) {
    if (a) out += ", ";
    out += command::name_of(static_cast<command::AttributeType>(a + 1));
    out += ": ";
    text_number(out, values[a]);
  }
  out += '}';
}

// "Some(<name>)" or "None", as the debug text writes an optional enumeration.
template <typename T>
void text_optional_name(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  out += name_of(*value);
  out += ')';
}

}  // namespace

// Kinds with data of their own print it in braces or brackets; the rest fall through to the bare
// kind name. A doubled brace in a format string prints as a single one.
std::string ItemType::debug_text() const {
  switch (kind) {
    case Kind::Weapon:
      return fmt::format("Weapon {{ min_dmg: {}, max_dmg: {} }}", min_dmg, max_dmg);
    case Kind::Shield:
      return fmt::format("Shield {{ block_chance: {} }}", block_chance);
    case Kind::Shard:
      return fmt::format("Shard {{ piece: {} }}", piece);
    case Kind::Potion:
      // An expiry is shown as a timestamp in the local time zone. Potions from potion_from have
      // none and show "None".
      return fmt::format(
          "Potion(Potion {{ typ: {}, size: {}, expires: {} }})", name_of(potion.typ), name_of(potion.size),
          potion.expires ? datetime_to_rfc3339(LocalDateTime{*potion.expires}, local_time_zone())
                         : std::string("None"));
    case Kind::DungeonKey:
      return fmt::format("DungeonKey {{ id: {}, shadow_key: {} }}", id, shadow_key);
    case Kind::Gem:
      return fmt::format("Gem(Gem {{ typ: {}, value: {} }})", name_of(gem.typ), gem.value);
    case Kind::PetItem:
      return fmt::format("PetItem {{ typ: {} }}", pet_item_text(pet_item));
    case Kind::Resource:
      return fmt::format("Resource {{ amount: {}, typ: {} }}", amount, name_of(resource));
    case Kind::Unknown:
      return fmt::format("Unknown({})", unknown);
    default:
      return std::string(kind_name(kind));
  }
}

// Appends without clearing out, so a caller can join several items in one string. The field order
// and spacing are part of the text's form.
void append_debug_text(std::string& out, const Item& item) {
  out += "Item { typ: ";
  out += item.typ.debug_text();
  out += ", price: ";
  text_number(out, item.price);
  out += ", mushroom_price: ";
  text_number(out, item.mushroom_price);
  out += ", full_model_id: ";
  text_number(out, item.full_model_id);
  out += ", model_id: ";
  text_number(out, item.model_id);
  out += ", class: ";
  text_optional_name(out, item.class_);
  out += ", type_specific_val: ";
  text_number(out, item.type_specific_val);
  out += ", attributes: ";
  text_attributes(out, item.attributes);
  out += ", gem_slot: ";
  // The slot has two levels: no slot at all prints None, a slot without a gem prints Some(Empty),
  // and a gem prints its type and value.
  if (!item.gem_slot) {
    out += "None";
  } else if (!item.gem_slot->filled) {
    out += "Some(Empty)";
  } else {
    fmt::format_to(std::back_inserter(out), "Some(Filled(Gem {{ typ: {}, value: {} }}))",
                   name_of(item.gem_slot->filled->typ), item.gem_slot->filled->value);
  }
  out += ", rune: ";
  if (item.rune)
    fmt::format_to(std::back_inserter(out), "Some(Rune {{ typ: {}, value: {} }})", name_of(item.rune->typ),
                   unsigned{item.rune->value});
  else
    out += "None";
  out += ", enchantment: ";
  text_optional_name(out, item.enchantment);
  out += ", color: ";
  text_number(out, item.color);
  out += ", upgrade_count: ";
  text_number(out, item.upgrade_count);
  out += ", item_quality: ";
  text_number(out, item.item_quality);
  out += ", is_washed: ";
  out += item.is_washed ? "true" : "false";
  out += " }";
}

// Keeps the low 16 bits and then the last three decimal digits. For 67589 the low bits are 2053,
// which gives model 53; the 2 in front is the class that Item::parse reads separately.
Read<std::uint16_t> read_model_id(std::span<const std::int64_t> numbers) {
  auto raw = read_number(numbers, 3, "item model id");
  if (!raw) return std::unexpected(raw.error());
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(*raw) & 0xFFFF) % 1000);
}

// Expects a class already counted from 0. A number outside 0 to 12 is noted under the given name
// and gives no class, so the caller can carry on.
std::optional<Class> read_class(std::int64_t converted, std::string_view name) {
  if (converted >= 0 && converted <= 12) return static_cast<Class>(converted);
  note_unknown(name, converted);
  return std::nullopt;
}

// The last digit of a code from 10 to 40 is the gem type: 23 gives type 3, while a last digit of
// 7, 8 or 9 gives none. Codes below 2 return quietly; the remaining ones are logged, which is the
// only use of power.
std::optional<GemType> gem_type_from(std::int64_t code, std::int64_t power) {
  if (code < 2) return std::nullopt;
  if (code >= 10 && code <= 40) {
    const auto rest = code % 10;
    if (rest < 7) return static_cast<GemType>(rest);
    return std::nullopt;
  }
  items_log().warn("Unknown gem: {} - {}", code, power);
  return std::nullopt;
}

// With low_bits the upper bits are cut off first, so 65541 gives 5. Without it the same number
// does not fit 16 bits and becomes 0.
Read<std::uint16_t> read_u16_with(std::span<const std::int64_t> numbers, std::size_t index,
                                  std::string_view name, bool low_bits) {
  auto raw = read_number(numbers, index, name);
  if (!raw) return std::unexpected(raw.error());
  const std::int64_t converted =
      low_bits ? static_cast<std::int64_t>(static_cast<std::uint64_t>(*raw) & 0xFFFF) : *raw;
  return fit_or<std::uint16_t>(converted, name, 0);
}

// A number that is no race is an error here, not a fallback, and the message carries the raw
// value.
Read<command::Race> read_race(std::span<const std::int64_t> numbers) {
  auto raw = read_number(numbers, 18, "char race");
  if (!raw) return std::unexpected(raw.error());
  if (auto race = command::enum_from_number<command::Race>(*raw)) return *race;
  return std::unexpected(GameError::parsing_error("char race", fmt::format("{}", *raw)));
}

// Unlike read_class, this takes numbers counted from 1, so 1 to 13 become 0 to 12, and anything
// else is an error rather than a missing class.
Read<Class> read_character_class(std::span<const std::int64_t> numbers) {
  auto raw = read_number(numbers, 20, "character class");
  if (!raw) return std::unexpected(raw.error());
  // The server counts classes from 1; "minus one" of the smallest number must not overflow.
  if (*raw >= 1 && *raw <= 13) return static_cast<Class>(*raw - 1);
  return std::unexpected(GameError::parsing_error("character class", fmt::format("{}", *raw)));
}

// Only 0 to 255 is accepted; 256 is reported as an error instead of being cut or replaced.
Read<std::uint8_t> read_portal_dmg_bonus(std::span<const std::int64_t> numbers) {
  auto raw = read_number(numbers, 26, "portal dmg bonus");
  if (!raw) return std::unexpected(raw.error());
  if (std::in_range<std::uint8_t>(*raw)) return static_cast<std::uint8_t>(*raw);
  return std::unexpected(GameError::parsing_error("portal dmg bonus", fmt::format("{}", *raw)));
}

// There are three outcomes: an error when a needed number is missing, an empty optional for an
// empty slot, and otherwise an item. Faulty details such as an unknown attribute kind are logged
// and skipped, so they do not cost the whole item.
Read<std::optional<Item>> Item::parse(std::span<const std::int64_t> n) {
  auto raw_type = read_number(n, 0, "item type");
  if (!raw_type) return std::unexpected(raw_type.error());
  auto raw_sub = read_number(n, 3, "item sub type");
  if (!raw_sub) return std::unexpected(raw_sub.error());
  // Only the low byte of the type counts, so 257 is read as 1. The sub type is kept in two widths:
  // 16 bits for class, keys and pets, 8 bits for potions and resources.
  const auto t = static_cast<std::uint8_t>(static_cast<std::uint64_t>(*raw_type) & 0xFF);
  const auto sub16 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*raw_sub) & 0xFFFF);
  const auto sub8 = static_cast<std::uint8_t>(static_cast<std::uint64_t>(*raw_sub) & 0xFF);
  // Type 0 marks an empty slot. Both reads above come first, so a group with fewer than four
  // numbers is an error even when its type is 0.
  if (t == 0) return std::optional<Item>{};

  ItemType typ;
  // An empty label means the kind was recognised. The cases set it instead of returning, so an
  // unknown item still gets its price, model and other common fields.
  std::string_view unknown_label;
  auto unknown = [&](std::string_view label) { unknown_label = label; };
  switch (t) {
    case 1: {
      typ.kind = Kind::Weapon;
      auto lo = read_u32_or(n, 5, "weapon min dmg", 0);
      if (!lo) return std::unexpected(lo.error());
      auto hi = read_u32_or(n, 6, "weapon max dmg", 0);
      if (!hi) return std::unexpected(hi.error());
      typ.min_dmg = *lo;
      typ.max_dmg = *hi;
      break;
    }
    case 2: {
      typ.kind = Kind::Shield;
      auto block = read_u32_or(n, 5, "shield block chance", 0);
      if (!block) return std::unexpected(block.error());
      typ.block_chance = *block;
      break;
    }
    case 3:
      typ.kind = Kind::BreastPlate;
      break;
    case 4:
      typ.kind = Kind::FootWear;
      break;
    case 5:
      typ.kind = Kind::Gloves;
      break;
    case 6:
      typ.kind = Kind::Hat;
      break;
    case 7:
      typ.kind = Kind::Belt;
      break;
    case 8:
      typ.kind = Kind::Amulet;
      break;
    case 9:
      typ.kind = Kind::Ring;
      break;
    case 10:
      typ.kind = Kind::Talisman;
      break;
    case 13:
      typ.kind = Kind::Scrapbook;
      break;
    case 18:
      typ.kind = Kind::HeartOfDarkness;
      break;
    case 19:
      typ.kind = Kind::WheelOfFortune;
      break;
    case 20:
      typ.kind = Kind::Mannequin;
      break;
    case 11: {
      const auto s = sub16;
      // The groups do not overlap, and whatever they leave over is a shard: 17 is a normal key, 55
      // a shadow key, and 12 a shard with piece 12.
      if ((s >= 1 && s <= 11) || s == 17 || s == 19 || s == 22 || s == 69 || s == 70) {
        typ.kind = Kind::DungeonKey;
        typ.id = s;
      } else if (s == 20) {
        typ.kind = Kind::ToiletKey;
      } else if (s == 10000) {
        typ.kind = Kind::EpicItemBag;
      } else if ((s >= 51 && s <= 64) || s == 67 || s == 68) {
        typ.kind = Kind::DungeonKey;
        typ.id = s;
        typ.shadow_key = true;
      } else {
        typ.kind = Kind::Shard;
        typ.piece = s;
      }
      break;
    }
    case 12: {
      // Potions cover 1 to 16 and resources 17 to 21. What remains is 0, labelled as a potion
      // problem, or a number above 21, labelled as a resource problem.
      if (auto potion = potion_from(sub8)) {
        typ.kind = Kind::Potion;
        typ.potion = *potion;
      } else if (sub8 >= 17 && sub8 <= 21) {
        typ.kind = Kind::Resource;
        typ.resource = static_cast<ResourceType>(sub8);
      } else {
        unknown(sub8 == 0 ? "potion type" : "resource type");
      }
      break;
    }
    case 15: {
      auto power = read_u32_or(n, 16, "gem pwr", 0);
      if (!power) return std::unexpected(power.error());
      // The full sub type is passed on here, not its low bits, so a number with higher bits set is
      // not taken for a gem code.
      if (auto gem = gem_type_from(*raw_sub, *power)) {
        typ.kind = Kind::Gem;
        typ.gem = Gem{*gem, *power};
      } else {
        unknown("gem type");
      }
      break;
    }
    case 16: {
      const auto s = sub16;
      PetItemType pet;
      // Each range of five maps to the habitats by subtracting its start: 13 is a special egg with
      // habitat 13 - 11 = 2.
      if (s >= 1 && s <= 5) {
        pet = {PetItemType::Kind::Egg, static_cast<HabitatType>(s - 1)};
      } else if (s >= 11 && s <= 15) {
        pet = {PetItemType::Kind::SpecialEgg, static_cast<HabitatType>(s - 11)};
      } else if (s >= 31 && s <= 35) {
        pet = {PetItemType::Kind::Fruit, static_cast<HabitatType>(s - 31)};
      } else if (s == 21) {
        // The habitat has to hold something; golden eggs and nests use Shadow, which the debug
        // text leaves out.
        pet = {PetItemType::Kind::GoldenEgg, HabitatType::Shadow};
      } else if (s == 22) {
        pet = {PetItemType::Kind::Nest, HabitatType::Shadow};
      } else {
        // The break below leaves the outer switch before the kind is set, so pet is discarded.
        unknown("pet item");
        break;
      }
      typ.kind = Kind::PetItem;
      typ.pet_item = pet;
      break;
    }
    case 17:
      // Only sub type 4 is told apart; every other one counts as an hourglass.
      typ.kind = sub16 == 4 ? Kind::Gral : Kind::QuickSandGlass;
      break;
    default:
      unknown("main ident");
      break;
  }
  // Everything decoded so far about the kind is replaced, but the type byte is kept so that
  // wire_type_of can return it later. The log shows at most the first twelve numbers.
  if (!unknown_label.empty()) {
    const auto shown = n.first(std::min<std::size_t>(n.size(), 12));
    items_log().warn("Could not parse item of type {}: {} is faulty, raw {}", t, unknown_label,
                     bracket_list(shown));
    typ = ItemType::of(Kind::Unknown);
    typ.unknown = t;
  }

  Item item;
  item.typ = typ;

  auto enchant = read_number(n, 2, "item enchantment");
  if (!enchant) return std::unexpected(enchant.error());
  item.enchantment = enchantment_from(*enchant);

  auto socket = read_number(n, 1, "gem slot val");
  if (!socket) return std::unexpected(socket.error());
  auto power = read_number(n, 16, "gem pwr");
  if (!power) return std::unexpected(power.error());
  // 0 means no socket and 1 an empty one, so the power is ignored for both. For other codes the
  // power must fit 32 bits before it is cast; if it does not, the item stays without a socket.
  const auto c = *socket;
  if (c == 0) {
    item.gem_slot.reset();
  } else if (c == 1) {
    item.gem_slot = GemSlot{};
  } else if (!std::in_range<std::uint32_t>(*power)) {
    items_log().warn("Invalid gem power {}", *power);
  } else if (c >= 10 && c <= 40) {
    // As in gem_type_from, the last digit is the type: code 24 with power 50 is a gem of type 4
    // and value 50. A last digit from 7 to 9 leaves the socket empty.
    const auto rest = c % 10;
    item.gem_slot =
        rest < 7 ? GemSlot{Gem{static_cast<GemType>(rest), static_cast<std::uint32_t>(*power)}} : GemSlot{};
  } else {
    items_log().warn("Unknown gem: {} - {}", c, *power);
    item.gem_slot = GemSlot{};
  }

  // The thousands of the sub type are the class and the rest is the model: 3053 is class 3, model
  // 53. Quotients above 12 leave the class empty and are noted.
  if (is_class_bound(typ.kind)) {
    const auto quotient = sub16 / 1000;
    if (quotient < 13) {
      item.class_ = static_cast<Class>(quotient);
    } else {
      note_unknown("item class", quotient);
    }
  }

  // The fallback is the highest price, so a number that does not fit does not make the item look
  // free.
  auto price = read_u32_or(n, 13, "item price", 0xFFFFFFFFu);
  if (!price) return std::unexpected(price.error());
  item.price = *price;

  // Equipment has three attribute pairs, with the kinds at 7 to 9 and their values at 10 to 12. A
  // bad pair is skipped by itself and the others still count.
  if (typ.is_equipment()) {
    for (std::size_t i = 0; i < 3; ++i) {
      auto kind = read_number(n, 7 + i, "item atr typ");
      if (!kind) return std::unexpected(kind.error());
      auto value = read_number(n, 10 + i, "item atr val");
      if (!value) return std::unexpected(value.error());
      if (*kind < 0) {
        items_log().warn("Invalid attribute typ: {}, {}", *kind, typ.debug_text());
        continue;
      }
      if (!std::in_range<std::uint32_t>(*value)) {
        items_log().warn("Invalid attribute value: {}, {}", *value, typ.debug_text());
        continue;
      }
      const auto v = static_cast<std::uint32_t>(*value);
      auto& a = item.attributes;
      switch (*kind) {
        // Kind 0 is an unused pair; its value has still been range-checked above.
        case 0:
          break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
          // Kinds 1 to 5 become indexes 0 to 4. Values are added, so two pairs of the same kind
          // sum up.
          add_wrapping(a[static_cast<std::size_t>(*kind - 1)], v);
          break;
        case 6:
          // Kind 6 raises all five attributes by the same value.
          for (auto& x : a)
            add_wrapping(x, v);
          break;
        case 21:
        case 22:
        case 23:
          // Kinds 21 to 23 raise one of the first three attributes plus the last two. Kind 22 with
          // value 40 adds 40 at indexes 1, 3 and 4.
          add_wrapping(a[static_cast<std::size_t>(*kind - 21)], v);
          add_wrapping(a[3], v);
          add_wrapping(a[4], v);
          break;
        default:
          // Rune kinds are the enumerator values themselves. An item holds one rune, so a later
          // rune pair replaces an earlier one.
          if (*kind >= 31 && *kind <= 42) {
            if (v <= 255) {
              item.rune = Rune{static_cast<RuneType>(*kind), static_cast<std::uint8_t>(v)};
            } else {
              items_log().warn("Rune value too big for a u8: {}", v);
            }
          } else {
            const auto cls =
                item.class_ ? fmt::format("Some({})", command::name_of(*item.class_)) : std::string("None");
            items_log().warn("Unhandled item val: {} -> {} for {} {}", *kind, v, cls, typ.debug_text());
          }
      }
    }
  }

  auto model = read_model_id(n);
  if (!model) return std::unexpected(model.error());
  item.model_id = *model;

  item.color = 1;
  // Only models up to 49 that are not talismans get a computed colour; others keep 1. The size
  // test is needed because the loop indexes up to 12 without a checked read. A sum of 23 leaves 3,
  // which is colour 4.
  if (item.model_id <= 49 && typ.kind != Kind::Talisman && n.size() >= 13) {
    std::uint64_t sum = 0;  // wraps like the server's signed sum, without undefined overflow
    for (std::size_t i = 5; i <= 12; ++i)
      sum += static_cast<std::uint64_t>(n[i]);
    const auto signed_sum = static_cast<std::int64_t>(sum);
    const auto rest = signed_sum % 5;
    // A negative remainder keeps the first colour: colours run from 1 to 5.
    item.color = rest >= 0 ? static_cast<std::uint8_t>(rest + 1) : 1;
  }

  // Index 5 is read again for every kind, so a weapon holds the same number as its minimum damage
  // and a shield as its block chance.
  auto specific = read_u32_or(n, 5, "effect value", 0);
  if (!specific) return std::unexpected(specific.error());
  item.type_specific_val = *specific;
  auto mushrooms = read_u32_or(n, 14, "mushroom price", 0xFFFFFFFFu);
  if (!mushrooms) return std::unexpected(mushrooms.error());
  item.mushroom_price = *mushrooms;
  // The fallback 255 lies above the highest count blacksmith_upgrade_cost accepts, so such an item
  // has no upgrade price.
  auto upgrades = read_u8_or(n, 15, "upgrade count", 255);
  if (!upgrades) return std::unexpected(upgrades.error());
  item.upgrade_count = *upgrades;
  auto quality = read_u32_or(n, 17, "item quality", 0);
  if (!quality) return std::unexpected(quality.error());
  item.item_quality = *quality;
  auto washed = read_i32(n, 18, "is washed");
  if (!washed) return std::unexpected(washed.error());
  item.is_washed = *washed != 0;
  // Keeps the sub type whole, with the class still in it, because item_ident sends this number and
  // not the shortened model_id.
  auto full = read_u32_or(n, 3, "raw model id", 0);
  if (!full) return std::unexpected(full.error());
  item.full_model_id = *full;
  return std::optional<Item>(item);
}

// Empty slots stay in the result, so an index still names the slot. The first failing group ends
// the call with its error, and numbers that do not fill a whole group at the end are ignored.
Read<std::vector<std::optional<Item>>> Item::parse_slots(std::span<const std::int64_t> numbers) {
  std::vector<std::optional<Item>> out;
  out.reserve(numbers.size() / kItemNumbers);
  for (std::size_t at = 0; at + kItemNumbers <= numbers.size(); at += kItemNumbers) {
    auto item = parse(numbers.subspan(at, kItemNumbers));
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

// Empty and failing groups are both left out, so positions in the result no longer match slots.
// Use parse_slots where the slot or the error matters.
std::vector<Item> Item::parse_all(std::span<const std::int64_t> numbers) {
  std::vector<Item> out;
  for (std::size_t at = 0; at + kItemNumbers <= numbers.size(); at += kItemNumbers) {
    auto item = parse(numbers.subspan(at, kItemNumbers));
    if (item && item->has_value()) out.push_back(**item);
  }
  return out;
}

// The input must be whole groups. Fewer groups than slots leave the remaining slots empty, and
// groups beyond the last slot are not read.
Read<Equipment> parse_equipment(std::span<const std::int64_t> numbers) {
  if (numbers.size() % kItemNumbers != 0)
    return std::unexpected(GameError::parsing_error("Invalid Equipment", bracket_list(numbers)));
  Equipment out{};
  const auto groups = std::min<std::size_t>(numbers.size() / kItemNumbers, out.size());
  for (std::size_t i = 0; i < groups; ++i) {
    auto item = Item::parse(numbers.subspan(i * kItemNumbers, kItemNumbers));
    if (!item) return std::unexpected(item.error());
    out[i] = std::move(*item);
  }
  return out;
}

// Every place in a shop has to hold an item, so an empty group is an error here although
// Item::parse accepts it.
Read<Shop> parse_shop_items(std::span<const std::int64_t> numbers, command::ShopType typ) {
  Shop shop;
  shop.typ = typ;
  for (std::size_t i = 0; i < shop.items.size(); ++i) {
    const auto at = i * kItemNumbers;
    // subspan must not start past the end, so this test has to come first. A start exactly at the
    // end passes and gives an empty rest, on which the item type cannot be read.
    if (numbers.size() < at) return std::unexpected(too_short("shop item", at, numbers));
    const auto rest = numbers.subspan(at);
    // The last group may be shorter than a full one; Item::parse then decides whether the numbers
    // suffice.
    auto item = Item::parse(rest.first(std::min(rest.size(), kItemNumbers)));
    if (!item) return std::unexpected(item.error());
    if (!item->has_value()) return std::unexpected(GameError::parsing_error("shop item", bracket_list(rest)));
    shop.items[i] = **item;
  }
  return shop;
}

// Several kinds share a type: shards, dungeon keys, toilet keys and epic bags all give 11, so only
// the full model number tells them apart. Unknown items return the byte they came with.
std::uint8_t wire_type_of(const ItemType& typ) {
  if (typ.kind == Kind::Unknown) return typ.unknown;
  return kWireTypes[static_cast<std::size_t>(typ.kind)];
}

// Type, full model number and both prices together identify the item, so all four must still be as
// received.
ItemCommandIdent item_ident(const Item& item) {
  return ItemCommandIdent{wire_type_of(item.typ), item.full_model_id, item.price, item.mushroom_price};
}

// Carries the same four values into the command namespace's own type.
command::ItemCommandIdent command_ident(const Item& item) {
  const auto ident = item_ident(item);
  return {ident.typ, ident.full_model_id, ident.price, ident.mush_price};
}

// Turns the highest attribute into a base amount b and scales it by two percentages that depend on
// the upgrade count. A hat with a single attribute of 100 and three upgrades: 100 is reduced to
// 75, b is floor(75^1.2) = 177, m is 300 and r is 50, so it costs 531 metal and 88 arcane.
std::optional<UpgradeCost> blacksmith_upgrade_cost(const Item& item) {
  // Counts from 0 to 19 have a price; from 20 on there is none.
  const unsigned u = item.upgrade_count;
  // The blacksmith takes no rings.
  if (u > 19 || !item.typ.is_equipment() || item.typ.kind == Kind::Ring) return std::nullopt;
  const auto& a = item.attributes;
  const auto n =
      static_cast<unsigned>(std::count_if(a.begin(), a.end(), [](std::uint32_t x) { return x != 0; }));
  // Only the highest attribute counts, not the sum; how many are non-zero matters through n. With
  // none, v and both costs are 0, which is a price and not an empty result.
  double v = static_cast<double>(*std::max_element(a.begin(), a.end()));
  if (n == 4 || n == 5) v *= 1.2;
  bool doubled = false;
  // The attribute is halved before the power and the costs are doubled at the end. The two do not
  // cancel out, because the exponent 1.2 makes the halved value cost less than half. Halving also
  // comes before the limit of 66 below, so 120 becomes 60 and is not reduced further.
  if (item.typ.kind == Kind::Weapon && (item.class_ == Class::Mage || item.class_ == Class::Scout)) {
    v *= 0.5;
    doubled = true;
  }
  // The reduction applies only above 66, so the result drops at the limit: 66 stays 66, while 67
  // becomes 51.
  if (n == 1 && v > 66.0) v = std::ceil(v * 0.75);
  const double b = std::floor(std::pow(std::round(v), 1.2));
  const double base = n == 1 ? 25.0 : (n == 2 ? 50.0 : 75.0);
  double m = 0;
  double r = 0;
  // m is the metal percentage and r the arcane one. The first upgrade needs no arcane. Counts 8
  // and 9 do not follow the formulas around them: m goes 500, 600, 750, 800 for counts 7 to 10,
  // and r goes 6, 8, 10, 12 times base.
  if (u == 0) {
    m = 150;
    r = 0;
  } else if (u == 1) {
    m = 200;
    r = 1;
  } else if (u <= 7) {
    m = 150 + 50.0 * u;
    r = base * (u - 1);
  } else if (u == 8) {
    m = 600;
    r = base * 8;
  } else if (u == 9) {
    m = 750;
    r = base * 10;
  } else {
    m = 300 + 50.0 * u;
    r = base * (2.0 * u - 8);
  }
  // Casting a double outside the 64-bit range is undefined in C++, so the ends are clamped first;
  // the limit is 2^63, which is itself already too large.
  auto to_i64 = [](double x) -> std::int64_t {
    if (std::isnan(x)) return 0;
    if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
  };
  std::int64_t metal = to_i64(std::floor(b * m / 100));
  std::int64_t arcane = to_i64(std::floor(b * r / 100));
  if (doubled) {
    // Shifting left by one; a value past the top saturates rather than overflowing.
    auto twice = [](std::int64_t x) {
      std::int64_t out = 0;
      return __builtin_mul_overflow(x, 2, &out) ? std::numeric_limits<std::int64_t>::max() : out;
    };
    metal = twice(metal);
    arcane = twice(arcane);
  }
  return UpgradeCost{std::max<std::int64_t>(metal, 0), std::max<std::int64_t>(arcane, 0)};
}

}  // namespace tovik_sf_core::gamestate
