#pragma once
// The playing schedule and the active hours: whether a local minute of a weekday is playing time.

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/config/nested_records.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_lib::bot::schedule {

// Minute of the local day (0-1439) and weekday (0 Monday .. 6 Sunday).
struct LocalMinute {
  int minute = 0;
  int weekday = 0;
};

// In `zone` (the machine's when null).
LocalMinute local_minute(std::chrono::system_clock::time_point now, const date::time_zone* zone = nullptr);

// Inside the playing schedule; an empty list never is.
bool in_schedule(const std::vector<config::ScheduleWindow>& windows, LocalMinute at);
// Inside the active hours; only today's day bit is tested, also after midnight.
bool in_active_hours(const std::vector<config::ActiveWindow>& windows, LocalMinute at);

// "Mon" .. "Sun".
const char* weekday_name(int weekday);

}  // namespace tovik_sf_lib::bot::schedule
