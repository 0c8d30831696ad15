#pragma once
// One weighed arena target as the interface lists it: kept in the Combat module's decisions, so it
// stands apart from the weighing that makes it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/registries/scrapbook_cache.hpp"

namespace tovik_sf_lib::bot::counterattack {

// One weighed target as the interface lists it.
struct CombatCandidate {
  std::string name;
  std::uint16_t level = 0;
  std::string source;
  std::string band;
  std::uint64_t missing = 0;
  std::uint32_t rank_gain = 0;
  bool favourite = false;
  double win_chance = 0;
  double sim_chance = 0;
  double expected_honour = 0;
  std::optional<std::string> class_name;
  std::uint32_t record_fights = 0;
  std::uint32_t record_wins = 0;
  double item_score = 0;
  double xp_score = 0;
  double rank_score = 0;
  double base = 0;
  double value = 0;
  bool chosen = false;
  std::optional<std::string> rejected;
  std::vector<scrapbook_cache::AlbumIdent> missing_items;
  bool operator==(const CombatCandidate&) const = default;
};

}  // namespace tovik_sf_lib::bot::counterattack
