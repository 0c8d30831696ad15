/*
 * Reads and writes the JSON form of a command: a plain string for a command without fields, else
 * an object with one member, named after the command, that holds the fields. Reading goes from
 * `read_command_json` through the name lookup and the kVariantReaders table to `read_variant`,
 * where `read_struct` walks the array or object and calls a `read_value` overload per field.
 * Writing dispatches on the kind and collects `write_value` results in a tree. Both directions
 * take field order and names from commands.def, so a field's position has to mean the same in all
 * tables here. The first error ends a read and is returned, not thrown.
 */
#include "core/command/json_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/command/dispatch.hpp"
#include "core/json/strict.hpp"
#include "core/redact.hpp"

namespace tovik_sf_core::command {
namespace {

using json::Error;
using json::Reader;
using json::Result;
using Tree = nlohmann::json;

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kExpectedValue = "expected value";

// Shortens the error returns of functions with a Result<void>; those that return another Result
// build the std::unexpected themselves.
Result<void> fail(Error e) {
  return std::unexpected(std::move(e));
}

// ---- The table, seen field by field -----------------------------------------------------------

constexpr std::string_view json_name(std::string_view id) {
  // Identifiers that would be C++ keywords carry a trailing "_" (class_, new_).
  if (!id.empty() && id.back() == '_') id.remove_suffix(1);
  return id;
}

// Visits the fields in declaration order, so a caller that counts its calls has the index into
// kFieldNames. Units need their empty version too: `to_json_value` tests for a unit at run time,
// so `write_variant` is compiled for them as well.
#define TSF_UNIT(Name, Request) \
  template <typename F>         \
  void for_each_field(const cmd::Name&, F&&) {}
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) \
  template <typename F>         \
  void for_each_field(const cmd::Name& c, F&& f) {
#define TSF_FIELD(Name, Field, Type) f(c.Field);
#define TSF_COMMAND_END(Name) }
#include "core/command/commands.def"

// The same walk over a command that can be changed, for the reader to fill in.
#define TSF_UNIT(Name, Request) \
  template <typename F>         \
  void for_each_field(cmd::Name&, F&&) {}
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) \
  template <typename F>         \
  void for_each_field(cmd::Name& c, F&& f) {
#define TSF_FIELD(Name, Field, Type) f(c.Field);
#define TSF_COMMAND_END(Name) }
#include "core/command/commands.def"

#define TSF_COMMAND_BEGIN(Name) constexpr std::string_view k##Name##FieldNames[] = {
#define TSF_FIELD(Name, Field, Type) json_name(#Field),
#define TSF_COMMAND_END(Name) \
  }                           \
  ;
#include "core/command/commands.def"

// `name` must be in `names`: an absent one also gives 0. The optional mask below asks only for
// names of the same command.
constexpr std::size_t field_position(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return k;
  }
  return 0;
}

