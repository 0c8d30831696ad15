/*
 * Builds lookup tables and per-field helpers for BotConfig by including fields.def again and
 * again, each time with another meaning of TSF_FIELD. The tables for names, kinds, enumeration
 * names and missing values therefore share one index, the field's position in fields.def. Key
 * lookup goes through a sorted list of positions that is built on first use, while copying a field
 * and listing its options walk the fields in order.
 */
#include "app/config/bot_config.hpp"

#include <algorithm>
#include <type_traits>

namespace tovik_sf_lib::config {

namespace {

// Maps a field's C++ type to its FieldKind at compile time. A type that matches no branch must be
// a settings enumeration, or the build stops at the static_assert.
template <class T>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<T, Bool>)
    return FieldKind::Bool;
  else if constexpr (std::is_same_v<T, U8>)
    return FieldKind::U8;
  else if constexpr (std::is_same_v<T, U16>)
    return FieldKind::U16;
  else if constexpr (std::is_same_v<T, U32>)
    return FieldKind::U32;
  else if constexpr (std::is_same_v<T, U64>)
    return FieldKind::U64;
  else if constexpr (std::is_same_v<T, I32>)
    return FieldKind::I32;
  else if constexpr (std::is_same_v<T, F64>)
    return FieldKind::F64;
  else if constexpr (std::is_same_v<T, Text>)
    return FieldKind::Text;
  else if constexpr (std::is_same_v<T, TextList>)
    return FieldKind::TextList;
  else if constexpr (std::is_same_v<T, U32List>)
    return FieldKind::U32List;
  else if constexpr (std::is_same_v<T, U32Map>)
    return FieldKind::U32Map;
  else if constexpr (std::is_same_v<T, ScheduleWindowList>)
    return FieldKind::ScheduleWindowList;
  else if constexpr (std::is_same_v<T, ActiveWindowList>)
    return FieldKind::ActiveWindowList;
  else if constexpr (std::is_same_v<T, IdleOrderList>)
    return FieldKind::IdleOrderList;
  else if constexpr (std::is_same_v<T, WhiteboardLinkList>)
    return FieldKind::WhiteboardLinkList;
  else if constexpr (std::is_same_v<T, ModuleList>)
    return FieldKind::ModuleList;
  else {
    static_assert(kIsSettingsEnum<T>, "a field type the table does not know");
    return FieldKind::Enum;
  }
}

template <class T>
constexpr std::string_view enum_type_name(std::string_view spelled) {
  // The spelled type name is kept for enumerations alone; other fields get an empty view.
  return kIsSettingsEnum<T> ? spelled : std::string_view{};
}

constexpr std::array<std::string_view, kFieldCount> kNames = {
#define TSF_FIELD(name, Type, default_value) #name,
#include "app/config/fields.def"
#undef TSF_FIELD
};

constexpr std::array<FieldKind, kFieldCount> kKinds = {
#define TSF_FIELD(name, Type, default_value) kind_of<Type>(),
#include "app/config/fields.def"
#undef TSF_FIELD
};

constexpr std::array<std::string_view, kFieldCount> kEnumNames = {
#define TSF_FIELD(name, Type, default_value) enum_type_name<Type>(#Type),
#include "app/config/fields.def"
#undef TSF_FIELD
};

// An entry is false just where fields.def uses TSF_FIELD_M, which gives the field a missing value
// of its own.
constexpr std::array<bool, kFieldCount> kMissingIsDefault = {
#define TSF_FIELD(name, Type, default_value) true,
#define TSF_FIELD_M(name, Type, default_value, missing_value) false,
#include "app/config/fields.def"
#undef TSF_FIELD
#undef TSF_FIELD_M
};

// Positions ordered by (length, bytes): a key is looked up among the names of its own length.
std::array<std::uint16_t, kFieldCount> make_lookup() {
  std::array<std::uint16_t, kFieldCount> order{};
  for (std::size_t i = 0; i < kFieldCount; ++i)
    order[i] = static_cast<std::uint16_t>(i);
  // bot_config_field_index searches with this same ordering, so the two comparisons have to change
  // together.
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    if (kNames[a].size() != kNames[b].size()) return kNames[a].size() < kNames[b].size();
    return kNames[a] < kNames[b];
  });
  return order;
}

