/*
 * Runs one character's fight cycle: it checks whether a fight is possible and affordable,
 * refreshes the arena, tops up the target pool, picks an opponent, fights and stores the outcome.
 * run_combat drives the steps in a fixed order on a CombatRun, whose early steps fill the fields
 * that later ones read. Whatever ends a cycle early normally leaves a CombatDecision, kept per
 * character with its reason so that a page can show it. CombatDecisions also holds the "nobody"
 * marks, which make the next cycles skip a search that has just failed. After a fight, the same
 * target choice runs again as a preview of the next one.
 */
#include "app/bot/arena/combat.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/scrapbook_index.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/simulation/fight_calibration.hpp"
#include "app/simulation/honour_book.hpp"
#include "app/web_service/web_client.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/json/writer.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/server_url.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::combat {
namespace {

// The logger is looked up once, on the first call, because the static is local to the function.
const std::shared_ptr<spdlog::logger>& combat_diag_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return logger;
}

// Base of the growing wait in mark_nobody_at_all: 90 s, then 180 s, 360 s and so on, until
// kNobodyLongest caps it.
constexpr auto kNobodyFirstWait = std::chrono::seconds(90);
// Bounds the shift 1u << doublings: at most 256 times the first wait, 23040 s before the cap.
// Without it a long run of repeats would shift past the width of the integer.
constexpr std::uint32_t kNobodyMostDoublings = 8;

namespace json = tovik_sf_core::json;
using tovik_sf_core::gamestate::write_json;

// Fractions as nlohmann writes them ("0.0", "1e+20"), the form the page has always read.
void combat_fraction(json::Writer& w, double value) {
  // nlohmann writes NaN and infinity as null, so a fraction that is not finite still leaves valid
  // JSON.
  w.raw(nlohmann::json(value).dump());
}

// One candidate; its missing items by the album's item-model writer.
void combat_candidate_json(json::Writer& w, const counterattack::CombatCandidate& c) {
  // Each line pairs a key with its value through the comma operator, which fixes the order of the
  // two calls. A key must be followed by exactly one value.
  w.begin_object();
  w.key("name"), w.string(c.name);
  w.key("level"), w.unsigned_number(c.level);
  w.key("source"), w.string(c.source);
  w.key("band"), w.string(c.band);
  w.key("missing"), w.unsigned_number(c.missing);
  w.key("rank_gain"), w.unsigned_number(c.rank_gain);
  w.key("favourite"), w.boolean(c.favourite);
  w.key("win_chance"), combat_fraction(w, c.win_chance);
  w.key("sim_chance"), combat_fraction(w, c.sim_chance);
  w.key("expected_honour"), combat_fraction(w, c.expected_honour);
  w.key("class"), write_json(w, c.class_name);
  w.key("record_fights"), w.unsigned_number(c.record_fights);
  w.key("record_wins"), w.unsigned_number(c.record_wins);
  w.key("item_score"), combat_fraction(w, c.item_score);
  w.key("xp_score"), combat_fraction(w, c.xp_score);
  w.key("rank_score"), combat_fraction(w, c.rank_score);
  w.key("base"), combat_fraction(w, c.base);
  w.key("value"), combat_fraction(w, c.value);
  w.key("chosen"), w.boolean(c.chosen);
  w.key("rejected"), write_json(w, c.rejected);
  w.key("missing_items");
  w.begin_array();
  for (const auto& ident : c.missing_items)
    tovik_sf_core::gamestate::write_item_model_json(w, ident);
  w.end_array();
  w.end_object();
}

}  // namespace

// Writes the stored decision as one JSON object, with its keys in the order of the calls below.
// Reordering the lines therefore reorders the output.
std::string combat_decision_json(const CombatDecision& d) {
  std::string out;
  json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
  w.begin_object();
  w.key("at"), w.signed_number(d.at);
  w.key("outcome"), w.string(d.outcome);
  w.key("reason"), w.string(d.reason);
  w.key("candidates");
  w.begin_array();
  for (const auto& c : d.candidates)
    combat_candidate_json(w, c);
  w.end_array();
  w.key("considered"), w.unsigned_number(d.considered);
  w.key("paying_mushroom"), w.boolean(d.paying_mushroom);
  w.key("floor_pct"), w.unsigned_number(d.floor_pct);
  w.key("soft_floor_pct"), w.unsigned_number(d.soft_floor_pct);
  w.key("weight_item"), combat_fraction(w, d.weight_item);
  w.key("weight_xp"), combat_fraction(w, d.weight_xp);
  w.key("weight_rank"), combat_fraction(w, d.weight_rank);
  w.key("xp_fights_left"), w.unsigned_number(d.xp_fights_left);
  w.key("order");
  w.begin_array();
  for (const auto& goal : d.order)
    w.string(goal);
  w.end_array();
  w.key("pool_size"), w.unsigned_number(d.pool_size);
  w.key("revived"), w.unsigned_number(d.revived);
  w.key("cooldown_until"), write_json(w, d.cooldown_until);
  w.key("last_target"), write_json(w, d.last_target);
  w.key("last_won"), write_json(w, d.last_won);
  w.end_object();
  return out;
}

// Gives the goals in order of priority; the smaller number comes first. With XP fights open and
// after_xp_wins set, the order is xp, scrapbook, hof, or xp, hof, scrapbook when highest_rank is
// also set. Without after_xp_wins and highest_rank it is scrapbook, xp, hof.
std::vector<std::string> goal_order(bool xp_first_now, bool after_xp_wins, bool highest_rank) {
  std::vector<std::string> goals = {"scrapbook", "hof"};
  // xp is listed only while it counts, so its priority below has no effect otherwise.
  if (xp_first_now) goals.emplace_back("xp");
  const auto priority = [&](const std::string& goal) {
    if (goal == "xp") return after_xp_wins ? 0 : 1;
    if (goal == "scrapbook") return !after_xp_wins ? 0 : (highest_rank ? 2 : 1);
    return highest_rank ? 1 : 2;
  };
  // The sort must be stable: with highest_rank but not after_xp_wins, hof and xp both get 1, and
  // hof stays first because it was added first.
  std::stable_sort(goals.begin(), goals.end(),
                   [&](const std::string& a, const std::string& b) { return priority(a) < priority(b); });
  return goals;
}

// Highest rank is passed on only together with scrapbook_after_xp_wins, so the tie between hof and
// xp cannot arise from here. In this file the result is stored for display and is not handed to
// the target choice.
std::vector<std::string> goal_order_for(const config::BotConfig& config, bool xp_fights_left) {
  return goal_order(
      config.auto_arena_xp_first && xp_fights_left, config.scrapbook_after_xp_wins,
      config.arena_target == config::ArenaTarget::HighestRank && config.scrapbook_after_xp_wins);
}

