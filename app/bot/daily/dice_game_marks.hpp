#pragma once
// The dice game's shared marks: games started per character and day, and the keeping roll.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>, std::less<>> games_;
  std::set<std::string, std::less<>> rerolled_;
};

}  // namespace tovik_sf_lib::bot::dice_game
