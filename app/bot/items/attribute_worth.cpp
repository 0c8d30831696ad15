/*
 * Turns simulated fights into gem weights. measure() asks the memo first; on a miss it builds the
 * character as it is and once more per key attribute with extra points, lets them all fight the
 * dungeon basket, and passes the win-ratio gains with a noise band to weights_from_gains(). The
 * result goes into the memo by name and level even when it is empty, so an experiment without a
 * signal is not repeated while that entry is fresh. The memo locks per call and not across the
 * simulation, so two callers that miss together may both measure.
 */
#include "app/bot/items/attribute_worth.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/bot/items/item/seed.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::attribute_worth {

namespace {

namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::command::AttributeType;

std::shared_ptr<spdlog::logger> worth_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::attribute_worth");
  return logger;
}

bool worth_fresh(tovik_sf_core::clock::Clock::SteadyTime at, tovik_sf_core::clock::Clock::SteadyTime now) {
  return at > now || now - at < kWorthKeptFor;
}

std::string worth_weights_text(const std::optional<Weights>& w) {
  if (!w) return "None";
  return fmt::format("Some(Weights {{ main: {}, constitution: {}, luck: {}, other: {} }})", w->main,
                     w->constitution, w->luck, w->other);
}

}  // namespace

// The outer optional says whether a fresh entry exists, the inner one whether that measurement
// gave weights. Callers must not take a stored "no weights" for a miss.
std::optional<std::optional<Weights>> WorthMemo::lookup(const std::string& name, std::uint16_t level) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find({name, level});
  if (it == entries_.end() || !worth_fresh(it->second.second, clock_.steady_now())) return std::nullopt;
  return it->second.first;
}

void WorthMemo::store(const std::string& name, std::uint16_t level, std::optional<Weights> result) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  std::erase_if(entries_, [&](const auto& entry) { return !worth_fresh(entry.second.second, now); });
  entries_.insert_or_assign({name, level}, std::pair{result, now});
}

std::optional<Weights> weights_from_gains(const std::array<double, 3>& gains, double band) {
  double top = gains[0];
  // A NaN top gives way to the next gain and a NaN gain never replaces a number, so top stays NaN
  // just when all gains are NaN.
  for (const double g : gains)
    if (std::isnan(top) || (!std::isnan(g) && g > top)) top = g;
  // Written as a negation so that a NaN band or top also gives none. As measure() passes a band of
  // at least 0, top is above 0 when it divides below.
  if (!(band < top)) return std::nullopt;
  auto weight = [&](double g) {
    if (std::isnan(g)) return 0.5;
    if (top - g <= band) return 3.0;
    // With top 0.10 and band 0.02, a gain of 0.09 is within the band and gets 3.0, 0.05 gets 1.5,
    // and 0.01 would get 0.3 but is raised to 0.5, as is a loss.
    return std::max(3.0 * std::max(g, 0.0) / top, 0.5);
  };
  return Weights{weight(gains[0]), weight(gains[1]), weight(gains[2]), 0.5};
}

std::uint32_t worth_points(const tovik_sf_core::gamestate::GameState& state) {
  const auto& ch = state.character;
  const auto main = static_cast<std::size_t>(item::class_main_attribute(ch.class_)) - 1;
  // Added in 64 bits, so the sum cannot wrap. A total of 2,500 gives 250 points; a total of 200
  // would give 20 and is raised to 25.
  const std::uint64_t current = std::uint64_t{ch.attribute_basis[main]} + ch.attribute_additions[main];
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(current / 10, kMinWorthPoints));
}

std::optional<Weights> measure(WorthMemo& memo, decision_tally::DecisionTally& tally,
                               const tovik_sf_core::gamestate::GameState& state, bool with_dungeons,
                               bool with_tower) {
  const auto& ch = state.character;
  if (auto known = memo.lookup(ch.name, ch.level)) return *known;

  std::optional<Weights> result;
  const auto basket = item::item_basket(state, with_dungeons, with_tower);
  if (!basket.empty()) {
    const auto builds = sim::FighterBuild::for_character(state);
    const auto keys = item::class_key_attributes(ch.class_);
    const std::uint32_t points = worth_points(state);
    std::vector<sim::BattleFighter> fighters;
    // The unchanged character must stay first: scores[0] is the base and scores[k + 1] belongs to
    // keys[k].
    fighters.push_back(sim::BattleFighter::from_build(builds.character));
    for (const AttributeType a : keys) {
      sim::FighterBuild raised = builds.character;
      auto& value = raised.base_attributes[static_cast<std::size_t>(a) - 1];
      // Capped at the 32-bit maximum, since a wrapped sum would make the raised fighter weaker
      // than the base.
      value = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{value} + points, std::numeric_limits<std::uint32_t>::max()));
      fighters.push_back(sim::BattleFighter::from_build(raised));
    }
    std::vector<sim::BattleFighter> companions;
    if (builds.companions)
      for (const auto& c : *builds.companions)
        companions.push_back(sim::BattleFighter::from_build(c));
    const auto scores = sim::basket_win_ratios(fighters, companions, basket,
                                               item::sim_seed(state, item::seed_purpose::kGemWorth));
    // A missing score or a fighter without fights makes the comparison meaningless; the result
    // then stays empty and is counted as no signal.
    const bool measured =
        scores.size() == fighters.size() &&
        std::all_of(scores.begin(), scores.end(), [](const auto& s) { return s.fights > 0; });
    if (measured) {
      std::array<double, 3> gains{};
      for (std::size_t k = 0; k < 3; ++k)
        gains[k] = scores[k + 1].win_ratio - scores[0].win_ratio;
      // The band is three times the root of the largest sum of two variances. Variances of 0.0001
      // and 0.0003 add up to 0.0004, the root is 0.02 and the band 0.06. NaN sums are passed over.
      double widest = 0;
      for (std::size_t i = 0; i < scores.size(); ++i)
        for (std::size_t j = i + 1; j < scores.size(); ++j) {
          const double sum = scores[i].variance + scores[j].variance;
          if (!std::isnan(sum)) widest = std::max(widest, sum);
        }
      const double band = 3 * std::sqrt(widest);
      result = weights_from_gains(gains, band);
      worth_log()->debug(
          "Gems: {} points of each against the dungeon basket gained {} wins (band {}); gem weights {}",
          points,
          fmt::format("[({}, {}), ({}, {}), ({}, {})]", tovik_sf_core::command::name_of(keys[0]), gains[0],
                      tovik_sf_core::command::name_of(keys[1]), gains[1],
                      tovik_sf_core::command::name_of(keys[2]), gains[2]),
          band, worth_weights_text(result));
    }
  }
  tally.decision_tally("gems", result ? "worth_measured" : "worth_no_signal");
  memo.store(ch.name, ch.level, result);
  return result;
}

}  // namespace tovik_sf_lib::bot::attribute_worth
