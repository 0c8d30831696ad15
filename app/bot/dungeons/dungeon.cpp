#include "app/bot/dungeons/dungeon.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/shared/away_reason.hpp"
#include "app/bot/shared/beer.hpp"
#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/simulate/basket.hpp"
#include "core/simulate/builders.hpp"
#include "core/simulate/engine.hpp"
#include "core/simulate/fight_rng.hpp"
#include "core/simulate/sim_seed.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::dungeon {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
namespace sim = tovik_sf_core::simulate;
using tovik_sf_core::GameError;
using tovik_sf_core::command::ClassDungeon;
using tovik_sf_core::command::LightDungeon;
using tovik_sf_core::command::ShadowDungeon;
using Progress = gs::DungeonProgress;

constexpr std::uint8_t kDungeonTowerNumber = 14;
constexpr std::uint8_t kDungeonTwisterNumber = 14;
constexpr std::uint8_t kDungeonSandstormNumber = 31;
constexpr std::uint16_t kDungeonTowerFloors = 100;
constexpr std::uint32_t kDungeonRatingFights = 100;
constexpr std::uint8_t kDungeonClassWorldPortalEntry = 4;
constexpr std::uint64_t kDungeonPassStep = 0x9E3779B97F4A7C15ULL;
constexpr double kDungeonRaceWidth = 3.0;

spdlog::logger& dungeon_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::dungeon");
  return *logger;
}

std::string dungeon_class_world_key(std::string_view character_key) {
  return fmt::format("{} -> {}", character_key, kClassWorldPortal);
}

std::uint8_t dungeon_kind(const DungeonRef& dungeon) {
  return static_cast<std::uint8_t>(dungeon.value.index());
}

std::uint8_t dungeon_number(const DungeonRef& dungeon) {
  return std::visit([](auto d) { return static_cast<std::uint8_t>(d); }, dungeon.value);
}

// The progress of a light or shadow dungeon by its game number.
const Progress* dungeon_world_progress(const gs::GameState& state, std::uint8_t kind, std::uint8_t number) {
  const auto& list = kind == sim::kLightWorld ? state.dungeons.light : state.dungeons.shadow;
  return number < list.size() ? &list[number] : nullptr;
}

double dungeon_xp_formula(std::uint16_t level) {
  if (level >= 393) return 1'500'000'000.0;
  const double f = level < 2 ? 1.0 : static_cast<double>(level);
  const double x = std::exp(0.5695006508155162 * std::log(f) + 4.819230411381478 - 0.010778863264604636 * f +
                            0.8630951750288534 * std::sqrt(f));
  return std::min(x, 1'500'000'000.0);
}

// 0 for the Tower and the class dungeons, 50 for Sandstorm and Twister, 5 for the rest.
double dungeon_xp_divisor(const DungeonRef& dungeon) {
  const auto kind = dungeon_kind(dungeon), number = dungeon_number(dungeon);
  if (kind == 2 || (kind == sim::kLightWorld && number == kDungeonTowerNumber)) return 0;
  if ((kind == sim::kLightWorld && number == kDungeonSandstormNumber) ||
      (kind == sim::kShadowWorld && number == kDungeonTwisterNumber))
    return 50;
  return 5;
}

std::uint32_t dungeon_add_saturating(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

std::string dungeon_percent(double chance) {
  return fmt::format("{:.0f}", chance * 100);
}

}  // namespace

// --- names -----------------------------------------------------------------------------------------

bool is_tower(const DungeonRef& dungeon) {
  return dungeon_kind(dungeon) == sim::kLightWorld && dungeon_number(dungeon) == kDungeonTowerNumber;
}

// --- pre-check -------------------------------------------------------------------------------------

bool free_fight_ready(const std::optional<tovik_sf_core::LocalTime>& next_free_fight,
                      tovik_sf_core::LocalDateTime now) {
  return !next_free_fight || *next_free_fight < now;
}

bool class_world_portal_due(const gs::GameState& state, bool auto_dungeon, bool auto_class_dungeon,
                            const DungeonMarks& marks, std::string_view character_key, LocalDate today,
                            bool fight_ready) {
  if (!auto_dungeon || !auto_class_dungeon || !fight_ready) return false;
  const auto& record = state.dungeons.class_dungeons;
  if (!record || record->progress.size() < 5) return false;
  const auto& p = record->progress;
  const bool all_finished = std::all_of(p.begin(), p.begin() + 4,
                                        [](const Progress& e) { return e.kind == Progress::Kind::Finished; });
  if (!all_finished && p[4].kind == Progress::Kind::Locked) return false;
  return !marks.portal_marked_today(dungeon_class_world_key(character_key), today, state.character.level);
}

bool should_ask_server(const BotConfig& config, bool ready, bool all_refused, bool parked, bool portal_due) {
  const bool d = config.auto_dungeon, t = config.auto_tower;
  if (d && config.use_mushrooms_dungeon) return portal_due || !parked;
  if (t) {
    if (portal_due) return true;
    if (config.use_mushrooms_tower) return !parked;
    return ready && !parked && !all_refused;
  }
  if (portal_due) return true;
  return d && ready && !parked && !all_refused;
}

// --- refusals and the park -------------------------------------------------------------------------

void clear_dungeon_park(module_run::DayContext& day) {
  day.regs.dungeon.remove_park(day.key);
  day.regs.tavern.clear_dungeon_wait(day.key);
}

std::string idle_explanation(bool auto_dungeon, bool auto_tower, bool tower_open) {
  if (!auto_dungeon && auto_tower && !tower_open)
    return "Dungeon: the Tower is not unlocked yet and the dungeons are switched off, so there is nothing to "
           "fight. "
           "Switch the dungeons on to use the free fight.";
  return fmt::format(
      "Dungeon: a fight is available but nothing was chosen. No open dungeon passed the level-difference "
      "filter, or "
      "none has enemy data. Dungeons: {}, Tower: {}.",
      auto_dungeon ? "on" : "off", !auto_tower ? "off" : (tower_open ? "on" : "on, not unlocked yet"));
}

// --- candidates ------------------------------------------------------------------------------------

std::optional<sim::MonsterRow> next_dungeon_monster(const gs::GameState& state, const DungeonRef& dungeon) {
  const auto kind = dungeon_kind(dungeon), number = dungeon_number(dungeon);
  std::uint16_t finished = 0;
  if (kind == 2) {
    const auto open = class_dungeon_candidates(state);
    const auto it = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.first == number; });
    if (it == open.end()) return std::nullopt;
    finished = it->second;
  } else {
    const auto* progress = dungeon_world_progress(state, kind, number);
    if (!progress || !dungeon_open(*progress)) return std::nullopt;
    finished = progress->finished_stages;
  }
  const auto rows = sim::dungeon_monsters(kind, number);
  if (finished >= rows.size()) return std::nullopt;
  return rows[finished];
}

