/*
 * Does one run of the tavern's quest work: it settles whatever the character is busy with (a
 * shift, an expedition or a quest), skips a wait where the settings allow it, or starts something
 * new when idle with thirst left. With no thirst left it turns to beer and then the web shop.
 * run_quest branches on the current action and hands over to helpers, which ask the choice
 * functions for an offer and then send commands. Those commands change the shared game state, so
 * the code copies what it needs beforehand and asks day.state() again afterwards. Hourglass
 * failures, visited locations and wait reasons are kept in the tavern registry between runs.
 */
#include "app/bot/daily/quest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/daily/cityguard.hpp"
#include "app/bot/daily/expedition_plan.hpp"
#include "app/bot/daily/quest_arena.hpp"
#include "app/bot/daily/server_shop.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "app/bot/shared/beer.hpp"
#include "core/gamestate/server_clock.hpp"
#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::quest {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using config::QuestPriority;
using tovik_sf_core::LocalDateTime;
using tovik_sf_core::command::ExpeditionSetting;
using tovik_sf_core::command::TimeSkip;
using tovik_sf_core::gamestate::CurrentAction;
using tovik_sf_core::gamestate::Event;
using tovik_sf_core::gamestate::ExpeditionStage;
using tovik_sf_core::gamestate::ItemType;
using tovik_sf_core::gamestate::PetItemType;

// The static keeps the logger alive for the whole process, so the returned reference stays valid
// and the lookup by name happens once.
spdlog::logger& quest_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::quest");
  return *logger;
}

// Carries the structured decision lines, written only when diagnostic_logging is on.
spdlog::logger& quest_diag_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return *logger;
}

// The state's end times are whole seconds, so the clock is cut down to the same unit before the
// two are compared.
std::chrono::local_seconds quest_secs(LocalDateTime now) {
  return std::chrono::floor<std::chrono::seconds>(now);
}

bool quest_event(const GameState& state, Event event) {
  return state.specials.events.active.contains(event);
}

// Adds in 64 bits and caps the result at the 32-bit maximum, so a large price cannot wrap a good
// quest round to a tiny value: 4294967290 plus 10 gives 4294967295.
std::uint32_t quest_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{a} + b, std::numeric_limits<std::uint32_t>::max()));
}

// Silver plus whatever the item adds under the settings. With a full bag the item counts for
// nothing. For example, 500 silver and an item priced 200 give 700 with calc_gold_with_items on,
// but 500 when the bag is full.
std::uint32_t quest_gold_value(const Quest& quest, bool bag_full, const BotConfig& config) {
  std::uint32_t value = quest.base_silver;
  if (quest.item && !bag_full) {
    const auto& item = *quest.item;
    if (config.calc_gold_with_items) value = quest_add(value, item.price);
    if (config.calc_gem_with_items && item.gem_slot && item.gem_slot->filled)
      value = quest_add(value, item.gem_slot->filled->value);
    // A fruit gets a flat configured value on top of any price already added; 0 turns this off.
    if (config.quest_fruit_gold_value != 0 && item.typ.kind == ItemType::Kind::PetItem &&
        item.typ.pet_item.kind == PetItemType::Kind::Fruit)
      value = quest_add(value, config.quest_fruit_gold_value);
  }
  return value;
}

// Rule 3: a later entry replaces the best unless the best is greater.
std::size_t best_of(std::span<const std::size_t> list, const std::array<Quest, 3>& offers,
                    QuestPriority primary, QuestPriority secondary, bool bag_full, const BotConfig& config) {
  // The list must hold at least one index, since front() on an empty one is undefined. Callers
  // either check for that or pass quest_candidates, whose result is not empty. For equal offers in
  // {0, 2} the answer is 2.
  std::size_t best = list.front();
  for (std::size_t i = 1; i < list.size(); ++i)
    if (compare_quests(offers[best], offers[list[i]], primary, secondary, bag_full, config) != Order::Greater)
      best = list[i];
  return best;
}

// none_of is true for an empty range, so without the first test a backpack with no slots at all
// would be reported as full.
bool quest_bag_full(const GameState& state) {
  const auto& bag = state.character.backpack;
  return !bag.empty() &&
         std::none_of(bag.begin(), bag.end(), [](const auto& slot) { return !slot.has_value(); });
}

// Rounds down and stops at zero: 119 seconds left count as 1 minute, 59 seconds as 0, and a moment
// already past as 0 rather than a wrapped unsigned number.
std::uint32_t whole_minutes_until(std::chrono::local_seconds until, LocalDateTime now) {
  const auto left = std::chrono::floor<std::chrono::minutes>(until - now).count();
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// The quest run holds the character back: one line per reason at most every 30 minutes, and the
// reason for the cycle's task text, so a wait never goes unexplained.
void quest_waits(module_run::DayContext& day, std::string_view reason, std::string_view line,
                 std::string task) {
  // The throttle key joins character and reason, so one character's wait does not silence
  // another's, and a new reason is logged at once.
  if (day.regs.log_gate.log_throttled(fmt::format("{}|{}", day.key, reason), 30))
    quest_log().info("{}", line);
  // Noted on every call, even when the log line is held back, because run_quest clears the note at
  // the start of each run.
  day.regs.tavern.note_quest_wait(day.key, std::move(task));
}

}  // namespace

// --- quest choice ----------------------------------------------------------------------------------

double quest_value(const Quest& quest, QuestPriority priority, bool bag_full, const BotConfig& config) {
  // A quest without a length counts as one second long, which avoids a division by zero in the
  // rates below.
  const double length = quest.base_length == 0 ? 1.0 : static_cast<double>(quest.base_length);
  switch (priority) {
    // Silver per second: 3000 over 600 seconds is worth 5.0.
    case QuestPriority::Gold:
      return quest_gold_value(quest, bag_full, config) / length;
    // Negated so that shorter is greater: -300 beats -600. Values under this priority are
    // therefore below zero, which is why choose_quest_offer tests for v <= 0 before it applies a
    // percentage.
    case QuestPriority::Time:
      return -length;
    // Any other priority is rated by experience per second. Smart would land here too, so the
    // caller first resolves it into its two configured priorities.
    default:
      return quest.base_experience / length;
  }
}