// Turns the picked target into one sentence. The tests run from the most specific reason to the
// most general, and the first match wins: a favourite is called a favourite even if it also
// carries missing items. chance is a fraction, so 0.734 reads "73% to win".
std::string describe_choice(const counterattack::TargetCandidate& c, bool xp_fights_left, double chance) {
  const auto pct = fmt::format("{:.0f}% to win", chance * 100);
  if (c.favourite) return fmt::format("{} is on the favourites list: {}.", c.name, pct);
  if (c.missing == 0 && c.rank_gain > 0)
    return fmt::format("{} sits {} place(s) above us in the Hall of Fame. {}.", c.name, c.rank_gain, pct);
  if (c.missing == 0 && xp_fights_left && c.source == counterattack::CandidateSource::Arena)
    return fmt::format("Nobody is carrying anything new, so this one is for the daily XP. {}.", pct);
  // Catches the remaining targets without missing items, so the two lines below can count on at
  // least one.
  if (c.missing == 0)
    return fmt::format("Nothing to collect and no ground to gain, but the cooldown expires either way. {}.",
                       pct);
  if (c.missing == 1) return fmt::format("{} is carrying one item we do not own. {}.", c.name, pct);
  return fmt::format("{} is carrying {} items we do not own: {}.", c.name, c.missing, pct);
}

void log_fight_choice(bool enabled, std::string_view message) {
  if (!enabled) return;
  combat_diag_log()->info("[DECIDE {}] {}", "combat", message);
}

// Builds a decision for a cycle that ends without a target choice. Candidates, weights and floors
// keep their defaults.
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

// Only the latest decision per character is kept; a new one replaces the old one whole. The key is
// copied into the map, so the caller's view need not outlive the call.
void CombatDecisions::store_combat_decision(std::string_view character_key, CombatDecision decision) {
  decisions_.with(character_key, [&](auto& decisions) {
    decisions.insert_or_assign(std::string(character_key), std::move(decision));
  });
}

std::optional<CombatDecision> CombatDecisions::combat_decision(std::string_view character_key) {
  return decisions_.find(character_key);
}

// Stores an outcome that has no candidate list, stamped with the current Unix time and the size of
// the character's target pool.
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

// Time since a steady-clock moment, never negative: a moment at or after now gives zero, which
// makes a mark or a view count as brand new.
std::chrono::nanoseconds CombatDecisions::passed_since(Steady since) const {
  const auto now = clock_.steady_now();
  return now > since ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - since)
                     : std::chrono::nanoseconds::zero();
}

void CombatDecisions::note_viewed(std::string_view character_key) {
  viewers_.with(character_key, [&](auto& viewers) {
    viewers.insert_or_assign(std::string(character_key), clock_.steady_now());
  });
}

// True while the last note_viewed for this character is younger than kViewerHold. first_look uses
// it to spare the cost of a preview nobody is looking at.
bool CombatDecisions::decision_viewed_recently(std::string_view character_key) {
  return viewers_.with(character_key, [&](const auto& viewers) {
    auto it = viewers.find(character_key);
    return it != viewers.end() && passed_since(it->second) < kViewerHold;
  });
}

// One mark per character: any new mark overwrites the previous one, whichever of the three mark
// methods set it.
void CombatDecisions::set_mark(std::string_view character_key, NobodyMark mark) {
  marks_.with(character_key, [&](auto& marks) { marks.insert_or_assign(std::string(character_key), mark); });
}

void CombatDecisions::mark_nothing_worth_it(std::string_view character_key, std::uint32_t rank,
                                            std::uint16_t level) {
  // Repeats of 0 keeps this mark out of the doubling series, so a later mark_nobody_at_all starts
  // again at the first wait.
  set_mark(character_key, {clock_.steady_now(), kNobodyLongest, rank, level, 0});
}

// Pauses the search until the next free fight, but for no longer than kNobodyLongest. With 200
// seconds to go and a longer cap the mark lasts 200 seconds; with no known time it lasts the full
// cap.
void CombatDecisions::mark_none_worth_a_mushroom(std::string_view character_key, std::uint32_t rank,
                                                 std::uint16_t level,
                                                 std::optional<std::uint64_t> seconds_to_free_fight) {
  std::chrono::nanoseconds wait = kNobodyLongest;
  // The comparison is made on the raw count, so a huge number of seconds is never converted to
  // nanoseconds, where it could overflow.
  if (seconds_to_free_fight && *seconds_to_free_fight < static_cast<std::uint64_t>(kNobodyLongest.count()))
    wait = std::chrono::seconds(*seconds_to_free_fight);
  set_mark(character_key, {clock_.steady_now(), wait, rank, level, 0});
}

// Marks a search that found no candidate at all and lengthens the wait when this happens
// repeatedly at the same rank and level. The old mark has to be read before the sweep below,
// because by the time a new search is allowed its wait has usually run out and the sweep would
// delete it.
void CombatDecisions::mark_nobody_at_all(std::string_view character_key, std::uint32_t rank,
                                         std::uint16_t level) {
  std::uint32_t repeats = 1;
  marks_.with(character_key, [&](const auto& marks) {
    if (auto it = marks.find(character_key); it != marks.end()) {
      const auto& old = it->second;
      // How long the old mark still counts as part of a series, measured from when it was set. A
      // wait of 90 s gives 180 s of grace, and a wait of 180 s gives 360 s.
      const std::chrono::nanoseconds grace =
          old.wait <= kNobodyFirstWait ? old.wait + kNobodyFirstWait : old.wait * 2;
      // A change of rank or level starts the series afresh, since other opponents may now be in
      // reach. The count stops at its maximum instead of wrapping to 0, which would make repeats -
      // 1 below underflow.
      if (old.repeats != 0 && old.rank == rank && old.level == level && passed_since(old.since) < grace)
        repeats = old.repeats == std::numeric_limits<std::uint32_t>::max() ? old.repeats : old.repeats + 1;
    }
  });
  // Every character's passed marks go, one shard at a time.
  marks_.each([&](auto& marks) {
    std::erase_if(marks,
                  [&](const auto& entry) { return passed_since(entry.second.since) >= entry.second.wait; });
  });
  // repeats is at least 1 here. One gives no doubling and 90 s, two gives 180 s, three gives 360
  // s; from nine on the factor stays at 256.
  const auto doublings = std::min(repeats - 1, kNobodyMostDoublings);
  const auto wait = std::min<std::chrono::nanoseconds>(kNobodyFirstWait * (1u << doublings), kNobodyLongest);
  set_mark(character_key, {clock_.steady_now(), wait, rank, level, repeats});
}

// Lets the next cycle search at once. Does nothing when the character has no mark.
void CombatDecisions::clear_nobody_mark(std::string_view character_key) {
  marks_.with(character_key, [&](auto& marks) {
    if (auto it = marks.find(character_key); it != marks.end()) marks.erase(it);
  });
}

