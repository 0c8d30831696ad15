#pragma once
// Small strict pieces for the simulation's file readers on top of the program's JSON reader. Each
// gives none (or false) when the text does not hold what is wanted; a reader that fails once makes
// the whole file unreadable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::simulation::strict_read {

using tovik_sf_core::json::Reader;

std::optional<std::int64_t> integer(Reader& reader, std::int64_t min, std::int64_t max);
std::optional<std::uint64_t> unsigned_at_most(Reader& reader, std::uint64_t max);
// Any number, as a double.
std::optional<double> number(Reader& reader);
std::optional<bool> boolean(Reader& reader);
// True (and the null taken) when null is next.
bool take_null(Reader& reader);

// Walks one object of free keys: `member(key, reader)` reads (or skips) each member's value and says
// whether that worked. The key is a copy, valid while `member` runs.
template <class F>
bool each_member(Reader& reader, F&& member) {
  if (reader.peek_ws() != '{') return false;
  reader.bump();
  if (!reader.enter()) return false;
  bool first = true;
  for (;;) {
    auto key = reader.map_next_key(first);
    if (!key) return false;
    if (!*key) break;
    const std::string name(**key);
    if (!member(name, reader)) return false;
  }
  reader.leave();
  return true;
}

// Walks one record object: `field(index)` reads the value of the key at that index of `names` and
// says whether that worked. Unknown keys are skipped; a field given twice, or missing while its bit
// is set in `required`, fails.
template <class F>
bool fields(Reader& reader, std::span<const std::string_view> names, std::uint64_t required, F&& field) {
  auto read = [&](std::size_t index) -> tovik_sf_core::json::Result<void> {
    if (!field(index)) return std::unexpected(Reader::unplaced({}));
    return {};
  };
  if (reader.peek_ws() != '{') return false;
  reader.bump();
  return tovik_sf_core::json::read_members(
             reader, names, tovik_sf_core::json::ObjectRules{.required = required, .spend_level = true}, read)
      .has_value();
}

// Walks one array: `element(reader)` reads each element.
template <class F>
bool each_element(Reader& reader, F&& element) {
  if (reader.peek_ws() != '[') return false;
  reader.bump();
  if (!reader.enter()) return false;
  bool first = true;
  for (;;) {
    auto more = reader.seq_has_next(first);
    if (!more) return false;
    if (!*more) break;
    if (!element(reader)) return false;
  }
  reader.leave();
  return true;
}

}  // namespace tovik_sf_lib::simulation::strict_read