bool fights_with_companions(const DungeonRef& dungeon) {
  if (is_tower(dungeon)) return true;
  return dungeon_kind(dungeon) == sim::kShadowWorld && dungeon_number(dungeon) != kDungeonTwisterNumber;
}

std::optional<DungeonCandidate> best_by_win(const std::vector<DungeonCandidate>& candidates) {
  std::optional<DungeonCandidate> best;
  for (const auto& c : candidates)
    if (!best || c.chance > best->chance) best = c;
  return best;
}

double xp_per_win(bool has_monster, std::uint16_t monster_level, const DungeonRef& dungeon) {
  if (!has_monster) return 0;
  const double divisor = dungeon_xp_divisor(dungeon);
  if (divisor == 0) return 0;
  return dungeon_xp_formula(monster_level) / divisor;
}

std::optional<DungeonCandidate> choose_by_xp(const std::vector<DungeonCandidate>& candidates,
                                             const gs::GameState& state, bool needs_mushroom) {
  std::optional<DungeonCandidate> choice;
  double choice_value = 0;
  for (const auto& c : candidates) {
    if (needs_mushroom && c.chance < 0.5) continue;
    const auto monster = next_dungeon_monster(state, c.dungeon);
    const double value = c.chance * xp_per_win(monster.has_value(), monster ? monster->level : 0, c.dungeon);
    if (value <= 0) continue;
    if (!choice || value > choice_value || (value == choice_value && c.chance >= choice->chance)) {
      choice = c;
      choice_value = value;
    }
  }
  return choice;
}

std::optional<DungeonCandidate> choose_by_priority(const std::vector<DungeonCandidate>& candidates,
                                                   const std::vector<std::string>& priority,
                                                   bool needs_mushroom) {
  for (const auto& text : priority) {
    for (const auto& c : candidates) {
      const auto name = tovik_sf_core::command::debug_text(c.dungeon);
      if (name != text) continue;
      if (needs_mushroom && c.chance < 0.5) {
        dungeon_log().debug(
            "Dungeon priority: skipping {}: {}% is below the floor and this fight would cost a mushroom",
            name, dungeon_percent(c.chance));
        break;
      }
      return c;
    }
  }
  return std::nullopt;
}

