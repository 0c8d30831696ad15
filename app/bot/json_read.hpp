#pragma once
// Small strict pieces shared by the registries' file readers, on top of the program's JSON reader.
// Each gives none when the text does not hold what is wanted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/reader.hpp"

namespace tovik_sf_lib::bot::json_read {

// A non-negative integer not above `max`.
std::optional<std::uint64_t> unsigned_at_most(tovik_sf_core::json::Reader& reader, std::uint64_t max);
// An array of integers each within 0..4294967295.
std::optional<std::vector<std::uint32_t>> u32_array(tovik_sf_core::json::Reader& reader);
// A string.
std::optional<std::string> string(tovik_sf_core::json::Reader& reader);
// True (and the null taken) when null is next.
bool take_null(tovik_sf_core::json::Reader& reader);

}  // namespace tovik_sf_lib::bot::json_read
