#include "core/clock.hpp"

#include <condition_variable>
#include <mutex>

namespace tovik_sf_core::clock {

Clock::SystemTime SystemClock::system_now() const {
  return std::chrono::system_clock::now();
}

Clock::SteadyTime SystemClock::steady_now() const {
  return std::chrono::steady_clock::now();
}

bool SystemClock::sleep_for(Duration duration, std::stop_token stop) {
  return sleep_until(steady_now() + duration, std::move(stop));
}

bool SystemClock::sleep_until(SteadyTime deadline, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopped = false;
  {
    // The callback may run right here when stop is already requested, so it is made before the lock
    // is taken; it is destroyed after the lock is released, since its destructor waits for a running
    // callback that itself needs the lock.
    std::stop_callback on_stop(stop, [&] {
      std::lock_guard lock(mutex);
      stopped = true;
      wake.notify_all();
    });
    std::unique_lock lock(mutex);
    wake.wait_until(lock, deadline, [&] { return stopped; });
    if (stopped) return false;
  }
  return true;
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tovik_sf_core::clock