// The secondary priority matters only when the primary gives exactly the same value for both.
Order compare_quests(const Quest& a, const Quest& b, QuestPriority primary, QuestPriority secondary,
                     bool bag_full, const BotConfig& config) {
  for (QuestPriority p : {primary, secondary}) {
    const double x = quest_value(a, p, bag_full, config), y = quest_value(b, p, bag_full, config);
    if (x < y) return Order::Less;
    if (x > y) return Order::Greater;
  }
  // The last tie-break favours the shorter quest, so with the same rates a 300 second quest is
  // Greater than one of 600. Equal means both values and the length match.
  if (a.base_length < b.base_length) return Order::Greater;
  if (a.base_length > b.base_length) return Order::Less;
  return Order::Equal;
}

// With the filter on, only offers without an item remain, unless each of the three carries one;
// then all three come back. The result is thus never empty, as best_of needs.
std::vector<std::size_t> quest_candidates(const std::array<Quest, 3>& offers, bool filter) {
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < offers.size(); ++i)
    if (!offers[i].item) plain.push_back(i);
  if (filter && !plain.empty()) return plain;
  return {0, 1, 2};
}

// Narrows the offers first, then settles the priorities, then tries keys and eggs, and last weighs
// the best offer against locations not yet visited today. The returned index points into the
// tavern's three offers.
std::size_t choose_quest_offer(module_run::DayContext& day, const GameState& state, bool bag_full) {
  const auto& offers = state.tavern.quests;
  // A copy, because the events below override quest_priority for this one choice and must leave
  // the character's settings alone.
  BotConfig config = day.config;
  const bool resource_event = quest_event(state, Event::FantasticFortressFestivity) ||
                              quest_event(state, Event::DaysOfDoomedSouls) ||
                              quest_event(state, Event::ForgeFrenzyFestival);
  // Depends on the resource event alone, so item quests are still filtered out when the gold event
  // decides the priority further down.
  const bool filter =
      config.skip_item_quests || (config.event_planner && config.event_resource_quests && resource_event);
  const auto candidates = quest_candidates(offers, filter);
  std::set<std::uint8_t> wanted;
  // An empty achievement list counts as not achieved yet, so the search for new locations stays on
  // until the state shows otherwise.
  if (config.achievement_engine_enabled && config.achievement_globetrotter &&
      (state.achievements.empty() || !state.achievements[0].achieved)) {
    const auto visited = day.regs.tavern.visited_locations_today(day.key);
    for (std::uint8_t l = 1; l <= 21; ++l)
      if (!visited.contains(l)) wanted.insert(l);
  }
  // The gold event comes first: if it runs together with a resource event, gold decides. The
  // experience event likewise keeps the resource event from forcing the shortest quest.
  if (config.event_planner && quest_event(state, Event::GloriousGoldGalore)) {
    config.quest_priority = QuestPriority::Gold;
  } else if (config.event_planner && config.event_resource_quests && resource_event &&
             !quest_event(state, Event::ExceptionalXPEvent)) {
    config.quest_priority = QuestPriority::Time;
    if (day.regs.log_gate.log_throttled(day.key + "|quest_resource_event", 60))
      quest_log().info(
          "Quest: a resource event runs, so the shortest quest without an item, fruit or hourglass");
  }
  // Smart brings its own pair of priorities; any other choice uses Time as its tie-break.
  const bool smart = config.quest_priority == QuestPriority::Smart;
  const QuestPriority primary = smart ? config.quest_smart_primary : config.quest_priority;
  const QuestPriority secondary = smart ? config.quest_smart_secondary : QuestPriority::Time;
  auto value = [&](std::size_t i) { return quest_value(offers[i], primary, bag_full, config); };

  // A dungeon key is taken whatever the quest is worth, while an egg has to come close enough to
  // the best offer. Only candidates are searched, so once the filter has dropped the item quests
  // this finds nothing.
  if (config.quest_prefer_keys_and_eggs) {
    std::vector<std::size_t> keys, eggs;
    for (std::size_t i : candidates)
      if (offers[i].item && offers[i].item->typ.kind == ItemType::Kind::DungeonKey) keys.push_back(i);
    std::optional<std::size_t> pick;
    if (!keys.empty()) {
      pick = best_of(keys, offers, primary, secondary, bag_full, config);
    } else {
      const double v = value(best_of(candidates, offers, primary, secondary, bag_full, config));
      for (std::size_t i : candidates) {
        const auto& item = offers[i].item;
        if (!item || item->typ.kind != ItemType::Kind::PetItem) continue;
        const auto kind = item->typ.pet_item.kind;
        if (kind != PetItemType::Kind::Egg && kind != PetItemType::Kind::SpecialEgg &&
            kind != PetItemType::Kind::GoldenEgg)
          continue;
        // An egg quest needs at least half the best value: against 4.0, a quest worth 2.0 passes
        // and one worth 1.9 does not. Below zero the test would turn round (half of -300 is -150,
        // which no candidate reaches), so there every egg qualifies.
        if (v <= 0 || value(i) >= 0.5 * v) eggs.push_back(i);
      }
      if (!eggs.empty()) pick = best_of(eggs, offers, primary, secondary, bag_full, config);
    }
    if (pick) {
      // Both lists hold only offers with an item, so the item can be read without a check.
      const bool key = offers[*pick].item->typ.kind == ItemType::Kind::DungeonKey;
      quest_log().info("Quest: taking the quest that carries {}", key ? "a dungeon key" : "a pet egg");
      return *pick;
    }
  }
  const std::size_t best = best_of(candidates, offers, primary, secondary, bag_full, config);
  const double v = value(best);
  // Under the Time priority v is negative and 95 percent of it would be above the best itself, so
  // the location search is left out.
  if (v <= 0 || wanted.empty()) return best;
  std::vector<std::size_t> qualify;
  // Gives up at most 5 percent of the value for a new location: with the best at 10.0, a quest
  // worth 9.6 qualifies and one worth 9.4 does not. The best offer qualifies as well if its own
  // location is unvisited.
  for (std::size_t i : candidates)
    if (value(i) >= 0.95 * v && wanted.contains(static_cast<std::uint8_t>(offers[i].location_id)))
      qualify.push_back(i);
  if (qualify.empty()) return best;
  return best_of(qualify, offers, primary, secondary, bag_full, config);
}

// --- skips and finishing ---------------------------------------------------------------------------

