/*
 * Passes settings that are too low, too high and untouched to apply_app_limits() and reads back
 * the process-wide atomic values it sets.
 */
#include "app/runtime/runtime_limits.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_lib::runtime_limits {
namespace {

TEST(RuntimeLimitsTest, ClampsAtBothEnds) {
  struct Case {
    AppLimitSettings in;
    std::uint32_t retention_days, log_max_disk_mb;
    std::size_t log_memory_lines;
    std::uint32_t full_resolution_hours, max_snapshots;
  };
  AppLimitSettings low;
  low.retention_days = 0;
  low.log_max_disk_mb = 1;
  low.log_memory_lines = 10;
  low.analytics_full_resolution_hours = 0;
  low.analytics_max_snapshots = 5;
  AppLimitSettings high;
  high.retention_days = 5000;
  high.log_max_disk_mb = 4'000'000'000u;
  high.log_memory_lines = 90000;
  high.analytics_full_resolution_hours = 10000;
  high.analytics_max_snapshots = 900000;
  // Each row gives the values expected after clamping: 0 days become 1 and 5000 become 3650. The
  // log size has a floor of 16, but the large value passes unchanged and still fits in 32 unsigned
  // bits.
  const Case cases[] = {
      {low, 1, 16, 200, 1, 100},
      {high, 3650, 4'000'000'000u, 50000, 8760, 500000},
      {AppLimitSettings{}, 10, 1024, 5000, 24, 20000},
  };
  for (const auto& c : cases) {
    apply_app_limits(c.in);
    EXPECT_EQ(retention_days.load(), c.retention_days);
    EXPECT_EQ(log_max_disk_mb.load(), c.log_max_disk_mb);
    EXPECT_EQ(log_memory_lines.load(), c.log_memory_lines);
    EXPECT_EQ(analytics_full_resolution_hours.load(), c.full_resolution_hours);
    EXPECT_EQ(analytics_max_snapshots.load(), c.max_snapshots);
  }
  // The two switches are set opposite to each other, so mixing them up would fail.
  AppLimitSettings flags;
  flags.keep_history = false;
  flags.analytics_keep_session = true;
  apply_app_limits(flags);
  EXPECT_FALSE(keep_history.load());
  EXPECT_TRUE(analytics_keep_session.load());
  // The limits outlive this test, so they are put back for whatever runs next in the process.
  reset_to_defaults();
}

}  // namespace
}  // namespace tovik_sf_lib::runtime_limits
