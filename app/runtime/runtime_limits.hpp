#pragma once
// Process-wide log, retention and statistics limits. Each is one atomic word, read without a lock
// wherever it is used and written only by apply_app_limits.

#include <cstddef>
#include <cstdint>

#include "app/runtime/limit_values.hpp"

namespace tovik_sf_lib::runtime_limits {

// The application settings' fields that set the limits, under the same names.
struct AppLimitSettings {
  bool keep_history = true;
  std::uint32_t retention_days = 10;
  std::uint32_t log_max_disk_mb = 1024;
  bool log_to_disk = true;
  std::size_t log_memory_lines = 5000;
  std::uint32_t analytics_full_resolution_hours = 24;
  std::uint32_t analytics_max_snapshots = 20000;
  bool analytics_keep_session = false;
};

// Stores the limits with their clamps. Switching log_to_disk off closes the open log file.
void apply_app_limits(const AppLimitSettings& settings);

// Restores every default (tests).
void reset_to_defaults();

}  // namespace tovik_sf_lib::runtime_limits
