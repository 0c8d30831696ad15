#pragma once
// What the arena keeps about opponents between runs: the names the game server no longer knows.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/simulation/fight_calibration.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::arena_odds {

inline constexpr std::size_t kMaxVanishedNames = 10'000;

// Per character key, the players the server answered "player not found" for (ASCII lower-cased),
// in memory only; a set that reached 10,000 names is emptied before the next one goes in.
class VanishedNames {
 public:
  void note_vanished_name(std::string_view character_key, std::string_view name);
  // `name` as the set keeps it: ASCII letters lower-cased.
  bool is_vanished(std::string_view character_key, std::string_view lower_name);
  std::size_t count(std::string_view character_key);

 private:
  std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> names_;
};

struct FightOdds {
  double win_ratio = 0;
  simulation::Features features;
};
inline constexpr std::uint32_t kOddsFights = 200;
// The character alone against a looked-up player over 200 player-versus-player fights; none for a
// player the look-up table does not hold or when no fight ran.
std::optional<FightOdds> arena_fight_odds(const tovik_sf_core::gamestate::GameState* state,
                                          const std::string& name);

// The name with ASCII upper-case letters lower-cased, other bytes kept.
std::string ascii_lower(std::string_view text);

}  // namespace tovik_sf_lib::bot::arena_odds