std::vector<double> run_dungeon_race(std::vector<RaceEntry>& entries, std::uint64_t base_seed) {
  std::uint32_t total = 0;
  for (auto& e : entries) {
    sim::set_thread_state(base_seed);
    const auto outcome = sim::simulate_fight(e.side, std::span(&e.monster, 1), kRaceFirstBatch, false);
    e.wins = dungeon_add_saturating(e.wins, outcome.wins);
    e.fights = dungeon_add_saturating(e.fights, kRaceFirstBatch);
    total = dungeon_add_saturating(total, kRaceFirstBatch);
  }
  for (std::uint64_t pass = 1;; ++pass) {
    std::vector<double> mean(entries.size(), 0), variance(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (e.fights == 0) continue;
      const double n = e.fights, w = e.wins;
      const double p = (w + 0.5) / (n + 1);
      mean[i] = (w / n) * e.weight;
      variance[i] = ((1 - p) * p / n) * e.weight * e.weight;
    }
    std::size_t leader = 0;
    for (std::size_t i = 1; i < entries.size(); ++i)
      if (mean[i] >= mean[leader]) leader = i;
    std::vector<std::size_t> staying;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (i == leader ||
          kDungeonRaceWidth * std::sqrt(variance[i] + variance[leader]) >= mean[leader] - mean[i])
        staying.push_back(i);
    if (staying.size() < 2) break;
    const std::uint64_t pass_seed = (pass * kDungeonPassStep) ^ base_seed;
    bool any = false;
    for (const auto i : staying) {
      auto& e = entries[i];
      const std::uint32_t room = e.fights >= kRaceCandidateCap ? 0 : kRaceCandidateCap - e.fights;
      const std::uint32_t extra = std::min(room, e.fights);
      if (extra == 0 || dungeon_add_saturating(total, extra) > kRaceBudget) continue;
      sim::set_thread_state(pass_seed);
      const auto outcome = sim::simulate_fight(e.side, std::span(&e.monster, 1), extra, false);
      e.wins = dungeon_add_saturating(e.wins, outcome.wins);
      e.fights = dungeon_add_saturating(e.fights, extra);
      total = dungeon_add_saturating(total, extra);
      any = true;
    }
    if (!any) break;
  }
  std::vector<double> chances;
  chances.reserve(entries.size());
  for (const auto& e : entries)
    chances.push_back(e.fights == 0 ? 0.0 : static_cast<double>(e.wins) / e.fights);
  return chances;
}

std::optional<std::vector<double>> simulate_dungeon_choice(const gs::GameState& state,
                                                           const std::vector<DungeonCandidate>& candidates,
                                                           bool by_xp) {
  const auto builds = sim::FighterBuild::for_character(state);
  const auto fighter = sim::BattleFighter::from_build(builds.character);
  std::vector<sim::BattleFighter> companions;
  if (builds.companions)
    for (const auto& b : *builds.companions)
      companions.push_back(sim::BattleFighter::from_build(b));
  std::vector<RaceEntry> entries;
  entries.reserve(candidates.size());
  for (const auto& c : candidates) {
    const auto monster = next_dungeon_monster(state, c.dungeon);
    if (!monster) return std::nullopt;
    RaceEntry e{sim::build_side(fights_with_companions(c.dungeon), fighter, companions),
                sim::BattleFighter::from_monster(*monster)};
    e.weight = by_xp ? xp_per_win(true, monster->level, c.dungeon) : 1.0;
    entries.push_back(std::move(e));
  }
  if (by_xp) {
    const bool any_positive =
        std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.weight > 0; });
    for (auto& e : entries)
      e.weight = any_positive ? std::max(e.weight, 0.0) : 1.0;
  }
  const auto base = sim::sim_seed(state, "dungeon choice");
  // One draw, so a later simulation on this thread does not replay the seeded streams.
  const auto restore = sim::thread_next();
  auto chances = run_dungeon_race(entries, base);
  sim::set_thread_state(restore);
  return chances;
}

// --- the run ---------------------------------------------------------------------------------------

namespace {

struct DungeonRun {
  module_run::DayContext& day;
  const BotConfig& c;
  DungeonMarks& marks;
  LocalDate today;
  bool portal_fought = false;
  // The state the steps read, taken again after each refresh.
  const gs::GameState* state = nullptr;
  bool needs_mushroom = false;

