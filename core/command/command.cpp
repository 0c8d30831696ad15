/*
 * Builds lookup tables and per-command functions from commands.def and implements the Command
 * value type on top of them. An include of the table expands to one row or one overload per
 * command, in table order, so a CommandKind is the index into kNames, kUnit and kFields. Copying,
 * moving, comparing, destroying and printing a Command go through `detail::dispatch`, which hands
 * the lambda the payload type of the kind, so `get_if` with that type is not null there. Between
 * calls kind_ names the type of the live payload in storage_, and the special members below keep
 * it so.
 */
#include "core/command/command.hpp"

#include "core/command/dispatch.hpp"
#include "core/misc.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace tovik_sf_core::command {
namespace {

#define TSF_UNIT(Name, Request) #Name,
#define TSF_UNIT_CHARGED(Name, Request) #Name,
#define TSF_COMMAND_BEGIN(Name) #Name,
constexpr std::string_view kNames[] = {
#include "core/command/commands.def"
};
static_assert(std::size(kNames) == 212);

#define TSF_UNIT(Name, Request) true,
#define TSF_UNIT_CHARGED(Name, Request) true,
#define TSF_COMMAND_BEGIN(Name) false,
constexpr bool kUnit[] = {
#include "core/command/commands.def"
};

// Field names drop the trailing "_" that keeps C++ keywords (class, new) usable as identifiers.
constexpr std::string_view display_name(std::string_view id) {
  if (!id.empty() && id.back() == '_') id.remove_suffix(1);
  return id;
}

// Declared without a body: a field type that `field_info` does not handle itself and that has no
// specialization here stops the build.
template <typename T>
struct FieldTraits;
template <>
struct FieldTraits<std::string> {
  static constexpr FieldType type = FieldType::Text;
};
template <>
struct FieldTraits<TextList> {
  static constexpr FieldType type = FieldType::TextList;
};
template <>
struct FieldTraits<bool> {
  static constexpr FieldType type = FieldType::Bool;
};
template <>
struct FieldTraits<std::uint8_t> {
  static constexpr FieldType type = FieldType::U8;
};
template <>
struct FieldTraits<std::uint16_t> {
  static constexpr FieldType type = FieldType::U16;
};
template <>
struct FieldTraits<std::uint32_t> {
  static constexpr FieldType type = FieldType::U32;
};
template <>
struct FieldTraits<std::uint64_t> {
  static constexpr FieldType type = FieldType::U64;
};
template <>
struct FieldTraits<std::int32_t> {
  static constexpr FieldType type = FieldType::I32;
};
template <>
struct FieldTraits<std::int64_t> {
  static constexpr FieldType type = FieldType::I64;
};
// Works because each record type is spelled like its FieldType enumerator: `T` is the type in one
// place and the enumerator in the other.
#define TSF_RECORD_TRAIT(T)                         \
  template <>                                       \
  struct FieldTraits<T> {                           \
    static constexpr FieldType type = FieldType::T; \
  };
TSF_RECORD_TRAIT(ItemPosition)
TSF_RECORD_TRAIT(PlayerItemPosition)
TSF_RECORD_TRAIT(ShopPosition)
TSF_RECORD_TRAIT(ItemCommandIdent)
TSF_RECORD_TRAIT(Unlockable)
TSF_RECORD_TRAIT(Emblem)
TSF_RECORD_TRAIT(EnchantmentIdent)
TSF_RECORD_TRAIT(LureSuggestion)
TSF_RECORD_TRAIT(Dungeon)
#undef TSF_RECORD_TRAIT

template <typename T>
struct OptionalEnum : std::false_type {};
// An optional of something other than an enumeration stays false here and then fails to compile in
// FieldTraits, which has no entry for it.
template <typename E>
struct OptionalEnum<std::optional<E>> : std::is_enum<E> {
  using type = E;
};

// The table keeps the address of `enum_info`, not its result: that function is not constexpr, so
// it cannot be called while these arrays are built at compile time. Dice5 points to the
// enumeration of its elements.
template <typename T>
constexpr FieldInfo field_info(std::string_view id) {
  if constexpr (std::is_enum_v<T>) {
    return {display_name(id), FieldType::Enum, &enum_info<T>};
  } else if constexpr (std::is_same_v<T, Dice5>) {
    return {display_name(id), FieldType::Dice5, &enum_info<DiceType>};
  } else if constexpr (OptionalEnum<T>::value) {
    return {display_name(id), FieldType::OptionalEnum, &enum_info<typename OptionalEnum<T>::type>};
  } else {
    return {display_name(id), FieldTraits<T>::type, nullptr};
  }
}

// Standard C++ has no empty array, so a TSF_COMMAND_BEGIN block needs at least one field; a
// command without fields is a TSF_UNIT and gets an empty span in kFields.
#define TSF_COMMAND_BEGIN(Name) constexpr FieldInfo k##Name##Fields[] = {
#define TSF_FIELD(Name, Field, Type) field_info<Type>(#Field),
#define TSF_COMMAND_END(Name) \
  }                           \
  ;
