#pragma once
// Helpers for the strict readers of records and enumerations on top of the JSON reader: exact
// variant-name matching, the one walker of record objects (repeated, unknown and missing fields)
// and the reading of a unit enumeration from its two JSON shapes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"

namespace tovik_sf_core::json {

// The index of `name` among `names` (exact bytes, no folding), or the unknown-variant error. The error
// has no place: the caller places it.
Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names);

// The bot configuration's mount choice, also the name matcher of the mount command argument:
// positions 0-3 for "Cow", "Horse", "Tiger", "Dragon".
inline constexpr std::array<std::string_view, 4> kMountTypeNames = {"Cow", "Horse", "Tiger", "Dragon"};
Result<std::size_t> mount_type_variant(std::string_view name);

using VariantMatcher = Result<std::size_t> (*)(std::string_view name);

// Reads a unit enumeration value: a string holding a name, or an object with exactly one member whose
// key is a name and whose value is null. Gives the index the matcher gives. Object shapes take one
// level of the nesting budget.
Result<std::size_t> read_unit_variant(Reader& reader, VariantMatcher matcher);
Result<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names);

// Which fields of a record have been read.
class FieldTracker {
 public:
  explicit FieldTracker(std::span<const std::string_view> names)
      : names_(names), seen_(names.size(), false) {}

  std::optional<std::size_t> index_of(std::string_view key) const;
  // Marks a field as read; false when it had been read already (a duplicate field).
  bool mark(std::size_t index);
  bool seen(std::size_t index) const { return seen_[index]; }
  // The first field, in declaration order, that has not been read.
  std::optional<std::string_view> first_missing() const;

 private:
  std::span<const std::string_view> names_;
  std::vector<bool> seen_;
};

// Skips a value, refusing a key given twice in any object inside it.
Result<void> skip_checked(Reader& in);

// What an object walk does besides reading its known fields.
struct ObjectRules {
  // Bit k set: names[k] must be given, else "missing field `{}`" placed after the object.
  std::uint64_t required = 0;
  // Unknown keys given twice are refused too, and unknown values are skipped with `skip_checked`;
  // otherwise only a known field given twice is refused and unknown values are skipped as they are.
  bool strict_unknown = false;
  // The object takes one level of the nesting budget.
  bool spend_level = false;
};

// Walks the members of an object whose '{' was taken, through its '}': `field(index)` reads the
// value of the key at that index of `names` and answers Result<void>; unknown keys are skipped.
template <typename Field>
Result<void> read_members(Reader& in, std::span<const std::string_view> names, const ObjectRules& rules,
                          Field&& field) {
  if (rules.spend_level) {
    if (auto level = in.enter(); !level) return level;
  }
  FieldTracker fields(names);
  std::set<std::string, std::less<>> unknown;
  bool first = true;
  while (true) {
    auto key = in.map_next_key(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const auto index = fields.index_of(**key);
    if (!index) {
      if (!rules.strict_unknown) {
        if (auto skipped = in.skip_value(); !skipped) return skipped;
        continue;
      }
      if (!unknown.emplace(**key).second) return std::unexpected(in.error(duplicate_field(**key)));
      if (auto skipped = skip_checked(in); !skipped) return skipped;
      continue;
    }
    if (!fields.mark(*index)) return std::unexpected(in.error(duplicate_field(names[*index])));
    if (auto read = field(*index); !read) return read;
  }
  if (rules.spend_level) in.leave();
  for (std::size_t k = 0; k < names.size(); ++k) {
    if ((rules.required >> k & 1u) != 0 && !fields.seen(k))
      return std::unexpected(in.error(missing_field(names[k])));
  }
  return {};
}

// The error for a value that is not the object `expected`; each reader keeps its own wording.
using NotObject = Error (*)(Reader& in, std::string_view expected);
// "invalid type: a value, expected {}" on the byte ahead.
Error not_a_value(Reader& in, std::string_view expected);

// Expects an object, else `not_object(in, expected)`, and walks it as `read_members` does.
template <typename Field>
Result<void> read_object(Reader& in, std::string_view expected, NotObject not_object,
                         std::span<const std::string_view> names, const ObjectRules& rules, Field&& field) {
  if (in.peek_ws() != '{') return std::unexpected(not_object(in, expected));
  in.bump();
  return read_members(in, names, rules, field);
}

}  // namespace tovik_sf_core::json
