#pragma once
// The file side of the settings backup: the page builds and reads the backup document itself, and
// the native side only moves its text, unchanged, between the page and the file the user picked.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovik_sf_lib::backup {

// What the save dialog suggests when the page names no file.
inline constexpr char kDefaultFileName[] = "tovik-sf-backup.json";
// The one filter of both dialogs.
inline constexpr char kFilterName[] = "JSON";
inline constexpr char kFilterExtension[] = "json";
// The page refuses a longer backup text, so a bigger file is refused before it is read whole.
inline constexpr std::size_t kMaxBackupBytes = 32u << 20;

// Writes the text byte for byte, creating the file (owner-only) or replacing its whole content.
// Failure: "Failed to write backup: {}".
std::expected<void, std::string> write_backup(const std::filesystem::path& file, std::string_view text);

// The whole file, which must be UTF-8 text; leading bytes such as a byte-order mark are kept.
// Failure: "Failed to read backup: {}"; past kMaxBackupBytes, "Failed to read backup: larger than 32 MiB".
std::expected<std::string, std::string> read_backup(const std::filesystem::path& file);

}  // namespace tovik_sf_lib::backup