const std::array<std::uint16_t, kFieldCount>& lookup() {
  static const auto table = make_lookup();
  return table;
}

}  // namespace

U32List default_pet_custom_order() {
  U32List order;
  order.reserve(100);
  // The first round pushes 20, 40, 60, 80, 100, the next 19, 39, 59, 79, 99, and the last 1, 21,
  // 41, 61, 81: 100 entries without repeats. Counting down to 1 keeps the unsigned k from wrapping
  // below zero.
  for (std::uint32_t k = 20; k >= 1; --k) {
    for (std::uint32_t block = 0; block < 5; ++block)
      order.push_back(k + 20 * block);
  }
  return order;
}

void bot_config_copy_field(BotConfig& to, const BotConfig& from, std::size_t index) {
  // Counts through the fields until the position matches; an index of kFieldCount or more copies
  // nothing.
  std::size_t at = 0;
#define TSF_FIELD(name, Type, default_value) \
  if (at++ == index) {                       \
    to.name = from.name;                     \
    return;                                  \
  }
#include "app/config/fields.def"
#undef TSF_FIELD
}

const BotConfig& bot_config_missing() {
  // Built once, on the first call: a default BotConfig in which the TSF_FIELD_M fields alone are
  // overwritten.
  static const BotConfig missing = [] {
    BotConfig config;
#define TSF_FIELD(name, Type, default_value)
#define TSF_FIELD_M(name, Type, default_value, missing_value) config.name = missing_value;
#include "app/config/fields.def"
#undef TSF_FIELD
#undef TSF_FIELD_M
    return config;
  }();
  return missing;
}

bool field_missing_is_default(std::size_t index) {
  return index < kFieldCount && kMissingIsDefault[index];
}

const std::array<std::string_view, kFieldCount>& bot_config_field_names() {
  return kNames;
}

std::uint16_t bot_config_field_index(std::string_view key) {
  // Keys outside 8 to 40 bytes skip the search, so a new field whose name is shorter or longer
  // would not be found until these bounds are widened.
  if (key.size() < 8 || key.size() > 40) return kNoField;
  const auto& order = lookup();
  const auto it = std::lower_bound(order.begin(), order.end(), key, [](std::uint16_t i, std::string_view k) {
    if (kNames[i].size() != k.size()) return kNames[i].size() < k.size();
    return kNames[i] < k;
  });
  // lower_bound gives the first name not ordered before the key, which may be a different name or
  // the end, hence the equality test.
  if (it != order.end() && kNames[*it] == key) return *it;
  return kNoField;
}

const std::array<FieldKind, kFieldCount>& bot_config_field_kinds() {
  return kKinds;
}

std::vector<std::size_t> bot_config_fields_of_kind(FieldKind kind) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (kKinds[i] == kind) out.push_back(i);
  }
  return out;
}

std::string_view bot_config_field_enum_name(std::size_t index) {
  return index < kFieldCount ? kEnumNames[index] : std::string_view{};
}

namespace {

template <class T>
std::optional<std::span<const std::string_view>> options_of() {
  // The compile-time branch keeps enum_names from being instantiated for types that are not
  // settings enumerations.
  if constexpr (kIsSettingsEnum<T>) {
    return enum_names<T>();
  } else {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::string>> settings_field_options(std::string_view field_name) {
  // The same kind of shortcut as in bot_config_field_index, with a narrower range: an enumerated
  // field whose name is longer than 28 bytes would report no options.
  if (field_name.size() < 8 || field_name.size() > 28) return std::nullopt;
  std::optional<std::span<const std::string_view>> names;
#define TSF_FIELD(name, Type, default_value) \
  if (!names && field_name == #name) names = options_of<Type>();
#include "app/config/fields.def"
#undef TSF_FIELD
  // Reached both for an unknown name and for a field that is not an enumeration.
  if (!names) return std::nullopt;
  return std::vector<std::string>(names->begin(), names->end());
}

}  // namespace tovik_sf_lib::config