  void tally(std::string_view outcome) { day.regs.decision_tally.decision_tally("dungeon", outcome); }
  void event(std::string_view text, std::string_view kind, activity_events::Params params = {}) {
    day.regs.activity_events.push_activity_event(day.key, text, kind, std::move(params));
  }
};

std::string dungeon_class_world_text(const gs::GameState* state) {
  if (!state || !state->dungeons.class_dungeons) return {};
  const auto& record = *state->dungeons.class_dungeons;
  std::string text =
      record.progress.size() < 5 ? std::string("None") : "Some(" + gs::debug_text(record.progress[4]) + ")";
  return fmt::format("{} [{}]", text, fmt::join(record.portal_progress, ", "));
}

// A portal's failure that is not a refusal: the bot's stop is left alone; an answer that could not be
// read holds the portal back, or it would go out every cycle.
void note_portal_failure(DungeonRun& run, const std::string& key, std::string_view portal,
                         const GameError& error) {
  if (!module_run::unreadable_answer(error)) {
    dungeon_log().debug("Dungeon: {}: {}", portal, error);
    return;
  }
  const auto wait = run.marks.hold_portal(key, run.today);
  dungeon_log().debug("Dungeon: {}: {} (asking again in {} min)", portal, error, wait.count() / 60);
}

void dungeon_personal_portal(DungeonRun& run) {
  auto& day = run.day;
  const auto* state = day.state();
  if (!state) {
    dungeon_log().debug("Dungeon: personal portal: {}", GameError::empty_response());
    return;
  }
  const auto level = state->character.level;
  if (run.marks.portal_marked_today(day.key, run.today, level)) return;
  if (run.c.portal_after_quests && run.c.auto_quest && !quests_done_for_today(day, *state)) {
    dungeon_log().debug(
        "Dungeon: holding the personal portal until questing is done for the day (\"after quests\" is on)");
    return;
  }
  const auto sent = day.session.send(cmd::FightPortal{});
  if (sent) {
    dungeon_log().info("Dungeon: fought the personal portal (free, once per day)");
    run.event("Fought the daily Demon Portal", "success");
    run.marks.mark_portal(day.key, run.today, false, level);
    run.portal_fought = true;
    return;
  }
  const auto& error = sent.error();
  const auto lower = tovik_sf_core::wire::unicode_lower(log_gate::error_text(error));
  if (is_once_a_day_refusal(lower)) {
    dungeon_log().debug("Dungeon: personal portal already fought today");
    run.marks.mark_portal(day.key, run.today, false, level);
  } else if (lower.find("level too low") != std::string::npos || lower.find("too low") != std::string::npos ||
             lower.find("locked") != std::string::npos || lower.find("not unlocked") != std::string::npos) {
    dungeon_log().debug(
        "Dungeon: personal portal not available yet at level {} ({}): will retry after the next level-up",
        level, error);
    run.marks.mark_portal(day.key, run.today, true, level);
  } else if (error.kind() == GameError::Kind::ServerError) {
    dungeon_log().debug(
        "Dungeon: the server refused the personal portal at level {} ({}): holding it until the level "
        "changes",
        level, error);
    run.marks.mark_portal(day.key, run.today, true, level);
  } else {
    note_portal_failure(run, day.key, "personal portal", error);
  }
}

void dungeon_class_world_portal(DungeonRun& run, const gs::GameState& state) {
  auto& day = run.day;
  const auto key = dungeon_class_world_key(day.key);
  const auto level = state.character.level;
  const auto before = dungeon_class_world_text(&state);
  const auto sent = day.session.send(cmd::FightClassDungeon{kDungeonClassWorldPortalEntry, false});
  if (sent) {
    dungeon_log().info("Dungeon: fought the Class World portal (free, once per day); before {}, after {}",
                       before, dungeon_class_world_text(day.state()));
    run.event("Fought the Class World portal", "success");
    run.marks.mark_portal(key, run.today, false, level);
    run.portal_fought = true;
  } else if (sent.error().kind() == GameError::Kind::ServerError) {
    dungeon_log().info("Dungeon: the server refused the Class World portal ({}); leaving it until tomorrow",
                       sent.error());
    run.marks.mark_portal(key, run.today, false, level);
  } else {
    note_portal_failure(run, key, "Class World portal", sent.error());
  }
}

struct DungeonRating {
  DungeonRating(const BotConfig& config, const DungeonMarks& m, std::string_view k, std::uint16_t l,
                sim::BattleFighter f)
      : c(config), marks(m), key(k), level(l), fighter(std::move(f)) {}

  const BotConfig& c;
  const DungeonMarks& marks;
  std::string_view key;
  std::uint16_t level = 0;
  sim::BattleFighter fighter;
  std::vector<sim::BattleFighter> companions;
  std::optional<DungeonCandidate> best;
  std::optional<DungeonRef> fallback;
  std::vector<DungeonCandidate> candidates;

