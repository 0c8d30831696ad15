#pragma once
// What a point of each key attribute is worth to a character, measured by the fight simulator: the
// dungeon opponents fought unchanged and with extra points in the main attribute, Constitution and
// Luck; the gains become gem weights. No gain beyond the experiment's own noise gives none, and the
// callers keep their fixed weights. Results (none included) are kept an hour per name and level.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/bot/items/item/score.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::attribute_worth {

using item::Weights;

inline constexpr std::chrono::seconds kWorthKeptFor{3'600};
inline constexpr std::uint32_t kMinWorthPoints = 25;

// The measurements of the process, by (character name, level).
class WorthMemo {
 public:
  explicit WorthMemo(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}
  // The stored answer when it is younger than an hour (or stamped after now).
  std::optional<std::optional<Weights>> lookup(const std::string& name, std::uint16_t level);
  // Drops answers an hour old or older, then stores this one.
  void store(const std::string& name, std::uint16_t level, std::optional<Weights> result);

 private:
  using Steady = tovik_sf_core::clock::Clock::SteadyTime;
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::uint16_t>, std::pair<std::optional<Weights>, Steady>> entries_;
};

// The gains of main, Constitution and Luck over the base, and the noise band: the weights, or none
// when the band reaches the top gain.
std::optional<Weights> weights_from_gains(const std::array<double, 3>& gains, double band);

// The extra points of the experiment: a tenth of the main attribute, at least 25.
std::uint32_t worth_points(const tovik_sf_core::gamestate::GameState& state);

std::optional<Weights> measure(WorthMemo& memo, decision_tally::DecisionTally& tally,
                               const tovik_sf_core::gamestate::GameState& state, bool with_dungeons,
                               bool with_tower);

}  // namespace tovik_sf_lib::bot::attribute_worth
