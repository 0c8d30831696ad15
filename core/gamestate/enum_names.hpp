#pragma once
// The game-state enumerations declare their variants once, as lists of X(Variant) or X(Variant, Number);
// the enumeration and its JSON names (the variant names, `name_of`) are both made from the list.

#include <string_view>

#define TSF_GS_VARIANT(Variant, ...) Variant __VA_OPT__(= __VA_ARGS__),

#define TSF_GS_NAME_CASE(Variant, ...) \
  case Self::Variant:                  \
    return #Variant;

// Defines `std::string_view name_of(Type)` from the variant list (in a .cpp file).
#define TSF_GS_DEFINE_NAME_OF(Type, LIST)     \
  std::string_view name_of(Type value) {      \
    using Self = Type;                        \
    switch (value) { LIST(TSF_GS_NAME_CASE) } \
    return "Unknown";                         \
  }