// One row per command in table order, so the kind is the index; a command without fields has an
// empty row.
#define TSF_UNIT(Name, Request) std::span<const std::string_view>{},
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) std::span<const std::string_view>{k##Name##FieldNames},
constexpr std::span<const std::string_view> kFieldNames[] = {
#include "core/command/commands.def"
};
static_assert(std::size(kFieldNames) == kCommandCount);

// Unsigned 64-bit fields that are indexes or positions: their messages name them "usize", the other
// 64-bit fields (amounts, resources) "u64".
struct SizeField {
  CommandKind kind;
  std::string_view field;
};
// An entry changes only the type name in error messages. The value is read as a full std::uint64_t
// either way.
constexpr SizeField kSizeFields[] = {
    {CommandKind::HallOfFamePage, "page"},
    {CommandKind::HallOfFameFortressPage, "page"},
    {CommandKind::StartQuest, "quest_pos"},
    {CommandKind::RemovePotion, "pos"},
    {CommandKind::CollectEventTaskReward, "pos"},
    {CommandKind::CollectDailyQuestReward, "pos"},
    {CommandKind::SwapRunes, "from_pos"},
    {CommandKind::SwapRunes, "to_pos"},
    {CommandKind::ChangeItemLook, "pos"},
    {CommandKind::ExpeditionPickEncounter, "pos"},
    {CommandKind::ExpeditionPickReward, "pos"},
    {CommandKind::ExpeditionStart, "pos"},
    {CommandKind::LegendaryDungeonTakeItem, "item_idx"},
    {CommandKind::LegendaryDungeonPickDoor, "pos"},
    {CommandKind::LegendaryDungeonInteract, "val"},
    {CommandKind::HellevatorBuy, "position"},
    {CommandKind::HellevatorJoinHellAttack, "plain"},
    {CommandKind::HallOfFameHellevatorPage, "page"},
    {CommandKind::WorldBossBuyUpgrade, "offer_idx"},
    {CommandKind::WorldBossProjectileBuy, "offer_idx"},
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Bit k: field k is optional, so the object form may leave it out.
#define TSF_UNIT(Name, Request) 0u,
#define TSF_UNIT_CHARGED(Name, Request) 0u,
// Builds one mask per command by OR-ing a bit per field. For two fields of which the second is
// optional that is 0 | 0 << 0 | 1 << 1 = 2. A 33rd field would shift by 32, which a constant
// expression rejects, so a command cannot outgrow the 32-bit masks in `read_struct`.
#define TSF_COMMAND_BEGIN(Name) (0u
#define TSF_FIELD(Name, Field, Type) \
  | (IsOptional<Type>::value ? 1u : 0u) << field_position(k##Name##FieldNames, json_name(#Field))
#define TSF_COMMAND_END(Name) ),
constexpr std::uint32_t kOptionalFields[] = {
#include "core/command/commands.def"
};
// A sample of the mask at work: only the first field of FinishQuest is optional, so just bit 0 is
// set.
static_assert(kOptionalFields[static_cast<std::size_t>(CommandKind::FinishQuest)] == 1u);

// Each entry names an unsigned 64-bit field of its command.
#define TSF_COMMAND_BEGIN(Name) constexpr bool k##Name##FieldIsU64[] = {
#define TSF_FIELD(Name, Field, Type) std::is_same_v<Type, std::uint64_t>,
#define TSF_COMMAND_END(Name) \
  }                           \
  ;
#include "core/command/commands.def"

#define TSF_UNIT(Name, Request) std::span<const bool>{},
#define TSF_UNIT_CHARGED(Name, Request) TSF_UNIT(Name, Request)
#define TSF_COMMAND_BEGIN(Name) std::span<const bool>{k##Name##FieldIsU64},
constexpr std::span<const bool> kFieldIsU64[] = {
#include "core/command/commands.def"
};

// Checks at compile time that each kSizeFields entry names an existing std::uint64_t field of its
// command. Renaming a field or changing its type in the table then stops the build, where a stale
// entry would otherwise just stop matching.
constexpr bool size_fields_are_u64() {
  for (const auto& s : kSizeFields) {
    const auto k = static_cast<std::size_t>(s.kind);
    const auto names = kFieldNames[k];
    bool found = false;
    for (std::size_t f = 0; f < names.size(); ++f)
      found |= names[f] == s.field && kFieldIsU64[k][f];
    if (!found) return false;
  }
  return true;
}
static_assert(size_fields_are_u64());

bool is_size_field(CommandKind kind, std::string_view field) {
  return std::ranges::any_of(kSizeFields,
                             [&](const SizeField& s) { return s.kind == kind && s.field == field; });
}

// What a value reader needs to know of the field it reads.
struct FieldContext {
  // Used by the std::uint64_t reader alone; the other readers ignore it or pass it on.
  std::string_view u64_text = "u64";
};

// A credential command's refusal never repeats what was found: a password may stand in the wrong
// field or the wrong place of the array. The expectation texts are the program's own, so the found
// part is everything before the last ", expected ".
void withhold_found_value(Error& e) {
  constexpr std::string_view kExpected = ", expected ";
  // The search runs from the end because the found text may contain the same words. In `invalid
  // type: string "a, expected b", expected u8` the last match is the one before u8, so the whole
  // string is replaced. A message without these words, such as one for a missing field, stays as
  // it is.
  const auto cut = e.message.rfind(kExpected);
  if (cut == std::string::npos) return;
  for (const std::string_view prefix : {"invalid type: ", "invalid value: "}) {
    if (e.message.starts_with(prefix)) {
      e.message = fmt::format("{}{}{}", prefix, redact::kRedacted, e.message.substr(cut));
      return;
    }
  }
  // The cut lies after the closing backtick of the found name, so both backticks are written anew
  // around the replacement.
  if (e.message.starts_with("unknown variant `")) {
    e.message = fmt::format("unknown variant `{}`{}", redact::kRedacted, e.message.substr(cut));
  }
}

// ---- Value readers ------------------------------------------------------------------------------

bool starts_number(char c) {
  return c == '-' || (c >= '0' && c <= '9');
}

// Reads one integer and checks it against the range of T, or a higher `lowest`. What does not
// start like a number is a wrong type, and so is a number of class Float, even a whole one; an
// integer out of range is a wrong value. `out` changes only on success.
template <typename T>
Result<void> read_integer(Reader& r, T& out, std::string_view expected,
                          T lowest = std::numeric_limits<T>::min()) {
  const auto c = r.peek_ws();
  if (!c || !starts_number(*c)) return fail(r.peek_invalid_type(expected));
  auto n = r.read_number();
  if (!n) return fail(n.error());
  switch (n->cls) {
    case json::NumberClass::Float:
      return fail(r.error(json::invalid_type(json::describe_float(n->f), expected)));
    case json::NumberClass::Unsigned:
      // For a u8, 256 is above 255 and refused. `lowest` is compared only when positive: cast to
      // unsigned, the negative minimum of a signed type would become a huge number and refuse
      // nearly everything.
      if (n->u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) ||
          (lowest > 0 && n->u < static_cast<std::uint64_t>(lowest))) {
        return fail(r.error(json::invalid_value(json::describe_unsigned(n->u), expected)));
      }
      out = static_cast<T>(n->u);
      return {};
    case json::NumberClass::Signed:
      // With an unsigned T `lowest` is at least 0, so a number of this class is refused at once.
      // For an i32, -5 is not below -2147483648 and is stored.
      if (lowest >= 0 || n->i < static_cast<std::int64_t>(lowest)) {
        return fail(r.error(json::invalid_value(json::describe_signed(n->i), expected)));
      }
      out = static_cast<T>(n->i);
      return {};
  }
  return {};
}

Result<void> read_value(Reader& r, std::uint8_t& out, const FieldContext&) {
  return read_integer(r, out, "u8");
}
Result<void> read_value(Reader& r, std::uint16_t& out, const FieldContext&) {
  return read_integer(r, out, "u16");
}
Result<void> read_value(Reader& r, std::uint32_t& out, const FieldContext&) {
  return read_integer(r, out, "u32");
}
// The type name in messages comes from the context, since the same C++ type serves amounts and
// positions.
Result<void> read_value(Reader& r, std::uint64_t& out, const FieldContext& ctx) {
  return read_integer(r, out, ctx.u64_text);
}
Result<void> read_value(Reader& r, std::int32_t& out, const FieldContext&) {
  return read_integer(r, out, "i32");
}
Result<void> read_value(Reader& r, std::int64_t& out, const FieldContext&) {
  return read_integer(r, out, "i64");
}
// The lower bound of 1 makes the accepted range 1 to 255: a 0 fits the type but is refused as a
// wrong value.
Result<void> read_value(Reader& r, EnchantmentIdent& out, const FieldContext&) {
  return read_integer(r, out.value, "a nonzero u8", std::uint8_t{1});
}
Result<void> read_value(Reader& r, LureSuggestion& out, const FieldContext&) {
  return read_integer(r, out.value, "u32");
}

// The first letter decides the word and is consumed, so only the rest is left to match: after `t`
// comes `rue`. A misspelled word like `trux` therefore fails in read_ident and not as a wrong
// type.
Result<void> read_value(Reader& r, bool& out, const FieldContext&) {
  const auto c = r.peek_ws();
  if (c == 't' || c == 'f') {
    r.bump();
    if (auto e = r.read_ident(*c == 't' ? "rue" : "alse"); !e) return e;
    out = *c == 't';
    return {};
  }
  return fail(r.peek_invalid_type("a boolean"));
}

Result<void> read_value(Reader& r, std::string& out, const FieldContext&) {
  auto s = r.read_string("a string");
  if (!s) return fail(std::move(s.error()));
  out.assign(*s);
  return {};
}

// Appends to `out`, so it must come in empty; `read_variant` starts from a fresh value and refuses
// a repeated field before reading it. enter() and leave() are paired on success; on an error the
// reading is over and leave() is skipped.
Result<void> read_value(Reader& r, TextList& out, const FieldContext&) {
  if (r.peek_ws() != '[') return fail(r.peek_invalid_type("a sequence"));
  if (auto e = r.enter(); !e) return e;
  r.bump();
  bool first = true;
  while (true) {
    auto more = r.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) break;
    auto s = r.read_string("a string");
    if (!s) return fail(s.error());
    out.emplace_back(*s);
  }
  r.leave();
  return {};
}

