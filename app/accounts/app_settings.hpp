#pragma once
// The application-wide settings (start-up and window behaviour, auto-login, log and statistics
// limits, the proxy check's endpoint, the Twitch companion) and their file app_settings.json in the
// data folder. The file is read anew whenever a setting is needed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runtime/runtime_limits.hpp"
#include "core/json/reader.hpp"

namespace tovik_sf_lib::app_settings {

struct AppSettings {
#define TSF_APP_SETTING(name, Type, default_value, required) Type name = default_value;
#include "app/accounts/app_settings.def"
#undef TSF_APP_SETTING

  // The settings of the file; the defaults when it is missing or does not read. Never writes.
  static AppSettings load();
  // Writes the file atomically (a failed write leaves the old file), under the file's lock.
  static std::expected<void, std::string> save(const AppSettings& settings);
  // Every field at its default.
  static AppSettings defaults() {
    return {};
  }

  // Removes every entry equal to `key` from skipped_characters and, when `skipped`, appends it.
  void set_character_skipped(std::string_view key, bool skipped);

  // The fields that set the process-wide log, retention and statistics limits.
  runtime_limits::AppLimitSettings limit_settings() const;

  bool operator==(const AppSettings&) const = default;
};

inline constexpr std::size_t kFieldCount = 22;

// <data folder>/app_settings.json; none without a data folder.
std::optional<std::filesystem::path> path();

// One load-change-save under the file's lock, so concurrent changes are not lost.
std::expected<void, std::string> update(const std::function<void(AppSettings&)>& change);

// The JSON object, keys in declaration order (also what the page receives).
nlohmann::ordered_json to_json_tree(const AppSettings& settings);
// Its text: compact, or pretty with two blanks per level.
std::string to_json_text(const AppSettings& settings, bool pretty);
// The file's text: pretty, two blanks per level, no final line feed.
inline std::string to_file_text(const AppSettings& settings) {
  return to_json_text(settings, true);
}

// Strict reading of a settings object: the five start-up switches are required, other fields take
// their defaults, unknown keys are ignored, a repeated key or a wrong type refuses the whole text.
tovik_sf_core::json::Result<AppSettings> from_text(std::string_view text);
// The same rules for an object the page sent, read in its tree; the refusal without a place.
std::expected<AppSettings, std::string> from_tree(const nlohmann::json& object);

}  // namespace tovik_sf_lib::app_settings