// A mark holds only for the rank and level it was set at. After a change it is ignored although it
// is still stored.
bool CombatDecisions::nobody_mark_active(std::string_view character_key, std::uint32_t rank,
                                         std::uint16_t level) {
  return marks_.with(character_key, [&](const auto& marks) {
    auto it = marks.find(character_key);
    if (it == marks.end()) return false;
    const auto& mark = it->second;
    return mark.rank == rank && mark.level == level && passed_since(mark.since) < mark.wait;
  });
}

// Gives the full length of the mark's wait in whole seconds, not the time remaining, and does not
// check whether the wait has already passed.
std::optional<std::chrono::seconds> CombatDecisions::nobody_wait(std::string_view character_key) {
  return marks_.with(character_key, [&](const auto& marks) -> std::optional<std::chrono::seconds> {
    auto it = marks.find(character_key);
    if (it == marks.end()) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(it->second.wait);
  });
}

namespace {

namespace run_gs = tovik_sf_core::gamestate;
namespace run_cmd = tovik_sf_core::command::cmd;
namespace run_sc = scrapbook_cache;
using tovik_sf_core::GameError;

const std::shared_ptr<spdlog::logger>& run_combat_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::combat");
  return logger;
}
const std::shared_ptr<spdlog::logger>& run_scrapbook_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook");
  return logger;
}

// The number of daily fights that bring XP; it decides when XP stops counting in the weights, the
// mushroom rules and the texts.
constexpr std::uint8_t kRunDailyXpFights = 10;
// In seconds: the album upkeep runs at most hourly and sharing at most every half hour, per
// character.
constexpr std::int64_t kRunUpkeepEvery = 3'600;
constexpr std::int64_t kRunShareEvery = 1'800;
// The spacing given to the crawler in cycles that only wait for a free fight. The album round
// before a real choice passes 0 instead.
constexpr std::uint64_t kRunCrawlSpacing = 25;

std::int64_t run_unix_now(const tovik_sf_core::clock::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

// Fights still open for XP: 3 done leaves 7, while 10 or more gives 0. Without the guard a count
// above 10 would turn into a huge unsigned number.
std::uint32_t run_xp_fights_left_count(std::uint8_t fights_for_xp) {
  return fights_for_xp >= kRunDailyXpFights ? 0u : kRunDailyXpFights - fights_for_xp;
}

}  // namespace

// How much missing items, XP and rank count in the target choice, in that order. The arena target
// sets the base values.
ChoiceWeights choice_weights(const config::BotConfig& config, bool xp_left) {
  ChoiceWeights w;
  switch (config.arena_target) {
    case config::ArenaTarget::All:
      w = {100, 60, 25};
      break;
    case config::ArenaTarget::BestWinChance:
      w = {50, 60, 12.5};
      break;
    case config::ArenaTarget::HighestRank:
      w = {100, 60, 150};
      break;
  }
  // While daily XP fights are open and come first, rank counts a fifth: 25 becomes 5, 12.5 becomes
  // 2.5 and 150 becomes 30.
  if (config.auto_arena_xp_first && xp_left) w.rank /= 5;
  return w;
}

// True only when the arena is on, has a target mode and fewer than 10 XP fights are done. A
// character who fights for the album alone therefore never gets the XP-first treatment.
bool xp_fights_left(const config::BotConfig& config, bool arena_on, std::uint8_t fights_for_xp) {
  return arena_on && config.arena_mode != config::ArenaMode::None && fights_for_xp < kRunDailyXpFights;
}

namespace {

// The target choice's request for one character: its weights and whether XP fights are left.
counterattack::ChoiceRequest combat_choice_request(const config::BotConfig& config,
                                                   const PlanRequest& request) {
  const bool xp_left = xp_fights_left(config, request.arena_on, request.fights_for_xp);
  const auto weights = choice_weights(config, xp_left);
  // Shared by the preview and the real choice, so both weigh targets alike. The minimum for a paid
  // fight is not set here; choice_request adds it for the real choice.
  counterattack::ChoiceRequest ask;
  ask.weight_item = weights.item;
  ask.weight_xp = weights.xp;
  ask.weight_rank = weights.rank;
  ask.rank = request.rank;
  ask.level = request.level;
  ask.auto_arena = request.arena_on;
  ask.album_known = request.album_known;
  ask.xp_fights_left = xp_left;
  ask.attribute_total = request.attribute_total;
  // Only the address is handed on, so the album must stay alive until the choice is made.
  ask.album = request.album;
  return ask;
}

}  // namespace

// Runs the target choice as a preview and stores the result for the page; no fight is sent. If the
// choice fails, the error goes back and the previously stored decision stays.
std::expected<void, GameError> plan_next_fight(const counterattack::ChoiceServices& services,
                                               CombatDecisions& decisions, std::string_view character_key,
                                               scrapbook::CrawlSession& session,
                                               const config::BotConfig& config, const PlanRequest& request) {
  const auto ask = combat_choice_request(config, request);
  const bool xp_left = ask.xp_fights_left;
  // The weights are read back from the request so that the stored decision shows exactly those the
  // choice used.
  const ChoiceWeights weights{ask.weight_item, ask.weight_xp, ask.weight_rank};
  auto choice = counterattack::choose_arena_target(services, character_key, session, config, ask);
  if (!choice) return std::unexpected(choice.error());

  CombatDecision d;
  d.at = run_unix_now(services.clock);
  // Three outcomes: a chosen target is "planned", candidates without a chosen one mean "waiting",
  // and no candidates at all mean "empty".
  if (choice->chosen) {
    d.outcome = "planned";
    d.reason = "Next: " + describe_choice(choice->chosen->target, xp_left, choice->chosen->win_chance);
  } else if (!choice->candidates.empty()) {
    d.outcome = "waiting";
    d.reason =
        "Nobody on the list is worth a fight right now: each of them is expected to cost more honour than a "
        "win "
        "would bring. Looking again in ten minutes.";
  } else {
    d.outcome = "empty";
    d.reason = "Nobody to fight yet: the crawler is still filling the target pool.";
  }
  d.cooldown_until = request.cooldown_until;
  // The list is moved out of the choice, so this must stay below the test for empty candidates
  // above.
  d.candidates = std::move(choice->candidates);
  d.considered = choice->considered;
  d.order = goal_order_for(config, xp_left);
  d.last_target = request.last_target;
  // Without a last target there is no result to report, so last_won stays empty rather than
  // reading as a loss.
  if (request.last_target) d.last_won = request.last_won;
  d.weight_item = weights.item;
  d.weight_xp = weights.xp;
  d.weight_rank = weights.rank;
  d.pool_size = choice->pool_size;
  d.soft_floor_pct = config.arena_min_win_free_pct;
  d.xp_fights_left = run_xp_fights_left_count(request.fights_for_xp);
  decisions.store_combat_decision(character_key, std::move(d));
  return {};
}