// Returns a position in declaration order, which callers use as an index into `info.variants`. The
// mount is recognised by the address of its info object, so its own matcher must return positions
// in the order of the Mount variants too.
Result<std::size_t> read_enum_index(Reader& r, const EnumInfo& info) {
  // The mount shares its name matcher with the bot configuration's mount setting.
  if (&info == &enum_info<Mount>()) return json::read_unit_variant(r, json::mount_type_variant);
  return json::read_unit_variant(r, info.names);
}

// `names` and `variants` are built from the same table lines, so the index of the matched name
// also finds the number. The number can differ from the index, which is why the index itself is
// not cast.
template <typename E>
requires std::is_enum_v<E> Result<void> read_value(Reader& r, E& out, const FieldContext&) {
  const auto& info = enum_info<E>();
  auto index = read_enum_index(r, info);
  if (!index) return fail(index.error());
  out = static_cast<E>(info.variants[*index].number);
  return {};
}

// A leading `n` can only be null here, since an enumeration value starts with a quote. Null gives
// an empty optional, the same result as leaving the field out of the object form.
template <typename E>
Result<void> read_value(Reader& r, std::optional<E>& out, const FieldContext& ctx) {
  const auto c = r.peek_ws();
  if (!c) return fail(r.peek_error(kEofValue));
  if (*c == 'n') {
    r.bump();
    if (auto e = r.read_ident("ull"); !e) return e;
    out.reset();
    return {};
  }
  E value{};
  if (auto e = read_value(r, value, ctx); !e) return e;
  out = value;
  return {};
}

