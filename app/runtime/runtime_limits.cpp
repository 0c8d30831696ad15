/*
 * Copies the settings into the process-wide limits one by one, so a reader on another thread can
 * meet new values beside old ones in the middle of a change.
 */
#include "app/runtime/runtime_limits.hpp"

#include <algorithm>

#include "app/runtime/logging.hpp"

namespace tovik_sf_lib::runtime_limits {

void apply_app_limits(const AppLimitSettings& s) {
  keep_history.store(s.keep_history);
  // Out-of-range values are pulled to the nearest bound, not refused: 0 days becomes 1 and 5000
  // becomes 3650.
  retention_days.store(std::clamp<std::uint32_t>(s.retention_days, 1, 3650));
  log_max_disk_mb.store(std::max<std::uint32_t>(s.log_max_disk_mb, 16));
  bool was_on = log_to_disk.exchange(s.log_to_disk);
  // exchange hands back the old value, so the file is closed only on a change from on to off, with
  // the flag already off by then.
  if (was_on && !s.log_to_disk) logging::close_log_file();
  log_memory_lines.store(std::clamp<std::size_t>(s.log_memory_lines, 200, 50000));
  analytics_full_resolution_hours.store(
      std::clamp<std::uint32_t>(s.analytics_full_resolution_hours, 1, 8760));
  analytics_max_snapshots.store(std::clamp<std::uint32_t>(s.analytics_max_snapshots, 100, 500000));
  analytics_keep_session.store(s.analytics_keep_session);
}

void reset_to_defaults() {
  AppLimitSettings defaults;
  keep_history = defaults.keep_history;
  retention_days = defaults.retention_days;
  log_max_disk_mb = defaults.log_max_disk_mb;
  log_to_disk = defaults.log_to_disk;
  log_memory_lines = defaults.log_memory_lines;
  analytics_full_resolution_hours = defaults.analytics_full_resolution_hours;
  analytics_max_snapshots = defaults.analytics_max_snapshots;
  analytics_keep_session = defaults.analytics_keep_session;
}

}  // namespace tovik_sf_lib::runtime_limits