namespace {

// Everything one run works with, fixed at its start.
struct CombatRun {
  module_run::DayContext& day;
  Registries& regs;
  const config::BotConfig& config;
  std::string key;
  // The two callbacks capture this. A CombatRun must therefore stay where it was built: a copied
  // or moved one would still call into the old object.
  scrapbook::CrawlSession session;
  // Filled by take_stock only when the album is known; otherwise it stays empty and share_crawl
  // stops before submitting.
  std::optional<std::string> token;
  // A copy of the owned items, taken at the start of the run. It does not change when a fight
  // brings new ones.
  run_sc::IdentSet album;
  bool album_known = false;
  std::uint32_t rank = 0;
  // Base attributes plus additions, summed up. It is compared with the total stored on a lost
  // target to tell whether we have grown enough to try again.
  std::uint32_t attribute_total = 0;
  std::uint16_t level = 0;

  explicit CombatRun(module_run::DayContext& d)
      : day(d),
        regs(d.regs),
        config(d.config),
        key(d.key),
        session{[this](const tovik_sf_core::command::Command& c) { return day.session.send(c); },
                [this]() -> const run_gs::GameState* { return day.session.game_state(); }} {}

  // May be null. Commands can change the state, so fetch it again after each send instead of
  // holding on to an earlier pointer.
  const run_gs::GameState* state() const { return day.session.game_state(); }

  // The members are filled by position, so this list has to follow the declaration order of
  // CrawlServices.
  scrapbook::CrawlServices crawl_services() const {
    return {regs.hof_caches,     regs.scrapbook_index, regs.hof_names, regs.vanished_names,
            regs.decision_tally, regs.log_gate,        token,          day.outbound,
            &regs.day_marks};
  }
  counterattack::ChoiceServices choice_services() const {
    return {regs.hof_caches, regs.vanished_names, regs.calibrations,
            regs.hof_names,  regs.log_gate,       day.clock};
  }

  // Does nothing and succeeds when the album is unknown or the crawler is off, so callers need not
  // check first. An error from the crawl ends the cycle at each call site.
  std::expected<void, GameError> crawl(std::uint64_t min_spacing) {
    if (!album_known || !config.scrapbook_crawler_enabled) return {};
    return regs.hof_crawl.crawl_hall_of_fame(crawl_services(), key, session, config, album, min_spacing);
  }
  // Does not pause anything: it stores the reason why this cycle does not fight and returns at
  // once.
  void wait(std::string outcome, std::string reason,
            std::optional<std::int64_t> cooldown_until = std::nullopt) {
    regs.combat_decisions.record_waiting_decision(regs.hof_caches, key, std::move(outcome), std::move(reason),
                                                  cooldown_until);
  }
  void tally(std::string_view outcome) { regs.decision_tally.decision_tally("combat", outcome); }

  // Previews the next fight. Rank, level and attribute total are those take_stock read at the
  // start of the cycle.
  std::expected<void, GameError> plan(std::optional<std::int64_t> cooldown_until,
                                      std::optional<std::string> last_target, bool last_won) {
    const auto* s = state();
    PlanRequest request;
    request.cooldown_until = cooldown_until;
    request.last_target = std::move(last_target);
    request.last_won = last_won;
    request.rank = rank;
    request.attribute_total = attribute_total;
    request.level = level;
    request.album_known = album_known;
    request.arena_on = config.auto_arena;
    // Read from the current state, not from the field of the same name: first_look calls this
    // before second_look has set the field, and after a fight the field would be out of date.
    request.fights_for_xp = s ? s->arena.fights_for_xp : 0;
    request.album = &album;
    return plan_next_fight(choice_services(), regs.combat_decisions, key, session, config, request);
  }

  // The next free fight as Unix seconds, and the whole seconds until it when that is positive.
  struct FreeFight {
    std::optional<std::int64_t> unix_at;
    std::optional<std::uint64_t> seconds_left;
    bool free = true;    // absent or strictly earlier than now
    bool later = false;  // strictly later than now
  };
  // Without a state or a stored time the defaults stand and the fight counts as free. When the
  // time equals now, the fight is neither free nor later.
  FreeFight free_fight() const {
    FreeFight out;
    const auto* s = state();
    if (s == nullptr || !s->arena.next_free_fight) return out;
    const auto now = day.now();
    const auto at = *s->arena.next_free_fight;
    // Rounds toward zero. With 0.4 s to go this is 0, so seconds_left stays empty although later
    // is true and free is false.
    const auto until = std::chrono::duration_cast<std::chrono::seconds>(at - now);
    // Only the distance from day.now() is used and then added to the Unix time of day.clock, so
    // the result can be compared with the other stored times. With 300 s to go at Unix time 1000
    // it is 1300.
    out.unix_at = run_unix_now(day.clock) + until.count();
    if (until.count() > 0) out.seconds_left = static_cast<std::uint64_t>(until.count());
    out.free = at < now;
    out.later = at > now;
    return out;
  }

  // Asks the mushroom guard whether one mushroom may be spent now. False without a state.
  bool guard_one_mushroom() {
    const auto* s = state();
    return s && regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*s), config, key, 1);
  }

  void album_upkeep();
  std::uint64_t outgrown_targets();
  void share_crawl();
  std::expected<void, GameError> fight(const counterattack::TargetChoice& choice, bool paying,
                                       bool push_mushroom);

  // The cycle's steps, in their order.
  void take_stock(const run_gs::GameState* state);
  // True when the character cannot fight now; the page is told why.
  bool blocked(const run_gs::GameState* state);
  std::optional<std::expected<void, GameError>> first_look(const run_gs::GameState* state);
  std::optional<std::expected<void, GameError>> second_look(const run_gs::GameState* state);
  // The album's round before the choice; gives how many targets came back into the pool.
  std::expected<std::uint64_t, GameError> album_round();
  counterattack::ChoiceRequest choice_request() const;
  void found_nobody();
  CombatDecision decision(const counterattack::TargetChoice& choice, const counterattack::ChoiceRequest& ask,
                          std::uint64_t revived) const;
  void wait_for_free_fight(const counterattack::TargetChoice& choice, CombatDecision d);
  void nothing_worth_it(const counterattack::TargetChoice& choice, CombatDecision d);
  void store_fight(const counterattack::TargetChoice& choice, bool xp_left, CombatDecision d);

  // What the two looks at the free fight settled.
  bool may_pay = false;
  bool push_mushroom = false;  // granted by the server-start push
  // Set by second_look: this cycle's fight would cost a mushroom. It also switches on the minimum
  // win chance.
  bool paying = false;
  std::uint8_t fights_for_xp = 0;
  FreeFight second;
};

// What a step of the cycle decides: go on (empty), or end the cycle with this result.
using CombatStop = std::optional<std::expected<void, GameError>>;

