/*
 * Turns the character's level, the widening step and the configured caps into one LevelSpan; the
 * upward reach grows with the step, while the downward reach does not depend on it.
 */
#include "app/bot/arena/level_span.hpp"

#include <algorithm>

namespace tovik_sf_lib::bot::scrapbook {
namespace {

constexpr std::uint32_t kSpanMax = 65535;
constexpr std::uint16_t kSpanUnlimited = 32767;

std::uint16_t span_percent(std::uint16_t level, std::uint32_t percent) {
  // The product is capped before the division: level 100 at 20 percent gives 2000 / 100 = 20, and
  // no result passes 655.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{level} * percent, kSpanMax) / 100);
}

std::uint16_t span_times(std::uint16_t value, std::uint32_t factor) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{value} * factor, kSpanMax));
}

}  // namespace

LevelSpan crawl_level_span(const config::BotConfig& config, std::uint16_t level, std::uint8_t widen) {
  const std::uint16_t most_up = config.scrapbook_max_level_diff;
  const std::uint16_t most_down = config.scrapbook_min_level_diff;
  std::uint16_t base = std::max<std::uint16_t>(span_percent(level, 20), 5);
  if (most_up != 0) base = std::min<std::uint16_t>(base, std::max<std::uint16_t>(most_up, 5));
  std::uint16_t up = 0;
  switch (widen) {
    case 0:
      up = base;
      break;
    case 1:
      up = span_times(base, 2);
      break;
    case 2:
      up = std::max<std::uint16_t>(span_times(base, 4), 25);
      break;
    default:
      up = kSpanUnlimited;
  }
  // A cap below 5 does not shrink the base under 5: with most_up 3 and level 100 the base is 5,
  // and step 1 gives min(5, 10) = 5.
  if (most_up != 0) up = std::min(std::max(most_up, base), up);
  const std::uint16_t half = std::max<std::uint16_t>(span_percent(level, 50), 5);
  std::uint16_t down = 0;
  if (most_down != 0) {
    down = std::min(most_down, half);
  } else {
    down = config.arena_mode == config::ArenaMode::Scrapbook ? level : half;
  }
  return {up, down};
}

}  // namespace tovik_sf_lib::bot::scrapbook
