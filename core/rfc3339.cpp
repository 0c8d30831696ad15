#include "core/rfc3339.hpp"

#include <fmt/format.h>

#include <iterator>

namespace tovik_sf_core {
namespace {
constexpr int kRfc3339FirstYear = 1700;
constexpr int kRfc3339LastYear = 2200;
}  // namespace

namespace {

using Rfc3339Nanos = std::chrono::nanoseconds;

void rfc3339_append_fraction(std::string& out, std::int64_t nanos) {
  if (nanos == 0) return;
  if (nanos % 1'000'000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:03}", nanos / 1'000'000);
  } else if (nanos % 1000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:06}", nanos / 1000);
  } else {
    fmt::format_to(std::back_inserter(out), ".{:09}", nanos);
  }
}

void rfc3339_append_time_of_day(std::string& out, Rfc3339Nanos since_midnight) {
  const std::chrono::hh_mm_ss<Rfc3339Nanos> time{since_midnight};
  fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}", time.hours().count(), time.minutes().count(),
                 time.seconds().count());
  rfc3339_append_fraction(out, time.subseconds().count());
}

// Date and time of day of a count of nanoseconds since 1970-01-01T00:00 (in whatever frame).
void rfc3339_append_date_time(std::string& out, Rfc3339Nanos since_epoch) {
  const auto day = std::chrono::floor<std::chrono::days>(since_epoch);
  const std::chrono::year_month_day date{std::chrono::sys_days(day)};
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T", static_cast<int>(date.year()),
                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  rfc3339_append_time_of_day(out, since_epoch - day);
}

void rfc3339_append_offset(std::string& out, std::chrono::seconds offset, bool zero_as_z) {
  if (offset == std::chrono::seconds::zero() && zero_as_z) {
    out += 'Z';
    return;
  }
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset).count();
  const auto magnitude = minutes < 0 ? -minutes : minutes;
  fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60,
                 magnitude % 60);
}

}  // namespace

std::string datetime_to_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant, ZeroOffset zero) {
  std::string text;
  rfc3339_append_date_time(text, instant.time_since_epoch());
  rfc3339_append_offset(text, std::chrono::seconds::zero(), zero == ZeroOffset::z);
  return text;
}

void append_rfc3339(std::string& out, LocalDateTime local, const date::time_zone* zone) {
  const auto info =
      zone->get_info(date::local_seconds{std::chrono::floor<std::chrono::seconds>(local.time_since_epoch())});
  // A time shown twice is the later instant, as local times are read back everywhere: `second`'s
  // offset. A unique time and a skipped one take `first` (for a skipped time the offset before).
  rfc3339_append_date_time(out, local.time_since_epoch());
  rfc3339_append_offset(
      out, info.result == date::local_info::ambiguous ? info.second.offset : info.first.offset, true);
}

namespace {

// An instant as the zone's wall time with its offset.
std::string instant_in_zone(std::chrono::sys_time<std::chrono::nanoseconds> instant,
                            const date::time_zone* zone, bool zero_as_z) {
  const auto info = zone->get_info(std::chrono::floor<std::chrono::seconds>(instant));
  std::string text;
  rfc3339_append_date_time(text, instant.time_since_epoch() + info.offset);
  rfc3339_append_offset(text, info.offset, zero_as_z);
  return text;
}

}  // namespace

std::string datetime_to_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant,
                                const date::time_zone* zone) {
  return instant_in_zone(instant, zone, true);
}

std::string datetime_to_rfc3339(LocalDateTime local, const date::time_zone* zone) {
  std::string text;
  append_rfc3339(text, local, zone);
  return text;
}

std::string server_time_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> now,
                                const date::time_zone* zone) {
  return instant_in_zone(now, zone, false);
}

std::string time_of_day_text(LocalDateTime local) {
  const auto day = std::chrono::floor<std::chrono::days>(local.time_since_epoch());
  std::string text;
  rfc3339_append_time_of_day(text, local.time_since_epoch() - day);
  return text;
}

std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&](std::size_t count) -> std::optional<int> {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const char c = text[at + k];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at += count;
    return value;
  };
  const auto expect = [&](std::string_view any_of) {
    if (at >= text.size() || any_of.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  };
  const auto year = digits(4);
  if (!year || !expect("-")) return std::nullopt;
  const auto month = digits(2);
  if (!month || !expect("-")) return std::nullopt;
  const auto day = digits(2);
  if (!day || !expect("Tt ")) return std::nullopt;
  const auto hour = digits(2);
  if (!hour || !expect(":")) return std::nullopt;
  const auto minute = digits(2);
  if (!minute || !expect(":")) return std::nullopt;
  const auto second = digits(2);
  if (!second) return std::nullopt;
  std::int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (int k = count; k < 9; ++k)
      nanos *= 10;
  }
  int offset_minutes = 0;
  if (expect("Zz")) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const auto oh = digits(2);
    if (!oh || !expect(":")) return std::nullopt;
    const auto om = digits(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = sign * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // A leap second (60) is accepted and counts as the next second's start.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  // Nanoseconds since 1970 in 64 bits reach from 1677 to 2262; keep well inside.
  if (*year < kRfc3339FirstYear || *year > kRfc3339LastYear) return std::nullopt;
  const auto at_time = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                       std::chrono::minutes(*minute) + std::chrono::seconds(*second) -
                       std::chrono::minutes(offset_minutes);
  return std::chrono::sys_time<std::chrono::nanoseconds>(at_time) + std::chrono::nanoseconds(nanos);
}

}  // namespace tovik_sf_core
