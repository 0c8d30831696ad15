/*
 * Turns names into enum values and looks up the texts attached to each module. The tables come
 * from definition lists that are included several times under different macros, so the same order
 * runs through all of them. A name that matches nothing ends in unknown_variant_message, which
 * lists the accepted ones, while a module id beyond the tables gives an empty result.
 */
#include "app/config/settings_enums.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "core/json/strict.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::config {

namespace {

// The position of the matching name becomes the enum value, so enumerators must count up from 0 in
// the order of their names. The comparison is exact, including case.
template <class E>
std::expected<E, std::string> match(std::string_view name) {
  const auto names = enum_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == name.size() && names[i] == name) return static_cast<E>(i);
  }
  return std::unexpected(unknown_variant_message(name, names));
}

// All four tables include the same list, so one index means the same module in each. More rows
// than kModuleCount would not compile; fewer would leave empty entries at the end.
constexpr std::array<std::string_view, kModuleCount> kModuleJsonNames = {
#define TSF_MODULE(Enumerator, json_name, display_name, switch_key, settings_word) json_name,
#include "app/config/modules.def"
#undef TSF_MODULE
};

constexpr std::array<std::string_view, kModuleCount> kModuleDisplayNames = {
#define TSF_MODULE(Enumerator, json_name, display_name, switch_key, settings_word) display_name,
#include "app/config/modules.def"
#undef TSF_MODULE
};

constexpr std::array<std::string_view, kModuleCount> kModuleSwitchKeys = {
#define TSF_MODULE(Enumerator, json_name, display_name, switch_key, settings_word) switch_key,
#include "app/config/modules.def"
#undef TSF_MODULE
};

constexpr std::array<std::string_view, kModuleCount> kModuleSettingWords = {
#define TSF_MODULE(Enumerator, json_name, display_name, switch_key, settings_word) settings_word,
#include "app/config/modules.def"
#undef TSF_MODULE
};

}  // namespace

// First pass: each enum gets an array of its variant names, where TSF_VARIANT(Capped) adds
// "Capped", and an enum_names specialisation returning it. The array has static storage, so the
// span stays valid.
#define TSF_ENUM_BEGIN(Type, stem) \
  namespace {                      \
  constexpr std::string_view k##Type##Names[] = {
#define TSF_VARIANT(Name) #Name,
#define TSF_ENUM_END(Type)                               \
  }                                                      \
  ;                                                      \
  }                                                      \
  template <>                                            \
  std::span<const std::string_view> enum_names<Type>() { \
    return k##Type##Names;                               \
  }
#include "app/config/settings_enums.def"
#undef TSF_ENUM_BEGIN
#undef TSF_VARIANT
#undef TSF_ENUM_END

// The mount names are shared with the game command reader in core.
static_assert(std::ranges::equal(kMountTypeNames, tovik_sf_core::json::kMountTypeNames));

#define TSF_ENUM_BEGIN(Type, stem)                                         \
  std::expected<Type, std::string> stem##_variant(std::string_view name) { \
    return match<Type>(name);                                              \
  }
// Variants expand to nothing in this second pass, which needs just one lookup function per enum.
#define TSF_VARIANT(Name)
#define TSF_ENUM_END(Type)
#include "app/config/settings_enums.def"
#undef TSF_ENUM_BEGIN
#undef TSF_VARIANT
#undef TSF_ENUM_END

std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names) {
  std::string expected;
  // Two names read as `A` or `B`; any other count reads as one of `A`, `B`, `C`, even when there
  // is a single name.
  if (names.size() == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", names[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", tovik_sf_core::utf8::quoted(name), expected);
}

std::string_view module_serde_name(ModuleId module) {
  const auto i = static_cast<std::size_t>(module);
  return i < kModuleCount ? kModuleJsonNames[i] : std::string_view{};
}

std::string_view module_display_name(ModuleId module) {
  const auto i = static_cast<std::size_t>(module);
  return i < kModuleCount ? kModuleDisplayNames[i] : std::string_view{};
}

std::optional<std::string_view> module_switch_key(ModuleId module) {
  const auto i = static_cast<std::size_t>(module);
  // An empty switch key in the table marks a module without one, and callers get nothing instead
  // of an empty key.
  if (i >= kModuleCount || kModuleSwitchKeys[i].empty()) return std::nullopt;
  return kModuleSwitchKeys[i];
}

std::string_view module_setting_word(ModuleId module) {
  const auto i = static_cast<std::size_t>(module);
  return i < kModuleCount ? kModuleSettingWords[i] : std::string_view{};
}

std::span<const std::string_view> module_names() {
  return kModuleJsonNames;
}

// Searches the json_name column, and the row number becomes the module id.
std::expected<ModuleId, std::string> module_id_variant(std::string_view name) {
  for (std::size_t i = 0; i < kModuleCount; ++i) {
    if (kModuleJsonNames[i] == name) return static_cast<ModuleId>(i);
  }
  return std::unexpected(unknown_variant_message(name, kModuleJsonNames));
}

}  // namespace tovik_sf_lib::config
