#pragma once
// The engine's arithmetic: how a failed update or a failed module is sorted and how long it
// waits, and how long a cycle pauses.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::bot::pacing {

// The error text (any case) says the session ended.
bool is_session_end(std::string_view error_text);
// Pause before the n-th session end in a row is retried: 2, 4, 8, 16, 32, then 60 s.
std::chrono::seconds relogin_delay(std::uint32_t n);
// Pause after the n-th other update failure in a row: 10, 20, 40, then 60 s.
std::chrono::seconds update_error_delay(std::uint32_t n);

// How long a module that failed with this text rests: 86400, 3600, 300 or 60 s.
std::uint32_t backoff_secs(std::string_view error_text);

// The loop's draw: the wall clock's nanoseconds times 2654435761.
std::uint64_t pseudo_random(std::chrono::system_clock::time_point now);

// The humanised pause after a module.
std::chrono::milliseconds humanised_pause(const config::BotConfig& config, std::uint64_t r);
// The longest pause, kept well inside what a duration of nanoseconds holds (about 213 days).
inline constexpr std::chrono::milliseconds kLongestSleep{std::numeric_limits<std::uint64_t>::max() /
                                                         1'000'000'000};
// A pause of `seconds`, never longer than kLongestSleep.
std::chrono::milliseconds seconds_sleep(std::uint64_t seconds);
// The pause at the end of a cycle; `family_min_ms` is the server family's minimum pause.
std::chrono::milliseconds cycle_sleep(const config::BotConfig& config,
                                      std::optional<std::uint32_t> family_min_ms, std::uint64_t r);

}  // namespace tovik_sf_lib::bot::pacing
