/*
 * Explains and remembers what the bot decided about arena fights, and spaces out searches that
 * found nobody to fight. The free functions order the goals, word the chosen target and turn a
 * decision into JSON. CombatDecisions keeps the latest decision, the last viewing time and one
 * wait mark per character, each map behind its own mutex. The mark functions set how long to wait,
 * nobody_mark_active tells whether that wait still holds, and clear_nobody_mark ends it. Waits run
 * on the steady clock, so changes to the system time do not stretch or shorten them.
 */
#include "app/bot/combat.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/log.hpp"

namespace tovik_sf_lib::bot::combat {
namespace {

const std::shared_ptr<spdlog::logger>& combat_diag_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return logger;
}

// The first wait and the cap on its doubling: 90 s doubled 8 times is 23,040 s, before
// kNobodyLongest limits it further.
constexpr auto kNobodyFirstWait = std::chrono::seconds(90);
constexpr std::uint32_t kNobodyMostDoublings = 8;

}  // namespace

// Keys keep the order in which they are set here, and an empty optional is written as null, so
// every key is present in each decision.
nlohmann::ordered_json combat_decision_json(const CombatDecision& d) {
  nlohmann::ordered_json j;
  j["at"] = d.at;
  j["outcome"] = d.outcome;
  j["reason"] = d.reason;
  auto list = nlohmann::ordered_json::array();
  for (const auto& c : d.candidates)
    list.push_back(counterattack::combat_candidate_json(c));
  j["candidates"] = std::move(list);
  j["considered"] = d.considered;
  j["paying_mushroom"] = d.paying_mushroom;
  j["floor_pct"] = d.floor_pct;
  j["soft_floor_pct"] = d.soft_floor_pct;
  j["weight_item"] = d.weight_item;
  j["weight_xp"] = d.weight_xp;
  j["weight_rank"] = d.weight_rank;
  j["xp_fights_left"] = d.xp_fights_left;
  j["order"] = d.order;
  j["pool_size"] = d.pool_size;
  j["revived"] = d.revived;
  j["cooldown_until"] =
      d.cooldown_until ? nlohmann::ordered_json(*d.cooldown_until) : nlohmann::ordered_json(nullptr);
  j["last_target"] = d.last_target ? nlohmann::ordered_json(*d.last_target) : nlohmann::ordered_json(nullptr);
  j["last_won"] = d.last_won ? nlohmann::ordered_json(*d.last_won) : nlohmann::ordered_json(nullptr);
  return j;
}

// A lower number comes first, and the stable sort keeps the starting order on ties. With XP
// included, after_xp_wins gives xp, scrapbook, hof, or xp, hof, scrapbook when highest_rank is
// also set. Without either flag the order is scrapbook, xp, hof.
std::vector<std::string> goal_order(bool xp_first_now, bool after_xp_wins, bool highest_rank) {
  std::vector<std::string> goals = {"scrapbook", "hof"};
  if (xp_first_now) goals.emplace_back("xp");
  const auto priority = [&](const std::string& goal) {
    if (goal == "xp") return after_xp_wins ? 0 : 1;
    if (goal == "scrapbook") return !after_xp_wins ? 0 : (highest_rank ? 2 : 1);
    return highest_rank ? 1 : 2;
  };
  std::stable_sort(goals.begin(), goals.end(),
                   [&](const std::string& a, const std::string& b) { return priority(a) < priority(b); });
  return goals;
}

// highest_rank is passed on only together with scrapbook_after_xp_wins, so without that setting
// the scrapbook stays first whatever the arena target is.
std::vector<std::string> goal_order_for(const config::BotConfig& config, bool xp_fights_left) {
  return goal_order(
      config.auto_arena_xp_first && xp_fights_left, config.scrapbook_after_xp_wins,
      config.arena_target == config::ArenaTarget::HighestRank && config.scrapbook_after_xp_wins);
}

