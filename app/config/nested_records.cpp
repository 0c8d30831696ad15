/*
 * Tests whether a minute of the day on a weekday (0 Monday) falls inside a window.
 */
#include "app/config/nested_records.hpp"

#include <algorithm>

namespace tovik_sf_lib::config {

bool active_window_holds(const ActiveWindow& window, int minute, int weekday) {
  const unsigned days = window.days == 0 ? 127u : window.days;
  if ((days & (1u << weekday)) == 0) return false;
  if (window.start_min < window.end_min) return window.start_min <= minute && minute < window.end_min;
  // The weekday tested is the current one even after midnight: 22:00 to 06:00 on Monday alone
  // holds on Monday at 03:00, not on Tuesday.
  if (window.start_min > window.end_min) return minute >= window.start_min || minute < window.end_min;
  return false;
}

bool schedule_window_holds(const ScheduleWindow& window, int minute, int weekday) {
  const auto on = [&](int day) {
    return std::find(window.days.begin(), window.days.end(), static_cast<std::uint8_t>(day)) !=
           window.days.end();
  };
  if (window.end_min > window.start_min) {
    return on(weekday) && window.start_min <= minute && minute < window.end_min;
  }
  // Adding 6 steps back a day without going negative: Monday (0) gives 6, Sunday.
  const int yesterday = (weekday + 6) % 7;
  return (on(weekday) && minute >= window.start_min) || (on(yesterday) && minute < window.end_min);
}

}  // namespace tovik_sf_lib::config
