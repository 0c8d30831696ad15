#pragma once
// Small writers shared by the registries' files, the counterparts of strict_read's maps and lists.

#include <charconv>
#include <string>

#include <fmt/format.h>

#include "core/json/append_string.hpp"

namespace tovik_sf_lib::files {

// {"key":value,...} in the map's order; `write_value(out, value)` appends each value.
template <typename Map, typename WriteValue>
void write_string_map(std::string& out, const Map& map, WriteValue&& write_value) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    tovik_sf_core::json::append_string(out, key);
    out += ':';
    write_value(out, value);
  }
  out += '}';
}

// [1,2,3] of any range of integers.
template <typename Numbers>
void number_list(std::string& out, const Numbers& numbers) {
  out += '[';
  bool first = true;
  for (const auto number : numbers) {
    if (!first) out += ',';
    first = false;
    // A stack buffer: the module habits' file has some hundred thousand of these.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
  }
  out += ']';
}

}  // namespace tovik_sf_lib::files
