/*
 * Estimates the chance of winning an arena fight and corrects it from recorded fights.
 * arena_fight_odds simulates the fight and returns the raw ratio with its features;
 * calibration_rows turns samples into logits, fit_rows learns one bias plus an offset per opponent
 * class from them, and calibrated_win_chance applies that fit and blends in the real record.
 * wide_model_chance is a separate route that starts from the simulated chance and adds weighted
 * feature columns. VanishedNames and CalibrationCache each guard their map with their own mutex;
 * the other functions keep no state.
 */
#include "app/bot/shared/arena_odds.hpp"

#include <algorithm>
#include <cmath>

#include "core/misc.hpp"
#include "core/simulate/builders.hpp"
#include "core/simulate/engine.hpp"
#include "core/simulate/fighter.hpp"

namespace tovik_sf_lib::bot::arena_odds {

void VanishedNames::note_vanished_name(std::string_view character_key, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  if (it == names_.end())
    it = names_.emplace(std::string(character_key), std::set<std::string, std::less<>>{}).first;
  // The size is checked before the insert, so a set never holds more than kMaxVanishedNames; the
  // name that triggers the clearing is then the only one left.
  if (it->second.size() >= kMaxVanishedNames) it->second.clear();
  it->second.insert(tovik_sf_core::ascii_lower(name));
}

bool VanishedNames::is_vanished(std::string_view character_key, std::string_view lower_name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  return it != names_.end() && it->second.contains(lower_name);
}

std::size_t VanishedNames::count(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(character_key);
  return it == names_.end() ? 0 : it->second.size();
}

std::optional<FightOdds> arena_fight_odds(const tovik_sf_core::gamestate::GameState* state,
                                          const std::string& name) {
  namespace sim = tovik_sf_core::simulate;
  if (state == nullptr) return std::nullopt;
  const auto* player = state->lookup.player_by_name(name);
  if (player == nullptr) return std::nullopt;
  const auto ours = sim::BattleFighter::from_build(sim::FighterBuild::for_character(*state).character);
  const auto theirs = sim::equipment_bonuses(*player);
  // Taken from the same two fighters that are simulated, so features and win ratio describe one
  // and the same fight.
  const auto features = simulation::fight_features(ours, theirs);
  const auto outcome = sim::simulate_fight({&ours, 1}, {&theirs, 1}, kOddsFights, true);
  if (outcome.fights == 0) return std::nullopt;
  return FightOdds{outcome.win_ratio, features};
}

namespace {

constexpr std::uint8_t kOddsDemonHunter = 6;
constexpr int kOddsFitPasses = 600;
constexpr double kOddsFitRate = 0.5;
constexpr double kOddsOffsetLimit = 3.0;
constexpr double kOddsPseudoFights = 8.0;
constexpr std::uint64_t kOddsRefitAfter = 10;

double odds_logistic(double z) {
  return 1.0 / (1.0 + std::exp(-z));
}

double odds_logit(double x) {
  // Keeps the logarithm finite for a simulated 0 or 1: a chance of 1.0 becomes 0.9999 and a logit
  // of about 9.21, while 0.5 gives 0.
  const double clamped = std::clamp(x, 0.0001, 0.9999);
  return std::log(clamped / (1.0 - clamped));
}

double odds_offset(const std::map<std::uint8_t, double>& offsets, std::uint8_t cls) {
  auto it = offsets.find(cls);
  // A class the fit never saw gets no offset, which leaves it with the common bias alone.
  return it == offsets.end() ? 0.0 : it->second;
}

}  // namespace

std::vector<CalibrationRow> calibration_rows(const std::vector<simulation::Sample>& samples) {
  std::vector<CalibrationRow> rows;
  for (const auto& sample : samples) {
    if (!sample.features) continue;
    const auto& f = *sample.features;
    const bool current = sample.sim >= simulation::kSimulatorGeneration;
    if (!current && (f.our_class == kOddsDemonHunter || f.their_class == kOddsDemonHunter)) continue;
    rows.push_back({odds_logit(sample.predicted), f.their_class, sample.won ? 1.0 : 0.0});
  }
  return rows;
}

// Mean squared gap between the corrected chance and the outcome, so lower is better: a constant
// 0.5 scores 0.25 whatever happened. No rows give 0 instead of a division by zero.
double brier_score(const std::vector<CalibrationRow>& rows, double bias,
                   const std::map<std::uint8_t, double>& offsets) {
  if (rows.empty()) return 0.0;
  double sum = 0.0;
  for (const auto& row : rows) {
    const double e = odds_logistic(row.logit + bias + odds_offset(offsets, row.their_class)) - row.won;
    sum += e * e;
  }
  return sum / static_cast<double>(rows.size());
}

FightCalibration fit_rows(const std::vector<CalibrationRow>& rows) {
  FightCalibration fit;
  fit.samples = rows.size();
  fit.brier_before = brier_score(rows, 0.0, {});
  // With too few rows both scores are set equal, so in_force() is false on the score test as well
  // as on the count.
  if (rows.size() < FightCalibration::kMinCalibrationRows) {
    fit.brier_after = fit.brier_before;
    return fit;
  }
  // Each class that occurs gets an entry up front; the passes below loop over this map to reset
  // and apply the class errors.
  for (const auto& row : rows)
    fit.class_offsets[row.their_class] = 0.0;
  const auto n = static_cast<double>(rows.size());
  std::map<std::uint8_t, double> class_errors;
  for (int pass = 0; pass < kOddsFitPasses; ++pass) {
    double total = 0.0;
    for (auto& [cls, sum] : fit.class_offsets)
      class_errors[cls] = 0.0;
    for (const auto& row : rows) {
      // Positive when the prediction was too optimistic, which is why the steps below subtract it.
      const double e = odds_logistic(row.logit + fit.bias + fit.class_offsets[row.their_class]) - row.won;
      total += e;
      class_errors[row.their_class] += e;
    }
    // Moved only after all rows were summed, so bias and offsets react to the same predictions.
    // With 20 rows at 0.5 and 5 won, total is 10 - 5 = 5 and the bias drops by 0.5 * 5 / 20 =
    // 0.125.
    fit.bias -= kOddsFitRate * total / n;
    for (auto& [cls, offset] : fit.class_offsets) {
      // The term 4.0 * offset pulls each offset back towards zero, so a class with few rows stays
      // near the common bias. With n = 20, an offset of 1 and no class error, one pass gives 0.9.
      offset -= kOddsFitRate * (class_errors[cls] + 4.0 * offset) / n;
      offset = std::clamp(offset, -kOddsOffsetLimit, kOddsOffsetLimit);
    }
    fit.bias = std::clamp(fit.bias, -kOddsOffsetLimit, kOddsOffsetLimit);
  }
  fit.brier_after = brier_score(rows, fit.bias, fit.class_offsets);
  return fit;
}

FightCalibration CalibrationCache::fit_fight_calibration(const std::string& character_key,
                                                         const std::vector<simulation::Sample>& samples) {
  const std::uint64_t total = samples.size();
  // Held during the fit too, so two callers never fit the same samples twice; callers for other
  // characters wait as well.
  std::lock_guard lock(mutex_);
  auto it = fits_.find(character_key);
  // Counts all samples, not just the usable rows. A fit made at 25 serves totals 25 to 34; 24 or
  // 35 starts a new one.
  if (it != fits_.end() && it->second.first <= total && total < it->second.first + kOddsRefitAfter)
    return it->second.second;
  auto fit = fit_rows(calibration_rows(samples));
  fits_[character_key] = {total, fit};
  return fit;
}

double calibrated_win_chance(const FightCalibration& calibration, std::uint32_t wins, std::uint32_t fights,
                             bool class_known, std::uint8_t their_class, double chance) {
  double shift = 0.0;
  if (calibration.in_force()) {
    shift = calibration.bias;
    if (class_known) shift += odds_offset(calibration.class_offsets, their_class);
  }
  const double p = odds_logistic(odds_logit(chance) + shift);
  // Without fights the result is p itself. With 3 wins in 4 fights and p = 0.5 it is (3 + 4) / (4
  // + 8), about 0.58, and a longer record outweighs p more and more.
  return (wins + kOddsPseudoFights * p) / (fights + kOddsPseudoFights);
}

double wide_model_chance(const models::remote::WideModel& model, double sim_chance,
                         const simulation::Features& features) {
  constexpr double kWideEdge = 0.000001;
  const double s = std::clamp(sim_chance, kWideEdge, 1.0 - kWideEdge);
  double z = model.on_simulator * std::log(s / (1.0 - s));
  // Bounded by the shortest of the four lists, so no index runs past an end.
  const std::size_t n =
      std::min({model.columns.size(), model.weights.size(), model.mean.size(), model.sd.size()});
  for (std::size_t i = 0; i < n; ++i) {
    // A column without a value counts as a raw 0 and is still standardised, so it adds -mean *
    // weight / sd rather than nothing.
    const double v = simulation::feature_column(model.columns[i], features).value_or(0.0);
    z += (v - model.mean[i]) * model.weights[i] / model.sd[i];
  }
  return std::clamp(odds_logistic(z), kWideEdge, 1.0 - kWideEdge);
}

}  // namespace tovik_sf_lib::bot::arena_odds