// Takes exactly five values. With two of them, the third round finds no more and reports a length
// of 2.
Result<void> read_value(Reader& r, Dice5& out, const FieldContext& ctx) {
  constexpr std::string_view kExpected = "an array of length 5";
  if (r.peek_ws() != '[') return fail(r.peek_invalid_type(kExpected));
  if (auto e = r.enter(); !e) return e;
  r.bump();
  bool first = true;
  for (std::size_t k = 0; k < out.size(); ++k) {
    auto more = r.seq_has_next(first);
    if (!more) return fail(more.error());
    if (!*more) return fail(r.error(json::invalid_length(k, kExpected)));
    if (auto e = read_value(r, out[k], ctx); !e) return e;
  }
  // The loop ends after the fifth value without asking for another, so the end of the array has to
  // be read here.
  if (auto e = r.end_seq(); !e) return e;
  r.leave();
  return {};
}

// Reads an object with exactly one member, the kind as key and the dungeon as value, such as
// {"Light":"Hell"}. A string is read only to pick the right error: an unknown kind name is
// reported as such, a known one as lacking its dungeon.
Result<void> read_value(Reader& r, Dungeon& out, const FieldContext& ctx) {
  const auto c = r.peek_ws();
  if (!c) return fail(r.peek_error(kEofValue));
  if (*c == '"') {
    r.bump();
    auto name = r.read_string_body();
    if (!name) return fail(name.error());
    auto kind = json::variant_index(*name, kDungeonKindNames);
    if (!kind) return fail(r.error(kind.error().message));
    // Every kind carries a dungeon: a bare kind name is not enough.
    return fail(r.error(json::invalid_type("unit variant", "newtype variant")));
  }
  if (*c != '{') return fail(r.peek_error(kExpectedValue));
  if (auto e = r.enter(); !e) return e;
  r.bump();
  const auto k = r.peek_ws();
  if (!k) return fail(r.peek_error(kEofObject));
  if (*k == '}') return fail(r.peek_error(kExpectedValue));
  if (*k != '"') return fail(r.peek_error("key must be a string"));
  r.bump();
  auto name = r.read_string_body();
  if (!name) return fail(name.error());
  auto kind = json::variant_index(*name, kDungeonKindNames);
  if (!kind) return fail(r.error(kind.error().message));
  if (auto e = r.map_colon(); !e) return e;
  Result<void> carried;
  // The cases follow the order of kDungeonKindNames, which is also that of the variant's
  // alternatives. The lookup gives 0, 1 or 2, so default is Class.
  switch (*kind) {
    case 0: {
      LightDungeon d{};
      carried = read_value(r, d, ctx);
      out.value = d;
      break;
    }
    case 1: {
      ShadowDungeon d{};
      carried = read_value(r, d, ctx);
      out.value = d;
      break;
    }
    default: {
      ClassDungeon d{};
      carried = read_value(r, d, ctx);
      out.value = d;
      break;
    }
  }
  if (!carried) return carried;
  r.leave();
  const auto end = r.peek_ws();
  if (!end) return fail(r.error(kEofObject));
  // A second member is refused as well: after the one value only the closing brace may follow.
  if (*end != '}') return fail(r.error(kExpectedValue));
  r.bump();
  return {};
}

// ---- Records and struct variants ---------------------------------------------------------------

// A record or a struct variant as its reader sees it.
struct Shape {
  std::string_view prefix;  // "struct " or "struct variant Command::"
  std::string_view name;
  std::span<const std::string_view> fields;
  std::uint32_t optional = 0;  // bit k: field k may be left out of the object form
};