  double simulate(const DungeonRef& dungeon, const sim::BattleFighter& monster) const {
    const auto side = sim::build_side(fights_with_companions(dungeon), fighter, companions);
    return sim::simulate_fight(side, std::span(&monster, 1), kDungeonRatingFights, false).win_ratio;
  }

  void add(const DungeonRef& dungeon, double chance, const sim::BattleFighter& monster) {
    DungeonCandidate candidate{chance, dungeon, simulation::fight_features(fighter, monster)};
    if (!best || chance > best->chance) best = candidate;
    candidates.push_back(std::move(candidate));
  }

  void rate(const DungeonRef& dungeon, std::uint16_t finished) {
    if (marks.dungeon_refused_recently(key, dungeon_label(dungeon))) return;
    const auto rows = sim::dungeon_monsters(dungeon_kind(dungeon), dungeon_number(dungeon));
    if (finished >= rows.size()) return;
    const auto& row = rows[finished];
    const std::int64_t diff = std::int64_t{row.level} - level;
    if (c.dungeon_min_level_diff_enabled && diff < c.dungeon_min_level_diff) return;
    if (c.dungeon_max_level_diff_enabled && diff > c.dungeon_max_level_diff) return;
    if (!fallback) fallback = dungeon;
    const auto monster = sim::BattleFighter::from_monster(row);
    add(dungeon, simulate(dungeon, monster), monster);
  }
};

// What a step of the cycle decides: go on (empty), or end the cycle with this result.
using CycleStop = std::optional<std::expected<void, GameError>>;

CycleStop cycle_done() {
  return std::expected<void, GameError>{};
}

CycleStop dungeon_away(DungeonRun& run) {
  auto& day = run.day;
  run.state = day.state();
  if (!run.state) return std::unexpected(GameError::empty_response());
  if (auto reason = combat::away_reason(day.session.server_url(), *run.state, day.now())) {
    dungeon_log().debug("Dungeon: the character is away ({}); waiting", *reason);
    return cycle_done();
  }
  return std::nullopt;
}

// False when there is nothing to ask the server about.
bool dungeon_worth_asking(DungeonRun& run) {
  auto& day = run.day;
  const auto& c = run.c;
  auto& marks = run.marks;
  const auto* state = run.state;
  const auto& next = state->dungeons.next_free_fight;
  const bool ready = free_fight_ready(next, day.now());
  const bool held = c.portal_after_quests && !quests_done_for_today(day, *state);
  bool portal_due = false;
  if (c.auto_dungeon_portal && !held &&
      !marks.portal_marked_today(day.key, run.today, state->character.level))
    portal_due = true;
  else
    portal_due = class_world_portal_due(*state, c.auto_dungeon, c.auto_class_dungeon, marks, day.key,
                                        run.today, ready);
  if (held) run.tally("portal_waiting_for_quests");
  const bool all_refused = all_open_dungeons_refused(marks, day.key, *state);
  const auto open_count = open_dungeon_count(*state);
  const bool parked = marks.dungeon_parked(day.key, state->character.level, open_count);
  if (parked) run.tally("held_back_nothing_would_pass");
  if (!should_ask_server(c, ready, all_refused, parked, portal_due)) {
    run.tally("held_back");
    dungeon_log().debug(
        "Dungeon: nothing to ask the server about -- either the daily fight is not back yet or every dungeon "
        "that is "
        "open has already been refused, and the portal is done");
    return false;
  }
  if (c.use_mushrooms_dungeon || c.use_mushrooms_tower)
    run.tally("passed_mushrooms_on");
  else if (portal_due)
    run.tally("passed_portal_due");
  else if (ready && !all_refused)
    run.tally("passed_fight_ready");
  else
    run.tally("passed_unclassified");
  run.tally(!next ? "timer_absent" : (*next < day.now() ? "timer_elapsed" : "timer_pending"));
  return true;
}

CycleStop dungeon_refresh_and_portals(DungeonRun& run) {
  auto& day = run.day;
  const auto& c = run.c;
  if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
  if (c.auto_dungeon_portal) dungeon_personal_portal(run);
  run.state = day.state();
  if (!run.state) return std::unexpected(GameError::empty_response());
  if (class_world_portal_due(*run.state, c.auto_dungeon, c.auto_class_dungeon, run.marks, day.key, run.today,
                             free_fight_ready(run.state->dungeons.next_free_fight, day.now())))
    dungeon_class_world_portal(run, *run.state);
  if (run.portal_fought)
    if (auto sent = day.session.send(cmd::UpdateDungeons{}); !sent) return std::unexpected(sent.error());
  return std::nullopt;
}

// Goes on only when a fight may go out; notes whether it costs a mushroom.
CycleStop dungeon_fight_allowed(DungeonRun& run) {
  auto& day = run.day;
  const auto& c = run.c;
  if (!c.auto_dungeon && !c.auto_tower) return cycle_done();
  run.state = day.state();
  if (!run.state) return std::unexpected(GameError::empty_response());
  const auto* state = run.state;
  bool may_fight = true, needs_mushroom = false;
  const auto now = day.now();
  if (const auto& free_at = state->dungeons.next_free_fight; free_at && *free_at < now) {
    // The game gives the fight back only a little after the stated time.
    if (*free_at + std::chrono::seconds(10) > now) may_fight = false;
  } else if (free_at) {
    if (!day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(*state), c, day.key, 1))
      may_fight = false;
    else {
      needs_mushroom = true;
      if (!c.use_mushrooms_dungeon && !c.use_mushrooms_tower) may_fight = false;
    }
  }
  run.needs_mushroom = needs_mushroom;
  if (!may_fight) return cycle_done();
  return std::nullopt;
}

