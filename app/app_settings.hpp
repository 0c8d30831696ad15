#pragma once
// The application settings the start-up and the window handling read, from app_settings.json in
// the data folder. Only these fields are read here; the settings commands own the file.

#include <cstdint>
#include <filesystem>

#include "app/runtime_limits.hpp"

namespace tovik_sf_lib {

struct AppSettings {
  bool start_minimized = false;
  bool minimize_to_tray = true;
  bool auto_start_with_windows = false;
  bool keep_history = true;
  std::uint32_t retention_days = 10;
  std::uint32_t log_max_disk_mb = 1024;
  bool log_to_disk = true;
  std::uint32_t log_memory_lines = 5000;
  std::uint32_t analytics_full_resolution_hours = 24;
  std::uint32_t analytics_max_snapshots = 20000;
  bool analytics_keep_session = false;

  // Never fails: a missing file, a read error or text that is not a settings object yields the
  // defaults; missing fields take theirs.
  static AppSettings load();
  static AppSettings load_from(const std::filesystem::path& file);

  runtime_limits::AppLimitSettings limits() const;
};

}  // namespace tovik_sf_lib