// The expectation text for input that is neither an array nor an object, such as `struct
// ItemPosition`.
std::string kind_text(const Shape& shape) {
  return fmt::format("{}{}", shape.prefix, shape.name);
}

// The expectation text for an array that is too short: `struct ItemPosition with 2 elements`, but
// `struct Emblem with 1 element`.
std::string length_text(const Shape& shape) {
  const std::size_t n = shape.fields.size();
  return fmt::format("{}{} with {} element{}", shape.prefix, shape.name, n, n == 1 ? "" : "s");
}

// Unlike `field_position`, this tells an absent name from the first field, as keys come from the
// input.
std::optional<std::size_t> field_index(std::span<const std::string_view> names, std::string_view key) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == key) return k;
  }
  return std::nullopt;
}

// How read_struct reads the value of field k: one call through a pointer, so that the walk below
// is compiled once rather than once for each of the table's records and variants.
class FieldReader {
 public:
  // Keeps a pointer to the caller's callable, not a copy, so the callable must outlive this
  // object. The lambda captures nothing and so converts to a plain function pointer; it casts the
  // pointer back to the type F that it was made from. Taking `F&` keeps a temporary lambda from
  // binding.
  template <typename F>
  FieldReader(F& read_field)  // NOLINT(google-explicit-constructor)
      : self_(&read_field), call_([](void* self, std::size_t k) { return (*static_cast<F*>(self))(k); }) {}
  Result<void> operator()(std::size_t k) const { return call_(self_, k); }

 private:
  void* self_;
  Result<void> (*call_)(void*, std::size_t);
};

// Reads a record or a variant's content, as an array in declaration order or an object by field
// name; `read_field(k)` reads the value of field k. Errors end the reading at once.
Result<void> read_struct(Reader& r, const Shape& shape, FieldReader read_field) {
  // At the end of the input `c` is empty and matches neither bracket, so that case ends in the
  // type error at the bottom.
  const auto c = r.peek_ws();
  if (c == '[') {
    if (auto e = r.enter(); !e) return e;
    r.bump();
    bool first = true;
    // The array form needs every field and does not look at `shape.optional`. The optional first
    // field of FinishQuest may be missing from an object, but an array has to give it, as null if
    // there is no value.
    for (std::size_t k = 0; k < shape.fields.size(); ++k) {
      auto more = r.seq_has_next(first);
      if (!more) return fail(more.error());
      if (!*more) return fail(r.error(json::invalid_length(k, length_text(shape))));
      if (auto e = read_field(k); !e) return e;
    }
    if (auto e = r.end_seq(); !e) return e;
    r.leave();
    return {};
  }
  if (c == '{') {
    if (auto e = r.enter(); !e) return e;
    r.bump();
    // Bit k is set once field k has been met. The mask catches repeated keys during the walk and
    // missing ones after it.
    std::uint32_t seen = 0;
    bool first = true;
    while (true) {
      auto more = r.map_has_next_key(first);
      if (!more) return fail(more.error());
      if (!*more) break;
      r.bump();
      auto key = r.read_string_body();
      if (!key) return fail(key.error());
      const auto index = field_index(shape.fields, *key);
      if (!index) {
        // Not a field here: skipped with its value, which takes no nesting levels.
        if (auto e = r.map_colon(); !e) return e;
        if (auto e = r.skip_value(); !e) return e;
        continue;
      }
      // Field 2 has bit 1 << 2 = 4. The test comes before the value is read, so a repeated field
      // never overwrites the first one.
      const std::uint32_t bit = std::uint32_t{1} << *index;
      if (seen & bit) {
        r.peek_ws();
        return fail(r.error(json::duplicate_field(shape.fields[*index])));
      }
      seen |= bit;
      if (auto e = r.map_colon(); !e) return e;
      if (auto e = read_field(*index); !e) return e;
    }
    r.leave();
    // Keys may come in any order, so missing fields show only after the object has ended. The
    // first one in declaration order is reported; a field whose optional bit is set is passed over
    // and keeps its initial value.
    for (std::size_t k = 0; k < shape.fields.size(); ++k) {
      const std::uint32_t bit = std::uint32_t{1} << k;
      if (!(seen & bit) && !(shape.optional & bit)) {
        return fail(r.error(json::missing_field(shape.fields[k])));
      }
    }
    return {};
  }
  return fail(r.peek_invalid_type(kind_text(shape)));
}

// Describes a record for both directions. A specialization with kName is what selects the generic
// record overloads of `read_value` and `write_value`. kFields and the calls in `fields` must have
// the same order, as both sides pair them by counting; a swap would put values under the wrong
// names.
template <typename T>
struct RecordTraits;

