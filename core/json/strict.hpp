#pragma once
// Helpers for the strict readers of records and enumerations on top of the JSON reader: exact
// variant-name matching, field bookkeeping (repeated and missing fields) and the reading of a unit
// enumeration from its two JSON shapes.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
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

}  // namespace tovik_sf_core::json
