// RFC 3339 text of UTC instants: the fewest fraction digits that hold the time, and any offset read
// back to UTC.

#include "core/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tovik_sf_core {
namespace {

using namespace std::chrono_literals;
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

TEST(Rfc3339, WritesAndReads) {
  const Instant base = std::chrono::sys_days(std::chrono::year(2024) / 2 / 29) + 23h + 59min + 58s;
  const std::pair<Instant, std::string> written[] = {
      {base, "2024-02-29T23:59:58Z"},
      {base + 250ms, "2024-02-29T23:59:58.250Z"},
      {base + 1us, "2024-02-29T23:59:58.000001Z"},
      {base + 7ns, "2024-02-29T23:59:58.000000007Z"},
  };
  for (const auto& [at, text] : written) {
    EXPECT_EQ(datetime_to_rfc3339(at), text);
    EXPECT_EQ(parse_rfc3339(text), at) << text;
    // Where a file or a reply writes a zero offset as "+00:00".
    const std::string plus_zero = text.substr(0, text.size() - 1) + "+00:00";
    EXPECT_EQ(datetime_to_rfc3339(at, ZeroOffset::plus_zero), plus_zero);
    EXPECT_EQ(parse_rfc3339(plus_zero), at) << plus_zero;
  }
  EXPECT_EQ(parse_rfc3339("2024-03-01T01:59:58+02:00"), base);
  EXPECT_EQ(parse_rfc3339("2024-02-29t18:29:58.5-05:30"), base + 500ms);
  EXPECT_EQ(parse_rfc3339("2024-02-29 23:59:58.1234567891Z"), base + 123456789ns) << "digits past 9 are cut";
  for (const char* bad :
       {"", "2024-02-30T00:00:00Z", "2024-02-29T24:00:00Z", "2024-02-29T23:59:58", "2024-02-29T23:59:58.Z",
        "2024-02-29T23:59:58+0200", "2024-02-29T23:59:58Zx", "1600-01-01T00:00:00Z", "9999-01-01T00:00:00Z"})
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
}

// Local wall-clock times get their zone's offset at that time; the repeated hour of a daylight-saving
// change is the later instant, so it takes the later offset.
TEST(Rfc3339, LocalTimesCarryTheirZonesOffset) {
  const auto local = [](int y, unsigned m, unsigned d, std::chrono::nanoseconds since_midnight) {
    return LocalDateTime{(std::chrono::sys_days(std::chrono::year(y) / m / d)).time_since_epoch() +
                         since_midnight};
  };
  const auto* berlin = date::locate_zone("Europe/Berlin");
  const auto* new_york = date::locate_zone("America/New_York");
  const auto* kolkata = date::locate_zone("Asia/Kolkata");
  const auto* london = date::locate_zone("Europe/London");
  const struct {
    LocalDateTime at;
    const date::time_zone* zone;
    const char* text;
  } cases[] = {
      {local(2025, 3, 1, 18h + 30min), berlin, "2025-03-01T18:30:00+01:00"},
      {local(2025, 1, 15, 12h), london, "2025-01-15T12:00:00Z"},
      {local(2025, 7, 15, 12h), london, "2025-07-15T12:00:00+01:00"},
      {local(2025, 1, 15, 7h + 5min), new_york, "2025-01-15T07:05:00-05:00"},
      {local(2025, 1, 15, 7h), kolkata, "2025-01-15T07:00:00+05:30"},
      // Both sides of the spring change in Berlin (02:00 becomes 03:00 on 30 March 2025).
      {local(2025, 3, 30, 1h + 59min + 59s), berlin, "2025-03-30T01:59:59+01:00"},
      {local(2025, 3, 30, 3h), berlin, "2025-03-30T03:00:00+02:00"},
      // The hour shown twice in autumn (02:00 to 03:00 on 26 October 2025): the later offset.
      {local(2025, 10, 26, 2h), berlin, "2025-10-26T02:00:00+01:00"},
      {local(2025, 10, 26, 2h + 30min), berlin, "2025-10-26T02:30:00+01:00"},
      {local(2025, 10, 26, 1h + 59min + 59s), berlin, "2025-10-26T01:59:59+02:00"},
      {local(2025, 10, 26, 3h), berlin, "2025-10-26T03:00:00+01:00"},
      {local(2025, 1, 15, 12h + 250ms), london, "2025-01-15T12:00:00.250Z"},
      {local(2025, 1, 15, 12h + 250us), london, "2025-01-15T12:00:00.000250Z"},
      {local(2025, 1, 15, 12h + 1ns), london, "2025-01-15T12:00:00.000000001Z"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(datetime_to_rfc3339(c.at, c.zone), c.text);
}

TEST(Rfc3339, ServerTimeWritesZeroOffsetInFull) {
  const Instant noon = std::chrono::sys_days(std::chrono::year(2025) / 1 / 15) + 12h;
  EXPECT_EQ(server_time_rfc3339(noon, date::locate_zone("Europe/London")), "2025-01-15T12:00:00+00:00");
  EXPECT_EQ(server_time_rfc3339(noon + 123456789ns, date::locate_zone("UTC")),
            "2025-01-15T12:00:00.123456789+00:00");
  EXPECT_EQ(server_time_rfc3339(noon, date::locate_zone("Europe/Berlin")), "2025-01-15T13:00:00+01:00");
  EXPECT_EQ(server_time_rfc3339(noon, date::locate_zone("America/New_York")), "2025-01-15T07:00:00-05:00");
}

TEST(Rfc3339, TimeOfDay) {
  const LocalDateTime day{std::chrono::sys_days(std::chrono::year(2025) / 1 / 15).time_since_epoch()};
  EXPECT_EQ(time_of_day_text(day + 14h + 3min + 27s), "14:03:27");
  EXPECT_EQ(time_of_day_text(day + 14h + 3min + 27s + 500ms), "14:03:27.500");
  EXPECT_EQ(time_of_day_text(day + 9h + 5min), "09:05:00");
}

}  // namespace
}  // namespace tovik_sf_core
