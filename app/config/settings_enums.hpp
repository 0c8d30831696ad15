#pragma once
// The settings enumerations and the module identifier: their values, their stored names and the
// name matchers every configuration reader shares.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_lib::config {

#define TSF_ENUM_BEGIN(Type, stem) enum class Type : std::uint8_t {
#define TSF_VARIANT(Name) Name,
#define TSF_ENUM_END(Type) \
  }                        \
  ;
#include "app/config/settings_enums.def"
#undef TSF_ENUM_BEGIN
#undef TSF_VARIANT
#undef TSF_ENUM_END

// True for the settings enumerations above (not for ModuleId).
template <class T>
inline constexpr bool kIsSettingsEnum = false;

// The names of an enumeration's variants in declaration order.
template <class E>
std::span<const std::string_view> enum_names();

#define TSF_ENUM_BEGIN(Type, stem)                                                          \
  template <>                                                                               \
  inline constexpr bool kIsSettingsEnum<Type> = true;                                       \
  template <>                                                                               \
  std::span<const std::string_view> enum_names<Type>();                                     \
  std::expected<Type, std::string> stem##_variant(std::string_view name);                   \
  inline std::expected<Type, std::string> variant_from_name(Type*, std::string_view name) { \
    return stem##_variant(name);                                                            \
  }
#define TSF_VARIANT(Name)
#define TSF_ENUM_END(Type)
#include "app/config/settings_enums.def"
#undef TSF_ENUM_BEGIN
#undef TSF_VARIANT
#undef TSF_ENUM_END

template <class E>
std::string_view enum_name(E value) {
  return enum_names<E>()[static_cast<std::size_t>(value)];
}

// "unknown variant `{}`, expected ..." with the names listed as the readers word them.
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names);

// The bot modules; None (255) stands for no module.
enum class ModuleId : std::uint8_t {
#define TSF_MODULE(Enumerator, json_name, display_name, switch_key, settings_word) Enumerator,
#include "app/config/modules.def"
#undef TSF_MODULE
  None = 255,
};

inline constexpr std::size_t kModuleCount = 29;

// JSON name of a module ("Arena" for Combat); empty for None.
std::string_view module_serde_name(ModuleId module);
// Name shown in the interface ("Combat", "City Guard" ...); empty for None.
std::string_view module_display_name(ModuleId module);
// The BotConfig key of a module's main switch; nothing for Items, Potion, Tavern and None.
std::optional<std::string_view> module_switch_key(ModuleId module);
// The word that picks a module's settings: every BotConfig key containing it.
std::string_view module_setting_word(ModuleId module);
// The 29 JSON names in module order.
std::span<const std::string_view> module_names();
// Exact, case-sensitive match of a JSON name.
std::expected<ModuleId, std::string> module_id_variant(std::string_view name);

}  // namespace tovik_sf_lib::config
