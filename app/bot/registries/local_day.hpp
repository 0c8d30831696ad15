#pragma once
// The local calendar day of the machine, for "today", day marks, day counters and budget periods.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace tovik_sf_lib::bot::local_day {

// A calendar date as days since 1970-01-01.
using Day = std::chrono::sys_days;

// The machine's zone: the zone that TZ names (a leading ":" allowed) when it is set and known, else
// the system's, else UTC. TZ is read at every call, so a test can pin the zone through it; the
// system's zone is looked up once.
const date::time_zone* machine_zone();

// The local date of an instant in `zone` (the machine's when null), daylight saving included.
Day local_date(std::chrono::system_clock::time_point now, const date::time_zone* zone = nullptr);

// The Monday of the date's week (the date itself on a Monday).
Day monday_of(Day day);

// "%Y-%m-%d": four-digit year, two-digit month and day.
std::string date_text(Day day);

// A valid year-month-day text ("2026-03-02"; month and day may have one digit); none for anything
// else, "2026-02-30" included.
std::optional<Day> parse_date_text(std::string_view text);

}  // namespace tovik_sf_lib::bot::local_day
