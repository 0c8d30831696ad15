/*
 * Turns an instant into a minute of the local day and a weekday, then tests that pair against
 * lists of time windows. The playing schedule carries a window past midnight into the following
 * day, while the active hours judge both halves by the current weekday alone. A window includes
 * its start minute and excludes its end minute.
 */
#include "app/bot/models/schedule.hpp"

#include <date/tz.h>

#include <algorithm>

#include "app/bot/registries/local_day.hpp"

namespace tovik_sf_lib::bot::schedule {

LocalMinute local_minute(std::chrono::system_clock::time_point now, const date::time_zone* zone) {
  const auto local = date::make_zoned(zone ? zone : local_day::machine_zone(), now).get_local_time();
  const auto day = date::floor<date::days>(local);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(local - day).count();
  const unsigned iso = date::weekday(day).iso_encoding();  // 1 Monday .. 7 Sunday
  return {static_cast<int>(minutes), static_cast<int>(iso - 1)};
}

bool in_schedule(const std::vector<config::ScheduleWindow>& windows, LocalMinute at) {
  const int yesterday = (at.weekday + 6) % 7;
  for (const auto& window : windows) {
    const auto has = [&](int day) {
      return std::find(window.days.begin(), window.days.end(), static_cast<std::uint8_t>(day)) !=
             window.days.end();
    };
    // Equal start and end fall to the other branch and cover 24 hours from the start.
    if (window.start_min < window.end_min) {
      if (has(at.weekday) && window.start_min <= at.minute && at.minute < window.end_min) return true;
    } else {
      if (has(at.weekday) && at.minute >= window.start_min) return true;
      // The part after midnight belongs to the day the window began: a Monday window from 1320 to
      // 120 holds on Tuesday at minute 60, since (1 + 6) % 7 is 0.
      if (has(yesterday) && at.minute < window.end_min) return true;
    }
  }
  return false;
}

bool in_active_hours(const std::vector<config::ActiveWindow>& windows, LocalMinute at) {
  const unsigned bit = 1u << at.weekday;
  for (const auto& window : windows) {
    // A mask of 0 means every day: 127 sets bits 0 to 6.
    const unsigned days = window.days == 0 ? 127u : window.days;
    if (!(days & bit) || window.start_min == window.end_min) continue;
    if (window.start_min < window.end_min) {
      if (window.start_min <= at.minute && at.minute < window.end_min) return true;
    } else if (at.minute >= window.start_min || at.minute < window.end_min) {
      return true;
    }
  }
  return false;
}

const char* weekday_name(int weekday) {
  static constexpr const char* kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return weekday >= 0 && weekday < 7 ? kNames[weekday] : "";
}

}  // namespace tovik_sf_lib::bot::schedule
