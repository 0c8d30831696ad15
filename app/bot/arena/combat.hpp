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

#include "app/bot/arena/combat_marks.hpp"
#include "app/bot/arena/counterattack.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/bot/shared/away_reason.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::combat {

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

// One Combat run (it does the Scrapbook module's work too) on the locked session: at most one fight.
std::expected<void, tovik_sf_core::GameError> run_combat(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> combat_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::combat
