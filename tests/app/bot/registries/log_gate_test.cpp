/*
 * Checks the gate that lets a repeated log line through once per interval, given in minutes. A
 * pass stores the time under the key, and later calls compare the clock with that mark. The
 * interval belongs to the call and not to the key, and a fake clock moves time without waiting.
 */
#include "app/bot/registries/log_gate.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_lib::bot::log_gate::ThrottledLogGate;

TEST(ThrottledLogGate, PassesOncePerIntervalMeasuredFromTheLastPass) {
  tovik_sf_test::FakeClock clock;
  ThrottledLogGate gate(clock);
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|x", 10));
  EXPECT_FALSE(gate.log_throttled("srv|a|watch_why|x", 10));
  // Ten minutes are 600000 ms: at 599900 the gate is still shut, and 100 ms later it opens exactly
  // on the boundary.
  clock.advance(599900ms);
  EXPECT_FALSE(gate.log_throttled("srv|a|watch_why|x", 10));  // refusals do not move the mark
  clock.advance(100ms);
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|x", 10));
  EXPECT_FALSE(gate.log_throttled("srv|a|watch_why|x", 10));
}

TEST(ThrottledLogGate, ZeroIntervalRecordsNothing) {
  tovik_sf_test::FakeClock clock;
  ThrottledLogGate gate(clock);
  EXPECT_TRUE(gate.log_throttled("k", 0));
  EXPECT_TRUE(gate.log_throttled("k", 0));
  // Passes only because the two calls with interval 0 left no mark behind.
  EXPECT_TRUE(gate.log_throttled("k", 10));
  EXPECT_TRUE(gate.log_throttled("k", 0));
}

TEST(ThrottledLogGate, KeysAndIntervalsAreIndependent) {
  tovik_sf_test::FakeClock clock;
  ThrottledLogGate gate(clock);
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|gold", 30));
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|arena", 30));  // a new reason passes at once
  EXPECT_FALSE(gate.log_throttled("srv|a|watch_why|gold", 30));  // switching back does not
  EXPECT_TRUE(gate.log_throttled("srv|b|watch_why|gold", 30));   // another character
  EXPECT_TRUE(gate.log_throttled("Srv|a|watch_why|gold", 30));   // case counts
  clock.advance(5min);
  // One key, two callers: each compares with its own interval.
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|gold", 5));
  // The pass just above moved the mark to minute 5, so even a one-minute interval refuses here
  // until minute 6.
  EXPECT_FALSE(gate.log_throttled("srv|a|watch_why|gold", 1));
  clock.advance(1min);
  EXPECT_TRUE(gate.log_throttled("srv|a|watch_why|gold", 1));
}

}  // namespace
