/*
 * Builds the settings from the JSON file afresh on each load. The text is read whole, then the
 * members go one by one through the read_member overload that fits the type of the field. A
 * failure on the way gives an object of defaults, so callers get usable values and no error.
 */
#include "app/app_settings.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/paths.hpp"

namespace tovik_sf_lib {

namespace {

// False when the member is there but of the wrong kind: the whole file then counts as unreadable.
bool read_member(const nlohmann::json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  // An absent member leaves out untouched, so the field keeps its default. A null member counts as
  // present and fails the kind check.
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool read_member(const nlohmann::json& object, const char* key, std::uint32_t& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  // The range is checked at 64 bits before narrowing, as 4294967297 would otherwise become 1.
  // Values such as -5 or 10.0 are not held as unsigned and are refused too.
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return false;
  out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  return true;
}

}  // namespace

AppSettings AppSettings::load() {
  const auto dir = paths::data_dir();
  if (!dir) return {};
  return load_from(*dir / "app_settings.json");
}

AppSettings AppSettings::load_from(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, broken or empty text gives a discarded value, which is no object and so
  // ends in the defaults.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return {};
  AppSettings s;
  const bool ok = read_member(json, "start_minimized", s.start_minimized) &&
                  read_member(json, "minimize_to_tray", s.minimize_to_tray) &&
                  read_member(json, "auto_start_with_windows", s.auto_start_with_windows) &&
                  read_member(json, "keep_history", s.keep_history) &&
                  read_member(json, "retention_days", s.retention_days) &&
                  read_member(json, "log_max_disk_mb", s.log_max_disk_mb) &&
                  read_member(json, "log_to_disk", s.log_to_disk) &&
                  read_member(json, "log_memory_lines", s.log_memory_lines) &&
                  read_member(json, "analytics_full_resolution_hours", s.analytics_full_resolution_hours) &&
                  read_member(json, "analytics_max_snapshots", s.analytics_max_snapshots) &&
                  read_member(json, "analytics_keep_session", s.analytics_keep_session);
  // The chain stops at the first bad member and leaves s half filled. With start_minimized true
  // but retention_days given as text, start_minimized also falls back to false.
  return ok ? s : AppSettings{};
}

runtime_limits::AppLimitSettings AppSettings::limits() const {
  return {.keep_history = keep_history,
          .retention_days = retention_days,
          .log_max_disk_mb = log_max_disk_mb,
          .log_to_disk = log_to_disk,
          .log_memory_lines = log_memory_lines,
          .analytics_full_resolution_hours = analytics_full_resolution_hours,
          .analytics_max_snapshots = analytics_max_snapshots,
          .analytics_keep_session = analytics_keep_session};
}

}  // namespace tovik_sf_lib