template <>
struct RecordTraits<ItemPosition> {
  static constexpr std::string_view kName = "ItemPosition";
  static constexpr std::array<std::string_view, 2> kFields = {"place", "position"};
  // R is deduced as const when writing and as non-const when reading, so one list of members
  // serves both.
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.place);
    f(v.position);
  }
};
template <>
struct RecordTraits<PlayerItemPosition> {
  static constexpr std::string_view kName = "PlayerItemPosition";
  static constexpr std::array<std::string_view, 2> kFields = {"place", "position"};
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.place);
    f(v.position);
  }
};
template <>
struct RecordTraits<ShopPosition> {
  static constexpr std::string_view kName = "ShopPosition";
  static constexpr std::array<std::string_view, 2> kFields = {"typ", "pos"};
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.typ);
    f(v.pos);
  }
};
template <>
struct RecordTraits<ItemCommandIdent> {
  static constexpr std::string_view kName = "ItemCommandIdent";
  static constexpr std::array<std::string_view, 4> kFields = {"typ", "full_model_id", "price", "mush_price"};
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.typ);
    f(v.full_model_id);
    f(v.price);
    f(v.mush_price);
  }
};
template <>
struct RecordTraits<Unlockable> {
  static constexpr std::string_view kName = "Unlockable";
  static constexpr std::array<std::string_view, 2> kFields = {"main_ident", "sub_ident"};
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.main_ident);
    f(v.sub_ident);
  }
};
template <>
struct RecordTraits<Emblem> {
  static constexpr std::string_view kName = "Emblem";
  static constexpr std::array<std::string_view, 1> kFields = {"raw"};
  template <typename R, typename F>
  static void fields(R& v, F&& f) {
    f(v.raw);
  }
};

// Reads a record of RecordTraits through the same walk as a command's fields. The caller's context
// is not used.
template <typename T>
requires requires {
  RecordTraits<T>::kName;
}
Result<void> read_value(Reader& r, T& out, const FieldContext&) {
  using Traits = RecordTraits<T>;
  static constexpr Shape kShape{"struct ", Traits::kName, Traits::kFields};
  // Positions inside records are sizes.
  const FieldContext inner{"usize"};
  // The members have different types and cannot be indexed at run time, so this visits them all
  // and reads just the one whose count equals `index`. For index 1 of a ShopPosition, `typ` is
  // passed over and `pos` is read.
  auto read_field = [&](std::size_t index) {
    Result<void> result;
    std::size_t k = 0;
    Traits::fields(out, [&](auto& member) {
      if (k++ == index) result = read_value(r, member, inner);
    });
    return result;
  };
  return read_struct(r, kShape, read_field);
}

// Reads the fields of one command type into a fresh value and wraps it in a Command. Fields that
// the object form leaves out keep their value-initialized state.
template <typename T>
Result<Command> read_variant(Reader& r) {
  constexpr CommandKind kind = T::kKind;
  const auto names = kFieldNames[static_cast<std::size_t>(kind)];
  const Shape shape{"struct variant Command::", command_name(kind), names,
                    kOptionalFields[static_cast<std::size_t>(kind)]};
  const bool credential = is_credential_command(kind);
  T value{};
  auto read_field = [&](std::size_t index) {
    Result<void> result;
    std::size_t k = 0;
    for_each_field(value, [&](auto& member) {
      if (k++ != index) return;
      FieldContext ctx;
      // Each field gets its own context, so "usize" for one field does not carry over to the next.
      if (is_size_field(kind, names[index])) ctx.u64_text = "usize";
      result = read_value(r, member, ctx);
    });
    return result;
  };
  auto read = read_struct(r, shape, read_field);
  if (!read) {
    // Done here, after the whole walk, so it covers errors from any depth: a field, a nested value
    // or the array as a whole.
    if (credential) withhold_found_value(read.error());
    return std::unexpected(std::move(read.error()));
  }
  return Command(std::move(value));
}

using VariantReader = Result<Command> (*)(Reader&);

// Null marks a command without fields; `read_content` takes it as the sign to expect null instead
// of calling a reader.
#define TSF_UNIT(Name, Request) nullptr,
#define TSF_UNIT_CHARGED(Name, Request) nullptr,
#define TSF_COMMAND_BEGIN(Name) &read_variant<cmd::Name>,
constexpr VariantReader kVariantReaders[] = {
#include "core/command/commands.def"
};
static_assert(std::size(kVariantReaders) == kCommandCount);

// The content of a command without fields in the object shape: null only.
Result<void> read_unit_content(Reader& r) {
  if (r.peek_ws() == 'n') {
    r.bump();
    return r.read_ident("ull");
  }
  return fail(r.peek_invalid_type("unit"));
}

