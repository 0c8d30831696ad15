#pragma once
// A clock whose sleeps pass at once: each sleep moves fake time forward by its length, so tests run
// days of bot time in milliseconds. Safe to use from several threads.

#include <chrono>
#include <mutex>
#include <stop_token>

#include "core/clock.hpp"

namespace tovik_sf_test {

class FakeClock final : public tovik_sf_core::clock::Clock {
 public:
  // 2024-01-01 00:00:00 UTC, a Monday.
  static SystemTime default_start();

  explicit FakeClock(SystemTime start = default_start());

  SystemTime system_now() const override;
  SteadyTime steady_now() const override;
  // Both return false without moving time when stop is already requested.
  bool sleep_for(Duration duration, std::stop_token stop) override;
  bool sleep_until(SteadyTime deadline, std::stop_token stop) override;

  // Moves both clocks forward (a negative duration is ignored).
  void advance(Duration duration);
  // Sets the wall clock alone, as a clock change of the system would.
  void set_system_now(SystemTime now);

  // Sleeps that passed, and their total length.
  int sleep_count() const;
  Duration total_slept() const;

 private:
  mutable std::mutex mutex_;
  SystemTime system_;
  SteadyTime steady_;
  int sleep_count_ = 0;
  Duration total_slept_{};
};

}  // namespace tovik_sf_test
