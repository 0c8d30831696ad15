#pragma once
// Time as a dependency: code reads the time and sleeps through a `Clock`, so tests run days of bot
// time in milliseconds with a fake one, and a stop request wakes any sleep at once.

#include <chrono>
#include <optional>
#include <stop_token>

namespace tovik_sf_core::clock {

class Clock {
 public:
  using SystemTime = std::chrono::system_clock::time_point;
  using SteadyTime = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  // Wall-clock time, for dates and what users see.
  virtual SystemTime system_now() const = 0;
  // Monotonic time, for intervals and deadlines.
  virtual SteadyTime steady_now() const = 0;

  // Sleep for the duration; true when it elapsed, false as soon as `stop` is requested.
  virtual bool sleep_for(Duration duration, std::stop_token stop) = 0;
  // Sleep until the steady deadline; true when it passed, false as soon as `stop` is requested.
  virtual bool sleep_until(SteadyTime deadline, std::stop_token stop) = 0;
};

// The real clocks of the system.
class SystemClock final : public Clock {
 public:
  SystemTime system_now() const override;
  SteadyTime steady_now() const override;
  bool sleep_for(Duration duration, std::stop_token stop) override;
  bool sleep_until(SteadyTime deadline, std::stop_token stop) override;
};

// A date read from outside text as a wall-clock time: the clock's nanoseconds reach only the years
// 1678-2261, so an instant outside is nothing instead of an overflow.
template <typename Duration>
std::optional<Clock::SystemTime> checked_system_time(std::chrono::sys_time<Duration> when) {
  using Wide = std::chrono::duration<long double>;
  const Wide at = when.time_since_epoch();
  if (at > Wide(Clock::SystemTime::duration::max()) || at < Wide(Clock::SystemTime::duration::min()))
    return std::nullopt;
  return std::chrono::time_point_cast<Clock::SystemTime::duration>(when);
}

// One shared real clock for production wiring.
Clock& system_clock();

}  // namespace tovik_sf_core::clock
