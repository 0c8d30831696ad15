#pragma once
// The settings of one character's bot. The fields, their order, defaults and missing values come
// from fields.def alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/nested_records.hpp"
#include "app/config/settings_enums.hpp"

namespace tovik_sf_lib::config {

// The C++ types the field table names.
using Bool = bool;
using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using I32 = std::int32_t;
using F64 = double;
using Text = std::string;
using TextList = std::vector<std::string>;
using U32List = std::vector<std::uint32_t>;
using U32Map = std::map<std::string, std::uint32_t>;
using ScheduleWindowList = std::vector<ScheduleWindow>;
using ActiveWindowList = std::vector<ActiveWindow>;
using IdleOrderList = std::vector<IdleOrderStep>;
using WhiteboardLinkList = std::vector<WhiteboardLink>;
using ModuleList = std::vector<ModuleId>;

// The pet order of a new configuration: the strongest pet of each habitat first, then the next.
U32List default_pet_custom_order();

inline constexpr std::uint32_t kCurrentConfigVersion = 10;

// Field positions, usable as `FieldIndex::auto_quest`.
enum class FieldIndex : std::uint16_t {
#define TSF_FIELD(name, Type, default_value) name,
#include "app/config/fields.def"
#undef TSF_FIELD
};

inline constexpr std::size_t kFieldCount = 0
#define TSF_FIELD(name, Type, default_value) +1
#include "app/config/fields.def"
#undef TSF_FIELD
    ;
static_assert(kFieldCount == 538);

// What `bot_config_field_index` gives for a key that names no setting.
inline constexpr std::uint16_t kNoField = static_cast<std::uint16_t>(kFieldCount);

struct BotConfig {
#define TSF_FIELD(name, Type, default_value) Type name = default_value;
#include "app/config/fields.def"
#undef TSF_FIELD

  // Every field at the default of the table.
  static BotConfig defaults() {
    return BotConfig{};
  }
  // A deep copy; the two records share nothing.
  BotConfig clone() const {
    return *this;
  }

  bool operator==(const BotConfig&) const = default;
};

// Every field at its missing value: what a reader gives for an empty object or array
// (the defaults, but `config_version` 0).
const BotConfig& bot_config_missing();

// Whether field `index` takes the default when missing (false: a constant of its own).
bool field_missing_is_default(std::size_t index);

// The JSON key of each field, in declaration order.
const std::array<std::string_view, kFieldCount>& bot_config_field_names();

// Position 0-537 of the field named exactly `key`, kNoField for any other text.
std::uint16_t bot_config_field_index(std::string_view key);

// The kind of a field's value, for lists of fields by kind.
enum class FieldKind : std::uint8_t {
  Bool,
  U8,
  U16,
  U32,
  U64,
  I32,
  F64,
  Text,
  TextList,
  U32List,
  U32Map,
  ScheduleWindowList,
  ActiveWindowList,
  IdleOrderList,
  WhiteboardLinkList,
  ModuleList,
  Enum,
};

const std::array<FieldKind, kFieldCount>& bot_config_field_kinds();
// The positions of the fields of one kind, ascending.
std::vector<std::size_t> bot_config_fields_of_kind(FieldKind kind);
// The enumeration's type name for an enumerated field, empty otherwise.
std::string_view bot_config_field_enum_name(std::size_t index);

// Sets field `index` (below kFieldCount) of `to` to its value in `from`.
void bot_config_copy_field(BotConfig& to, const BotConfig& from, std::size_t index);

// The choice names of an enumerated setting, by the setting's name; nothing for any other text.
std::optional<std::vector<std::string>> settings_field_options(std::string_view field_name);

}  // namespace tovik_sf_lib::config
