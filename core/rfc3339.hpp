#pragma once
// RFC 3339 date-time text, written and read: UTC instants, and local wall-clock times with the
// zone's offset at that time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/misc.hpp"

namespace tovik_sf_core {

// How a zero offset is written: "Z", or "+00:00" where a file or a reply has that form.
enum class ZeroOffset { z, plus_zero };

// A UTC instant as "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z" (or "+00:00" in place of the "Z"):
// a fraction only when not zero, with the fewest of 3, 6 or 9 digits that hold it.
std::string datetime_to_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant,
                                ZeroOffset zero = ZeroOffset::z);
// An instant as the wall-clock time of `zone` with the offset it has then ("Z" for a zero one): unlike
// a local time, never in doubt at a change of the clocks.
std::string datetime_to_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant,
                                const date::time_zone* zone);
// A local wall-clock time with the offset `zone` has at that time: "Z" for a zero offset, else
// "+hh:mm"/"-hh:mm". The state keeps no instant, so a time in the hour shown twice at a daylight-saving
// change takes the later offset (the later instant, as the server's stamps are read), and a time the
// clock skips takes the offset before the gap. Callers that write many take the zone once
// (`local_time_zone()`).
std::string datetime_to_rfc3339(LocalDateTime local, const date::time_zone* zone);
void append_rfc3339(std::string& out, LocalDateTime local, const date::time_zone* zone);
// The clock's instant in `zone`, a zero offset written as "+00:00" (the game state view's
// "server_time").
std::string server_time_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> now,
                                const date::time_zone* zone);
// A local time of day as "hh:mm:ss" with the same fraction rule (chat lines).
std::string time_of_day_text(LocalDateTime local);
// Any RFC 3339 date and time ("T" or "t" or a blank between date and time, "Z" or an offset),
// converted to UTC; none when the text is not one or its year lies outside 1700 to 2200.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text);

}  // namespace tovik_sf_core
