/*
 * Keeps a wall time and a steady time behind one mutex and moves them only on request. Sleeps and
 * advance() shift both by the same amount, while set_system_now() changes the wall time alone, so
 * the two can drift apart as on a real machine. Sleeps also feed the counters that tests read
 * back.
 */
#include "tests/support/fake_clock.hpp"

namespace tovik_sf_test {

FakeClock::SystemTime FakeClock::default_start() {
  // 1704067200 s after the epoch.
  return SystemTime(std::chrono::seconds(1704067200));
}

// The steady clock starts far from zero so that code which treats zero as "never" is not fooled.
FakeClock::FakeClock(SystemTime start) : system_(start), steady_(std::chrono::hours(24 * 365)) {}

FakeClock::SystemTime FakeClock::system_now() const {
  std::lock_guard lock(mutex_);
  return system_;
}

FakeClock::SteadyTime FakeClock::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

bool FakeClock::sleep_for(Duration duration, std::stop_token stop) {
  // A stopped sleep is not counted either.
  if (stop.stop_requested()) return false;
  std::lock_guard lock(mutex_);
  // A zero or negative length moves no time but still counts as a sleep that passed.
  if (duration > Duration::zero()) {
    system_ += std::chrono::duration_cast<SystemTime::duration>(duration);
    steady_ += duration;
    total_slept_ += duration;
  }
  ++sleep_count_;
  return true;
}

bool FakeClock::sleep_until(SteadyTime deadline, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::lock_guard lock(mutex_);
  // A deadline already reached leaves both times alone, yet the sleep is counted below.
  if (deadline > steady_) {
    const Duration duration = deadline - steady_;
    system_ += std::chrono::duration_cast<SystemTime::duration>(duration);
    steady_ = deadline;
    total_slept_ += duration;
  }
  ++sleep_count_;
  return true;
}

// Unlike a sleep, this leaves sleep_count_ and total_slept_ untouched.
void FakeClock::advance(Duration duration) {
  if (duration <= Duration::zero()) return;
  std::lock_guard lock(mutex_);
  system_ += std::chrono::duration_cast<SystemTime::duration>(duration);
  steady_ += duration;
}

void FakeClock::set_system_now(SystemTime now) {
  std::lock_guard lock(mutex_);
  system_ = now;
}

int FakeClock::sleep_count() const {
  std::lock_guard lock(mutex_);
  return sleep_count_;
}

FakeClock::Duration FakeClock::total_slept() const {
  std::lock_guard lock(mutex_);
  return total_slept_;
}

}  // namespace tovik_sf_test
