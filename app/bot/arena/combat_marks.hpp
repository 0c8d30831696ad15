#pragma once
// What the Combat module leaves behind in the shared registries: the last arena decision of each
// character with its weighed candidates and the marks that keep a quiet module from searching
// again too soon.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/arena/combat_candidate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::combat {

using counterattack::CombatCandidate;

struct CombatDecision {
  std::int64_t at = 0;
  std::string outcome;
  std::string reason;
  std::vector<CombatCandidate> candidates;
  std::uint64_t considered = 0;
  bool paying_mushroom = false;
  std::uint32_t floor_pct = 0;
  std::uint32_t soft_floor_pct = 0;
  double weight_item = 100;
  double weight_xp = 60;
  double weight_rank = 25;
  std::uint32_t xp_fights_left = 0;
  std::vector<std::string> order;
  std::uint64_t pool_size = 0;
  std::uint64_t revived = 0;
  std::optional<std::int64_t> cooldown_until;
  std::optional<std::string> last_target;
  std::optional<bool> last_won;
  bool operator==(const CombatDecision&) const = default;
};

inline constexpr auto kViewerHold = std::chrono::seconds(180);
inline constexpr auto kNobodyLongest = std::chrono::seconds(600);

// The decision store, the viewer marks and the nobody marks; each behind its own mutex.
class CombatDecisions {
 public:
  explicit CombatDecisions(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  void store_combat_decision(std::string_view character_key, CombatDecision decision);
  std::optional<CombatDecision> combat_decision(std::string_view character_key);
  // Stores a decision without candidates, with the cache's size and the wall clock's now.
  void record_waiting_decision(scrapbook_cache::HofCacheRegistry& caches, std::string_view character_key,
                               std::string outcome, std::string reason,
                               std::optional<std::int64_t> cooldown_until);

  // The interface fetched the character's decision now.
  void note_viewed(std::string_view character_key);
  bool decision_viewed_recently(std::string_view character_key);

  void mark_nothing_worth_it(std::string_view character_key, std::uint32_t rank, std::uint16_t level);
  void mark_none_worth_a_mushroom(std::string_view character_key, std::uint32_t rank, std::uint16_t level,
                                  std::optional<std::uint64_t> seconds_to_free_fight);
  void mark_nobody_at_all(std::string_view character_key, std::uint32_t rank, std::uint16_t level);
  void clear_nobody_mark(std::string_view character_key);
  bool nobody_mark_active(std::string_view character_key, std::uint32_t rank, std::uint16_t level);
  // The mark's hold, for the log and tests; none without a mark.
  std::optional<std::chrono::seconds> nobody_wait(std::string_view character_key);

 private:
  using Steady = tovik_sf_core::clock::Clock::SteadyTime;
  struct NobodyMark {
    Steady since;
    std::chrono::nanoseconds wait{};
    std::uint32_t rank = 0;
    std::uint16_t level = 0;
    std::uint32_t repeats = 0;
  };
  // Time since `since`; an instant in the future counts as none.
  std::chrono::nanoseconds passed_since(Steady since) const;
  void set_mark(std::string_view character_key, NobodyMark mark);

  const tovik_sf_core::clock::Clock& clock_;
  // Each bot reads its own entries every cycle: sharded by character, so none waits for the others.
  tovik_sf_core::KeyedShards<CombatDecision> decisions_;
  tovik_sf_core::KeyedShards<Steady> viewers_;
  tovik_sf_core::KeyedShards<NobodyMark> marks_;
};

}  // namespace tovik_sf_lib::bot::combat
