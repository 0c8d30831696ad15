#pragma once
// Small strict pieces shared by the registries' file readers, on top of the program's JSON reader.
// Each gives none when the text does not hold what is wanted.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::bot::json_read {

// A non-negative integer not above `max`.
std::optional<std::uint64_t> unsigned_at_most(tovik_sf_core::json::Reader& reader, std::uint64_t max);
// An array of integers each within 0..4294967295.
std::optional<std::vector<std::uint32_t>> u32_array(tovik_sf_core::json::Reader& reader);
// The members of an object whose "{" was taken, up to its "}": unknown keys are skipped, a field
// given twice fails, and `read_field` reads the value of the field with that index of `names`.
// False when the text does not read, `read_field` gives false or a field whose bit is set in
// `required` is missing.
bool object_fields(tovik_sf_core::json::Reader& reader, std::span<const std::string_view> names,
                   std::uint64_t required, const std::function<bool(std::size_t)>& read_field);
// An object whose keys are free text, from its "{" to its "}": `read_value(reader)` reads each
// member's value as an optional. A repeated key keeps the later value, as a JSON object reader
// would. None when the text is no such object or a value does not read.
template <typename ReadValue>
auto string_map(tovik_sf_core::json::Reader& reader, ReadValue&& read_value) -> std::optional<std::map<
    std::string, typename std::invoke_result_t<ReadValue&, tovik_sf_core::json::Reader&>::value_type>> {
  using Value = typename std::invoke_result_t<ReadValue&, tovik_sf_core::json::Reader&>::value_type;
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
// A string.
std::optional<std::string> string(tovik_sf_core::json::Reader& reader);
// True (and the null taken) when null is next.
bool take_null(tovik_sf_core::json::Reader& reader);

}  // namespace tovik_sf_lib::bot::json_read
