#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovik_sf_lib::config {

// Writes `contents` to a temporary file beside `path` (mode 0600), flushes it to disk and renames
// it over `path`; the folder is created first when missing. Writes of one path are serialised. On
// failure `path` keeps its old content and the error names the step that failed.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents);

// The whole file, or nothing when it is missing or unreadable.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// Tests only: called between the flushed temporary file and the rename.
namespace atomic_file_hooks {
extern void (*before_rename)();
}

}  // namespace tovik_sf_lib::config