void dungeon_rate_tower(DungeonRun& run, DungeonRating& rating) {
  const auto& tower = run.state->dungeons.light[kDungeonTowerNumber];
  if (run.c.auto_tower && !run.marks.dungeon_refused_recently(run.day.key, "Tower") && dungeon_open(tower) &&
      tower.finished_stages < kDungeonTowerFloors) {
    const auto rows = sim::dungeon_monsters(sim::kLightWorld, kDungeonTowerNumber);
    if (tower.finished_stages < rows.size()) {
      const auto monster = sim::BattleFighter::from_monster(rows[tower.finished_stages]);
      const auto ref = light_dungeon(kDungeonTowerNumber);
      if (!rating.fallback) rating.fallback = ref;
      rating.add(ref, rating.simulate(ref, monster), monster);
    }
  }
}

DungeonRating dungeon_candidates(DungeonRun& run) {
  const auto& c = run.c;
  const auto* state = run.state;
  const auto builds = sim::FighterBuild::for_character(*state);
  DungeonRating rating(c, run.marks, run.day.key, builds.character.level,
                       sim::BattleFighter::from_build(builds.character));
  if (builds.companions)
    for (const auto& b : *builds.companions)
      rating.companions.push_back(sim::BattleFighter::from_build(b));
  if (c.auto_dungeon) {
    for (std::size_t i = 0; i < sim::kLightDungeonCount; ++i) {
      const auto number = sim::light_identifier(i);
      const auto& p = state->dungeons.light[number];
      if (number != kDungeonTowerNumber && dungeon_open(p))
        rating.rate(light_dungeon(number), p.finished_stages);
    }
    for (std::size_t i = 0; i < sim::kShadowDungeonCount; ++i) {
      const auto number = sim::shadow_identifier(i);
      const auto& p = state->dungeons.shadow[number];
      if (number == kDungeonTwisterNumber && !c.auto_twister) continue;
      if (dungeon_open(p)) rating.rate(shadow_dungeon(number), p.finished_stages);
    }
    if (c.auto_class_dungeon)
      for (const auto& [number, finished] : class_dungeon_candidates(*state))
        rating.rate(class_dungeon(number), finished);
  }
  dungeon_rate_tower(run, rating);
  return rating;
}

void dungeon_refine(DungeonRun& run, DungeonRating& rating) {
  const auto& c = run.c;
  const auto* state = run.state;
  const bool needs_mushroom = run.needs_mushroom;
  auto& best = rating.best;
  auto& candidates = rating.candidates;
  if (c.dungeon_choice_precise && candidates.size() >= 2) {
    if (auto chances = simulate_dungeon_choice(*state, candidates, c.dungeon_choice_by_xp)) {
      for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i].chance = (*chances)[i];
      best = best_by_win(candidates);
      run.tally("measured_again");
    }
  }
  if (c.dungeon_choice_by_xp) {
    if (auto by_xp = choose_by_xp(candidates, *state, needs_mushroom)) {
      if (best && !(best->dungeon == by_xp->dungeon)) {
        const auto monster = next_dungeon_monster(*state, by_xp->dungeon);
        dungeon_log().info("Dungeon: {} chosen by XP ({}% win chance, about {:.0f} XP a win)",
                           tovik_sf_core::command::debug_text(by_xp->dungeon), dungeon_percent(by_xp->chance),
                           xp_per_win(monster.has_value(), monster ? monster->level : 0, by_xp->dungeon));
        run.tally("chosen_by_xp");
      }
      best = by_xp;
    }
  }
  if (c.dungeon_priority_enabled) {
    if (auto by_priority = choose_by_priority(candidates, c.dungeon_priority, needs_mushroom)) {
      dungeon_log().info("Dungeon: {} chosen by priority ({}% win chance)",
                         tovik_sf_core::command::debug_text(by_priority->dungeon),
                         dungeon_percent(by_priority->chance));
      best = by_priority;
    }
  }
}