bool event_planner_allows_skip(const GameState& state, bool event_planner, LocalDateTime now) {
  // With the planner off there is nothing to save skips for, so they are allowed at any time.
  if (!event_planner) return true;
  if (quest_event(state, Event::ExceptionalXPEvent) || quest_event(state, Event::GloriousGoldGalore) ||
      quest_event(state, Event::EpicQuestExtravaganza))
    return true;
  // Outside the three events, skips are allowed only in the first hour of the server's day, up to
  // and including second 3600. The server's clock counts here, not the local one.
  return tovik_sf_core::gamestate::server_seconds_of_day(state.server_time_diff, now) <= 3600;
}

// Returns the first reason against a mushroom skip, or nothing if there is none. The user's own
// switch is tested first, so its reason wins over what the game offers or how many mushrooms are
// left.
std::optional<std::string> mushroom_skip_refusal(const BotConfig& config, const GameState& state) {
  if (!config.skip_quests_with_mush)
    return std::string(
        "\"skip quests with mushrooms\" is off. It is deliberately its own switch: the general \"skip "
        "quests\" must "
        "never authorise a real-money spend.");
  if (!state.tavern.mushroom_skip_allowed)
    return std::string("the game is not offering a mushroom skip for this quest");
  // Having exactly the reserve is already a refusal, as the skip would go below it: with a reserve
  // of 10, 10 in hand refuses and 11 allows.
  if (state.character.mushrooms <= config.min_mushrooms)
    return fmt::format(
        "the mushroom reserve blocks it: {} mushroom(s) in hand and the reserve keeps {}. Lower \"keep at "
        "least this "
        "many mushrooms\" to spend them here.",
        state.character.mushrooms, config.min_mushrooms);
  return std::nullopt;
}

// Without a skip the command collects a quest that is over, or ends one for free during the
// Piecework Party. Errors go back to the caller, except for the one refusal handled below.
ModuleResult finish_quest(module_run::DayContext& day, std::optional<TimeSkip> skip) {
  const auto rules = tovik_sf_core::wire::server_rules_for_url(day.session.server_url());
  auto sent = day.session.send(cmd::FinishQuest{skip});
  if (!sent) {
    const auto text = sent.error().to_string();
    // On servers with this rule the text can be a plain refusal rather than a lost session. It is
    // then read as "already finished" and the method carries on; elsewhere the same text stays an
    // error.
    if (!(rules.sessionid_invalid_may_be_a_refusal && text.find("sessionid invalid") != std::string::npos))
      return std::unexpected(sent.error());
    quest_log().debug("Quest: the server says this quest is already finished ({})", text);
  }
  // Such servers need a separate Update after the finish. It is also sent after the tolerated
  // refusal, and its failure fails the whole step.
  if (rules.quest_finish_needs_update) {
    if (auto update = day.session.send(cmd::Update{}); !update) return std::unexpected(update.error());
  }
  return {};
}

// Sends the hourglass skip and then checks from the state whether it took effect, since a
// successful send alone does not prove that. If the state is absent on either side, nothing is
// judged.
ModuleResult check_hourglass_skip(module_run::DayContext& day) {
  std::optional<std::uint32_t> before;
  if (auto* state = day.state()) before = state->tavern.quicksand_glasses;
  if (auto done = finish_quest(day, TimeSkip::Glass); !done) return done;
  if (auto* state = day.state(); state && before) {
    const auto after = state->tavern.quicksand_glasses;
    const auto& action = state->tavern.current_action;
    const bool running = action.kind == CurrentAction::Kind::Quest && action.busy_until &&
                         *action.busy_until > quest_secs(day.now());
    // Both signs are needed: the quest still runs and the count has not dropped. With 5 glasses
    // before and 5 after on a running quest the skip is marked as failed, and later runs read that
    // mark before they try again or buy.
    if (running && after >= *before) {
      quest_log().info(
          "Quest: the hourglass skip took no hourglass ({} before, {} after); not trying it again for an "
          "hour",
          *before, after);
      day.regs.tavern.mark_hourglass_skip_failed(day.key);
    }
  }
  return {};
}

