#pragma once
// The one append-only writer: records that only grow (event log, coupon codes, traces, deliveries)
// take one line at a time.

#include <filesystem>
#include <string_view>

namespace tovik_sf_lib::files {

// Appends a line, with its line feed, to the file by one write on an O_APPEND descriptor (0600 when
// it makes the file). False on any failure.
bool append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace tovik_sf_lib::files
