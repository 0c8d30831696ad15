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
  }
  EXPECT_EQ(parse_rfc3339("2024-03-01T01:59:58+02:00"), base);
  EXPECT_EQ(parse_rfc3339("2024-02-29t18:29:58.5-05:30"), base + 500ms);
  EXPECT_EQ(parse_rfc3339("2024-02-29 23:59:58.1234567891Z"), base + 123456789ns) << "digits past 9 are cut";
  for (const char* bad :
       {"", "2024-02-30T00:00:00Z", "2024-02-29T24:00:00Z", "2024-02-29T23:59:58", "2024-02-29T23:59:58.Z",
        "2024-02-29T23:59:58+0200", "2024-02-29T23:59:58Zx", "1600-01-01T00:00:00Z", "9999-01-01T00:00:00Z"})
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tovik_sf_core