#include "core/command/commands.def"

#define TSF_UNIT(Name, Request) std::span<const FieldInfo>{},
#define TSF_UNIT_CHARGED(Name, Request) std::span<const FieldInfo>{},
#define TSF_COMMAND_BEGIN(Name) std::span<const FieldInfo>{k##Name##Fields},
constexpr std::span<const FieldInfo> kFields[] = {
#include "core/command/commands.def"
};

#define TSF_CREDENTIAL(Name) CommandKind::Name,
constexpr CommandKind kCredentials[] = {
#include "core/command/commands.def"
};
static_assert(std::size(kCredentials) == 5);

// Debug text of values.
void debug_string(std::string& out, std::string_view s) {
  append_quoted(out, s, QuotedNul::Short);
}

// Declared ahead because DebugFields::field calls it, while its own body uses DebugFields.
template <typename T>
void debug_value(std::string& out, const T& v);

// `open` is the text that goes before the next field: the opening brace once, then a comma. Fields
// a = 1 and b = 2 after `Name` give `Name { a: 1, b: 2 }`. Call finish() once, after at least one
// field, or the closing brace has no partner.
struct DebugFields {
  std::string& out;
  const char* open = " { ";
  template <typename T>
  void field(std::string_view id, const T& v) {
    out += open;
    open = ", ";
    out += display_name(id);
    out += ": ";
    debug_value(out, v);
  }
  void finish() { out += " }"; }
};

// The branches are tried in order at compile time. bool must come before the integral branch,
// which would print it as 1 or 0. Lists, optionals and records call back into this function for
// their parts.
template <typename T>
void debug_value(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    debug_string(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    out += name_of(v);
  } else if constexpr (std::is_integral_v<T>) {
    out += fmt::format("{}", +v);
  } else if constexpr (std::is_same_v<T, TextList> || std::is_same_v<T, Dice5>) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ", ";
      first = false;
      debug_value(out, item);
    }
    out.push_back(']');
  } else if constexpr (std::is_same_v<T, std::optional<TimeSkip>> || std::is_same_v<T, std::optional<Flag>>) {
    if (!v) {
      out += "None";
    } else {
      out += "Some(";
      debug_value(out, *v);
      out += ")";
    }
  } else if constexpr (std::is_same_v<T, ItemPosition> || std::is_same_v<T, PlayerItemPosition>) {
    out += std::is_same_v<T, ItemPosition> ? "ItemPosition" : "PlayerItemPosition";
    DebugFields f{out};
    f.field("place", v.place);
    f.field("position", v.position);
    f.finish();
  } else if constexpr (std::is_same_v<T, ShopPosition>) {
    out += "ShopPosition";
    DebugFields f{out};
    f.field("typ", v.typ);
    f.field("pos", v.pos);
    f.finish();
  } else if constexpr (std::is_same_v<T, ItemCommandIdent>) {
    out += "ItemCommandIdent";
    DebugFields f{out};
    f.field("typ", v.typ);
    f.field("full_model_id", v.full_model_id);
    f.field("price", v.price);
    f.field("mush_price", v.mush_price);
    f.finish();
  } else if constexpr (std::is_same_v<T, Unlockable>) {
    out += "Unlockable";
    DebugFields f{out};
    f.field("main_ident", v.main_ident);
    f.field("sub_ident", v.sub_ident);
    f.finish();
  } else if constexpr (std::is_same_v<T, Emblem>) {
    out += "Emblem";
    DebugFields f{out};
    f.field("raw", v.raw);
    f.finish();
  } else if constexpr (std::is_same_v<T, EnchantmentIdent>) {
    out += fmt::format("EnchantmentIdent({})", unsigned{v.value});
  } else if constexpr (std::is_same_v<T, LureSuggestion>) {
    out += fmt::format("LureSuggestion({})", v.value);
  } else if constexpr (std::is_same_v<T, Dungeon>) {
    out += debug_text(v);
  } else {
    static_assert(sizeof(T) == 0, "no debug form for this field type");
  }
}

#define TSF_UNIT(Name, Request)                       \
  void debug_of(std::string& out, const cmd::Name&) { \
    out += #Name;                                     \
  }
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name)                         \
  void debug_of(std::string& out, const cmd::Name& c) { \
    out += #Name;                                       \
    DebugFields f{out};
#define TSF_FIELD(Name, Field, Type) f.field(#Field, c.Field);
#define TSF_COMMAND_END(Name) \
  f.finish();                 \
  }
