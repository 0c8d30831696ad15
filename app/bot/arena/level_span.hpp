#pragma once
// How far the Hall-of-Fame search reaches around the character's level: the one span the crawl, the
// album and both pools use. Its own pair so the shared pool needs nothing else of the crawl.

#include <cstdint>

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::bot::scrapbook {

struct LevelSpan {
  std::uint16_t up = 0;
  std::uint16_t down = 0;
  bool operator==(const LevelSpan&) const = default;
};

// How far the search reaches above and below `level` at widening step `widen` (0 base, 1 double,
// 2 quadruple and at least 25, 3 or more unlimited), capped by scrapbook_max_level_diff and
// scrapbook_min_level_diff; Scrapbook mode opens it all the way down. 16-bit arithmetic that
// saturates at 65535.
LevelSpan crawl_level_span(const config::BotConfig& config, std::uint16_t level, std::uint8_t widen);

}  // namespace tovik_sf_lib::bot::scrapbook