struct DungeonTarget {
  DungeonCandidate candidate;
  bool simulated = false;
};

// Nothing when no dungeon is worth the fight: the cycle parks until something changes.
std::optional<DungeonTarget> dungeon_target(DungeonRun& run, const DungeonRating& rating) {
  auto& day = run.day;
  const auto& c = run.c;
  const auto* state = run.state;
  const auto& best = rating.best;
  std::optional<DungeonCandidate> target;
  bool simulated = false;
  if (!best && rating.fallback) {
    dungeon_log().info("Dungeon: fighting {} (no simulation data: attempting)",
                       tovik_sf_core::command::debug_text(*rating.fallback));
    run.tally("fought_blind");
    target = DungeonCandidate{0, *rating.fallback, {}};
  } else if (best && best->chance < 0.5 && run.needs_mushroom) {
    dungeon_log().info("Dungeon: best option {} only wins {}%: not spending a mushroom on it",
                       tovik_sf_core::command::debug_text(best->dungeon), dungeon_percent(best->chance));
  } else if (best) {
    dungeon_log().info("Dungeon: fighting {} (simulated win {}%)",
                       tovik_sf_core::command::debug_text(best->dungeon), dungeon_percent(best->chance));
    run.tally("fought_with_simulation");
    target = best;
    simulated = true;
  }
  if (!target) {
    run.tally("chose_nothing");
    run.marks.set_dungeon_park(day.key, state->character.level, open_dungeon_count(*state));
    if (day.regs.log_gate.log_throttled(day.key + "|dungeon_idle", 5)) {
      const auto& tower = state->dungeons.light[kDungeonTowerNumber];
      dungeon_log().info("{}", idle_explanation(c.auto_dungeon, c.auto_tower, dungeon_open(tower)));
    }
    return std::nullopt;
  }
  run.tally("chose_a_target");
  clear_dungeon_park(day);
  return DungeonTarget{std::move(*target), simulated};
}

// False when the fight may not go out: a mushroom its toggle forbids, or a full bag.
bool dungeon_may_send(DungeonRun& run, const DungeonCandidate& target) {
  auto& day = run.day;
  const auto& c = run.c;
  const bool tower_fight = is_tower(target.dungeon);
  if (run.needs_mushroom && !(tower_fight ? c.use_mushrooms_tower : c.use_mushrooms_dungeon)) {
    dungeon_log().debug("Dungeon: {} would need a mushroom and its toggle is off",
                        tovik_sf_core::command::debug_text(target.dungeon));
    return false;
  }
  const auto label = dungeon_label(target.dungeon);
  const auto& bag = run.state->character.backpack;
  if (std::none_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); })) {
    run.tally("bag_full");
    if (day.regs.log_gate.log_throttled(day.key + "|dungeon_bag_full", 60))
      dungeon_log().info(
          "Dungeon: not fighting {}: the bag has no free slot, and the game refuses dungeon and Tower fights "
          "without "
          "one. The fight goes out once the seller, the toilet or a potion has made room.",
          label);
    return false;
  }
  return true;
}

// False when the server refused the floor.
bool dungeon_send_tower(DungeonRun& run) {
  auto& day = run.day;
  const auto& tower = run.state->dungeons.light[kDungeonTowerNumber];
  const auto floor =
      static_cast<std::uint8_t>(std::min<unsigned>(tower.finished_stages + 1u, kDungeonTowerFloors));
  dungeon_log().info("Dungeon: fighting Tower (entering floor {})", floor);
  run.tally("fought_tower");
  if (auto sent = day.session.send(cmd::FightTower{floor, run.needs_mushroom}); !sent) {
    const auto text = tovik_sf_core::wire::unicode_lower(log_gate::error_text(sent.error()));
    if (text.find("need a free slot") != std::string::npos) {
      dungeon_log().info("Dungeon: the Tower refused, the bag has no free slot. Waiting for room.");
    } else {
      run.marks.mark_dungeon_refused(day.key, "Tower");
      dungeon_log().warn(
          "Dungeon: the server refused the Tower at floor {} ({}): leaving it out for an hour so the "
          "dungeons get "
          "the fight",
          floor, sent.error());
    }
    return false;
  }
  return true;
}

