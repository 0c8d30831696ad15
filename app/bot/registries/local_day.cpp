/*
 * Turns an instant into a calendar date in a time zone and converts dates to week starts and to
 * and from text. Zone lookups that throw fall back step by step, and with no zone at all the UTC
 * date is used. A Day has a system-clock type but holds a local date, so it must not be taken for
 * the instant at which that day began.
 */
#include "app/bot/registries/local_day.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <string>

namespace tovik_sf_lib::bot::local_day {

namespace {

// The system's zone, looked up once: the lookup reads /etc/localtime each time.
const date::time_zone* system_zone() {
  static const date::time_zone* const zone = []() -> const date::time_zone* {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
    }
    try {
      return date::locate_zone("UTC");
    } catch (const std::exception&) {
      // This null is kept for the life of the process as well, so callers must be ready for it.
      return nullptr;
    }
  }();
  return zone;
}

const date::time_zone* zone_named(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    // A name the zone database does not know: the system's zone.
    return system_zone();
  }
}

}  // namespace

const date::time_zone* machine_zone() {
  const char* tz = std::getenv("TZ");
  // An empty TZ counts as not set.
  if (tz == nullptr || *tz == '\0') return system_zone();
  std::string_view name(tz);
  if (name.front() == ':') name.remove_prefix(1);
  // Each thread keeps the zone of the last TZ it saw, so only a changed TZ is looked up again.
  thread_local std::string last_name;
  thread_local const date::time_zone* last_zone = nullptr;
  // The null check covers the thread's first call. An unknown name is remembered together with the
  // system's zone, so it is not searched for again on each call.
  if (last_zone == nullptr || name != last_name) {
    last_zone = zone_named(name);
    last_name = name;
  }
  return last_zone;
}

Day local_date(std::chrono::system_clock::time_point now, const date::time_zone* zone) {
  if (zone == nullptr) zone = machine_zone();
  auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  if (zone == nullptr) return std::chrono::floor<std::chrono::days>(seconds);
  auto local = zone->to_local(seconds);
  // Only the day count is carried over from local time: 23:30 UTC on 1 March is 00:30 on 2 March
  // in a zone one hour ahead, and gives 2 March. floor also rounds down for instants before 1970,
  // where a cast would round towards zero.
  return Day(std::chrono::floor<std::chrono::days>(local).time_since_epoch());
}

Day monday_of(Day day) {
  // The week ends on Sunday: a Wednesday (3) goes back two days, a Sunday (7) six.
  date::weekday weekday{date::sys_days(day.time_since_epoch())};
  // iso_encoding: Monday 1 .. Sunday 7.
  return day - std::chrono::days(weekday.iso_encoding() - 1);
}

std::string date_text(Day day) {
  date::year_month_day ymd{date::sys_days(day.time_since_epoch())};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::optional<Day> parse_date_text(std::string_view text) {
  auto number = [&](std::size_t min_digits, std::size_t max_digits, int& out) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
      ++digits;
    // The whole run of digits is counted before the check, so "20260-1-1" is refused rather than
    // cut after four. At most four digits pass, so from_chars cannot overflow an int.
    if (digits < min_digits || digits > max_digits) return false;
    std::from_chars(text.data(), text.data() + digits, out);
    text.remove_prefix(digits);
    return true;
  };
  auto dash = [&] {
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    return true;
  };
  int y = 0, m = 0, d = 0;
  // Each step takes its part off the front of `text`, so the order matters, and what is left at
  // the end must be empty.
  if (!number(4, 4, y) || !dash() || !number(1, 2, m) || !dash() || !number(1, 2, d) || !text.empty()) {
    return std::nullopt;
  }
  date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(m)),
                           date::day(static_cast<unsigned>(d))};
  // The digits alone allow month 13 or 29 February of a common year; this check refuses them.
  if (!ymd.ok()) return std::nullopt;
  return Day(date::sys_days(ymd).time_since_epoch());
}

}  // namespace tovik_sf_lib::bot::local_day
