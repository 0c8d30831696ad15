#pragma once
// What the arena keeps about opponents between runs: the names the game server no longer knows.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/models/remote.hpp"
#include "app/bot/shared/arena_odds_marks.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::arena_odds {

inline constexpr std::size_t kMaxVanishedNames = 10'000;

struct FightOdds {
  double win_ratio = 0;
  simulation::Features features;
};
inline constexpr std::uint32_t kOddsFights = 200;
// The character alone against a looked-up player over 200 player-versus-player fights; none for a
// player the look-up table does not hold or when no fight ran.
std::optional<FightOdds> arena_fight_odds(const tovik_sf_core::gamestate::GameState* state,
                                          const std::string& name);

// --- the learned correction of simulated chances ---------------------------------------------

struct CalibrationRow {
  double logit = 0;
  std::uint8_t their_class = 0;
  double won = 0;
};

// The usable samples as training rows: with features, and either of the current format or
// without a Demon Hunter on either side (older simulators got that class wrong).
std::vector<CalibrationRow> calibration_rows(const std::vector<simulation::Sample>& samples);
double brier_score(const std::vector<CalibrationRow>& rows, double bias,
                   const std::map<std::uint8_t, double>& offsets);
FightCalibration fit_rows(const std::vector<CalibrationRow>& rows);

// The corrected chance blended with the record against the opponent as eight pseudo-fights.
double calibrated_win_chance(const FightCalibration& calibration, std::uint32_t wins, std::uint32_t fights,
                             bool class_known, std::uint8_t their_class, double chance);

// The simulated chance combined with the model's standardised feature columns; the installer
// admitted only models whose lists have equal lengths and usable spreads.
double wide_model_chance(const models::remote::WideModel& model, double sim_chance,
                         const simulation::Features& features);

}  // namespace tovik_sf_lib::bot::arena_odds