namespace {

// Facts read before StartQuest goes out. skip_fresh_quest decides from them, because the start
// itself changes the state they came from.
struct StartSnapshot {
  std::uint32_t minutes = 0;
  std::uint32_t glasses = 0;
  bool enabled = false;
  // Empty means that nothing spoke against a mushroom skip; otherwise it holds the reason.
  std::optional<std::string> mushroom_refusal;
  std::uint32_t mushrooms = 0;
  bool piecework = false;
};

// The minimum is inclusive and 0 switches it off: with 10 set, a wait of 10 minutes passes and one
// of 9 does not.
bool meets_min(const BotConfig& config, std::uint32_t minutes) {
  return config.skip_quests_hourglass_minutes == 0 || minutes >= config.skip_quests_hourglass_minutes;
}

// Covers the hourglass skips of quests. Either switch is enough, but the event planner can still
// hold them back; mushroom skips go by mushroom_skip_refusal instead.
bool skips_enabled(module_run::DayContext& day, const GameState& state) {
  return (day.config.skip_quests || day.config.skip_quests_with_hourglass) &&
         event_planner_allows_skip(state, day.config.event_planner, day.now());
}

// Counts the quest only if the result is a success and passes it on unchanged, so callers can
// return the call directly.
ModuleResult tallied(module_run::DayContext& day, ModuleResult result) {
  if (result) session_tally::add(day.key, session_tally::TallyKind::QuestCompleted);
  return result;
}

// A mushroom skip the refusal table allows still asks the guard for the one mushroom.
bool guard_grants_mushroom(module_run::DayContext& day, const GameState& state) {
  return day.regs.mushroom_guard.mushroom_guard(mushroom_budget::mushroom_state_of(state), day.config,
                                                day.key, 1);
}

// Tries to shorten a quest that is still running: an hourglass first, buying some if allowed and
// none are left, then a mushroom. Doing nothing is a success too, and the quest simply runs on.
ModuleResult skip_running_quest(module_run::DayContext& day, std::chrono::local_seconds busy_until) {
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  const std::uint32_t remaining = whole_minutes_until(busy_until, day.now());
  const bool min = meets_min(c, remaining);
  const bool enabled = skips_enabled(day, *state);
  // Counted for the log lines alone. What decides about a skip is the usable counter in the
  // tavern, not the items in the bag.
  const auto inv =
      std::count_if(state->character.backpack.begin(), state->character.backpack.end(),
                    [](const auto& s) { return s && s->typ.kind == ItemType::Kind::QuickSandGlass; });
  quest_log().debug(
      "Quest: hourglass gate: enabled={} (skip_quests={} skip_with_hg={}) meets_min={} (need>={}m, "
      "remaining={}m) "
      "counter={} inventory={}",
      enabled, c.skip_quests, c.skip_quests_with_hourglass, min, c.skip_quests_hourglass_minutes, remaining,
      state->tavern.quicksand_glasses, inv);
  if (enabled && min && state->tavern.quicksand_glasses == 0 && inv > 0)
    quest_log().warn(
        "Quest: {} hourglass item(s) are in the inventory but the usable counter is 0. They must be "
        "applied/opened "
        "before they can skip waits",
        inv);
  // A recent failed attempt blocks both the purchase and the skip, so no glasses are bought for a
  // skip that would not be tried.
  const bool failed = day.regs.tavern.hourglass_skip_failed_recently(day.key);
  if (server_shop::web_shop_purchase_enabled(day.session.server_url(), c,
                                             server_shop::ShopKind::Hourglasses) &&
      min && enabled && !failed && state->tavern.quicksand_glasses == 0) {
    // A true result ends the run here, and a later one sees the new counter. Otherwise a requested
    // stop is honoured before anything else is sent, and the state is fetched again because the
    // shop call may have changed it.
    if (server_shop::run_server_shop(day, server_shop::ShopKind::Hourglasses)) return {};
    if (day.stop.stop_requested()) return std::unexpected(tovik_sf_core::GameError::cancelled());
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }
  // With no glass left this only leaves a debug line and falls through to the mushroom check.
  if (enabled && min && !failed) {
    if (state->tavern.quicksand_glasses == 0) {
      quest_log().debug("Quest: hourglass skip enabled but no hourglasses available");
    } else {
      quest_log().info("Quest: skipping {}m wait with hourglass ({} left)", remaining,
                       state->tavern.quicksand_glasses);
      return tallied(day, check_hourglass_skip(day));
    }
  }
  if (auto reason = mushroom_skip_refusal(c, *state)) {
    quest_log().debug("Quest: mushroom skip: {}", *reason);
    // The first two refusals are excluded here, so the only one that reaches the info log is the
    // mushroom reserve, at most once an hour.
    if (c.skip_quests_with_mush && state->tavern.mushroom_skip_allowed &&
        day.regs.log_gate.log_throttled(day.key + "|pilz_warum", 60))
      quest_log().info("Quest: not skipping with a mushroom: {}", *reason);
    return {};
  }
  if (!guard_grants_mushroom(day, *state)) return {};
  quest_log().info("Quest: skipping {}m wait with mushroom (have {})", remaining, state->character.mushrooms);
  return tallied(day, finish_quest(day, TimeSkip::Mushroom));
}

// Takes the snapshot by value since a purchase updates its glass count. The cheapest way is tried
// first: the free finish, then an hourglass, then a mushroom.
ModuleResult skip_fresh_quest(module_run::DayContext& day, StartSnapshot snap) {
  const auto& c = day.config;
  const bool failed = day.regs.tavern.hourglass_skip_failed_recently(day.key);
  // The free finish hangs on skip_quests alone. Neither the minimum length nor the event planner
  // holds it back, as it costs nothing.
  const bool free_skip = c.skip_quests && snap.piecework;
  if (!free_skip && meets_min(c, snap.minutes) &&
      server_shop::web_shop_purchase_enabled(day.session.server_url(), c,
                                             server_shop::ShopKind::Hourglasses) &&
      snap.enabled && !failed && snap.glasses == 0) {
    // Reads the counter again instead of assuming a number, so glasses that have arrived can be
    // used on this same quest.
    if (server_shop::run_server_shop(day, server_shop::ShopKind::Hourglasses))
      snap.glasses = day.state() ? day.state()->tavern.quicksand_glasses : 0;
    if (day.stop.stop_requested()) return std::unexpected(tovik_sf_core::GameError::cancelled());
  }
  if (free_skip) {
    quest_log().info("Quest: skipping freshly-started quest for free (Piecework Party)");
    return tallied(day, finish_quest(day, std::nullopt));
  }
  if (snap.enabled && meets_min(c, snap.minutes) && snap.glasses > 0 && !failed) {
    quest_log().info("Quest: skipping freshly-started {}m quest with hourglass ({} left)", snap.minutes,
                     snap.glasses);
    return tallied(day, check_hourglass_skip(day));
  }
  // The snapshot says whether a mushroom may be used, but the guard is asked with the current
  // state, because the start and the shop may have changed it.
  if (!snap.mushroom_refusal) {
    auto* state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    if (!guard_grants_mushroom(day, *state)) return {};
    quest_log().info("Quest: skipping freshly-started quest with mushroom (have {})", snap.mushrooms);
    return tallied(day, finish_quest(day, TimeSkip::Mushroom));
  }
  return {};
}

}  // namespace

// --- expeditions -----------------------------------------------------------------------------------

std::size_t choose_expedition_offer(std::span<const tovik_sf_core::gamestate::AvailableExpedition> offers,
                                    const BotConfig& config) {
  using tovik_sf_core::gamestate::ExpeditionSpecial;
  // With no offers the answer is still index 0, so callers must compare it with the size before
  // they read an offer.
  if (offers.empty()) return 0;
  auto first_special = [&](ExpeditionSpecial special) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < offers.size(); ++i)
      if (offers[i].special == special) return i;
    return std::nullopt;
  };
  // An egg goes before the daily task, and both go before the length preference. Among several
  // offers with the same special, the first wins.
  if (config.expedition_prefer_egg)
    if (auto i = first_special(ExpeditionSpecial::Egg)) return *i;
  if (config.expedition_prefer_daily_task)
    if (auto i = first_special(ExpeditionSpecial::DailyTask)) return *i;
  std::size_t pick = 0;
  // Ties fall differently: Short keeps the first of equals and Long takes the last. With costs of
  // 600, 900 and 900 seconds, Short picks index 0 and Long picks index 2.
  switch (config.expedition_preference) {
    case config::ExpeditionPreference::Short:
      for (std::size_t i = 1; i < offers.size(); ++i)
        if (offers[i].thirst_for_adventure_sec < offers[pick].thirst_for_adventure_sec) pick = i;
      return pick;
    case config::ExpeditionPreference::Long:
      for (std::size_t i = 1; i < offers.size(); ++i)
        if (offers[i].thirst_for_adventure_sec >= offers[pick].thirst_for_adventure_sec) pick = i;
      return pick;
    default:
      return 0;
  }
}