// Builds the command from its kind alone, by way of a default Command that the dispatch replaces.
// It would accept a kind with fields too and leave them at their initial values, so callers check
// for a unit first.
Command unit_command(CommandKind kind) {
  Command unit;
  detail::dispatch(kind, [&unit](auto tag) { unit = Command(typename decltype(tag)::type{}); });
  return unit;
}

Result<Command> read_content(Reader& r, CommandKind kind) {
  if (const auto reader = kVariantReaders[static_cast<std::size_t>(kind)]) return reader(r);
  if (auto e = read_unit_content(r); !e) return std::unexpected(std::move(e.error()));
  return unit_command(kind);
}

// ---- Writing ------------------------------------------------------------------------------------

// Non-template builders, so the 212 variant writers share one copy of nlohmann's code.
Tree unsigned_node(std::uint64_t v) {
  return Tree(v);
}
// A signed integer >= 0 goes in as unsigned, the class the strict reader gives it.
Tree signed_node(std::int64_t v) {
  // 5 is stored as unsigned 5, while -5 stays signed.
  return v >= 0 ? Tree(static_cast<std::uint64_t>(v)) : Tree(v);
}
Tree text_node(std::string_view v) {
  return Tree(std::string(v));
}
// emplace does not replace a key that is already there, so the names within one object must
// differ. nlohmann::json sorts object members by key: a ShopPosition is filled as typ, pos but
// comes out as pos, typ. The reader finds object fields by name, so this order does not matter to
// it.
void put(Tree& object, std::string_view key, Tree value) {
  object.emplace(std::string(key), std::move(value));
}

Tree write_value(const std::string& v) {
  return text_node(v);
}
Tree write_value(const TextList& v) {
  Tree out = Tree::array();
  for (const auto& s : v)
    out.push_back(text_node(s));
  return out;
}
Tree write_value(bool v) {
  return Tree(v);
}
// Integers of all widths are widened to 64 bits here, so the tree holds just two integer classes.
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Tree write_value(T v) {
  if constexpr (std::is_signed_v<T>) {
    return signed_node(v);
  } else {
    return unsigned_node(v);
  }
}
Tree write_value(EnchantmentIdent v) {
  return unsigned_node(v.value);
}
Tree write_value(LureSuggestion v) {
  return unsigned_node(v.value);
}
template <typename E>
requires std::is_enum_v<E> Tree write_value(E v) {
  return to_json_value(v);
}
// An empty optional is written as null rather than left out, and the reader turns null back into
// an empty optional.
template <typename E>
Tree write_value(const std::optional<E>& v) {
  return v ? write_value(*v) : Tree();
}
Tree write_value(const Dice5& v) {
  Tree out = Tree::array();
  for (auto d : v)
    out.push_back(write_value(d));
  return out;
}
Tree write_value(const Dungeon& v) {
  return to_json_value(v);
}
// Chosen for types with RecordTraits. `k` counts the visited members to pair each with its name in
// kFields.
template <typename T>
requires requires {
  RecordTraits<T>::kName;
}
Tree write_value(const T& v) {
  Tree members = Tree::object();
  std::size_t k = 0;
  RecordTraits<T>::fields(
      v, [&](const auto& member) { put(members, RecordTraits<T>::kFields[k++], write_value(member)); });
  return members;
}

// Gives an object whose single key is the command name and whose value holds the fields by name.
// It does not suit a unit, whose content would be an empty object while `read_unit_content` takes
// only null.
template <typename T>
Tree write_variant(const T& value) {
  const auto names = kFieldNames[static_cast<std::size_t>(T::kKind)];
  Tree members = Tree::object();
  std::size_t k = 0;
  for_each_field(value, [&](const auto& member) { put(members, names[k++], write_value(member)); });
  Tree outer = Tree::object();
  put(outer, command_name(T::kKind), std::move(members));
  return outer;
}

}  // namespace

// Compares exactly, with regard to case. The error carries no position; `read_command_json` takes
// its message and places it where the name was read.
json::Result<CommandKind> command_variant_by_name(std::string_view name) {
  // The shortest and the longest of the 212 names.
  constexpr std::size_t kShortest = 5;
  // Both bounds must follow the table: a command whose name is shorter or longer than these is
  // never found. They spare the scan for names that cannot match, which go straight to the error
  // with the list of known names.
  constexpr std::size_t kLongest = 35;
  const auto names = command_names();
  if (name.size() >= kShortest && name.size() <= kLongest) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return static_cast<CommandKind>(k);
    }
  }
  return std::unexpected(Reader::unplaced(json::unknown_variant(name, names)));
}

