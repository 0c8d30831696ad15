#pragma once
// What the arena keeps about opponents between runs, shared by every bot: the names the game
// server no longer knows and each character's last fit of the simulated chances.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/simulation/fight_calibration.hpp"

namespace tovik_sf_lib::bot::arena_odds {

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

struct FightCalibration {
  std::map<std::uint8_t, double> class_offsets;
  double bias = 0;
  std::uint64_t samples = 0;
  double brier_before = 0;
  double brier_after = 0;
  // Only a fit on enough fights that beat the raw simulation is applied.
  bool in_force() const { return samples >= kMinCalibrationRows && brier_after < brier_before; }
  static constexpr std::uint64_t kMinCalibrationRows = 20;
};

// Per character key the last fit with the sample count it saw; refitted once 10 more samples
// arrived or the samples shrank.
class CalibrationCache {
 public:
  FightCalibration fit_fight_calibration(const std::string& character_key,
                                         const std::vector<simulation::Sample>& samples);

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::uint64_t, FightCalibration>, std::less<>> fits_;
};

}  // namespace tovik_sf_lib::bot::arena_odds
