/*
 * Turns error texts into waiting times and settings into pauses. The error functions lower the
 * text's case and search it for fixed phrases, while the retry delays double with the count of
 * failures up to a minute. The pause functions take the random draw as an argument, so the same
 * settings and draw give the same pause. Nothing here keeps state or sleeps; the caller counts
 * failures and does the waiting.
 */
#include "app/bot/engine/pacing.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/misc.hpp"

namespace tovik_sf_lib::bot::pacing {

namespace {

template <std::size_t N>
bool contains_any(const std::string& text, const std::array<std::string_view, N>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

constexpr std::array<std::string_view, 4> kSessionEnd = {"sessionid invalid", "session invalid",
                                                         "not logged in", "login required"};
constexpr std::array<std::string_view, 2> kDay = {"action not found", "unknown action"};
constexpr std::array<std::string_view, 21> kHour = {
    "once per day",  "only fight once", "only possible",
    "maxed out",     "already",         "not found",
    "level too low", "too low",         "invalid chest",
    "cannot roll",   "not yet",         "locked",
    "not unlocked",  "no ticket",       "not possible",
    "not active",    "no event",        "tower level is wrong",
    "worse",         "join first",      "cannot do this right now"};
constexpr std::array<std::string_view, 7> kFive = {"need more",     "not enough",    "need higher",
                                                   "too expensive", "cannot afford", "move not allowed",
                                                   "amount wrong"};

}  // namespace

bool is_session_end(std::string_view error_text) {
  return contains_any(tovik_sf_core::ascii_lower(error_text), kSessionEnd);
}

std::chrono::seconds relogin_delay(std::uint32_t n) {
  // Clamping to 1..7 keeps the shift valid for any count: n = 0 waits 2 s like n = 1, and n = 6
  // gives 64, cut to 60.
  const std::uint32_t step = std::min<std::uint32_t>(std::max<std::uint32_t>(n, 1), 7);
  return std::chrono::seconds(std::min<std::uint64_t>(2ull << (step - 1), 60));
}

std::chrono::seconds update_error_delay(std::uint32_t n) {
  // The shift is by n itself, so n = 3 gives 5 * 8 = 40 s and n = 4 gives 80, cut to 60; n = 0
  // would give 5 s.
  const std::uint32_t step = std::min<std::uint32_t>(n, 4);
  return std::chrono::seconds(std::min<std::uint64_t>(5ull << step, 60));
}

// The first matching list wins, so the order matters: "action not found" also contains the hour
// list's "not found" and must meet the day list first. A text that matches nothing rests 60 s.
std::uint32_t backoff_secs(std::string_view error_text) {
  const std::string text = tovik_sf_core::ascii_lower(error_text);
  if (contains_any(text, kDay)) return 86'400;
  if (contains_any(text, kHour)) return 3'600;
  if (contains_any(text, kFive)) return 300;
  return 60;
}

std::uint64_t pseudo_random(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() < 0) return 0;
  // Only the part below one second is kept, so the product stays under 2.7e18 and fits 64 bits.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
  return static_cast<std::uint64_t>(nanos) * 2'654'435'761ull;
}

std::chrono::milliseconds humanised_pause(const config::BotConfig& config, std::uint64_t r) {
  const std::uint64_t min = config.humanize_action_delay_min_ms;
  const std::uint64_t max = config.humanize_action_delay_max_ms;
  // Equal or reversed bounds give the minimum and keep the subtraction below from wrapping. With
  // bounds 500 and 1500 and r = 2345, the pause is 500 + 2345 % 1001 = 843 ms.
  if (max <= min) return std::chrono::milliseconds(min);
  return std::chrono::milliseconds(min + r % (max - min + 1));
}

std::chrono::milliseconds cycle_sleep(const config::BotConfig& config,
                                      std::optional<std::uint32_t> family_min_ms, std::uint64_t r) {
  const std::uint64_t pct = std::min<std::uint64_t>(config.humanize_poll_jitter_pct, 100);
  const bool jitter = config.humanize_enabled && pct != 0;
  // Fast polling needs both its setting and a known family minimum, and then ignores the normal
  // interval. The floor is the family minimum, but at least 250 ms.
  if (config.fast_poll_ms != 0 && family_min_ms) {
    const std::uint64_t floor = std::max<std::uint64_t>(*family_min_ms, 250);
    std::uint64_t base = std::max<std::uint64_t>(config.fast_poll_ms, floor);
    if (jitter) {
      const std::uint64_t spread = base * pct / 100;
      const std::uint64_t j = spread > 0 ? r % (2 * spread + 1) : 0;
      // Shifts the base by -spread to +spread without a negative step. Base 1000, 20 percent and r
      // = 150 give 1000 + 150 - 200 = 950 ms; the floor is applied again because jitter can go
      // below it.
      base = std::max<std::uint64_t>(base + j >= spread ? base + j - spread : 0, floor);
    }
    return std::chrono::milliseconds(base);
  }
  const std::uint64_t seconds =
      std::max<std::uint64_t>(config.poll_interval_secs, config.speedrun_enabled ? 1 : 5);
  if (!jitter) return seconds_sleep(seconds);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t base = seconds > kMax / 1000 ? kMax : seconds * 1000;
  // Dividing before multiplying avoids overflow for a huge base, and the second term restores what
  // the division dropped. For 60 s at 10 percent the spread is 6000 ms, so the pause lies between
  // 54 and 66 s.
  const std::uint64_t spread = base / 100 * pct + base % 100 * pct / 100;
  const std::uint64_t j = spread > 0 ? r % std::min<std::uint64_t>(2 * spread + 1, 4'294'967'296ull) : 0;
  const std::uint64_t low = base - spread;  // spread <= base
  const std::uint64_t sleep = low > kMax - j ? kMax : low + j;
  // Jitter on a one-second speedrun interval could fall below a second, so 1000 ms is the least
  // here.
  const std::uint64_t capped = std::min<std::uint64_t>(std::max<std::uint64_t>(sleep, 1000),
                                                       static_cast<std::uint64_t>(kLongestSleep.count()));
  return std::chrono::milliseconds(capped);
}

std::chrono::milliseconds seconds_sleep(std::uint64_t seconds) {
  // The limit is compared in seconds before multiplying, so the product cannot overflow.
  constexpr auto kLongest = static_cast<std::uint64_t>(kLongestSleep.count());
  return std::chrono::milliseconds(seconds > kLongest / 1000 ? kLongest : seconds * 1000);
}

}  // namespace tovik_sf_lib::bot::pacing
