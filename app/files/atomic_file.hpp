#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/files/write_hooks.hpp"

namespace tovik_sf_lib::files {

// The one writer (`replace`), writes of one path serialised: `path` gets `contents`
// whole (0600), its folder made 0700 when missing. On failure `path` keeps its old content and the error
// names the step that failed.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents);
// The same write; its failure is the system's reason alone ("Permission denied"), for a caller
// whose own text names the file.
std::expected<void, std::string> write_file_atomic_reason(const std::filesystem::path& path,
                                                          std::string_view contents);

// The whole file, or nothing when it is missing or unreadable.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tovik_sf_lib::files