std::pair<std::size_t, std::string_view> choose_encounter(
    const tovik_sf_core::gamestate::Expedition& expedition,
    std::span<const tovik_sf_core::gamestate::ExpeditionEncounter> encounters,
    config::ExpeditionStrategy strategy) {
  // Index 0 is returned here without an encounter behind it, so the caller checks the bounds
  // before reading.
  if (encounters.empty()) return {0, "strategy"};
  const bool target_open = expedition.target_current < expedition.target_amount;
  // Finds the accepted encounter with the most heroism, the later one on a tie, or nothing if none
  // is accepted.
  auto largest = [&](auto&& accept) -> std::optional<std::size_t> {
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < encounters.size(); ++i)
      if (accept(encounters[i]) && (!pick || encounters[i].heroism >= encounters[*pick].heroism)) pick = i;
    return pick;
  };
  // While the target amount is not reached, an encounter of the target type beats every strategy,
  // the guide's included.
  if (target_open)
    if (auto i = largest([&](const auto& e) { return e.typ == expedition.target_thing; }))
      return {*i, "matches_expedition_target"};
  switch (strategy) {
    case config::ExpeditionStrategy::Guide: {
      expedition_plan::PlanContext context;
      context.items = expedition.items;
      context.target = expedition.target_thing;
      context.target_open = target_open;
      // Floors left up to the tenth, plus the current one while it is in stage 1, then held
      // between 1 and 10. Floor 4 in stage 1 gives 6 + 1 = 7; floor 0 in stage 1 gives 11 and is
      // cut to 10; floor 10 in a later stage gives 0 and is raised to 1.
      int remaining = std::max(10 - int{expedition.current_floor}, 0) + (expedition.floor_stage == 1 ? 1 : 0);
      context.remaining = static_cast<std::uint8_t>(std::clamp(remaining, 1, 10));
      return {expedition_plan::choose_encounter_by_plan(encounters, context), "guide_ranking"};
    }
    case config::ExpeditionStrategy::Gold:
      // Considers only types numbered up to 999. If there are none, the case falls through to the
      // plain choice by heroism.
      if (auto i = largest([](const auto& e) { return static_cast<std::uint16_t>(e.typ) <= 999; }))
        return {*i, "strategy"};
      [[fallthrough]];
    default:
      // The list is not empty at this point and the test accepts everything, so there is a value
      // to dereference.
      return {*largest([](const auto&) { return true; }), "strategy"};
  }
}

// Each lower bound is inclusive: 20 gives one star, 30 two and 40 three. Used for the log line of
// a collected expedition.
std::uint32_t hero_stars(std::int32_t heroism) {
  if (heroism > 39) return 3;
  if (heroism > 29) return 2;
  if (heroism >= 20) return 1;
  return 0;
}

namespace {

// Starts the configured choice of expedition. With switch_first the tavern is first set to
// expeditions, and a failure there stops the start.
ModuleResult start_expedition(module_run::DayContext& day, bool switch_first) {
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& available = state->tavern.expeditions.available;
  const std::size_t index = choose_expedition_offer(available, day.config);
  const std::uint32_t cost = index < available.size() ? available[index].thirst_for_adventure_sec : 0;
  // Taken before the start, while the offer and the thirst are still as they were, and handed back
  // to beer afterwards together with the mushroom counts.
  const auto note = beer::expedition_note(day, *state, index);
  if (switch_first) {
    if (auto sent =
            day.session.send(cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferExpeditions});
        !sent)
      return std::unexpected(sent.error());
  }
  quest_log().info("Quest: starting expedition {}/{} (thirst cost: {}s, pos: {})", index + 1,
                   available.size(), cost, index);
  // Read after the preference switch, so that the before and after counts enclose the start
  // command alone.
  const std::uint32_t before = day.state() ? day.state()->character.mushrooms : 0;
  if (auto sent = day.session.send(cmd::ExpeditionStart{index}); !sent) return std::unexpected(sent.error());
  beer::note_expedition_started(day, note, before, day.state() ? day.state()->character.mushrooms : before);
  return {};
}

// Ended means the run is over; ToQuestStart tells run_quest to go on with its later branches
// because no expedition is under way.
enum class Handed { Ended, ToQuestStart };