// Hourly housekeeping of the character's target cache: drops players not seen for too long and
// clears the items of those who have nothing left we need.
void CombatRun::album_upkeep() {
  const auto now = regs.hof_caches.now_seconds();
  const std::uint64_t max_age = std::uint64_t{config.scrapbook_cache_max_age_hours} * 3600;
  std::uint64_t dropped = 0;
  std::size_t forgotten = 0;
  regs.hof_caches.with_cache(key, [&](run_sc::HofCache& cache) {
    // A cache that was never pruned only starts its timer, so the first pruning comes an hour
    // later.
    if (cache.last_pruned == 0) {
      cache.last_pruned = now;
      return;
    }
    if (now - cache.last_pruned < kRunUpkeepEvery) return;
    cache.last_pruned = now;
    // An age of 0 hours turns off the dropping by age; the pass over fully owned players below
    // still runs. An age of 48 hours gives a limit of 172800 seconds.
    if (config.scrapbook_cache_max_age_hours > 0) dropped = run_sc::prune_stale_players(cache, max_age, now);
    for (const auto& name : run_sc::fully_owned_players(cache, album)) {
      // Only the items go. The entry stays, so the crawler still knows the player and does not
      // read them again.
      if (auto it = cache.players.find(name); it != cache.players.end()) it->second.idents.clear();
      ++forgotten;
    }
  });
  // The counts are logged out here, after the work on the cache has ended.
  if (dropped > 0)
    run_scrapbook_log()->info(
        "Scrapbook: dropped {} player(s) last seen over {}h ago: the crawler will read them again", dropped,
        config.scrapbook_cache_max_age_hours);
  if (forgotten > 0)
    run_scrapbook_log()->info(
        "Scrapbook: forgot the gear of {} cached player(s) who have nothing left we need. They stay listed "
        "so we "
        "do not look them up again",
        forgotten);
}

// Offers newly crawled players to the shared index, at most every half hour and only with a token
// and a known server name.
void CombatRun::share_crawl() {
  if (!config.scrapbook_shared_index) return;
  const auto now = regs.hof_caches.now_seconds();
  // The check and the new time stamp happen in one access to the cache. The stamp is set before
  // anything is sent, so a failed or skipped attempt also waits the full half hour.
  const bool due = regs.hof_caches.with_cache(key, [&](run_sc::HofCache& cache) {
    if (now - cache.last_shared < kRunShareEvery) return false;
    cache.last_shared = now;
    return true;
  });
  if (!due) return;
  const auto server = scrapbook_index::pool_server_name(key);
  if (!token || !server) return;
  // The rows are gathered inside the cache access and sent after it, so the network request does
  // not hold up other users of the cache.
  auto rows = regs.hof_caches.with_cache(key, [&](const run_sc::HofCache& cache) {
    return regs.scrapbook_index.share_candidates(cache, key, scrapbook_index::kMaxSubmitPlayers);
  });
  if (rows.empty() || !regs.scrapbook_index.may_submit(key)) return;
  // The names must be taken now, because the rows are moved into the submission just below.
  const auto names = scrapbook_index::submission_names(rows);
  const auto outcome =
      regs.scrapbook_index.submit_to_shared_pool(std::move(rows), *token, *server, day.outbound, day.stop);
  regs.scrapbook_index.note_submit_outcome(key, outcome);
  // Players are marked as shared only once the index has accepted something; after a failure they
  // are left unmarked.
  if (outcome.kind == scrapbook_index::SubmitOutcome::Kind::Sent && outcome.accepted > 0) {
    regs.scrapbook_index.mark_shared(key, names);
    run_scrapbook_log()->debug("Scrapbook: handed {} crawled player(s) to the shared index",
                               outcome.accepted);
    return;
  }
  if (regs.log_gate.log_throttled(key + "|index_submit_failed", 10))
    run_scrapbook_log()->warn("Scrapbook: {} could not share its crawl: {}",
                              scrapbook_index::character_label(key), scrapbook_index::failure_text(outcome));
}

// Brings targets we lost to back into the pool once our attributes have grown by about 5 percent
// since. Returns how many came back, for the stored decision.
std::uint64_t CombatRun::outgrown_targets() {
  std::uint64_t revived = 0;
  regs.hof_caches.with_cache(key, [&](run_sc::HofCache& cache) {
    for (auto& [name, player] : cache.players) {
      const std::uint64_t b = player.beaten_at_stats;
      // 0 means no recorded loss. A loss at 1000 is lifted from 1050 on. The 64-bit type of b
      // keeps the multiplication from overflowing.
      if (b != 0 && b * 105 / 100 <= attribute_total) {
        player.beaten_at_stats = 0;
        ++revived;
      }
    }
  });
  if (revived > 0)
    run_combat_log()->info(
        "Combat: we have outgrown {} target(s) the simulator ruled out earlier. They are back in the pool",
        revived);
  return revived;
}

// Always shows the sign: "+5", "-3", and "+0" for zero.
std::string run_signed(std::int64_t value) {
  return fmt::format("{:+}", value);
}

