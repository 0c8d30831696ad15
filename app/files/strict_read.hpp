#pragma once
// Small strict pieces for the file readers (the registries' and the simulation's) on top of the
// program's JSON reader. Each gives none (or false) when the text does not hold what is wanted; a
// reader that fails once makes the whole file unreadable.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::files {

using tovik_sf_core::json::Reader;

std::optional<std::int64_t> integer(Reader& reader, std::int64_t min, std::int64_t max);
// A non-negative integer not above `max`.
std::optional<std::uint64_t> unsigned_at_most(Reader& reader, std::uint64_t max);
// Any number, as a double.
std::optional<double> number(Reader& reader);
std::optional<bool> boolean(Reader& reader);
// A string.
std::optional<std::string> string(Reader& reader);
// True (and the null taken) when null is next.
bool take_null(Reader& reader);
// An array of integers each within 0..4294967295.
std::optional<std::vector<std::uint32_t>> u32_array(Reader& reader);

// The members of a record object whose "{" was taken, up to its "}", walked by the one walker of
// record objects (core/json/strict.hpp): `read_field(index)` reads the value of the key at that
// index of `names` and says whether that worked. Unknown keys are skipped; a field given twice, or
// missing while its bit is set in `required`, fails. The caller counts the object's nesting level.
bool object_fields(Reader& reader, std::span<const std::string_view> names, std::uint64_t required,
                   const std::function<bool(std::size_t)>& read_field);
// One record object, from its "{", walked as `object_fields` walks it; the object takes one level
// of the nesting budget.
bool fields(Reader& reader, std::span<const std::string_view> names, std::uint64_t required,
            const std::function<bool(std::size_t)>& read_field);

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

// An object whose keys are free text, from its "{" to its "}": `read_value(reader)` reads each
// member's value as an optional. A repeated key keeps the later value, as a JSON object reader
// would. None when the text is no such object or a value does not read.
template <typename ReadValue>
auto string_map(Reader& reader, ReadValue&& read_value)
    -> std::optional<std::map<std::string, typename std::invoke_result_t<ReadValue&, Reader&>::value_type>> {
  using Value = typename std::invoke_result_t<ReadValue&, Reader&>::value_type;
  auto open = reader.peek_ws();
  if (!open || *open != '{') return std::nullopt;
  reader.bump();
  std::map<std::string, Value> values;
  bool first = true;
  while (true) {
    auto key = reader.map_next_key(first);
    if (!key) return std::nullopt;
    if (!*key) return values;
    // The key's view does not outlive the next read.
    std::string name(**key);
    auto value = read_value(reader);
    if (!value) return std::nullopt;
    values.insert_or_assign(std::move(name), std::move(*value));
  }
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

}  // namespace tovik_sf_lib::files
