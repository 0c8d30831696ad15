#pragma once
// The dice game's shared marks: games started per character and day, and the keeping roll.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::dice_game {

// Games started per character and day, and the characters whose game had its keeping roll.
class DiceMarks {
 public:
  // The stored count when it was stored for `day`, else 0.
  std::uint32_t dice_games_today(std::string_view character_key, std::uint32_t day) const;
  void count_game(std::string_view character_key, std::uint32_t day);
  bool dice_rerolled(std::string_view character_key) const;
  void set_dice_rerolled(std::string_view character_key, bool rerolled);

 private:
  struct Marks {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> games;  // day and count
    bool rerolled = false;
  };
  // By character in shards: every bot asks each cycle.
  mutable tovik_sf_core::KeyedShards<Marks> marks_;
};

}  // namespace tovik_sf_lib::bot::dice_game
