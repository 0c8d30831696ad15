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

#include "app/bot/items/attribute_worth_marks.hpp"
#include "app/bot/items/item/score.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::attribute_worth {

inline constexpr std::chrono::seconds kWorthKeptFor{3'600};
inline constexpr std::uint32_t kMinWorthPoints = 25;

// The gains of main, Constitution and Luck over the base, and the noise band: the weights, or none
// when the band reaches the top gain.
std::optional<Weights> weights_from_gains(const std::array<double, 3>& gains, double band);

// The extra points of the experiment: a tenth of the main attribute, at least 25.
std::uint32_t worth_points(const tovik_sf_core::gamestate::GameState& state);

std::optional<Weights> measure(WorthMemo& memo, decision_tally::DecisionTally& tally,
                               const tovik_sf_core::gamestate::GameState& state, bool with_dungeons,
                               bool with_tower);

}  // namespace tovik_sf_lib::bot::attribute_worth