// Sends the chosen fight and spreads its result over the honour book, the target cache, the
// session tally, the battle history and the activity events, then stores a preview of the next
// fight. Needs choice.chosen to be set.
std::expected<void, GameError> CombatRun::fight(const counterattack::TargetChoice& choice, bool paying,
                                                bool push_mushroom) {
  const auto& target = choice.chosen->target;
  const std::string name = target.name;
  const auto source = std::string(counterattack::candidate_source_text(target.source));
  // What counts is whether the target carries something we miss, not where it came from: an
  // opponent from the arena list with one missing item is booked as a Scrapbook fight.
  const bool album_fight = target.missing > 0;
  run_combat_log()->info("Combat: attacking {} ({}, {} item(s), +{} ranks){}", name, source, target.missing,
                         target.rank_gain, paying ? " paying a mushroom" : "");
  bool won = false;
  bool had_result = false;
  if (auto sent = day.session.send(run_cmd::Fight{name, paying}); !sent) {
    // A vanished player is the one failure that does not end the run: the name is noted and the
    // method goes on to plan the next fight. It is recognised by the error text, compared in lower
    // case.
    if (tovik_sf_core::ascii_lower(sent.error().to_string()).find("player not found") == std::string::npos)
      return std::unexpected(sent.error());
    regs.vanished_names.note_vanished_name(key, name);
    run_combat_log()->info("Combat: '{}' no longer exists: skipping it from now on", name);
  } else {
    if (paying && push_mushroom) regs.album.count_album_push_fight(key);
    const auto* s = state();
    // The command can succeed without a result in the state. Then nothing is booked and had_result
    // stays false.
    if (s != nullptr && s->last_fight && s->last_fight->has_result) {
      had_result = true;
      const auto& last = *s->last_fight;
      won = last.has_player_won;
      const std::int64_t honour = last.honor_change;
      const std::int64_t silver = last.silver_change;
      // The XP is unsigned in the state, so it is capped before the conversion; a larger value
      // would otherwise turn negative.
      const auto xp = static_cast<std::int64_t>(std::min<std::uint64_t>(last.xp_change, INT64_MAX));
      const std::int32_t mushrooms = last.mushroom_change;
      std::optional<std::string> item_text;
      if (last.item_won) item_text = battle_history::battle_record_shared_text(*last.item_won);

      simulation::save_honour_book(key, name, target.rank_gain > 0, won, honour);
      const auto now = regs.hof_caches.now_seconds();
      regs.hof_caches.with_cache(key, [&](run_sc::HofCache& cache) {
        if (won) {
          run_sc::record_win(cache, name, now);
          return;
        }
        run_sc::record_loss(cache, name);
        // Remembers our strength at the loss for outgrown_targets. At least 1 is stored, because 0
        // would mean that there was no loss.
        if (auto it = cache.players.find(name); it != cache.players.end())
          it->second.beaten_at_stats = std::max<std::uint32_t>(attribute_total, 1);
      });
      // 100 silver make one gold, and the rest is cut off: 12345 silver is 123 gold. A loss of
      // silver shows as 0 gold here, while the record below also keeps the exact silver.
      const std::int64_t gold = silver > 0 ? silver / 100 : 0;
      using bot::TallyKind;
      session_tally::add(key, album_fight ? (won ? TallyKind::ScrapbookWin : TallyKind::ScrapbookLoss)
                                          : (won ? TallyKind::ArenaWin : TallyKind::ArenaLoss));

      const auto kind =
          album_fight ? battle_history::BattleKind::Scrapbook : battle_history::BattleKind::Arena;
      const auto* player = s->lookup.player_by_name(name);
      // With a look-up entry the record is built from the player's data; otherwise the name alone
      // has to do.
      auto record = player ? battle_history::record_for_player(kind, source, *player, won)
                           : battle_history::new_record(kind, source, name, won);
      // An arena opponent is always another player, whether the look-up knows it or not: the pages
      // mask the name of every player's record in anonymous mode.
      record.is_player = true;
      record.enemy_name = name;
      record.xp = xp;
      record.gold = gold;
      record.silver = silver;
      // Clamped because the record's field is narrower than the 64-bit value.
      record.honor = static_cast<std::int32_t>(std::clamp<std::int64_t>(honour, INT32_MIN, INT32_MAX));
      record.mushrooms = mushrooms;
      if (item_text) record.items.push_back(*item_text);
      battle_history::add_pending(key, std::move(record));

      if (won) {
        activity_events::Params params{{"opponent", name},
                                       {"xp", std::to_string(xp)},
                                       {"gold", std::to_string(gold)},
                                       {"honor", run_signed(honour)}};
        // The Scrapbook text below is the one with an {items} placeholder, so the parameter is
        // added for that case only. Each placeholder needs a parameter of the same name.
        if (album_fight) params.emplace_back("items", std::to_string(target.missing));
        regs.activity_events.push_activity_event(
            key,
            album_fight
                ? "Won a Scrapbook fight against {opponent}: took {items} new item(s) (+{xp} XP, +{gold} "
                  "gold, {honor} honor)"
                : "Won an Arena fight against {opponent} (+{xp} XP, +{gold} gold, {honor} honor)",
            "success", std::move(params));
      } else {
        regs.activity_events.push_activity_event(key,
                                                 album_fight ? "Lost a Scrapbook fight against {opponent}"
                                                             : "Lost an Arena fight against {opponent}",
                                                 "error", {{"opponent", name}});
      }

      // A won album fight should have added items, so the album is read again to update the
      // progress, except on servers whose rules set album_poll_unmeasured. A failed read is only
      // logged, since the fight itself is already booked.
      if (won && album_fight &&
          !tovik_sf_core::wire::server_rules_for_url(day.session.server_url()).album_poll_unmeasured) {
        if (auto read = day.session.send(run_cmd::ViewScrapbook{}); read) {
          const auto* after = state();
          const std::uint64_t have =
              after && after->character.scrapbook ? after->character.scrapbook->items.size() : 0;
          regs.album.track_album_progress(key, have, config.scrapbook_notify_at);
        } else {
          run_combat_log()->debug("Combat: could not read the album after the fight: {}", read.error());
        }
      }
    }
  }

  // A fight without a result never happened: only fights with one teach the calibration.
  if (had_result) {
    // Pairs the real outcome with the win chance the choice had predicted. If no odds can be
    // worked out, the sample goes in without features.
    const auto odds = arena_odds::arena_fight_odds(state(), name);
    simulation::record_fight_sample(key, won, odds ? std::optional(odds->features) : std::nullopt,
                                    choice.chosen->win_chance);
  }
  // Reached after a fight and after a vanished name alike: either way the situation has changed,
  // so the next cycle may search at once.
  regs.combat_decisions.clear_nobody_mark(key);

  const auto* s = state();
  if (s == nullptr) return std::unexpected(module_run::no_state());
  (void)regs.log_gate.log_throttled(key + "|combat_preview", 2);
  // The preview slot has just been claimed through the log gate, so first_look does not soon
  // repeat the preview stored here. It replaces the "fight" decision that store_fight left.
  return plan(free_fight().unix_at, name, won);
}

// Ends the cycle as a success. This differs from std::nullopt, which tells run_combat to go on
// with the next step.
CombatStop combat_done() {
  return std::expected<void, GameError>{};
}

// Reads the values the later steps depend on, so it has to run before blocked and first_look.
void CombatRun::take_stock(const run_gs::GameState* state) {
  const auto& c = config;
  level = state->character.level;
  rank = state->character.rank;
  {
    std::uint64_t total = 0;
    // Summed in 64 bits and capped on the way back to 32, so that very high attributes cannot wrap
    // round to a small total.
    for (std::size_t i = 0; i < state->character.attribute_basis.size(); ++i)
      total += std::uint64_t{state->character.attribute_basis[i]} + state->character.attribute_additions[i];
    attribute_total =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
  }
  if (c.auto_scrapbook && state->character.scrapbook) album = state->character.scrapbook->items;
  // An empty album counts as unknown, which turns off the crawl, the shared pool and the album
  // upkeep for this cycle.
  album_known = c.auto_scrapbook && !album.empty();
  if (album_known) {
    regs.album.track_album_progress(key, album.size(), c.scrapbook_notify_at);
    token = account::account_token();
  }
}