// The expedition run: at most 12 passes, one command each.
std::expected<Handed, tovik_sf_core::GameError> play_expedition(module_run::DayContext& day, bool thirst) {
  using Kind = ExpeditionStage::Kind;
  const auto& c = day.config;
  quest_log().debug("Quest: expedition active, checking stage");
  // State and clock are read anew on each pass, as the previous command has moved the expedition
  // on. The limit keeps a stage that does not advance from looping forever.
  for (int pass = 0; pass < 12; ++pass) {
    auto* state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
    if (state->tavern.current_action.kind != CurrentAction::Kind::Expedition) break;
    const auto now = day.now();
    const auto& exp = state->tavern.expeditions;
    // The tavern is in expedition mode but nothing is active. A new one starts only with the
    // setting on, the event running, an offer there and thirst left; otherwise control goes back
    // to run_quest.
    if (!exp.active) {
      if (c.auto_expedition && tovik_sf_core::gamestate::expedition_event_running(exp, now) &&
          !exp.available.empty() && thirst) {
        const std::size_t index = choose_expedition_offer(exp.available, c);
        const auto note = beer::expedition_note(day, *state, index);
        const std::uint32_t before = state->character.mushrooms;
        if (auto sent = day.session.send(cmd::ExpeditionStart{index}); !sent)
          return std::unexpected(sent.error());
        beer::note_expedition_started(day, note, before,
                                      day.state() ? day.state()->character.mushrooms : before);
        continue;
      }
      return Handed::ToQuestStart;
    }
    const auto& active = *exp.active;
    const auto stage = tovik_sf_core::gamestate::expedition_stage(active, now);
    std::expected<void, tovik_sf_core::GameError> sent;
    switch (stage.kind) {
      case Kind::Rewards: {
        // The first reward is the default. Only the Guide strategy looks further, for the first
        // mushroom reward with an amount above zero.
        std::size_t index = 0;
        if (c.expedition_strategy == config::ExpeditionStrategy::Guide)
          for (std::size_t i = 0; i < stage.rewards.size(); ++i)
            if (stage.rewards[i].typ.kind == tovik_sf_core::gamestate::RewardType::Kind::Mushrooms &&
                stage.rewards[i].amount != 0) {
              index = i;
              break;
            }
        if (index != 0)
          quest_log().info("Expedition: taking the mushroom at the halfway reward (choice {})", index + 1);
        sent = day.session.send(cmd::ExpeditionPickReward{index});
        break;
      }
      // An unknown stage is treated like the boss: a continue is sent, and the next pass looks at
      // what came of it.
      case Kind::Boss:
      case Kind::Unknown:
        sent = day.session.send(cmd::ExpeditionContinue{});
        break;
      case Kind::Encounters: {
        const auto [index, reason] = choose_encounter(active, stage.encounters, c.expedition_strategy);
        const std::int32_t heroism = index < stage.encounters.size() ? stage.encounters[index].heroism : 0;
        quest_log().debug("Expedition: Picking encounter {}/{} (heroism: {}, reason: {})", index + 1,
                          stage.encounters.size(), heroism, reason);
        if (c.diagnostic_logging) {
          using tovik_sf_core::gamestate::ExpeditionThing;
          const auto thing =
              index < stage.encounters.size() ? stage.encounters[index].typ : ExpeditionThing::Unknown;
          const std::string thing_text =
              thing == ExpeditionThing::Unknown
                  ? std::string("None")
                  : fmt::format("Some({})", tovik_sf_core::gamestate::name_of(thing));
          quest_diag_log().info(
              "[DECIDE {}] {}", "quest",
              fmt::format(
                  "action=pick_encounter pos={}/{} typ={} heroism={} target={} progress={}/{} reason={}",
                  index + 1, stage.encounters.size(), thing_text, heroism,
                  tovik_sf_core::gamestate::name_of(active.target_thing), active.target_current,
                  active.target_amount, reason));
        }
        sent = day.session.send(cmd::ExpeditionPickEncounter{index});
        // The fight is recorded from the state after the pick, and only if the command went
        // through.
        if (sent)
          if (auto* after = day.state())
            tovik_sf_lib::battle_history::record_fight(&*after, day.key,
                                                       tovik_sf_lib::battle_history::BattleKind::Expedition,
                                                       "Expedition", nullptr, "Expedition Encounter");
        break;
      }
      case Kind::Waiting: {
        // The wait may have run out already; then a plain continue is enough and no glass or
        // mushroom is spent.
        if (stage.waiting_until <= quest_secs(now)) {
          sent = day.session.send(cmd::ExpeditionContinue{});
          break;
        }
        const std::uint32_t remaining = whole_minutes_until(stage.waiting_until, now);
        // The same conditions as for quests, applied to this wait: a skip switch, the event
        // planner and the minimum, where 0 lets any wait pass.
        const bool h = (c.skip_quests || c.skip_quests_with_hourglass) &&
                       event_planner_allows_skip(*state, c.event_planner, now) &&
                       c.skip_quests_hourglass_minutes <= remaining;
        // Mushrooms have their own switch for expeditions and are not bound by the minimum or the
        // planner, but the guard must still grant one.
        const bool m = c.use_mushrooms_expedition && guard_grants_mushroom(day, *state);
        if (h && state->tavern.quicksand_glasses > 0) {
          quest_log().info("Expedition: skipping {}m wait with hourglass", remaining);
          sent = day.session.send(cmd::ExpeditionSkipWait{TimeSkip::Glass});
        } else if (m) {
          sent = day.session.send(cmd::ExpeditionSkipWait{TimeSkip::Mushroom});
        } else {
          // Nothing may shorten the wait, so the run ends and a later one takes the expedition up
          // again.
          return Handed::Ended;
        }
        break;
      }
      case Kind::Finished: {
        // Both numbers are copied before the collecting command, since the active expedition they
        // are read from ends with it.
        const std::uint32_t before = state->character.mushrooms;
        const std::int32_t heroism = active.heroism;
        sent = day.session.send(cmd::ExpeditionContinue{});
        // Checked here because the continue at the end of this case jumps past the common check
        // below the switch.
        if (!sent) return std::unexpected(sent.error());
        // Taken only after the collection has succeeded, so an error before this point leaves the
        // pending mark for another run.
        const auto mark = day.regs.tavern.take_thirst_mark_pending(day.key);
        // The extra Update refreshes the state; its result is dropped on purpose, as the
        // expedition is already collected and a failure here should not turn that into an error.
        if (mark && c.expedition_mark_extra_beers != 0) (void)day.session.send(cmd::Update{});
        auto* now_state = day.state();
        const std::uint32_t after = now_state ? now_state->character.mushrooms : before;
        const std::uint32_t spent = now_state ? beer::thirst_spent_today(day, *now_state) / 60 : 0;
        const auto hero = fmt::format("{} ({} stars)", heroism, hero_stars(heroism));
        if (mark)
          quest_log().info(
              "Expedition: collected the run that passed the {} thirst mark: mushrooms {} -> {}, heroism {}, "
              "thirst "
              "spent today {}",
              *mark, before, after, hero, spent);
        else
          quest_log().info(
              "Quest: expedition finished and collected: heroism {}, mushrooms {} -> {}, thirst spent today "
              "{}",
              hero, before, after, spent);
        // Goes round again, so the next expedition can start within the same run if thirst and
        // offers allow it.
        continue;
      }
    }
    if (!sent) return std::unexpected(sent.error());
  }
  // Reached after twelve passes, or once the current action is no longer an expedition; either way
  // the rest is left to a later run.
  return Handed::Ended;
}

