#pragma once
// Where the per-user files live: the data folder "tovik-sf" in the user's configuration directory.

#include <filesystem>
#include <optional>
#include <string>

namespace tovik_sf_lib::files {

inline constexpr char kDataFolderName[] = "tovik-sf";

// The user's configuration directory: an absolute XDG_CONFIG_HOME, else $HOME/.config (HOME from the
// environment, else the password database), else the registered fallback. Consulted afresh at each call;
// never creates anything.
std::optional<std::filesystem::path> config_base_dir();

// Fills the fallback once; later calls change nothing.
void register_config_fallback(const std::filesystem::path& path);
// What the fallback holds.
std::optional<std::filesystem::path> config_fallback();
void forget_config_fallback_for_testing();

// The data folder itself: config_base_dir()/tovik-sf.
std::optional<std::filesystem::path> data_dir();
// What can be thrown away (the web view's cache): an absolute XDG_CACHE_HOME, else $HOME/.cache,
// then tovik-sf; nothing when neither is known. Settings and records never go here.
std::optional<std::filesystem::path> cache_dir();
std::optional<std::filesystem::path> logs_dir();
std::optional<std::filesystem::path> analytics_dir();

// The local date as "%Y-%m-%d".
std::string today_text();

// logs/tovik-sf_<today>.log; the date is read at each call.
std::optional<std::filesystem::path> log_file_path();

// Creates the folder and every missing parent with owner-only permissions (0700); folders that exist
// keep theirs. False when the folder does not exist afterwards.
bool make_private_dirs(const std::filesystem::path& folder);

}  // namespace tovik_sf_lib::files
