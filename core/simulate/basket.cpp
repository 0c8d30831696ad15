/*
 * Turns open dungeon stages into weighted opponent entries, then measures how often candidate
 * fighters beat them. progress_of reorders the game state's progress, and dungeon_basket hands it
 * to floor_enemies, which appends the entries. basket_win_ratios runs a short pilot to share out a
 * fight budget, then scores the candidates through entry_ratio, while simulate_candidates tests
 * lone fighters against a single entry. Both estimators reseed the thread's generator, the one
 * piece of shared state here, and ThreadStateRestore replaces that state when they return.
 */
#include "core/simulate/basket.hpp"

#include <cmath>
#include <limits>

#include "core/simulate/engine.hpp"
#include "core/simulate/fight_rng.hpp"

namespace tovik_sf_core::simulate {
namespace {

// XORed into the seed for the pilot, so the pilot starts from another generator state than the
// scored fights.
constexpr std::uint64_t kPilotSeedMask = 0x9e3779b97f4a7c15ULL;
constexpr std::uint32_t kPilotIterations = 40;
// Fights per candidate, split over the basket; rounding and the per-entry minimum can move the
// real total slightly off it.
constexpr double kBasketBudget = 10'000;
constexpr std::uint32_t kMinEntryIterations = 4;
constexpr double kCandidateIterations = 1000;

// Rounds halves away from zero and saturates into the u32 range (an undefined value gives 0).
std::uint32_t round_to_u32(double v) {
  const double r = std::round(v);
  // The negated test also catches NaN, for which `r <= 0` would be false; casting NaN or an
  // out-of-range double to an integer is undefined.
  if (!(r > 0)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(r);
}

// Steps the thread generator once; its output is what the thread state is left at afterwards.
class ThreadStateRestore {
 public:
  ThreadStateRestore() : restore_(thread_next()) {}
  ~ThreadStateRestore() { set_thread_state(restore_); }
  ThreadStateRestore(const ThreadStateRestore&) = delete;
  ThreadStateRestore& operator=(const ThreadStateRestore&) = delete;

 private:
  std::uint64_t restore_;
};

}  // namespace

ProgressLists progress_of(const gamestate::Dungeons& dungeons) {
  auto convert = [](const gamestate::DungeonProgress& p) {
    // Starts as Locked, so a kind matching no case below stays Locked.
    DungeonProgress out;
    out.finished = p.finished_stages;
    switch (p.kind) {
      case gamestate::DungeonProgress::Kind::Locked:
        out.state = ProgressState::Locked;
        break;
      case gamestate::DungeonProgress::Kind::Open:
        out.state = ProgressState::Open;
        break;
      case gamestate::DungeonProgress::Kind::Finished:
        out.state = ProgressState::Finished;
        break;
    }
    return out;
  };
  ProgressLists lists;
  // The index i is a progress index; light_identifier and shadow_identifier translate it to the
  // key under which the game state stores that dungeon.
  for (std::size_t i = 0; i < lists.light.size(); ++i)
    lists.light[i] = convert(dungeons.light[light_identifier(i)]);
  for (std::size_t i = 0; i < lists.shadow.size(); ++i)
    lists.shadow[i] = convert(dungeons.shadow[shadow_identifier(i)]);
  return lists;
}

void floor_enemies(std::uint64_t count, std::vector<BasketEntry>& basket, std::uint8_t kind,
                   std::uint8_t identifier, std::uint16_t stage, const std::string& name,
                   const BattleFighter& own) {
  const std::size_t stages = dungeon_stage_count(kind, identifier);
  if (count == 0 || stage >= stages) return;
  // True when exactly one side holds: a shadow dungeon (true, false) and the light-world Tower
  // (false, true) are fought with companions, an ordinary light dungeon (false, false) is not.
  const bool with_companions = (kind == kShadowWorld) != (identifier == kTowerIdentifier);
  std::uint64_t added = 0;
  // With stage 3, count 3 and 10 stages, s runs 3, 4, 5 and gives floors 4, 5, 6 with weights 1,
  // 1/2, 1/3. Near the end of a dungeon fewer entries are added.
  for (std::size_t s = stage; s < stages && added < count; ++s, ++added) {
    auto opponent = stage_opponent(kind, identifier, s, own);
    // A stage without an opponent ends the run; entries appended before it stay in the basket.
    if (!opponent) break;
    BasketEntry entry;
    entry.enemies.push_back(std::move(*opponent));
    entry.name = name + " floor " + std::to_string(s + 1);
    entry.weight = 1.0 / static_cast<double>(added + 1);
    entry.with_companions = with_companions;
    basket.push_back(std::move(entry));
  }
}

std::vector<BasketEntry> dungeon_basket(const DungeonsProgress& progress, bool with_dungeons, bool with_tower,
                                        std::uint64_t per_dungeon, const BattleFighter& own) {
  std::vector<BasketEntry> basket;
  if (with_dungeons) {
    for (std::size_t i = 0; i < progress.light.size() && i < kLightDungeonCount; ++i) {
      const DungeonProgress& p = progress.light[i];
      // The Tower sits among the light dungeons but has its own flag, so it is skipped here and
      // appended last; otherwise asking for both would list it twice.
      if (i == kTowerIndex || p.state != ProgressState::Open) continue;
      floor_enemies(per_dungeon, basket, kLightWorld, light_identifier(i), p.finished,
                    std::string(kLightDungeonKeys[i]), own);
    }
    for (std::size_t i = 0; i < progress.shadow.size() && i < kShadowDungeonCount; ++i) {
      const DungeonProgress& p = progress.shadow[i];
      if (p.state != ProgressState::Open) continue;
      floor_enemies(per_dungeon, basket, kShadowWorld, shadow_identifier(i), p.finished,
                    "Shadow " + std::string(kShadowDungeonKeys[i]), own);
    }
  }
  if (with_tower && kTowerIndex < progress.light.size() &&
      progress.light[kTowerIndex].state == ProgressState::Open) {
    floor_enemies(per_dungeon, basket, kLightWorld, kTowerIdentifier, progress.light[kTowerIndex].finished,
                  "Tower", own);
  }
  return basket;
}

std::vector<BattleFighter> build_side(bool with_companions, const BattleFighter& fighter,
                                      std::span<const BattleFighter> companions) {
  std::vector<BattleFighter> side;
  if (with_companions) extend_side(side, companions);
  side.push_back(fighter);
  return side;
}

void extend_side(std::vector<BattleFighter>& side, std::span<const BattleFighter> fighters) {
  side.insert(side.end(), fighters.begin(), fighters.end());
}

namespace {

// `side` is a buffer the caller reuses, so a basket run allocates it once.
SimOutcome entry_ratio(std::vector<BattleFighter>& side, std::span<const BattleFighter> companions,
                       const BattleFighter& fighter, const BasketEntry& entry, std::uint32_t iterations) {
  // A lone fighter is passed as a one-element span over the caller's object, which avoids copying
  // it into the buffer.
  if (!entry.with_companions || companions.empty()) {
    return simulate_fight(std::span<const BattleFighter>(&fighter, 1), entry.enemies, iterations, false);
  }
  side.clear();
  side.push_back(fighter);
  extend_side(side, companions);
  return simulate_fight(side, entry.enemies, iterations, false);
}

}  // namespace

SimOutcome basket_entry_ratio(std::span<const BattleFighter> companions, const BattleFighter& fighter,
                              const BasketEntry& entry, std::uint32_t iterations) {
  std::vector<BattleFighter> side;
  return entry_ratio(side, companions, fighter, entry, iterations);
}

std::vector<BasketScore> basket_win_ratios(std::span<const BattleFighter> candidates,
                                           std::span<const BattleFighter> companions,
                                           std::span<const BasketEntry> basket, std::uint64_t seed) {
  std::vector<BasketScore> scores;
  if (candidates.empty() || basket.empty()) return scores;
  std::vector<double> weights(basket.size());
  double total = 0;
  for (std::size_t i = 0; i < basket.size(); ++i) {
    // fmax returns the other operand for NaN, so negative and NaN weights both become 0 and cannot
    // distort the total.
    weights[i] = std::fmax(basket[i].weight, 0.0);
    total += weights[i];
  }
  // These early returns come before the restore object exists, so a call with nothing to score
  // leaves the thread's generator untouched.
  if (!(total > 0)) return scores;

  const ThreadStateRestore restore;
  std::vector<BattleFighter> side;
  side.reserve(companions.size() + 1);
  set_thread_state(seed ^ kPilotSeedMask);
  std::vector<double> spread(basket.size());
  double weighted_spread = 0;
  for (std::size_t i = 0; i < basket.size(); ++i) {
    // Only the first candidate is piloted, and its result fixes the iteration counts for all of
    // them. Candidate order can therefore change the scores, but the candidates share one
    // allocation.
    const SimOutcome pilot = entry_ratio(side, companions, candidates[0], basket[i], kPilotIterations);
    // Adding half a win and one fight keeps p strictly between 0 and 1. A pilot of 40 wins in 40
    // gives 40.5/41 = 0.988 and a spread of about 0.11; the raw ratio would give 0 and claim the
    // entry has no uncertainty.
    const double p = (static_cast<double>(pilot.wins) + 0.5) / (static_cast<double>(pilot.fights) + 1);
    spread[i] = std::sqrt(p * (1 - p));
    weighted_spread += weights[i] * spread[i];
  }
  std::vector<std::uint32_t> iterations(basket.size(), kMinEntryIterations);
  if (weighted_spread > 0) {
    for (std::size_t i = 0; i < basket.size(); ++i) {
      // Fights go where weight times spread is largest, which lowers the variance of the weighted
      // mean. Weights 1 and 0.5 with spreads 0.5 and 0.11 get about 9,010 and 990 of the 10,000
      // fights. An entry of weight 0 still gets the minimum.
      iterations[i] = std::max(round_to_u32(kBasketBudget * weights[i] * spread[i] / weighted_spread),
                               kMinEntryIterations);
    }
  }

  scores.reserve(candidates.size());
  std::vector<std::pair<double, double>> contributions;  // (weight, variance) of the entries that count
  contributions.reserve(basket.size());
  for (const BattleFighter& candidate : candidates) {
    // Must stay inside the loop: seeding once would let each candidate continue from the state its
    // predecessor left, making scores depend on position.
    set_thread_state(seed);
    BasketScore score;
    double used_weight = 0;
    double ratio_sum = 0;
    contributions.clear();
    for (std::size_t i = 0; i < basket.size(); ++i) {
      const SimOutcome r = entry_ratio(side, companions, candidate, basket[i], iterations[i]);
      score.wins += r.wins;
      score.fights += r.fights;
      // An entry that produced no fights is left out of the used weight as well, so it does not
      // count as a loss.
      if (r.fights == 0) continue;
      const double fights = r.fights;
      const double estimate = static_cast<double>(r.wins) / fights;
      const double f = (static_cast<double>(r.wins) + 0.5) / (fights + 1);
      contributions.emplace_back(weights[i], f * (1 - f) / fights);
      used_weight += weights[i];
      ratio_sum += weights[i] * estimate;
    }
    if (used_weight > 0) {
      // Normalised by the weight actually used: ratios 0.9 and 0.3 with weights 1 and 0.5 give
      // 1.05 / 1.5 = 0.7.
      score.win_ratio = ratio_sum / used_weight;
      for (const auto& [w, v] : contributions) {
        const double share = w / used_weight;
        // Variance of a weighted sum of independent estimates: each share is squared. This needs
        // the final used_weight, hence the second loop over the saved contributions.
        score.variance += share * share * v;
      }
    }
    scores.push_back(score);
  }
  return scores;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> simulate_candidates(
    std::span<const BattleFighter> candidates, const BasketEntry& entry, std::uint64_t seed) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> results;
  const double w = std::fmax(entry.weight, 0.0);
  if (candidates.empty() || !(w > 0)) return results;
  const std::uint32_t iterations = std::max(round_to_u32(kCandidateIterations * w / w), 1u);

  const ThreadStateRestore restore;
  results.reserve(candidates.size());
  for (const BattleFighter& candidate : candidates) {
    set_thread_state(seed);
    // No companions are passed, so the side is the candidate alone whatever the entry's flag says.
    const std::vector<BattleFighter> side = build_side(entry.with_companions, candidate, {});
    const SimOutcome r = simulate_fight(side, entry.enemies, iterations, false);
    results.emplace_back(r.wins, r.fights);
  }
  return results;
}

}  // namespace tovik_sf_core::simulate
