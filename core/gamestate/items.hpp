#pragma once
// Items as the game server describes them: a group of 19 numbers per item (equipment, backpack
// slots, shop offers, quest rewards), their kinds and small value types, and the two computations
// the item handling relies on (the blacksmith's upgrade price, the identity commands name items by).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/command/arguments.hpp"
#include "core/gamestate/enum_names.hpp"
#include "core/misc.hpp"

namespace tovik_sf_core::gamestate {

using command::AttributeType;
using command::Class;
using command::HabitatType;

#define TSF_POTION_TYPES(X) X(Strength) X(Dexterity) X(Intelligence) X(Constitution) X(Luck) X(EternalLife)
enum class PotionType : std::uint8_t { TSF_POTION_TYPES(TSF_GS_VARIANT) };
#define TSF_POTION_SIZES(X) X(Small) X(Medium) X(Large)
enum class PotionSize : std::uint8_t { TSF_POTION_SIZES(TSF_GS_VARIANT) };

struct Potion {
  PotionType typ = PotionType::Strength;
  PotionSize size = PotionSize::Small;
  std::optional<LocalTime> expires;
  AnswerStamp expires_stamp = 0;
  bool operator==(const Potion&) const = default;
};

#define TSF_GEM_TYPES(X) X(Strength) X(Dexterity) X(Intelligence) X(Constitution) X(Luck) X(All) X(Legendary)
enum class GemType : std::uint8_t { TSF_GEM_TYPES(TSF_GS_VARIANT) };

struct Gem {
  GemType typ = GemType::Strength;
  std::uint32_t value = 0;
  bool operator==(const Gem&) const = default;
};

// A socket: empty, or filled with a gem.
struct GemSlot {
  std::optional<Gem> filled;
  bool operator==(const GemSlot&) const = default;
};

struct PetItemType {
#define TSF_PET_ITEM_KINDS(X) X(Egg) X(SpecialEgg) X(GoldenEgg) X(Nest) X(Fruit)
  enum class Kind : std::uint8_t { TSF_PET_ITEM_KINDS(TSF_GS_VARIANT) };
  Kind kind = Kind::Egg;
  // Egg, SpecialEgg and Fruit only.
  HabitatType habitat = HabitatType::Shadow;
  bool operator==(const PetItemType&) const = default;
};

#define TSF_RESOURCE_TYPES(X) X(Wood, 17) X(Stone, 18) X(Souls, 19) X(Arcane, 20) X(Metal, 21)
enum class ResourceType : std::uint8_t { TSF_RESOURCE_TYPES(TSF_GS_VARIANT) };

// clang-format off
#define TSF_ENCHANTMENTS(X) \
  X(SwordOfVengeance, 11) \
  X(MariosBeard, 31) \
  X(ManyFeetBoots, 41) \
  X(ShadowOfTheCowboy, 51) \
  X(AdventurersArchaeologicalAura, 61) \
  X(ThirstyWanderer, 71) \
  X(UnholyAcquisitiveness, 81) \
  X(TheGraveRobbersPrayer, 91) \
  X(RobberBaronRitual, 101)
// clang-format on
enum class Enchantment : std::uint8_t { TSF_ENCHANTMENTS(TSF_GS_VARIANT) };

// "ColdResistence" and "TotalResistence" are the game's spellings.
// clang-format off
#define TSF_RUNE_TYPES(X) \
  X(QuestGold, 31) \
  X(EpicChance, 32) \
  X(ItemQuality, 33) \
  X(QuestXP, 34) \
  X(ExtraHitPoints, 35) \
  X(FireResistance, 36) \
  X(ColdResistence, 37) \
  X(LightningResistance, 38) \
  X(TotalResistence, 39) \
  X(FireDamage, 40) \
  X(ColdDamage, 41) \
  X(LightningDamage, 42)
// clang-format on
enum class RuneType : std::uint8_t { TSF_RUNE_TYPES(TSF_GS_VARIANT) };

struct Rune {
  RuneType typ = RuneType::QuestGold;
  std::uint8_t value = 0;
  bool operator==(const Rune&) const = default;
};

// The kind of an item with its kind-specific values; only the values of `kind` are meaningful, the
// others keep their defaults.
struct ItemType {
  // In this order: the order is the kind's index.
  enum class Kind : std::uint8_t {
    Hat,
    BreastPlate,
    Gloves,
    FootWear,
    Weapon,
    Amulet,
    Belt,
    Ring,
    Talisman,
    Shield,
    Shard,
    Potion,
    Scrapbook,
    DungeonKey,
    Gem,
    PetItem,
    QuickSandGlass,
    HeartOfDarkness,
    WheelOfFortune,
    Mannequin,
    Resource,
    ToiletKey,
    Gral,
    EpicItemBag,
    Unknown,
  };

  Kind kind = Kind::Unknown;
  std::uint32_t min_dmg = 0;                   // Weapon
  std::uint32_t max_dmg = 0;                   // Weapon
  std::uint32_t block_chance = 0;              // Shield
  std::uint32_t piece = 0;                     // Shard
  gamestate::Potion potion;                    // Potion
  std::uint32_t id = 0;                        // DungeonKey
  bool shadow_key = false;                     // DungeonKey
  gamestate::Gem gem;                          // Gem
  PetItemType pet_item;                        // PetItem
  std::uint32_t amount = 0;                    // Resource
  ResourceType resource = ResourceType::Wood;  // Resource
  std::uint8_t unknown = 0;                    // Unknown: the wire type

