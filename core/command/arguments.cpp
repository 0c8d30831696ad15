/*
 * Turns the enumeration table in arguments.def into data and lookup functions by including it four
 * times, each time under the macros set just before. The first two passes build a variant array
 * and a name array for each enumeration, the third wraps both in `enum_info` and writes `name_of`,
 * and the fourth writes `code_of` for the enumerations that carry codes. The first three passes
 * treat a coded enumeration as a plain one over std::uint8_t and drop its code.
 */
#include "core/command/arguments.hpp"

namespace tovik_sf_core::command {
namespace {

#define TSF_ENUM_BEGIN(Name, Underlying) constexpr EnumVariant k##Name##Variants[] = {
#define TSF_ENUM_VALUE(Name, Variant, Number) {#Variant, Number},
#define TSF_ENUM_END(Name) \
  }                        \
  ;
#define TSF_CODE_ENUM_BEGIN(Name) TSF_ENUM_BEGIN(Name, std::uint8_t)
#define TSF_CODE_ENUM_VALUE(Name, Variant, Number, Code) TSF_ENUM_VALUE(Name, Variant, Number)
#define TSF_CODE_ENUM_END(Name) TSF_ENUM_END(Name)
#include "core/command/arguments.def"

#define TSF_ENUM_BEGIN(Name, Underlying) constexpr std::string_view k##Name##Names[] = {
#define TSF_ENUM_VALUE(Name, Variant, Number) #Variant,
#define TSF_ENUM_END(Name) \
  }                        \
  ;
#define TSF_CODE_ENUM_BEGIN(Name) TSF_ENUM_BEGIN(Name, std::uint8_t)
#define TSF_CODE_ENUM_VALUE(Name, Variant, Number, Code) TSF_ENUM_VALUE(Name, Variant, Number)
#define TSF_CODE_ENUM_END(Name) TSF_ENUM_END(Name)
#include "core/command/arguments.def"

}  // namespace

// `info` has one address per enumeration, the same on each call, so callers can tell enumerations
// apart by it. Two variants with one number would be duplicate case labels and not compile; a
// value that matches no variant gets an empty name.
#define TSF_ENUM_BEGIN(Name, Underlying)                                      \
  template <>                                                                 \
  const EnumInfo& enum_info<Name>() {                                         \
    static constexpr EnumInfo info{#Name, k##Name##Variants, k##Name##Names}; \
    return info;                                                              \
  }                                                                           \
  std::string_view name_of(Name value) {                                      \
    switch (value) {
#define TSF_ENUM_VALUE(Name, Variant, Number) \
  case Name::Variant:                         \
    return #Variant;
#define TSF_ENUM_END(Name) \
  }                        \
  return {};               \
  }
#define TSF_CODE_ENUM_BEGIN(Name) TSF_ENUM_BEGIN(Name, std::uint8_t)
#define TSF_CODE_ENUM_VALUE(Name, Variant, Number, Code) TSF_ENUM_VALUE(Name, Variant, Number)
#define TSF_CODE_ENUM_END(Name) TSF_ENUM_END(Name)
#include "core/command/arguments.def"

#define TSF_CODE_ENUM_BEGIN(Name)        \
  std::string_view code_of(Name value) { \
    switch (value) {
#define TSF_CODE_ENUM_VALUE(Name, Variant, Number, Code) \
  case Name::Variant:                                    \
    return Code;
#define TSF_CODE_ENUM_END(Name) \
  }                             \
  return {};                    \
  }
#include "core/command/arguments.def"

std::string debug_text(const Dungeon& dungeon) {
  // The variant's index picks the kind name, so kDungeonKindNames must keep the order of the
  // alternatives: index 1 is ShadowDungeon and gives Shadow.
  std::string out(kDungeonKindNames[dungeon.value.index()]);
  out += "(";
  std::visit([&out](auto d) { out += name_of(d); }, dungeon.value);
  out += ")";
  return out;
}

}  // namespace tovik_sf_core::command