// Picks an offer, deals with a full bag and only then starts the quest, followed at once by the
// skip check. With switch_to_quests the tavern's preference is changed just before the start.
ModuleResult quest_start(module_run::DayContext& day, bool switch_to_quests) {
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  const bool full = quest_bag_full(*state);
  const std::size_t index = choose_quest_offer(day, *state, full);
  if (full) {
    switch (c.tavern_inventory_full) {
      case config::TavernInventoryFull::Wait:
        quest_waits(day, "quest_waits_bag", "Quest: inventory full: waiting for space (Wait mode)",
                    "Quest: the bag is full (\"Inventory full\" is Wait)");
        return {};
      // Ignore starts the quest in spite of the full bag; the item then added nothing to the
      // quest's value when it was chosen.
      case config::TavernInventoryFull::Ignore:
        break;
      default:
        // After a recent refusal the shift is not tried again for now; the break leads on to the
        // quest, even over the full bag.
        if (day.regs.tavern.town_watch_closed_recently(day.key)) {
          quest_log().debug("Quest: inventory full, but the town watch is not open yet");
          break;
        }
        const auto hours =
            quest_city_guard_hours(*state, c.event_planner, c.event_city_guard, c.cityguard_hours, day.now());
        auto sent = module_run::send_with_line(day.session, cmd::StartWork{hours}, [&] {
          quest_log().info("Quest: inventory full, working city guard {}h instead", hours);
        });
        // Held, no shift went out: the run ends without a line, and without a quest over the full bag
        // instead; a held start is no refusal, so the town watch is not marked closed.
        if (module_run::held(sent)) return std::unexpected(sent.error());
        // The refusal is noted so that later runs take the branch above instead of asking for a
        // shift again and again.
        if (!sent) {
          cityguard::note_town_watch_closed(day, sent.error());
          return std::unexpected(sent.error());
        }
        return {};
    }
  }
  const auto& offer = state->tavern.quests[index];
  // Filled before any command is sent; see StartSnapshot.
  StartSnapshot snap;
  snap.minutes = offer.base_length / 60;
  snap.glasses = state->tavern.quicksand_glasses;
  snap.enabled = skips_enabled(day, *state);
  snap.mushroom_refusal = mushroom_skip_refusal(c, *state);
  snap.mushrooms = state->character.mushrooms;
  snap.piecework = quest_event(*state, Event::PieceworkParty);
  const auto location = static_cast<std::uint8_t>(offer.location_id);
  if (switch_to_quests) {
    if (auto sent = day.session.send(cmd::SetQuestsInsteadOfExpeditions{ExpeditionSetting::PreferQuests});
        !sent)
      return std::unexpected(sent.error());
  }
  day.regs.tavern.mark_location_visited(day.key, location);
  if (auto sent = day.session.send(cmd::StartQuest{index, full}); !sent) return std::unexpected(sent.error());
  return skip_fresh_quest(day, std::move(snap));
}

}  // namespace

// --- the run ---------------------------------------------------------------------------------------

std::uint8_t quest_city_guard_hours(const GameState& state, bool event_planner, bool event_city_guard,
                                    std::uint8_t hours, LocalDateTime now) {
  // The configured shift length is forced into 1 to 10 hours, so a setting of 0 still gives one
  // hour.
  const std::uint8_t h = std::clamp<std::uint8_t>(hours, 1, 10);
  const auto& ends = state.specials.events.ends;
  if (event_planner && event_city_guard && quest_event(state, Event::GloriousGoldGalore) && ends) {
    const auto s = std::chrono::floor<std::chrono::seconds>(*ends - now).count();
    // Shortens the shift to whole hours that end at least five minutes before the gold event does.
    // With 4 hours left, (240 - 5) / 60 gives 3. Below 3900 seconds not even one hour would fit,
    // so the configured length stands.
    if (s >= 3900) return static_cast<std::uint8_t>(std::min<std::int64_t>(h, (s / 60 - 5) / 60));
  }
  return h;
}

// Says whether thirst from the web shop is wanted: questing is on, none is left, and the tavern
// cannot sell another beer. That is so when mushrooms may not be spent, silver is below 100 or the
// day's allowance is used up, such as 5 drunk of 5.
bool thirst_purchase_due(module_run::DayContext& day, const GameState& state) {
  if (!day.config.auto_quest || state.tavern.thirst_for_adventure_sec != 0) return false;
  // If the reserve is ignored for beer, the guard is not asked at all.
  const bool may = day.config.beer_ignores_mushroom_reserve || guard_grants_mushroom(day, state);
  return !(may && state.character.silver >= 100 &&
           beer::beer_allowance(day, state) > state.tavern.beer_drunk);
}

