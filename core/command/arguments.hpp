#pragma once
// The argument types of game commands: item places and positions, shop slots, item identifications,
// and the enumerations of game concepts with the numbers the game server receives. The game state,
// the command JSON form and the state dump use these same declarations.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovik_sf_core::command {

#define TSF_ENUM_BEGIN(Name, Underlying) enum class Name : Underlying {
#define TSF_ENUM_VALUE(Name, Variant, Number) Variant = Number,
#define TSF_ENUM_END(Name) \
  }                        \
  ;
#define TSF_CODE_ENUM_BEGIN(Name) enum class Name : std::uint8_t {
#define TSF_CODE_ENUM_VALUE(Name, Variant, Number, Code) Variant = Number,
#define TSF_CODE_ENUM_END(Name) \
  }                             \
  ;
#include "core/command/arguments.def"

// One variant of an enumeration: its name and its number.
struct EnumVariant {
  std::string_view name;
  std::int64_t number;
};

// An enumeration as data: its type name, its variants in declaration order, and the plain name list
// (for the JSON readers' exact name matching and their error messages).
struct EnumInfo {
  std::string_view type_name;
  std::span<const EnumVariant> variants;
  std::span<const std::string_view> names;
};

template <typename E>
const EnumInfo& enum_info();

#define TSF_ENUM_BEGIN(Name, Underlying) \
  template <>                            \
  const EnumInfo& enum_info<Name>();     \
  std::string_view name_of(Name value);
#define TSF_CODE_ENUM_BEGIN(Name) TSF_ENUM_BEGIN(Name, std::uint8_t) std::string_view code_of(Name value);
#include "core/command/arguments.def"

// The number a request sends for an enumeration value, in the enumeration's own width and sign.
template <typename E>
requires std::is_enum_v<E>
constexpr auto number_of(E value) {
  return std::to_underlying(value);
}

// The variant with a number, when there is one (for the game-state readers).
template <typename E>
std::optional<E> enum_from_number(std::int64_t number) {
  for (const auto& v : enum_info<E>().variants) {
    if (v.number == number) return static_cast<E>(v.number);
  }
  return std::nullopt;
}

// The position of a value in declaration order (the JSON form's index).
template <typename E>
std::size_t index_of(E value) {
  const auto& variants = enum_info<E>().variants;
  for (std::size_t k = 0; k < variants.size(); ++k) {
    if (variants[k].number == static_cast<std::int64_t>(std::to_underlying(value))) return k;
  }
  return 0;
}

// The value at a position of the declaration order.
template <typename E>
std::optional<E> enum_from_index(std::size_t index) {
  const auto& variants = enum_info<E>().variants;
  if (index >= variants.size()) return std::nullopt;
  return static_cast<E>(variants[index].number);
}

struct ItemPosition {
  ItemPlace place = ItemPlace::Equipment;
  std::uint64_t position = 0;
  bool operator==(const ItemPosition&) const = default;
};

struct PlayerItemPosition {
  PlayerItemPlace place = PlayerItemPlace::Equipment;
  std::uint64_t position = 0;
  bool operator==(const PlayerItemPosition&) const = default;
  operator ItemPosition() const { return {static_cast<ItemPlace>(std::to_underlying(place)), position}; }
};

struct ShopPosition {
  ShopType typ = ShopType::Weapon;
  std::uint64_t pos = 0;
  bool operator==(const ShopPosition&) const = default;
};

struct ItemCommandIdent {
  std::uint8_t typ = 0;
  std::uint32_t full_model_id = 0;
  std::uint32_t price = 0;
  std::uint32_t mush_price = 0;
  bool operator==(const ItemCommandIdent&) const = default;
};

struct Unlockable {
  std::int64_t main_ident = 0;
  std::int64_t sub_ident = 0;
  bool operator==(const Unlockable&) const = default;
};

struct Emblem {
  std::string raw;
  bool operator==(const Emblem&) const = default;
};

struct EnchantmentIdent {
  std::uint8_t value = 0;
  bool operator==(const EnchantmentIdent&) const = default;
};

struct LureSuggestion {
  std::uint32_t value = 0;
  bool operator==(const LureSuggestion&) const = default;
};

// A dungeon of one of the three lists; the variant's index is the kind (Light, Shadow, Class).
struct Dungeon {
  std::variant<LightDungeon, ShadowDungeon, ClassDungeon> value = LightDungeon::DesecratedCatacombs;
  bool operator==(const Dungeon&) const = default;
};

inline constexpr std::array<std::string_view, 3> kDungeonKindNames = {"Light", "Shadow", "Class"};

// The world's name and the dungeon's name in parentheses: Light(Hell), Shadow(Twister), Class(Mage).
std::string debug_text(const Dungeon& dungeon);

}  // namespace tovik_sf_core::command
