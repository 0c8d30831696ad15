#pragma once
// What the Combat module leaves behind for the interface: the last arena decision of each
// character with its weighed candidates, the marks that keep a quiet module from searching again
// too soon, and the texts that explain a choice.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot/arena/counterattack.hpp"
#include "app/bot/arena/scrapbook_cache.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot {
class ModuleFuture;
struct RunContext;
namespace module_run {
struct DayContext;
}
}  // namespace tovik_sf_lib::bot

namespace tovik_sf_lib::bot::combat {

using counterattack::candidate_source_text;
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

// The interface's compact JSON text of a decision.
std::string combat_decision_json(const CombatDecision& decision);

// The goals in the order the bands of the target choice rank them ("xp", "scrapbook", "hof").
std::vector<std::string> goal_order(bool xp_first_now, bool after_xp_wins, bool highest_rank);
// The goal order for a run's settings and XP fights.
std::vector<std::string> goal_order_for(const config::BotConfig& config, bool xp_fights_left);

// One sentence on why `candidate` is the target.
std::string describe_choice(const counterattack::TargetCandidate& candidate, bool xp_fights_left,
                            double chance);
// The choice line of the diagnostic log, when `enabled`.
void log_fight_choice(bool enabled, std::string_view message);

// A decision without candidates: blocked, waiting or empty.
CombatDecision waiting_decision(std::int64_t at, std::string outcome, std::string reason,
                                std::optional<std::int64_t> cooldown_until, std::uint64_t pool_size);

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
  std::mutex decisions_mutex_;
  std::map<std::string, CombatDecision, std::less<>> decisions_;
  std::mutex viewers_mutex_;
  std::map<std::string, Steady, std::less<>> viewers_;
  std::mutex marks_mutex_;
  std::map<std::string, NobodyMark, std::less<>> marks_;
};

// --- the planner and the run ----------------------------------------------------------------------

struct ChoiceWeights {
  double item = 100;
  double xp = 60;
  double rank = 25;
};
// By arena_target, the rank weight a fifth while the XP fights come first.
ChoiceWeights choice_weights(const config::BotConfig& config, bool xp_fights_left);
// auto_arena on, arena_mode not None and fewer than 10 XP fights today.
bool xp_fights_left(const config::BotConfig& config, bool arena_on, std::uint8_t fights_for_xp);

// What the planner is told of the run it previews for.
struct PlanRequest {
  std::optional<std::int64_t> cooldown_until;  // the next free fight, Unix seconds
  std::optional<std::string> last_target;
  bool last_won = false;
  std::uint32_t rank = 0;
  std::uint32_t attribute_total = 0;
  std::uint16_t level = 0;
  bool album_known = false;
  bool arena_on = false;
  std::uint8_t fights_for_xp = 0;
  const scrapbook_cache::IdentSet* album = nullptr;
};

// Asks the target choice (never paying, never fighting) whom the next fight would take and stores
// the "planned", "waiting" or "empty" decision. The choice's error is returned and nothing stored.
std::expected<void, tovik_sf_core::GameError> plan_next_fight(
    const counterattack::ChoiceServices& services, CombatDecisions& decisions, std::string_view character_key,
    scrapbook::CrawlSession& session, const config::BotConfig& config, const PlanRequest& request);

// Why the character cannot fight now on a one-thing-at-a-time server: "city guard", "quest" or
// "expedition"; none elsewhere, with a complete mirror, or when it is free.
std::optional<std::string> away_reason(std::string_view server_url,
                                       const tovik_sf_core::gamestate::GameState& state,
                                       tovik_sf_core::LocalDateTime now);

// One Combat run (it does the Scrapbook module's work too) on the locked session: at most one fight.
std::expected<void, tovik_sf_core::GameError> run_combat(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> combat_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::combat