  static ItemType of(Kind kind) {
    ItemType t;
    t.kind = kind;
    return t;
  }
  // One of the ten equipment kinds (Hat to Shield).
  bool is_equipment() const {
    return static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(Kind::Shield);
  }
  // The derived debug text: the kind's name with its values in braces.
  std::string debug_text() const;
  bool operator==(const ItemType&) const = default;
};

std::string_view kind_name(ItemType::Kind kind);
// The equipment slot of a kind, 1 (Hat) to 10 (Shield), as the game numbers worn items; none for the
// kinds that are no equipment. By kind, not by where an item is worn: a second weapon is a weapon.
std::optional<std::uint8_t> equipment_slot_of(ItemType::Kind kind);

// The JSON names of the enumerations above (their variant names).
std::string_view name_of(PotionType value);
std::string_view name_of(PotionSize value);
std::string_view name_of(GemType value);
std::string_view name_of(PetItemType::Kind value);
std::string_view name_of(ResourceType value);
std::string_view name_of(Enchantment value);
std::string_view name_of(RuneType value);
inline std::string_view name_of(ItemType::Kind value) {
  return kind_name(value);
}

struct Item {
  ItemType typ;
  std::uint32_t price = 0;
  std::uint32_t mushroom_price = 0;
  std::uint32_t full_model_id = 0;
  std::uint16_t model_id = 0;
  std::optional<Class> class_;
  std::uint32_t type_specific_val = 0;
  // Strength, Dexterity, Intelligence, Constitution, Luck.
  std::array<std::uint32_t, 5> attributes{};
  std::optional<GemSlot> gem_slot;
  std::optional<Rune> rune;
  std::optional<Enchantment> enchantment;
  std::uint8_t color = 0;
  std::uint8_t upgrade_count = 0;
  std::uint32_t item_quality = 0;
  bool is_washed = false;

  std::uint32_t attribute(AttributeType type) const {
    return attributes[static_cast<std::size_t>(type) - static_cast<std::size_t>(AttributeType::Strength)];
  }

  // One item from a group of (normally 19) numbers; none for an empty slot.
  static Read<std::optional<Item>> parse(std::span<const std::int64_t> numbers);
  // Every whole group of 19, empty slots kept; the first error ends the list.
  static Read<std::vector<std::optional<Item>>> parse_slots(std::span<const std::int64_t> numbers);
  // Every whole group of 19, only the items; failing groups dropped.
  static std::vector<Item> parse_all(std::span<const std::int64_t> numbers);

  bool operator==(const Item&) const = default;
};

// The item's debug text: "Item { typ: ..., price: ..., ..., is_washed: false }", every field in order.
void append_debug_text(std::string& out, const Item& item);

inline constexpr std::size_t kItemNumbers = 19;

// --- readers of the item family --------------------------------------------------------------------

Read<std::uint16_t> read_model_id(std::span<const std::int64_t> numbers);
// `converted` is the caller's conversion of the number (for other players: the number minus one).
std::optional<Class> read_class(std::int64_t converted, std::string_view name);
std::optional<GemType> gem_type_from(std::int64_t code, std::int64_t power);
// The number as unsigned 16-bit; `low_bits` keeps only its low 16 bits first.
Read<std::uint16_t> read_u16_with(std::span<const std::int64_t> numbers, std::size_t index,
                                  std::string_view name, bool low_bits);
Read<command::Race> read_race(std::span<const std::int64_t> numbers);
Read<Class> read_character_class(std::span<const std::int64_t> numbers);
Read<std::uint8_t> read_portal_dmg_bonus(std::span<const std::int64_t> numbers);

// --- equipment and shop offers --------------------------------------------------------------------

// Ten slots in the order of `EquipmentSlot` (Hat first, Shield last).
using Equipment = std::array<std::optional<Item>, 10>;

inline std::optional<Item>& slot(Equipment& equipment, command::EquipmentSlot s) {
  return equipment[static_cast<std::size_t>(s) - 1];
}

Read<Equipment> parse_equipment(std::span<const std::int64_t> numbers);

struct Shop {
  command::ShopType typ = command::ShopType::Weapon;
  std::array<Item, 6> items{};
  bool operator==(const Shop&) const = default;
};

Read<Shop> parse_shop_items(std::span<const std::int64_t> numbers, command::ShopType typ);

// --- upgrade cost and command identity -------------------------------------------------------------

struct ItemCommandIdent {
  std::uint8_t typ = 0;
  std::uint32_t full_model_id = 0;
  std::uint32_t price = 0;
  std::uint32_t mush_price = 0;
  bool operator==(const ItemCommandIdent&) const = default;
};

struct UpgradeCost {
  std::int64_t metal = 0;
  std::int64_t arcane = 0;
  bool operator==(const UpgradeCost&) const = default;
};

std::uint8_t wire_type_of(const ItemType& typ);
ItemCommandIdent item_ident(const Item& item);
// The same identity in the form item commands carry it.
command::ItemCommandIdent command_ident(const Item& item);
std::optional<UpgradeCost> blacksmith_upgrade_cost(const Item& item);

}  // namespace tovik_sf_core::gamestate