// The first matching case wins, so the order matters: a favourite is named as such whatever it
// carries, and a rank gain is mentioned only when nothing is missing. A target with 3 missing
// items and a gain of 50 places is described by its items. The chance is a fraction: 0.634 reads
// as 63%.
std::string describe_choice(const counterattack::TargetCandidate& c, bool xp_fights_left, double chance) {
  const auto pct = fmt::format("{:.0f}% to win", chance * 100);
  if (c.favourite) return fmt::format("{} is on the favourites list: {}.", c.name, pct);
  if (c.missing == 0 && c.rank_gain > 0)
    return fmt::format("{} sits {} place(s) above us in the Hall of Fame. {}.", c.name, c.rank_gain, pct);
  if (c.missing == 0 && xp_fights_left && c.source == counterattack::CandidateSource::Arena)
    return fmt::format("Nobody is carrying anything new, so this one is for the daily XP. {}.", pct);
  if (c.missing == 0)
    return fmt::format("Nothing to collect and no ground to gain, but the cooldown expires either way. {}.",
                       pct);
  if (c.missing == 1) return fmt::format("{} is carrying one item we do not own. {}.", c.name, pct);
  return fmt::format("{} is carrying {} items we do not own: {}.", c.name, c.missing, pct);
}

void log_fight_choice(bool enabled, std::string_view message) {
  if (!enabled) return;
  // The message is passed as an argument and not as the format string, so braces in a player's
  // name are printed as they are.
  combat_diag_log()->info("[DECIDE {}] {}", "combat", message);
}

// Fields not set here, such as the candidates and the last target, keep the defaults of
// CombatDecision.
CombatDecision waiting_decision(std::int64_t at, std::string outcome, std::string reason,
                                std::optional<std::int64_t> cooldown_until, std::uint64_t pool_size) {
  CombatDecision d;
  d.at = at;
  d.outcome = std::move(outcome);
  d.reason = std::move(reason);
  d.cooldown_until = cooldown_until;
  d.pool_size = pool_size;
  return d;
}

void CombatDecisions::store_combat_decision(std::string_view character_key, CombatDecision decision) {
  std::lock_guard lock(decisions_mutex_);
  decisions_.insert_or_assign(std::string(character_key), std::move(decision));
}

std::optional<CombatDecision> CombatDecisions::combat_decision(std::string_view character_key) {
  std::lock_guard lock(decisions_mutex_);
  auto it = decisions_.find(character_key);
  if (it == decisions_.end()) return std::nullopt;
  return it->second;
}

void CombatDecisions::record_waiting_decision(scrapbook_cache::HofCacheRegistry& caches,
                                              std::string_view character_key, std::string outcome,
                                              std::string reason,
                                              std::optional<std::int64_t> cooldown_until) {
  // The cache's size first: no two registries' locks are held at once.
  const auto pool_size = caches.hof_cache_len(character_key);
  const auto at =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.system_now().time_since_epoch()).count();
  store_combat_decision(
      character_key, waiting_decision(at, std::move(outcome), std::move(reason), cooldown_until, pool_size));
}

// Gives zero when the start is not earlier than now, so callers never compare a negative time. It
// takes no lock, which lets the mark functions call it while holding theirs.
std::chrono::nanoseconds CombatDecisions::passed_since(Steady since) const {
  const auto now = clock_.steady_now();
  return now > since ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - since)
                     : std::chrono::nanoseconds::zero();
}

void CombatDecisions::note_viewed(std::string_view character_key) {
  std::lock_guard lock(viewers_mutex_);
  viewers_.insert_or_assign(std::string(character_key), clock_.steady_now());
}

bool CombatDecisions::decision_viewed_recently(std::string_view character_key) {
  std::lock_guard lock(viewers_mutex_);
  auto it = viewers_.find(character_key);
  return it != viewers_.end() && passed_since(it->second) < kViewerHold;
}

// Takes no lock itself: the caller must hold marks_mutex_. The new mark replaces the old one
// whatever its kind.
void CombatDecisions::set_mark(std::string_view character_key, NobodyMark mark) {
  marks_.insert_or_assign(std::string(character_key), mark);
}