ModuleResult run_quest(module_run::DayContext& day) {
  (void)day.regs.tavern.take_quest_wait(day.key);  // a reason counts for the run that found it
  auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto& c = day.config;
  // Read once at the start; play_expedition and the purchase check at the end both go by this
  // value.
  const bool thirst = state->tavern.thirst_for_adventure_sec > 0;
  const auto now = day.now();
  const auto& action = state->tavern.current_action;
  // The allowance and the texts are worked out only when debug lines are really written.
  if (quest_log().should_log(spdlog::level::debug)) {
    const bool idle = state->tavern.is_idle(now);
    const bool expedition = action.kind == CurrentAction::Kind::Expedition;
    // The action's whole debug form, so a new quest or a moved end also counts as a change.
    const auto action_text = text_forms::current_action_debug(action);
    // Thirst enters as yes or no, so the summary does not change with every second used up.
    // Silver, mushrooms and beer are left out too: they are printed but do not trigger a new line.
    const auto summary = fmt::format("{}|{}|{}|{}", idle, action_text, expedition, thirst);
    const auto allowance = beer::beer_allowance(day, *state);
    if (day.regs.log_gate.log_on_change(day.key, summary))
      quest_log().debug(
          "Quest: thirst={}s idle={} action={} silver={} mushrooms={} beer_drunk={} limit={} expedition={}",
          state->tavern.thirst_for_adventure_sec, idle, action_text, state->character.silver,
          state->character.mushrooms, state->tavern.beer_drunk, allowance, expedition);
  }
  // The shift has the character to itself: whatever finish_city_guard_shift reports, the run ends
  // here and nothing else is started.
  if (action.kind == CurrentAction::Kind::CityGuard) {
    auto collected = cityguard::finish_city_guard_shift(day);
    if (!collected) return std::unexpected(collected.error());
    return {};
  }
  if (action.kind == CurrentAction::Kind::Expedition) {
    auto handed = play_expedition(day, thirst);
    if (!handed) return std::unexpected(handed.error());
    if (*handed == Handed::Ended) return {};
    // The expedition code may have sent commands before handing back, so the state is fetched
    // again before the later branches use it.
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }
  if (state->tavern.current_action.kind == CurrentAction::Kind::Quest) {
    // A quest without an end time counts as finished now, so it is collected rather than waited
    // for.
    const auto busy = state->tavern.current_action.busy_until.value_or(quest_secs(now));
    if (busy <= quest_secs(now)) {
      if (auto done = finish_quest(day, std::nullopt); !done) return done;
      session_tally::add(day.key, session_tally::TallyKind::QuestCompleted);
      if (auto* after = day.state())
        tovik_sf_lib::battle_history::record_fight(&*after, day.key,
                                                   tovik_sf_lib::battle_history::BattleKind::Quest, "Quest",
                                                   nullptr, "Quest Monster");
      return {};
    }
    // Tested before skip_running_quest, so no hourglass or mushroom is spent on a quest the event
    // ends for free.
    if (c.skip_quests && quest_event(*state, Event::PieceworkParty)) {
      quest_log().info("Quest: finishing quest for free (Piecework Party event)");
      return tallied(day, finish_quest(day, std::nullopt));
    }
    return skip_running_quest(day, busy);
  }
  const bool idle = state->tavern.is_idle(now);
  // Every path in this block returns, so the beer and shop steps below are reached only without
  // thirst or when the character is not idle.
  if (idle && thirst) {
    const auto& tavern = state->tavern;
    const auto minute =
        std::chrono::floor<std::chrono::minutes>(now - std::chrono::floor<std::chrono::days>(now)).count();
    // The start time is in minutes after midnight, compared with day.now(): 570 means 09:30, and
    // at 09:29 (minute 569) the run still holds. With 0 nothing is held.
    if (static_cast<std::uint32_t>(minute) < c.tavern_quest_start) {
      const auto start =
          fmt::format("{:02}:{:02}", c.tavern_quest_start / 60 % 24, c.tavern_quest_start % 60);
      quest_waits(
          day, "quest_waits_start",
          fmt::format("Quest: holding the day's motivation until the configured start time ({})", start),
          fmt::format("Quest: holding the thirst until {} (Quest Start Time)", start));
      return {};
    }
    const auto rules = tovik_sf_core::wire::server_rules_for_url(day.session.server_url());
    // True only if all thirteen low bits are set; a single missing one keeps the limits below in
    // force.
    const bool mirror = (state->character.mirror & 0x1FFF) == 0x1FFF;
    if (rules.one_thing_at_a_time && !mirror) {
      // A free fight alone is not enough: the registry must also agree to wait, and once it
      // declines the quest goes ahead although the fight is still open.
      if (c.auto_arena && arena_fight_free(*state, now) &&
          day.regs.tavern.quest_waits_for_arena(day.key, state->arena.fights_for_xp)) {
        quest_waits(
            day, "quest_waits_arena",
            "Quest: waiting: an arena fight is free and this world allows one thing at a time, so the "
            "arena goes first. Questing resumes once it has had its turn.",
            "Quest: a free arena fight goes first on this world");
        return {};
      }
      // The arena no longer holds the quest back, so its wait is reset before the dungeon gets the
      // same question.
      day.regs.tavern.clear_arena_wait(day.key);
      if (c.auto_dungeon && dungeon_fight_free(day, *state) &&
          day.regs.tavern.quest_waits_for_dungeon(day.key)) {
        quest_waits(
            day, "quest_waits_dungeon",
            "Quest: waiting: a dungeon fight is free and this world allows one thing at a time, so the "
            "dungeon goes first. Questing resumes once it has had its turn.",
            "Quest: a free dungeon fight goes first on this world");
        return {};
      }
    }
    // Full thirst and no beer drunk: only then is a change of the tavern's preference attempted.
    const bool fresh = tavern.thirst_for_adventure_sec == beer::kFreshThirst && tavern.beer_drunk == 0;
    const bool startable = c.auto_expedition &&
                           tovik_sf_core::gamestate::expedition_event_running(tavern.expeditions, now) &&
                           !tavern.expeditions.available.empty();
    const bool prefer_quests = tavern.questing_preference == ExpeditionSetting::PreferQuests;
    // Choosing expeditions over the tavern's own setting needs a fresh day. Otherwise the setting
    // is followed: quests if it prefers them, an expedition if not.
    if (startable && fresh && c.tavern_prefer_expedition) return start_expedition(day, prefer_quests);
    if (startable) return prefer_quests ? quest_start(day, false) : start_expedition(day, false);
    if (prefer_quests) return quest_start(day, false);
    // No expedition can be started and the tavern is set to expeditions, but the day is still
    // fresh, so the switch to quests goes out first.
    if (fresh) return quest_start(day, true);
    // The reasons are tested from the user's setting to the game's offer, so the text names the
    // first obstacle.
    const std::string_view why =
        !c.auto_expedition ? "expeditions are switched off here (Auto Expedition)"
        : !tovik_sf_core::gamestate::expedition_event_running(tavern.expeditions, now)
            ? "the game runs no expeditions at the moment"
            : "none is on offer";
    quest_waits(
        day, "quest_waits_expedition_mode",
        fmt::format("Quest: server is in expedition mode but no expedition is startable and the "
                    "preference can't be changed yet: waiting instead of forcing a quest ({}; the game "
                    "lets the tavern go back to quests only on a fresh day, with 100 minutes of thirst "
                    "and no beer drunk, and today {})",
                    why,
                    tavern.beer_drunk > 0 ? fmt::format("{} beer(s) are drunk", tavern.beer_drunk)
                                          : fmt::format("{} minute(s) of thirst are left",
                                                        tavern.thirst_for_adventure_sec / 60)),
        fmt::format("Quest: the game's tavern is set to expeditions and {}", why));
    return {};
  }
  if (idle) {
    // A held beer ends the run as well: the web shop's thirst elixir does not go in its place.
    auto bought = beer::beer_step(day);
    if (!bought) return std::unexpected(bought.error());
    if (*bought) return {};
    state = day.state();
    if (!state) return std::unexpected(module_run::no_state());
  }
  // Idle is tested again with a new clock reading, as the beer step may have changed the state.
  // The shop's result is ignored, since having bought nothing is no failure.
  if (state->tavern.is_idle(day.now()) && !thirst &&
      server_shop::web_shop_purchase_enabled(day.session.server_url(), c, server_shop::ShopKind::Thirst) &&
      thirst_purchase_due(day, *state))
    (void)server_shop::run_server_shop(day, server_shop::ShopKind::Thirst);
  // A stop while the shop was asked ends the run as dropped, not as a success.
  if (day.stop.stop_requested()) return std::unexpected(tovik_sf_core::GameError::cancelled());
  return {};
}

// Wraps run_quest for the engine; the predicate ties the module to auto_quest.
std::unique_ptr<ModuleFuture> quest_module(const RunContext& context, const BotConfig& config) {
  return module_run::locked_run(
      context, config, [](const BotConfig& c) { return c.auto_quest; }, run_quest);
}

}  // namespace tovik_sf_lib::bot::quest