// Reads one command and stops right behind it, so it can also serve inside a larger JSON text;
// what follows is left to the caller. A string must name a unit command, an object must have
// exactly one member.
json::Result<Command> read_command_json(json::Reader& r) {
  const auto c = r.peek_ws();
  if (!c) return std::unexpected(r.peek_error(kEofValue));
  if (*c == '"') {
    r.bump();
    auto name = r.read_string_body();
    if (!name) return std::unexpected(name.error());
    auto kind = command_variant_by_name(*name);
    if (!kind) return std::unexpected(r.error(kind.error().message));
    // The name is known, but a bare string cannot carry the fields this command needs.
    if (!is_unit_command(*kind)) {
      return std::unexpected(Reader::unplaced(json::invalid_type("unit variant", "struct variant")));
    }
    return unit_command(*kind);
  }
  if (*c != '{') return std::unexpected(r.peek_error(kExpectedValue));
  if (auto e = r.enter(); !e) return std::unexpected(e.error());
  r.bump();
  const auto k = r.peek_ws();
  if (!k) return std::unexpected(r.peek_error(kEofObject));
  if (*k == '}') return std::unexpected(r.peek_error(kExpectedValue));
  if (*k != '"') return std::unexpected(r.peek_error("key must be a string"));
  r.bump();
  auto name = r.read_string_body();
  if (!name) return std::unexpected(name.error());
  auto kind = command_variant_by_name(*name);
  if (!kind) return std::unexpected(r.error(kind.error().message));
  if (auto e = r.map_colon(); !e) return std::unexpected(e.error());
  auto command = read_content(r, *kind);
  // Comes before the check of the result, so the nesting level taken by enter() above is given
  // back whether or not the content could be read.
  r.leave();
  if (!command) return command;
  const auto end = r.peek_ws();
  if (!end) return std::unexpected(r.error(kEofObject));
  // One command per object: a comma and a second member are refused here.
  if (*end != '}') return std::unexpected(r.error(kExpectedValue));
  r.bump();
  return command;
}

// For a text that holds just one command: finish() checks what comes after it. The reader is
// limited to kCommandJsonDepth levels of nesting.
json::Result<Command> parse_command_json(std::string_view text) {
  Reader r(text, kCommandJsonDepth);
  auto command = read_command_json(r);
  if (!command) return command;
  if (auto e = r.finish(); !e) return std::unexpected(e.error());
  return command;
}

// The counterpart of `read_command_json`: a unit becomes a string, any other command the
// one-member object. Nothing is withheld, so the tree of a credential command holds its real field
// values.
Tree to_json_value(const Command& command) {
  Tree out;
  detail::dispatch(command.kind(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if (is_unit_command(T::kKind)) {
      out = text_node(command_name(T::kKind));
    } else {
      out = write_variant(*command.get_if<T>());
    }
  });
  return out;
}

Tree to_json_value(const ItemPosition& value) {
  return write_value(value);
}
Tree to_json_value(const PlayerItemPosition& value) {
  return write_value(value);
}
Tree to_json_value(const ShopPosition& value) {
  return write_value(value);
}
Tree to_json_value(const ItemCommandIdent& value) {
  return write_value(value);
}
Tree to_json_value(const Unlockable& value) {
  return write_value(value);
}
Tree to_json_value(const Emblem& value) {
  return write_value(value);
}
// Writes the one-member object that the Dungeon reader takes, with the kind picked by the
// variant's index: {"Shadow":"Twister"}.
Tree to_json_value(const Dungeon& value) {
  Tree outer = Tree::object();
  std::visit([&](auto d) { put(outer, kDungeonKindNames[value.value.index()], to_json_value(d)); },
             value.value);
  return outer;
}

// Turns a raw number into its variant name. A number without a variant becomes "Unknown" if the
// enumeration has a variant of that name, else null. With variants 1 and 2 and no Unknown, 7 gives
// null. The original number is lost in both cases, so such a value does not survive being written
// and read back.
Tree enum_json_value(const EnumInfo& info, std::int64_t number) {
  for (const auto& v : info.variants) {
    if (v.number == number) return text_node(v.name);
  }
  for (const auto& v : info.variants) {
    if (v.name == "Unknown") return text_node(v.name);
  }
  return Tree();
}

// The way back from a name to its declared number, for callers that know the enumeration only as
// data. An unmatched name is an error here; there is no fallback to Unknown.
json::Result<std::int64_t> read_enum_json(json::Reader& reader, const EnumInfo& info) {
  auto index = read_enum_index(reader, info);
  if (!index) return std::unexpected(index.error());
  return info.variants[*index].number;
}

}  // namespace tovik_sf_core::command