void CombatDecisions::mark_nothing_worth_it(std::string_view character_key, std::uint32_t rank,
                                            std::uint16_t level) {
  std::lock_guard lock(marks_mutex_);
  set_mark(character_key, {clock_.steady_now(), kNobodyLongest, rank, level, 0});
}

void CombatDecisions::mark_none_worth_a_mushroom(std::string_view character_key, std::uint32_t rank,
                                                 std::uint16_t level,
                                                 std::optional<std::uint64_t> seconds_to_free_fight) {
  // Without a time to the free fight, or with one that is too long, the longest wait applies. The
  // number is compared before it becomes a duration, so a huge value is never converted.
  std::chrono::nanoseconds wait = kNobodyLongest;
  if (seconds_to_free_fight && *seconds_to_free_fight < static_cast<std::uint64_t>(kNobodyLongest.count()))
    wait = std::chrono::seconds(*seconds_to_free_fight);
  std::lock_guard lock(marks_mutex_);
  // Zero repeats sets this mark apart from those of mark_nobody_at_all, so the next such call
  // starts again at its first wait.
  set_mark(character_key, {clock_.steady_now(), wait, rank, level, 0});
}

void CombatDecisions::mark_nobody_at_all(std::string_view character_key, std::uint32_t rank,
                                         std::uint16_t level) {
  std::lock_guard lock(marks_mutex_);
  std::uint32_t repeats = 1;
  if (auto it = marks_.find(character_key); it != marks_.end()) {
    const auto& old = it->second;
    // The grace period counts from the start of the old mark and outlasts its wait, because a new
    // search normally comes after the wait has ended. A 90 s mark counts as repeated until 180 s,
    // a 360 s mark until 720 s. A changed rank or level starts over at 1.
    const std::chrono::nanoseconds grace =
        old.wait <= kNobodyFirstWait ? old.wait + kNobodyFirstWait : old.wait * 2;
    if (old.repeats != 0 && old.rank == rank && old.level == level && passed_since(old.since) < grace)
      repeats = old.repeats == std::numeric_limits<std::uint32_t>::max() ? old.repeats : old.repeats + 1;
  }
  // Expired marks of all characters are dropped, but only after the old mark was read: it has
  // usually expired by now, and removing it first would lose the repeat count.
  std::erase_if(marks_,
                [&](const auto& entry) { return passed_since(entry.second.since) >= entry.second.wait; });
  // The first time gives 90 s, the second 180 s, the fourth 720 s; from the ninth on the doubling
  // stops growing, which also keeps the shift small.
  const auto doublings = std::min(repeats - 1, kNobodyMostDoublings);
  const auto wait = std::min<std::chrono::nanoseconds>(kNobodyFirstWait * (1u << doublings), kNobodyLongest);
  set_mark(character_key, {clock_.steady_now(), wait, rank, level, repeats});
}

// Removes the repeat count along with the wait, so the next empty search waits 90 s again at most.
void CombatDecisions::clear_nobody_mark(std::string_view character_key) {
  std::lock_guard lock(marks_mutex_);
  if (auto it = marks_.find(character_key); it != marks_.end()) marks_.erase(it);
}

bool CombatDecisions::nobody_mark_active(std::string_view character_key, std::uint32_t rank,
                                         std::uint16_t level) {
  std::lock_guard lock(marks_mutex_);
  auto it = marks_.find(character_key);
  if (it == marks_.end()) return false;
  const auto& mark = it->second;
  // A new rank or level makes the mark inactive before its time is up, since other opponents may
  // then be in reach. The mark itself stays stored.
  return mark.rank == rank && mark.level == level && passed_since(mark.since) < mark.wait;
}

// Returns the full length of the stored wait in whole seconds, not what is left of it, and does so
// for an expired mark too.
std::optional<std::chrono::seconds> CombatDecisions::nobody_wait(std::string_view character_key) {
  std::lock_guard lock(marks_mutex_);
  auto it = marks_.find(character_key);
  if (it == marks_.end()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(it->second.wait);
}

}  // namespace tovik_sf_lib::bot::combat
