#pragma once
// RFC 3339 date-time text of UTC instants, written and read.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_core {

// A UTC instant as "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z": a fraction only when not zero,
// with the fewest of 3, 6 or 9 digits that hold it.
std::string datetime_to_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant);
// Any RFC 3339 date and time ("T" or "t" or a blank between date and time, "Z" or an offset),
// converted to UTC; none when the text is not one or its year lies outside 1700 to 2200.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text);

}  // namespace tovik_sf_core