// Checks the reasons that rule out any fight, before a single command is sent. The first that
// applies is the one the page shows.
bool CombatRun::blocked(const run_gs::GameState* state) {
  const auto& c = config;
  if (const auto away = away_reason(day.session.server_url(), *state, day.now())) {
    run_combat_log()->debug("Combat: skipping: the character is away ({})", *away);
    wait("waiting",
         fmt::format("On {}. This server allows one thing at a time, so the arena has to wait until "
                     "the character is back.",
                     *away));
    return true;
  }
  if (c.auto_arena_stop_on_cityguard &&
      state->tavern.current_action.kind == run_gs::CurrentAction::Kind::CityGuard) {
    run_combat_log()->debug("Combat: skipping: currently working city guard");
    wait("blocked", "Working city guard: arena fighting is paused, as configured.");
    return true;
  }
  // Target mode "none" alone does not block: with a known album the cycle goes on and fights for
  // items.
  if (c.arena_mode == config::ArenaMode::None && !album_known) {
    tally("no_target_source");
    wait("blocked",
         "Arena targets are set to none and the album is not being filled, so there is nobody to fight.");
    return true;
  }
  // This stop ends the whole cycle, so no album fights and no crawl follow it either.
  if (state->arena.fights_for_xp >= kRunDailyXpFights && c.arena_stop_after_10_fights) {
    run_combat_log()->debug("Combat: 10 XP fights done for today. Stopping as configured");
    wait("blocked", "All 10 daily XP fights are done and \"stop after 10 fights\" is on.");
    return true;
  }
  return false;
}

// Decides from the state at hand whether asking the server about the arena is worthwhile. Empty
// means go on.
CombatStop CombatRun::first_look(const run_gs::GameState* state) {
  const auto& c = config;
  const std::uint8_t xp_fights = state->arena.fights_for_xp;
  const auto first = free_fight();
  // Mushrooms set aside for the album count only when the album is known.
  may_pay = c.use_mushrooms_arena || (c.use_mushrooms_scrapbook && album_known);
  // The push is asked only when the ordinary settings do not allow paying, so push_mushroom is
  // true only if the push alone made it possible.
  if (!may_pay) push_mushroom = may_pay = regs.album.album_push_allowance(*state, c, key);
  // With the XP-only setting, payment ends at the tenth XP fight. The guard comes last, so it is
  // asked only when the settings allow paying at all.
  const bool granted =
      may_pay && (xp_fights < kRunDailyXpFights || !c.use_mushrooms_arena_xp_only) && guard_one_mushroom();
  // Nothing to do but wait: use the time for a spaced crawl and, if someone is looking at the
  // page, for a fresh preview.
  if (first.later && !granted) {
    if (auto crawled = crawl(kRunCrawlSpacing); !crawled) return crawled;
    run_combat_log()->trace("Combat: free fight still on cooldown");
    if (regs.combat_decisions.decision_viewed_recently(key)) {
      // A true result from the gate means the slot is due. Otherwise the last preview stays, which
      // keeps a watched page from running the choice in every cycle.
      if (!regs.log_gate.log_throttled(key + "|combat_preview", 2)) return combat_done();
      tally("preview_computed");
      return plan(first.unix_at, std::nullopt, false);
    }
    tally("preview_skipped_nobody_looking");
    return combat_done();
  }
  // The previous search failed and neither rank nor level has changed, so the arena check and the
  // choice are skipped until the mark runs out.
  if (regs.combat_decisions.nobody_mark_active(key, rank, level)) {
    tally("search_skipped_nobody_last_time");
    return combat_done();
  }
  return std::nullopt;
}

// Settles from the refreshed arena whether the coming fight is free or paid. paying stays false
// for a free fight, so no mushroom is spent on it.
CombatStop CombatRun::second_look(const run_gs::GameState* state) {
  const auto& c = config;
  fights_for_xp = state->arena.fights_for_xp;
  second = free_fight();
  if (!second.free && may_pay && (fights_for_xp < kRunDailyXpFights || !c.use_mushrooms_arena_xp_only))
    paying = guard_one_mushroom();
  if (!second.free) {
    if (paying) {
      // With XP fights first, mushrooms wait until the ten daily ones are used: after 4 fights the
      // page reads "6 of the 10". This does not apply when mushrooms are meant for XP fights only,
      // nor in Scrapbook mode.
      if (c.auto_arena_xp_first && !c.use_mushrooms_arena_xp_only &&
          c.arena_mode != config::ArenaMode::Scrapbook && fights_for_xp <= 9) {
        run_combat_log()->debug("Combat: waiting for the next free XP fight before spending mushrooms");
        wait("waiting",
             fmt::format("{} of the 10 daily XP fights are still free. Not spending a mushroom until "
                         "they are used.",
                         run_xp_fights_left_count(fights_for_xp)));
        return combat_done();
      }
    } else {
      // Neither free nor payable. The crawl still runs, so the pool keeps growing while the
      // character waits.
      if (auto crawled = crawl(kRunCrawlSpacing); !crawled) return crawled;
      run_combat_log()->debug("Combat: no free fight and no mushroom to spend");
      wait("waiting",
           may_pay ? "The free fight is spent and the mushroom reserve has been reached."
                   : "The free fight is spent. Waiting for the next one.",
           second.seconds_left ? second.unix_at : std::nullopt);
      return combat_done();
    }
  }
  return std::nullopt;
}

// Fills and tidies the target pool just before the choice. The shared pool and the crawl come
// first, so that the choice already sees their players. Without a known album nothing happens and
// the result is 0.
std::expected<std::uint64_t, GameError> CombatRun::album_round() {
  std::uint64_t revived = 0;
  if (album_known) {
    regs.scrapbook_index.fetch_shared_pool(key, config, level, token, day.outbound, day.stop);
    if (auto crawled = crawl(0); !crawled) return std::unexpected(crawled.error());
    regs.hof_caches.save_pool(key);
    album_upkeep();
    share_crawl();
    revived = outgrown_targets();
  }
  return revived;
}

// The request for the real choice, using the count of XP fights that second_look read.
counterattack::ChoiceRequest CombatRun::choice_request() const {
  PlanRequest request;
  request.rank = rank;
  request.attribute_total = attribute_total;
  request.level = level;
  request.album_known = album_known;
  request.arena_on = config.auto_arena;
  request.fights_for_xp = fights_for_xp;
  request.album = &album;
  auto ask = combat_choice_request(config, request);
  // The setting is a percentage and the choice works with fractions: 70 becomes 0.7. A free fight
  // has no minimum, as it costs no mushroom.
  ask.paid_minimum = paying ? config.min_fight_win_chance / 100.0 : 0.0;
  return ask;
}

void CombatRun::found_nobody() {
  tally("found_nobody_at_all");
  // This is the mark whose wait doubles on repeats, so an empty pool is searched less and less
  // often.
  regs.combat_decisions.mark_nobody_at_all(key, rank, level);
  run_combat_log()->info(
      "Combat: nothing to fight this cycle: no arena opponent, no cached target and nobody on our Hall of "
      "Fame "
      "page");
  wait("empty",
       "Nobody to fight: the arena offered no opponent, the pool holds no reachable target and our Hall of "
       "Fame page is empty.");
}

