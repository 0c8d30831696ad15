#pragma once
// Integer kinds of the configuration from the reader core's number classes.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/json/reader.hpp"

namespace tovik_sf_lib::config {

// The name of a configuration integer kind in the readers' messages.
template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  else
    return "i32";
}

// The number as a T when it is an integer within T's range; nothing otherwise.
template <class T>
std::optional<T> fit_integer(const tovik_sf_core::json::Number& number) {
  using tovik_sf_core::json::NumberClass;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  constexpr auto kMin = static_cast<std::int64_t>(std::numeric_limits<T>::min());
  if (number.cls == NumberClass::Unsigned) {
    if (number.u > kMax) return std::nullopt;
    return static_cast<T>(number.u);
  }
  if (number.cls == NumberClass::Signed) {
    if (number.i < kMin) return std::nullopt;
    return static_cast<T>(number.i);
  }
  return std::nullopt;
}

}  // namespace tovik_sf_lib::config
