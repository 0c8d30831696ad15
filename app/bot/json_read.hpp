#pragma once
// Small strict pieces shared by the registries' file readers, on top of the program's JSON reader.
// Each gives none when the text does not hold what is wanted.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "core/json/strict.hpp"

namespace tovik_sf_lib::bot::json_read {

// A non-negative integer not above `max`.
std::optional<std::uint64_t> unsigned_at_most(tovik_sf_core::json::Reader& reader, std::uint64_t max);
// An array of integers each within 0..4294967295.
std::optional<std::vector<std::uint32_t>> u32_array(tovik_sf_core::json::Reader& reader);
// The members of an object whose "{" was taken, up to its "}": unknown keys are skipped, a key
// given twice fails, and `read_field` reads the value of the field with that index. False when the
// text does not read or `read_field` gives false.
bool object_fields(tovik_sf_core::json::Reader& reader, tovik_sf_core::json::FieldTracker& fields,
                   const std::function<bool(std::size_t)>& read_field);
// A string.
std::optional<std::string> string(tovik_sf_core::json::Reader& reader);
// True (and the null taken) when null is next.
bool take_null(tovik_sf_core::json::Reader& reader);

}  // namespace tovik_sf_lib::bot::json_read