// False when the server refused the dungeon.
bool dungeon_send_dungeon(DungeonRun& run, const DungeonCandidate& target) {
  auto& day = run.day;
  const auto label = dungeon_label(target.dungeon);
  if (auto sent = day.session.send(cmd::FightDungeon{target.dungeon, run.needs_mushroom}); !sent) {
    const auto text = tovik_sf_core::wire::unicode_lower(log_gate::error_text(sent.error()));
    if (text.find("battle not free") != std::string::npos) {
      dungeon_log().info("Dungeon: the server says the free fight is not back yet. Trying {} again shortly.",
                         label);
    } else if (text.find("need a free slot") != std::string::npos) {
      dungeon_log().info(
          "Dungeon: {} refused, the bag has no free slot. Waiting for room instead of trying the next "
          "dungeon.",
          label);
    } else {
      run.marks.mark_dungeon_refused(day.key, label);
      if (text.find("held back: this command charged mushrooms without being asked") != std::string::npos)
        dungeon_log().info(
            "Dungeon: not asking for {} yet: the last free fight was charged a mushroom, so the daily one is "
            "not back",
            label);
      else
        dungeon_log().warn(
            "Dungeon: the server refused {} ({}): leaving it out for an hour so the others get the fight",
            label, sent.error());
    }
    return false;
  }
  return true;
}

void dungeon_record(DungeonRun& run, const DungeonTarget& chosen) {
  auto& day = run.day;
  const auto& target = chosen.candidate;
  const bool tower_fight = is_tower(target.dungeon);
  const auto label = dungeon_label(target.dungeon);
  const auto* state = day.state();
  if (!state || !state->last_fight || !state->last_fight->has_result) return;
  const auto& fight = *state->last_fight;
  const bool won = fight.has_player_won;
  if (chosen.simulated)
    simulation::record_fight_sample(day.key + "|dungeon", won, target.features, target.chance);
  auto record = battle_history::new_record(
      tower_fight ? battle_history::BattleKind::Tower : battle_history::BattleKind::Dungeon,
      tower_fight ? "Tower" : "Dungeon", label, won);
  const std::int64_t gold = std::max<std::int64_t>(fight.silver_change / 100, 0);
  record.xp = static_cast<std::int64_t>(fight.xp_change);
  record.gold = gold;
  record.silver = fight.silver_change;
  record.mushrooms = fight.mushroom_change;
  if (fight.item_won) record.items.push_back(battle_history::battle_record_shared_text(*fight.item_won));
  battle_history::add_pending(day.key, std::move(record));
  session_tally::add(day.key, won ? TallyKind::DungeonWin : TallyKind::DungeonLoss);
  if (won)
    run.event(
        "Won a Dungeon fight in {dungeon} (+{xp} XP, +{gold} gold)", "success",
        {{"dungeon", label}, {"xp", fmt::format("{}", fight.xp_change)}, {"gold", fmt::format("{}", gold)}});
  else
    run.event("Lost a Dungeon fight in {dungeon}", "error", {{"dungeon", label}});
}

}  // namespace

std::expected<void, GameError> dungeon_cycle(module_run::DayContext& day) {
  DungeonRun run{day, day.config, day.regs.dungeon, std::chrono::floor<std::chrono::days>(day.now())};

  // 3. Away or not there at all.
  if (auto stop = dungeon_away(run)) return *stop;
  // 4. Pre-check.
  if (!dungeon_worth_asking(run)) return {};
  // 5-8. Refresh and the portals.
  if (auto stop = dungeon_refresh_and_portals(run)) return *stop;
  // 9-10. The fight: free, or with a mushroom.
  if (auto stop = dungeon_fight_allowed(run)) return *stop;
  // 11. Candidates.
  auto rating = dungeon_candidates(run);
  // 12. Refinements.
  dungeon_refine(run, rating);
  // 13. The target.
  const auto chosen = dungeon_target(run, rating);
  if (!chosen) return {};
  // 14. Before sending.
  if (!dungeon_may_send(run, chosen->candidate)) return {};
  // 15-16. Send, and what a refusal means.
  const bool sent = is_tower(chosen->candidate.dungeon) ? dungeon_send_tower(run)
                                                        : dungeon_send_dungeon(run, chosen->candidate);
  if (!sent) return {};
  // 17. Records of the accepted fight.
  dungeon_record(run, *chosen);
  return {};
}

std::unique_ptr<ModuleFuture> dungeon_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(
      context, config,
      [](const BotConfig& c) { return c.auto_dungeon || c.auto_tower || c.auto_dungeon_portal; },
      dungeon_cycle, [](const GameError& error) { dungeon_log().debug("Dungeon: {}", error); });
}

}  // namespace tovik_sf_lib::bot::dungeon