// Fills in what the fight and the two waiting outcomes have in common; the caller adds the outcome
// and the reason. The candidates are copied, because the choice is still needed afterwards.
CombatDecision CombatRun::decision(const counterattack::TargetChoice& choice,
                                   const counterattack::ChoiceRequest& ask, std::uint64_t revived) const {
  const auto& c = config;
  const ChoiceWeights weights{ask.weight_item, ask.weight_xp, ask.weight_rank};
  CombatDecision d;
  d.at = run_unix_now(day.clock);
  d.candidates = choice.candidates;
  d.considered = choice.considered;
  d.order = goal_order_for(c, ask.xp_fights_left);
  d.paying_mushroom = paying;
  // The hard minimum holds for paid fights only, so the page gets 0 for a free one.
  d.floor_pct = paying ? c.min_fight_win_chance : 0;
  d.soft_floor_pct = c.arena_min_win_free_pct;
  d.weight_item = weights.item;
  d.weight_xp = weights.xp;
  d.weight_rank = weights.rank;
  d.xp_fights_left = run_xp_fights_left_count(fights_for_xp);
  d.pool_size = choice.pool_size;
  d.revived = revived;
  return d;
}

// For a paid fight where no candidate was chosen. The cooldown ends by itself, and a free fight
// has no such minimum.
void CombatRun::wait_for_free_fight(const counterattack::TargetChoice& choice, CombatDecision d) {
  const auto& c = config;
  const std::string note = c.combat_calibration_enabled
                               ? " The minimum is measured against the corrected win chance, which the "
                                 "fight calibration makes more "
                                 "cautious than the simulator's own figure; lower the minimum or switch "
                                 "the calibration off to compare."
                               : "";
  tally("waiting_for_free_fight");
  // The mark lasts until the free fight at most, so the search resumes in time for it.
  regs.combat_decisions.mark_none_worth_a_mushroom(key, rank, level, second.seconds_left);
  run_combat_log()->info(
      "Combat: none of the {} candidate(s) is worth a mushroom at the {}% minimum: waiting for the free "
      "fight.{}",
      choice.considered, c.min_fight_win_chance, note);
  d.outcome = "waiting";
  d.reason = fmt::format(
      "None of the {} candidates clears the {}% minimum, and a mushroom is too expensive to gamble. The "
      "next "
      "free fight will take the best of them anyway.{}",
      choice.considered, c.min_fight_win_chance, note);
  d.revived = 0;
  // The time is shown only if at least one whole second remains; otherwise the page gets no
  // countdown.
  d.cooldown_until = second.seconds_left ? second.unix_at : std::nullopt;
  regs.combat_decisions.store_combat_decision(key, std::move(d));
}

// For a free fight where candidates exist but none was chosen. The mark has the fixed longest
// wait, and a change of rank or level lifts it early.
void CombatRun::nothing_worth_it(const counterattack::TargetChoice& choice, CombatDecision d) {
  tally("nothing_worth_it");
  regs.combat_decisions.mark_nothing_worth_it(key, rank, level);
  run_combat_log()->info("Combat: none of the {} candidate(s) is expected to gain honour: not fighting",
                         choice.considered);
  d.outcome = "waiting";
  d.reason =
      "Nobody on the list is worth a fight right now: each of them is expected to cost more honour than a "
      "win "
      "would bring. Looking again in ten minutes.";
  regs.combat_decisions.store_combat_decision(key, std::move(d));
}

// Stores the decision before the fight is sent. If the fight then fails, the page still shows what
// was attempted.
void CombatRun::store_fight(const counterattack::TargetChoice& choice, bool xp_left, CombatDecision d) {
  const auto& picked = *choice.chosen;
  // The message is formatted even when diagnostic logging is off; the switch is only checked
  // inside log_fight_choice.
  log_fight_choice(
      config.diagnostic_logging,
      fmt::format("action=fight target={} source={} items={} rank_gain={} win={:.0f}% value={:.1f} "
                  "mushroom={} considered={}",
                  picked.target.name, counterattack::candidate_source_text(picked.target.source),
                  picked.target.missing, picked.target.rank_gain, picked.win_chance * 100,
                  picked.shown.expected_honour, paying, choice.considered));
  d.outcome = "fight";
  d.reason = describe_choice(picked.target, xp_left, picked.win_chance);
  regs.combat_decisions.store_combat_decision(key, std::move(d));
}

}  // namespace

// One full cycle. Each step either ends it or leaves its findings in run for the next, so the
// order of the calls must be kept.
std::expected<void, GameError> run_combat(module_run::DayContext& day) {
  CombatRun run(day);
  const auto* state = run.state();
  if (state == nullptr) return std::unexpected(module_run::no_state());
  run.take_stock(state);
  if (run.blocked(state)) return {};

  // First look, before any command.
  if (auto stop = run.first_look(state)) return *stop;
  if (auto sent = day.session.send(run_cmd::CheckArena{}); !sent) return sent;
  // The arena check may have changed the state, so it is fetched and tested again before the
  // second look.
  state = run.state();
  if (state == nullptr) return std::unexpected(module_run::no_state());

  // Second look, from the refreshed arena.
  if (auto stop = run.second_look(state)) return *stop;
  const auto revived = run.album_round();
  if (!revived) return std::unexpected(revived.error());

  // Built after the second look and the album round, because it needs paying, the XP count and the
  // finished pool.
  const auto ask = run.choice_request();
  auto choice =
      counterattack::choose_arena_target(run.choice_services(), run.key, run.session, day.config, ask);
  if (!choice) return std::unexpected(choice.error());
  // No candidates at all is kept apart from candidates of whom none was chosen: the two get
  // different marks, waits and texts.
  if (choice->candidates.empty()) {
    run.found_nobody();
    return {};
  }
  auto d = run.decision(*choice, ask, *revived);
  // When paying, a free fight later may still take one of these candidates, so the cycle waits for
  // it. Without paying, waiting for the cooldown would change nothing.
  if (!choice->chosen && run.paying) {
    run.wait_for_free_fight(*choice, std::move(d));
    return {};
  }
  if (!choice->chosen) {
    run.nothing_worth_it(*choice, std::move(d));
    return {};
  }
  run.store_fight(*choice, ask.xp_fights_left, std::move(d));
  // Only a mushroom the server-start push granted counts against its allowance.
  return run.fight(*choice, run.paying, run.push_mushroom);
}

// Hands run_combat to locked_run with a test that holds when either the arena or the album is
// switched on, since both kinds of fight go through the same cycle.
std::unique_ptr<ModuleFuture> combat_module(const RunContext& context, const config::BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.auto_arena || c.auto_scrapbook; }, run_combat);
}

}  // namespace tovik_sf_lib::bot::combat