#include "core/command/commands.def"

// Expected mushroom charges.
#define TSF_UNIT(Name, Request)                \
  MushroomCharge charge_of(const cmd::Name&) { \
    return MushroomCharge::No;                 \
  }
#define TSF_UNIT_CHARGED(Name, Request)        \
  MushroomCharge charge_of(const cmd::Name&) { \
    return MushroomCharge::Yes;                \
  }
// A TSF_CHARGE or TSF_CHARGE_STATE line inside the block returns before the final return that
// TSF_COMMAND_END adds, so a command with neither counts as No. Charge expressions can read the
// fields through `c`.
#define TSF_COMMAND_BEGIN(Name)                                   \
  [[maybe_unused]] MushroomCharge charge_of(const cmd::Name& c) { \
    [[maybe_unused]] const auto& unused = c;
#define TSF_CHARGE(Name, Expression) return (Expression) ? MushroomCharge::Yes : MushroomCharge::No;
#define TSF_CHARGE_STATE(Name) return MushroomCharge::DependsOnState;
#define TSF_COMMAND_END(Name) \
  return MushroomCharge::No;  \
  }
#include "core/command/commands.def"

}  // namespace

// The payload is copied into raw storage. If that copy throws, the object was never completed, so
// the destructor does not run on storage without a payload.
Command::Command(const Command& other) : kind_(other.kind_) {
  detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) {
    ::new (static_cast<void*>(storage_)) T(*other.get_if<T>());
  });
}

// The source keeps its kind and a moved-from payload that is still alive, so it can be assigned to
// or destroyed as usual.
Command::Command(Command&& other) noexcept : kind_(other.kind_) {
  detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) {
    ::new (static_cast<void*>(storage_)) T(std::move(*other.get_if<T>()));
  });
}

// Copies first and moves after: when the copy throws, for instance on a string that finds no
// memory, this command still has its old value.
Command& Command::operator=(const Command& other) {
  if (this != &other) {
    Command copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// destroy() dispatches on the old kind_, so it must run before kind_ changes, and the dispatch
// after it needs the new one. Without the self check the payload would be destroyed before it is
// moved from.
Command& Command::operator=(Command&& other) noexcept {
  if (this != &other) {
    destroy();
    kind_ = other.kind_;
    detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) {
      ::new (static_cast<void*>(storage_)) T(std::move(*other.get_if<T>()));
    });
  }
  return *this;
}

Command::~Command() {
  destroy();
}

// Ends the payload's life but leaves kind_ as it was. Call it only when the object itself ends or
// a new payload follows at once; a second call would destroy the same payload twice.
void Command::destroy() noexcept {
  detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) { get_if<T>()->~T(); });
}

// The kinds must match before the payloads are looked at: with different kinds one `get_if` would
// be null.
bool operator==(const Command& a, const Command& b) {
  if (a.kind_ != b.kind_) return false;
  bool equal = false;
  detail::dispatch(a.kind_,
                   [&]<typename T>(std::type_identity<T>) { equal = *a.get_if<T>() == *b.get_if<T>(); });
  return equal;
}

std::string Command::debug_text() const {
  std::string out;
  detail::dispatch(kind_, [&]<typename T>(std::type_identity<T>) { debug_of(out, *get_if<T>()); });
  return out;
}

// There is no range check: `kind` must be one of the table's commands, as it indexes the array
// directly. The same holds for is_unit_command and command_fields.
std::string_view command_name(CommandKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

std::span<const std::string_view> command_names() {
  return kNames;
}

// An exact, case-sensitive search in which the row number is the kind. An empty or unknown name
// gives no value.
std::optional<CommandKind> command_kind_by_name(std::string_view name) {
  for (std::size_t k = 0; k < std::size(kNames); ++k) {
    if (kNames[k] == name) return static_cast<CommandKind>(k);
  }
  return std::nullopt;
}

bool is_unit_command(CommandKind kind) {
  return kUnit[static_cast<std::size_t>(kind)];
}

bool is_credential_command(CommandKind kind) {
  return std::find(std::begin(kCredentials), std::end(kCredentials), kind) != std::end(kCredentials);
}

MushroomCharge expected_mushroom_charge(const Command& command) {
  MushroomCharge charge = MushroomCharge::No;
  detail::dispatch(command.kind(),
                   [&]<typename T>(std::type_identity<T>) { charge = charge_of(*command.get_if<T>()); });
  return charge;
}

// The span points into a static table, so it stays valid; it is empty for a command without
// fields.
std::span<const FieldInfo> command_fields(CommandKind kind) {
  return kFields[static_cast<std::size_t>(kind)];
}

}  // namespace tovik_sf_core::command
