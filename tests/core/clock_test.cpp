/*
 * Tests the real clock's sleeps and the fake clock that stands in for it. The real one is checked
 * for ending early on a stop request and for not returning too soon. The fake one is checked for
 * moving its time without waiting, for leaving it alone when stopped, and for losing nothing when
 * many threads sleep at once.
 */
#include "core/clock.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_clock.hpp"
#include "tests/support/wait_for.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_core::clock::SystemClock;
using tovik_sf_test::FakeClock;
using tovik_sf_test::wait_for;

TEST(SystemClock, SleepEndsAtOnceWhenStopIsRequested) {
  SystemClock clock;
  std::stop_source stop;
  std::atomic<bool> done = false;
  // Starts as true so that only a false result from the sleep can pass the check. It is written
  // before done, so once done is seen the value is final.
  std::atomic<bool> slept = true;
  std::jthread sleeper([&] {
    slept = clock.sleep_for(1h, stop.get_token());
    done = true;
  });
  // Requested while the sleeper waits, or before it starts: both must end the sleep.
  stop.request_stop();
  ASSERT_TRUE(wait_for([&] { return done.load(); }));
  EXPECT_FALSE(slept);
}

TEST(SystemClock, SleepRunsItsCourseWithoutStop) {
  SystemClock clock;
  const auto before = clock.steady_now();
  // An empty stop token can never be triggered, so this sleep can only end by time.
  EXPECT_TRUE(clock.sleep_for(5ms, {}));
  EXPECT_GE(clock.steady_now() - before, 5ms);
  EXPECT_TRUE(clock.sleep_until(clock.steady_now() - 1s, {}));  // a deadline in the past
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(clock.sleep_until(clock.steady_now() + 1h, stopped.get_token()));
}

TEST(FakeClock, SleepsMoveBothClocksAtOnce) {
  FakeClock clock;
  const auto system_start = clock.system_now();
  const auto steady_start = clock.steady_now();
  EXPECT_TRUE(clock.sleep_for(24h * 3, {}));
  EXPECT_TRUE(clock.sleep_until(clock.steady_now() + 30min, {}));
  // The call succeeds and is counted, though it adds nothing: three sleeps, but only 72 h and 30
  // min slept.
  EXPECT_TRUE(clock.sleep_until(steady_start, {}));  // already passed: time stays
  EXPECT_EQ(clock.system_now() - system_start, 72h + 30min);
  EXPECT_EQ(clock.steady_now() - steady_start, 72h + 30min);
  EXPECT_EQ(clock.sleep_count(), 3);
  EXPECT_EQ(clock.total_slept(), 72h + 30min);

  clock.advance(10s);
  EXPECT_EQ(clock.steady_now() - steady_start, 72h + 30min + 10s);
  // Setting the wall clock back must not touch the steady one, which keeps its extra 10 s.
  clock.set_system_now(system_start);
  EXPECT_EQ(clock.system_now(), system_start);
  EXPECT_EQ(clock.steady_now() - steady_start, 72h + 30min + 10s);
}

TEST(FakeClock, StoppedSleepKeepsTime) {
  FakeClock clock;
  std::stop_source stop;
  stop.request_stop();
  const auto start = clock.steady_now();
  EXPECT_FALSE(clock.sleep_for(1h, stop.get_token()));
  EXPECT_FALSE(clock.sleep_until(start + 1h, stop.get_token()));
  EXPECT_EQ(clock.steady_now(), start);
  // A sleep refused because of a stop does not count as one.
  EXPECT_EQ(clock.sleep_count(), 0);
}

TEST(FakeClock, SleepsFromManyThreadsAddUp) {
  FakeClock clock;
  const auto start = clock.steady_now();
  {
    // Leaving this scope joins the threads, so the totals below are read after all 8 × 1000 sleeps
    // of one second. A lost update would show as less than 8000.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 1000; ++i)
          clock.sleep_for(1s, {});
      });
    }
  }
  EXPECT_EQ(clock.steady_now() - start, 8000s);
  EXPECT_EQ(clock.sleep_count(), 8000);
}

}  // namespace
