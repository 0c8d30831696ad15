#pragma once
// The one append-only writer (core/line_file.hpp holds its body and its rules) under the
// application's name, and the form its callers use, which says when a file stops taking lines.

#include <filesystem>
#include <string_view>

#include "core/line_file.hpp"

namespace spdlog {
class logger;
}

namespace tovik_sf_lib::files {

using tovik_sf_core::line_file::append_line;
using tovik_sf_core::line_file::ends_on_line_feed;

// append_line, with a failure written to `log` as a warning once per file: a file that keeps
// failing (a full disk) gives one line, not one per record, until a write to it works again.
bool append_line_or_warn(const std::filesystem::path& path, std::string_view line, spdlog::logger& log);

}  // namespace tovik_sf_lib::files
