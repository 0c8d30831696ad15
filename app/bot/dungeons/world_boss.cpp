/*
 * Plays one character's world-boss run: gate, join, chests, catapult, aim, ammunition, then
 * upgrade purchases or shop rerolls. run_world_boss fixes the order and enters the session through
 * env.with_session, each step answering with a WbStep that tells it to end, pause, wait or go on.
 * The loop calls wb_iteration, which returns after its first action so that the next pass reads
 * the changed state. WorldBossMarks keeps cooldowns between runs by character key, while WbRun
 * holds what belongs to one run. Mushroom balances are compared around each upgrade purchase and
 * reroll, and a drop sets a latch that stops both.
 */
#include "app/bot/dungeons/world_boss.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "app/bot/dungeons/event_marks.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/registries.hpp"
#include "core/command/command.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::world_boss {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::GameError;
using Segment = gs::WorldBossSegment;

// The log texts about leaving the shop alone and skipping daily chests spell out 10m and 30m as
// literals, so a changed window needs its text changed too.
constexpr std::chrono::seconds kWbProbeWindow{600};
constexpr std::chrono::seconds kWbShopAloneWindow{600};
constexpr std::chrono::seconds kWbChestSkipWindow{1'800};
constexpr std::chrono::seconds kWbRerollWindow{3'600};
constexpr std::chrono::seconds kWbShortOfResources{300};
constexpr std::chrono::seconds kWbOtherRefusal{600};

spdlog::logger& wb_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::world_boss");
  return *logger;
}

// Rounds down, so a window of 600 seconds is still running at 599.9 and over at exactly 600.
std::int64_t wb_whole_secs(std::chrono::steady_clock::duration d) {
  return std::chrono::floor<std::chrono::seconds>(d).count();
}

}  // namespace

// --- registries ------------------------------------------------------------------------------------

bool WorldBossMarks::within(const std::unordered_map<std::string, Instant>& marks, std::string_view key,
                            std::chrono::seconds window) const {
  // The caller must hold the mutex that guards the map it passes. A mark later than the present
  // counts as inside the window, and a key without a mark as outside.
  const auto it = marks.find(std::string(key));
  if (it == marks.end()) return false;
  const auto now = clock_.steady_now();
  return it->second > now || wb_whole_secs(now - it->second) < window.count();
}

// Answers and books in one call: a true answer starts the window at once, whether or not the probe
// is then sent or accepted. After a yes at second 0 the next yes comes at second 600.
bool WorldBossMarks::world_boss_enter_probe_allowed(std::string_view key) {
  // The character key and '|' come first so that forget_enter_probes can find the entry by prefix.
  const auto probe = fmt::format("{}|{}", key, "world_boss_enter");
  const auto refused = [&] {
    const auto now = clock_.steady_now();
    const auto it = probes_.find(probe);
    return it != probes_.end() &&
           (it->second > now || wb_whole_secs(now - it->second) < kWbProbeWindow.count());
  };
  // Every bot asks each cycle and is mostly refused: that answer comes under the shared lock.
  {
    const std::shared_lock shared(probe_mutex_);
    if (refused()) return false;
  }
  const std::lock_guard lock(probe_mutex_);
  // Asked again because another thread may have booked the probe between the release of the shared
  // lock and this one.
  if (refused()) return false;
  probes_[probe] = clock_.steady_now();
  return true;
}

void WorldBossMarks::forget_enter_probes(std::string_view character_key) {
  const auto prefix = std::string(character_key) + "|";
  const std::lock_guard lock(probe_mutex_);
  // The map is ordered, so the entries sharing the prefix lie side by side from lower_bound on.
  // The '|' in the prefix keeps character "ab" from erasing the entries of "abc".
  for (auto it = probes_.lower_bound(prefix); it != probes_.end() && it->first.starts_with(prefix);)
    it = probes_.erase(it);
}

void WorldBossMarks::mark_upgrade_buy(std::string_view key) {
  const std::lock_guard lock(buy_mutex_);
  buys_[std::string(key)] = clock_.steady_now();
}

// Gives the seconds left until the next purchase may be tried, 0 meaning now. An unknown key gives
// 0 and a mark later than the present gives the full spacing; 5 seconds after a purchase the
// answer is the spacing less 5.
std::uint64_t WorldBossMarks::upgrade_buy_wait_secs(std::string_view key) const {
  const std::lock_guard lock(buy_mutex_);
  const auto it = buys_.find(std::string(key));
  if (it == buys_.end()) return 0;
  const auto now = clock_.steady_now();
  if (it->second > now) return kUpgradeBuySpacingSecs;
  const auto passed = wb_whole_secs(now - it->second);
  return passed < static_cast<std::int64_t>(kUpgradeBuySpacingSecs) ? kUpgradeBuySpacingSecs - passed : 0;
}

// Files the refusal under the content of the offer, not its place in the shop, so it still holds
// when the same offer moves. The wording decides the length: "need more resources", in any case of
// letters, rests the offer for 300 seconds, other texts for 600.
void WorldBossMarks::note_offer_refusal(std::string_view key, const UpgradeOffer& offer,
                                        std::string_view refusal_text, std::uint32_t catalysts) {
  const std::lock_guard lock(refusal_mutex_);
  auto& record = refusals_[std::string(key)][offer_id(offer)];
  const auto now = clock_.steady_now();
  if (tovik_sf_core::wire::unicode_lower(refusal_text).find("need more resources") != std::string::npos) {
    record.short_of_resources = true;
    record.catalysts_then = catalysts;
    record.until = now + kWbShortOfResources;
  } else {
    record.until = now + kWbOtherRefusal;
  }
}

// Serves two callers: wb_iteration only asks whether there is a text and then skips the offer,
// while the decision report prints it. A record whose time has passed stays stored but counts as
// none.
std::optional<std::string> WorldBossMarks::wb_cannot_now_cooldown(std::string_view key,
                                                                  const UpgradeOffer& offer) const {
  const std::lock_guard lock(refusal_mutex_);
  const auto character = refusals_.find(std::string(key));
  if (character == refusals_.end()) return std::nullopt;
  const auto record = character->second.find(offer_id(offer));
  if (record == character->second.end() || !record->second.until ||
      *record->second.until <= clock_.steady_now())
    return std::nullopt;
  return fmt::format("server said \"cannot do this right now\". Not retrying for {}m", 10);
}

void WorldBossMarks::forget_offer_refusals(std::string_view key) {
  const std::lock_guard lock(refusal_mutex_);
  refusals_.erase(std::string(key));
}

// Marks the shop as one to leave alone, and not just for a refused reroll: wb_buy_upgrade sets it
// when no offer is left and wb_end_of_run when rerolls brought nothing buyable. For 600 seconds
// run_world_boss then starts its runs with automatic upgrades off.
void WorldBossMarks::mark_reroll_refused(std::string_view key) {
  const std::lock_guard lock(shop_mutex_);
  shop_left_[std::string(key)] = clock_.steady_now();
}

bool WorldBossMarks::reroll_refused_recently(std::string_view key) const {
  const std::lock_guard lock(shop_mutex_);
  return within(shop_left_, key, kWbShopAloneWindow);
}

void WorldBossMarks::forget_reroll_refused(std::string_view key) {
  const std::lock_guard lock(shop_mutex_);
  shop_left_.erase(std::string(key));
}

// The first question stores the starting value; later ones return whatever
// catapult_hours_after_refusal has left.
std::uint32_t WorldBossMarks::catapult_build_hours(std::string_view key) {
  const std::lock_guard lock(hours_mutex_);
  return hours_.try_emplace(std::string(key), kCatapultHoursStart).first->second;
}

std::uint32_t WorldBossMarks::catapult_hours_after_refusal(std::string_view key) {
  const std::lock_guard lock(hours_mutex_);
  auto& hours = hours_.try_emplace(std::string(key), kCatapultHoursStart).first->second;
  // The zero test keeps the unsigned value from wrapping round. At the floor the same number comes
  // back, which the caller reads as no shorter time left to try.
  hours = std::max(hours > 0 ? hours - 1 : 0, kCatapultHoursFloor);
  return hours;
}

void WorldBossMarks::mark_daily_chests_skipped(std::string_view key) {
  const std::lock_guard lock(chest_mutex_);
  chests_skipped_[std::string(key)] = clock_.steady_now();
}

bool WorldBossMarks::daily_chests_skipped_recently(std::string_view key) const {
  const std::lock_guard lock(chest_mutex_);
  return within(chests_skipped_, key, kWbChestSkipWindow);
}

void WorldBossMarks::record_reroll(std::string_view key) {
  const std::lock_guard lock(reroll_mutex_);
  rerolls_[std::string(key)].push_back(clock_.steady_now());
}

// Prunes while counting, so the list holds little more than the last hour. Rerolls 10, 59 and 60
// minutes old count as two, and the third is erased.
std::size_t WorldBossMarks::rerolls_in_last_hour(std::string_view key) {
  const std::lock_guard lock(reroll_mutex_);
  const auto it = rerolls_.find(std::string(key));
  if (it == rerolls_.end()) return 0;
  const auto now = clock_.steady_now();
  std::erase_if(it->second,
                [&](Instant at) { return at <= now && wb_whole_secs(now - at) >= kWbRerollWindow.count(); });
  return it->second.size();
}

// Counts purchases for as long as this object lives, starting at 1. The number goes into messages;
// no limit rests on it.
std::uint64_t WorldBossMarks::count_upgrade_bought(std::string_view key) {
  const std::lock_guard lock(count_mutex_);
  return ++bought_[std::string(key)];
}

// --- queries ---------------------------------------------------------------------------------------

bool is_event_not_running_refusal(std::string_view text) {
  // Matching ignores letter case and accepts the phrase anywhere in the text. A refusal worded
  // differently is treated as an ordinary one and does not mark the event as stopped.
  const auto lower = tovik_sf_core::wire::unicode_lower(text);
  return lower.find("event not active") != std::string::npos || lower.find("no event") != std::string::npos;
}

std::uint8_t restriction_byte(const std::optional<Segment>& segment) {
  return segment ? static_cast<std::uint8_t>(*segment) : 0;
}

std::optional<std::uint8_t> catapult_upgrade_level(const WorldBoss& boss, std::uint8_t typ,
                                                   std::uint8_t restriction) {
  // Slots only ever hold segments 1 to 3 or none, so the byte 0 is none and no other byte matches.
  const auto segment = restriction == 0 ? std::nullopt : std::optional(static_cast<Segment>(restriction));
  return event_marks::catapult_upgrade_level(boss, static_cast<gs::UpgradeType>(typ), segment);
}

// Tells whether new goods could still be of use, which guards the reroll. A cap of 0 means no cap
// and always answers yes when a catapult exists; otherwise one empty slot, or one below the cap,
// is enough.
bool catapult_can_improve(const WorldBoss& boss, std::uint32_t level_cap) {
  if (!boss.catapult) return false;
  if (level_cap == 0) return true;
  return std::any_of(boss.catapult->upgrades.begin(), boss.catapult->upgrades.end(),
                     [&](const auto& slot) { return !slot || slot->amount < level_cap; });
}

// Goes through the shop twice, first for a type the catapult does not carry yet, then for any that
// passes. With offer 0 of a carried type and offer 1 of a new one the pick is 1; if 1 is in skip,
// it is 0. Within a round the lowest position wins.
std::optional<std::size_t> pick_upgrade_offer(const WorldBoss& boss, std::uint32_t level_cap,
                                              const std::set<std::size_t>& skip) {
  std::vector<gs::UpgradeType> carried;
  if (boss.catapult)
    for (const auto& slot : boss.catapult->upgrades)
      if (slot) carried.push_back(slot->typ);
  const auto passes = [&](std::size_t i) {
    const auto& offer = boss.upgrade_offers[i];
    if (level_cap > 0) {
      // The level after the purchase is what counts. With a cap of 3, an upgrade at level 2 passes
      // as it becomes 3, and one at level 3 fails. An upgrade not installed counts as 0.
      const auto level = event_marks::catapult_upgrade_level(boss, offer.typ, offer.restriction).value_or(0);
      if (std::uint32_t{level} + 1 > level_cap) return false;
    }
    // An offer tied to a segment passes only while the catapult aims at that segment, so a change
    // of aim changes what can be picked.
    if (offer.restriction && *offer.restriction != boss.current_segment) return false;
    return !skip.contains(i);
  };
  for (std::size_t i = 0; i < boss.upgrade_offers.size(); ++i)
    if (passes(i) && std::find(carried.begin(), carried.end(), boss.upgrade_offers[i].typ) == carried.end())
      return i;
  for (std::size_t i = 0; i < boss.upgrade_offers.size(); ++i)
    if (passes(i)) return i;
  return std::nullopt;
}

// Identifies an offer by type, restriction, both prices and target level, 14 bytes in fixed order.
// Its position is left out on purpose of the cooldown lookup, and two offers that agree in these
// fields share one record.
std::uint64_t offer_id(const UpgradeOffer& offer) {
  std::string bytes;
  // Writes the lowest byte first whatever the machine's byte order: a price of 300 in four bytes
  // becomes 2C 01 00 00.
  const auto put = [&bytes](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
      bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(static_cast<std::uint8_t>(offer.typ), 1);
  put(restriction_byte(offer.restriction), 1);
  put(offer.price_gold, 4);
  put(offer.price_mushrooms, 4);
  put(offer.target_level, 4);
  return tovik_sf_core::siphash::siphash13(bytes);
}

// Picks the option with the most effect per catalyst within the budget and returns the offer's
// position with size 1 or 2. No usable option gives nullopt, and the caller then goes on to the
// upgrades.
std::optional<std::pair<std::size_t, std::uint8_t>> choose_ammunition(const WorldBoss& boss,
                                                                      std::uint32_t max_catalysts_spend) {
  // A limit of 0 means none. Otherwise the smaller number rules: 50 catalysts with a limit of 20
  // give a budget of 20.
  std::uint32_t budget = boss.catalysts;
  if (max_catalysts_spend > 0 && max_catalysts_spend < budget) budget = max_catalysts_spend;
  struct Pick {
    std::size_t position;
    std::uint8_t size;
    std::uint64_t value;
    std::uint64_t price;
    std::uint32_t amount;
  };
  std::optional<Pick> best;
  // The price must be at least 1: a price of 0 would make one side of the comparison below zero
  // and win over any option with a positive value.
  const auto usable = [&](const gs::ProjectileBuyOption& o) {
    return o.amount > 0 && o.price >= 1 && o.price <= budget;
  };
  for (std::size_t i = 0; i < boss.projectile_offers.size(); ++i) {
    const auto& offer = boss.projectile_offers[i];
    // A negative effect becomes 0; cast directly to unsigned it would turn into a huge value and
    // win.
    const std::uint64_t per_shot = offer.effect_val > 0 ? static_cast<std::uint64_t>(offer.effect_val) : 0;
    const auto consider = [&](std::uint8_t size) {
      const auto& o = offer.buy_options[size - 1];
      const Pick p{i, size, per_shot * o.amount, o.price, o.amount};
      if (!best) {
        best = p;
        return;
      }
      // Compares value per price by cross-multiplying, which avoids rounding. Value 300 for 12
      // against 100 for 5 gives 100*12 = 1200 and 300*5 = 1500, so the first stays. On a tie the
      // larger amount wins, and on a full tie the one seen earlier.
      const auto a = p.value * best->price, b = best->value * p.price;
      if (a > b || (a == b && p.amount > best->amount)) best = p;
    };
    const auto& small = offer.buy_options[0];
    const auto& large = offer.buy_options[1];
    if (usable(large)) consider(2);
    if (usable(small)) consider(1);
  }
  if (!best) return std::nullopt;
  return std::pair{best->position, best->size};
}

// --- the run ---------------------------------------------------------------------------------------

namespace {

// A copy of the amounts at one moment, taken so that a later state can be compared with it. Zero
// also stands for a part the state does not have.
struct WbBalances {
  std::uint64_t gold = 0, wood = 0, stone = 0, metal = 0, arcane = 0;
  std::uint32_t mushrooms = 0, catalysts = 0;
};

WbBalances wb_balances(const gs::GameState* state) {
  WbBalances b;
  if (!state) return b;
  // The state counts silver, 100 to one gold, and the rest is cut off: 12345 silver shows as 123
  // gold.
  b.gold = state->character.silver / 100;
  if (state->fortress) {
    b.wood = state->fortress->resources[0].current;
    b.stone = state->fortress->resources[1].current;
  }
  if (state->blacksmith) {
    b.metal = state->blacksmith->metal;
    b.arcane = state->blacksmith->arcane;
  }
  b.mushrooms = state->character.mushrooms;
  if (state->world_boss) b.catalysts = state->world_boss->catalysts;
  return b;
}

std::string wb_segment_name(Segment s) {
  return std::string(tovik_sf_core::command::name_of(s));
}

std::string wb_optional_segment(const std::optional<Segment>& s) {
  return s ? "Some(" + wb_segment_name(*s) + ")" : "None";
}

std::string wb_type_name(gs::UpgradeType t) {
  return std::string(gs::name_of(t));
}

}  // namespace

namespace {

// Lives for a single run_world_boss call and refers to its environment. The configuration is a
// copy, so automatic upgrades can be switched off for this run without touching the caller's
// settings.
struct WbRun {
  WbRun(WbEnv& e, const BotConfig& config) : env(e), in_use(config) {}

  WbEnv& env;
  BotConfig in_use;
  std::string name;
  bool chests_skipped = false;
  // Rerolls left in this run. wb_end_of_run compares it with the same starting number to learn
  // whether any was made, so the two must be changed together.
  std::uint32_t reroll_allowance = 2;
  bool reported = false;
  // Positions in the current shop, not offer identities. They lose their meaning when the goods
  // change, which is why a purchase and a reroll clear them.
  std::set<std::size_t> refused_this_run;
  // The mushrooms before a purchase or reroll whose balance check after it failed; the next
  // iteration samples again before anything else. Never outlives the run.
  std::optional<std::uint32_t> unchecked_m0;
  // This iteration's snapshot.
  bool may_buy = false, may_reroll = false;
  // Rebuilt in each iteration from the refusals of this run and the cooldowns that earlier runs
  // left in the marks.
  std::set<std::size_t> skip;
  // The battle chest was held this run: its last answer opened nothing.
  bool battle_chest_held = false;
  // Held this run, each leaving its step with nothing to do: the catapult, the re-aim, the ammunition,
  // the upgrade purchase.
  bool catapult_held = false, aim_held = false, ammo_held = false, upgrade_held = false;

  WorldBossMarks& marks() { return env.regs.world_boss; }
  event_marks::EventMarks& latch() { return env.regs.event_marks; }
  const std::string& key() const { return env.key; }
  // Goes through the environment's clock, so whatever time that clock gives also decides whether
  // the event counts as live.
  tovik_sf_core::LocalDateTime now() const {
    return tovik_sf_core::LocalDateTime{
        tovik_sf_core::local_time_zone()
            ->to_local(std::chrono::time_point_cast<std::chrono::nanoseconds>(env.clock.system_now()))
            .time_since_epoch()};
  }
  std::uint32_t cap() const { return in_use.world_boss_max_upgrade_level; }
};

// Explains in the log what the coming iteration will do and changes nothing. The state must have a
// world boss, and skip and may_reroll must already be set, since the report reads them.
void wb_decision_report(WbRun& run, const gs::GameState& state) {
  if (!wb_log().should_log(spdlog::level::info)) return;
  const auto& boss = *state.world_boss;
  const auto b = wb_balances(&state);
  const auto& name = run.name;
  std::string buy = "ready";
  // The latch is named before the rate limit because waiting does not lift it.
  if (run.latch().wb_upgrades_latched(run.key()))
    buy = "BLOCKED (mushroom safety latch: clear it in the Events page)";
  else if (const auto wait = run.marks().upgrade_buy_wait_secs(run.key()); wait > 0)
    buy = fmt::format("RATE LIMITED: {}s until the next attempt is allowed", wait);
  wb_log().info(
      "[WB DECIDE] [{}] gold={} catalysts={} mushrooms={} wood={} stone={} metal={} arcane={} aiming={} "
      "level_cap={} "
      "| buy: {}",
      name, b.gold, b.catalysts, b.mushrooms, b.wood, b.stone, b.metal, b.arcane,
      wb_segment_name(boss.current_segment), run.cap(), buy);
  if (!boss.catapult) {
    wb_log().info("[WB DECIDE] [{}]   catapult: NONE BUILT", name);
  } else {
    std::vector<std::string> slots;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& slot = boss.catapult->upgrades[i];
      if (!slot) {
        slots.push_back(fmt::format("[{}] empty", i));
        continue;
      }
      ++filled;
      slots.push_back(fmt::format("[{}] {} lvl{} +{}{}", i, wb_type_name(slot->typ), slot->amount,
                                  slot->effect_val,
                                  slot->restriction ? " (" + wb_segment_name(*slot->restriction) + ")" : ""));
    }
    wb_log().info("[WB DECIDE] [{}]   catapult: {}/4 slots | {}", name, filled, fmt::join(slots, "  "));
  }
  if (boss.upgrade_offers.empty()) {
    wb_log().info(
        "[WB DECIDE] [{}]   shop: EMPTY: the offers only arrive with a WorldBossEnter, so this means one has "
        "not "
        "landed yet this run",
        name);
    return;
  }
  // The same function and skip set as the purchase step uses, so the report and the action agree
  // on this snapshot.
  const auto pick = pick_upgrade_offer(boss, run.cap(), run.skip);
  for (std::size_t i = 0; i < boss.upgrade_offers.size(); ++i) {
    const auto& offer = boss.upgrade_offers[i];
    const auto installed = event_marks::catapult_upgrade_level(boss, offer.typ, offer.restriction);
    const std::uint32_t resulting = installed ? std::uint32_t{*installed} + 1 : 1;
    std::string verdict;
    if (pick == i) {
      verdict = "<- BUYING";
    } else {
      // Collects each reason that applies, following the checks in pick_upgrade_offer. A new check
      // there needs its own text here, or its offers are reported as merely ranked lower.
      std::vector<std::string> reasons;
      if (run.cap() > 0 && resulting > run.cap())
        reasons.push_back(
            fmt::format("level {} > cap {} (past the free tier: only the mushroom button buys this, and we "
                        "never press it)",
                        resulting, run.cap()));
      if (offer.restriction && *offer.restriction != boss.current_segment)
        reasons.push_back(fmt::format("restricted to {}, aiming {}", wb_segment_name(*offer.restriction),
                                      wb_segment_name(boss.current_segment)));
      if (auto cooldown = run.marks().wb_cannot_now_cooldown(run.key(), offer))
        reasons.push_back(*cooldown);
      else if (run.skip.contains(i))
        reasons.emplace_back("server refused it earlier this cycle");
      verdict = reasons.empty() ? "skipped (another offer ranked higher)"
                                : fmt::format("{}", fmt::join(reasons, "; "));
    }
    wb_log().info(
        "[WB DECIDE] [{}]   offer[{}] {} lvl {}->{} base={} gold + catalysts (mushroom alt {}) segment={} :: "
        "{}",
        name, i, wb_type_name(offer.typ), installed ? fmt::format("{}", *installed) : "-", resulting,
        offer.price_gold, offer.price_mushrooms,
        offer.restriction ? wb_segment_name(*offer.restriction) : "any", verdict);
  }
  if (pick) return;
  std::string why;
  // Four empty slots stand in when there is no catapult, so the tests below have something to run
  // over.
  const auto& slots =
      boss.catapult ? boss.catapult->upgrades : std::array<std::optional<gs::CatapultUpgrade>, 4>{};
  const bool finished =
      !boss.catapult ||
      (std::all_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }) &&
       (run.cap() == 0 ||
        std::all_of(slots.begin(), slots.end(), [&](const auto& s) { return s->amount >= run.cap(); })));
  if (finished)
    why = "and no reroll could help: every slot is filled and at the level cap, so this catapult is finished";
  else if (run.may_reroll)
    why = "rerolling for new goods";
  else if (run.marks().upgrade_buy_wait_secs(run.key()) > 0)
    why = " and the buy rate limit is still running";
  else
    why = " and the reroll budget is spent or disabled";
  wb_log().info("[WB DECIDE] [{}]   nothing buyable{}", name, why);
}

// The shop report's lines, none while info is off; written once the purchase they lead to went out.
std::vector<std::string> wb_shop_report(WbRun& run, const WorldBoss& boss, std::size_t pick) {
  std::vector<std::string> lines;
  // Formatting this many lines costs work, so none is done when they would be thrown away.
  if (!wb_log().should_log(spdlog::level::info)) return lines;
  const auto& name = run.name;
  lines.push_back(fmt::format("[WB SHOP] [{}] catalysts={} aiming={} picking offer {} of {}", name,
                              boss.catalysts, wb_segment_name(boss.current_segment), pick,
                              boss.upgrade_offers.size()));
  for (std::size_t i = 0; i < boss.upgrade_offers.size(); ++i) {
    const auto& o = boss.upgrade_offers[i];
    lines.push_back(fmt::format(
        "[WB SHOP]   [{}]{} typ={}({}) restriction={} effect={} gold={} mushroom_price={} target_level={} "
        "max_level={}",
        i, i == pick ? " <- CHOSEN" : "", wb_type_name(o.typ), static_cast<unsigned>(o.typ),
        wb_optional_segment(o.restriction), o.effect_val, o.price_gold, o.price_mushrooms, o.target_level,
        o.max_level));
  }
  if (!boss.catapult) {
    lines.push_back(fmt::format("[WB SLOT] [{}] NO CATAPULT BUILT", name));
    return lines;
  }
  const auto& slots = boss.catapult->upgrades;
  lines.push_back(
      fmt::format("[WB SLOT] [{}] {} of 4 slots filled", name,
                  std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); })));
  for (std::size_t i = 0; i < 4; ++i) {
    if (!slots[i]) {
      lines.push_back(fmt::format("[WB SLOT] [{}]   [{}] EMPTY", name, i));
      continue;
    }
    lines.push_back(fmt::format("[WB SLOT] [{}]   [{}] typ={}({}) level={} effect={} restriction={}", name, i,
                                wb_type_name(slots[i]->typ), static_cast<unsigned>(slots[i]->typ),
                                slots[i]->amount, slots[i]->effect_val,
                                wb_optional_segment(slots[i]->restriction)));
  }
  return lines;
}

std::string wb_wire(const tovik_sf_core::command::Command& command) {
  return command.request_text().value_or("<unencodable>");
}

// Lists what fell and leaves out what rose: gold from 500 to 400 with wood from 10 to 30 reads
// "gold -100". Income during the purchase can therefore hide part of a cost.
std::string wb_cost_text(const WbBalances& before, const WbBalances& after) {
  std::vector<std::string> items;
  const auto drop = [&](std::string_view label, std::uint64_t b, std::uint64_t a) {
    if (a < b) items.push_back(fmt::format("{} -{}", label, b - a));
  };
  drop("gold", before.gold, after.gold);
  drop("wood", before.wood, after.wood);
  drop("stone", before.stone, after.stone);
  drop("metal", before.metal, after.metal);
  drop("arcane", before.arcane, after.arcane);
  drop("catalysts", before.catalysts, after.catalysts);
  drop("MUSHROOMS", before.mushrooms, after.mushrooms);
  return items.empty() ? "nothing moved" : fmt::format("{}", fmt::join(items, ", "));
}

// Action 7. `p` is the pick of the iteration's snapshot.
WbStep wb_buy_upgrade(WbRun& run, session_port::SessionPort& session, std::size_t p) {
  // The order carries the mushroom guard: refresh the balance, open the shop, pick again, ask
  // whether the command is held, book the attempt, send, refresh and compare. A failure before the
  // purchase is sent ends the run with nothing bought.
  const auto& key = run.key();
  if (run.latch().wb_upgrades_latched(key)) return WbStep::done();
  if (auto sent = session.send(cmd::Update{}); !sent) {
    wb_log().debug(
        "World Boss: could not sample the balance before buying ({}): skipping the purchase rather than "
        "measuring "
        "against a stale value",
        log_gate::error_text(sent.error()));
    return WbStep::done();
  }
  // Must come from the Update just received. An older balance could show a drop that something
  // else caused, or miss one.
  const auto m0 = session.game_state() ? session.game_state()->character.mushrooms : 0;
  if (auto sent = session.send(cmd::WorldBossEnter{}); !sent) {
    wb_log().debug("World Boss: could not open the upgrade shop ({})", log_gate::error_text(sent.error()));
    return WbStep::done();
  }
  auto* state = session.game_state();
  if (!state || !state->world_boss) return WbStep::done();
  // Entering may bring other goods, so the position chosen from the snapshot can now point at a
  // different offer. If nothing passes any more, the next iteration decides afresh and may reroll.
  const auto repick = pick_upgrade_offer(*state->world_boss, run.cap(), run.skip);
  if (!repick) return WbStep::next();
  const auto picked_before = p;
  p = *repick;
  // The report, the buy spacing and the attempt belong to a purchase that went out; the lines tell
  // the shop and the balances as they were before it.
  const auto shop_lines = wb_shop_report(run, *state->world_boss, p);
  const tovik_sf_core::command::Command command = cmd::WorldBossBuyUpgrade{p, false};
  const auto wire = wb_wire(command);
  const auto b0 = wb_balances(state);
  // Refers into the live state, which the send may replace. What the log needs from it is turned
  // into text before that.
  const auto& offer = state->world_boss->upgrade_offers[p];
  const auto installed =
      event_marks::catapult_upgrade_level(*state->world_boss, offer.typ, offer.restriction);
  const std::uint32_t resulting = installed ? std::uint32_t{*installed} + 1 : 1;
  const auto attempt = fmt::format(
      "[WB BUY] [{}] attempting offer {} :: Some({}) -> level {} :: gold={} wood={} stone={} catalysts={} "
      "mushrooms={} "
      ":: wire {}",
      run.name, p, wb_type_name(offer.typ), resulting, b0.gold, b0.wood, b0.stone, b0.catalysts, b0.mushrooms,
      wire);
  if (module_run::port_holds(session, command)) {
    // Nothing was tried: no other offer and no reroll stands in for it in this run.
    run.upgrade_held = true;
    return WbStep::next();
  }
  if (p != picked_before)
    wb_log().debug(
        "[{}] World Boss: shop reshuffled on open. Buying offer {} instead of the {} picked before it",
        run.name, p, picked_before);
  for (const auto& line : shop_lines)
    wb_log().info("{}", line);
  // Booked before the send, so a refused or failed attempt starts the spacing as well and cannot
  // be repeated at once.
  run.marks().mark_upgrade_buy(key);
  wb_log().info("{}", attempt);
  if (auto sent = session.send(command); !sent) {
    const auto text = log_gate::error_text(sent.error());
    // Fetched again because the pointers taken before the send may no longer be valid, and the
    // shop may have fewer offers than before.
    state = session.game_state();
    const auto* boss = state && state->world_boss ? &*state->world_boss : nullptr;
    const UpgradeOffer* still = boss && p < boss->upgrade_offers.size() ? &boss->upgrade_offers[p] : nullptr;
    std::string description = "<offer gone>";
    if (still) {
      const auto now_installed = event_marks::catapult_upgrade_level(*boss, still->typ, still->restriction);
      description = fmt::format(
          "typ={}({}) restriction={} effect={} price_gold={} price_mushrooms={} shop_level={} max_level={} "
          "installed={} "
          "resulting={} | catalysts={}",
          wb_type_name(still->typ), static_cast<unsigned>(still->typ),
          wb_optional_segment(still->restriction), still->effect_val, still->price_gold,
          still->price_mushrooms, still->target_level, still->max_level,
          now_installed ? fmt::format("Some({})", *now_installed) : "None",
          now_installed ? std::uint32_t{*now_installed} + 1 : 1, boss->catalysts);
    }
    const auto now_balances = wb_balances(state);
    wb_log().info(
        "[{0}] World Boss: catapult upgrade REFUSED by server: \"{1}\"\n[{0}]   wire: {2}\n[{0}]   "
        "offer[{3}]: {4}\n[{0}]"
        "   balances: gold={5} mushrooms={6}",
        run.name, text, wire, p, description, now_balances.gold, now_balances.mushrooms);
    // Remembered twice: by position for the rest of this run, and below by content so that later
    // runs respect the cooldown.
    run.refused_this_run.insert(p);
    if (still) run.marks().note_offer_refusal(key, *still, text, boss->catalysts);
    if (boss && (pick_upgrade_offer(*boss, run.cap(), run.skip) ||
                 (run.may_reroll && catapult_can_improve(*boss, run.cap()))))
      return WbStep::next();
    run.marks().mark_reroll_refused(key);
    wb_log().info(
        "[{}] World Boss: no buyable upgrade offer left ({} refused): leaving the shop alone for {}m",
        run.name, run.refused_this_run.size(), 10);
    return WbStep::done();
  }
  if (auto sent = session.send(cmd::Update{}); !sent) {
    wb_log().warn(
        "World Boss: could not refresh the balance after an upgrade buy ({}): not marking this account "
        "verified",
        log_gate::error_text(sent.error()));
    // Hands the old balance to the next iteration, which compares it before doing anything else.
    // This purchase is not counted or announced.
    run.unchecked_m0 = m0;
    return WbStep::next();
  }
  state = session.game_state();
  const auto m1 = state ? state->character.mushrooms : m0;
  // A fall from 30 to 25 sets the latch and ends the run. The message says "at most" because the
  // first balance was taken before the shop was opened, so not all of the 5 need come from the
  // purchase.
  if (m1 < m0) {
    run.latch().wb_latch_set(key);
    wb_log().error(
        "World Boss: a catapult upgrade charged MUSHROOMS (balance went {} -> {}; the drop attributable to "
        "this purchase "
        "is at most {}). Upgrade buying is now disabled for this account. Mushrooms are real money. Buy "
        "catapult "
        "upgrades manually in-game.",
        m0, m1, m0 - m1);
    return WbStep::done();
  }
  const auto b1 = state ? wb_balances(state) : b0;
  // True when at least one of the six resources fell. Mushrooms are not among them, as a drop
  // there has already returned above.
  const bool measured = b1.gold < b0.gold || b1.wood < b0.wood || b1.stone < b0.stone ||
                        b1.metal < b0.metal || b1.arcane < b0.arcane || b1.catalysts < b0.catalysts;
  wb_log().info("[WB BUY] [{}] PURCHASE COMPLETED :: wire {} :: cost: {}", run.name, wire,
                wb_cost_text(b0, b1));
  if (!measured)
    wb_log().warn(
        "[WB BUY] [{}] no balance moved across that purchase. The cost could not be measured, so this "
        "account stays "
        "UNVERIFIED and will only keep buying while it has no mushrooms to lose",
        run.name);
  const auto n = run.marks().count_upgrade_bought(key);
  wb_log().info("World Boss: catapult upgrade #{} bought (offer {})", n, p);
  run.env.regs.activity_events.push_activity_event(key, "Catapult upgrade #{n} bought", "world_boss",
                                                   {{"n", fmt::format("{}", n)}});
  if (auto sent = session.send(cmd::WorldBossEnter{}); !sent)
    wb_log().debug("World Boss: could not refresh the shop ({})", log_gate::error_text(sent.error()));
  // The purchase changed the balances and possibly the shop, so earlier refusals no longer tell
  // what the server would say now.
  run.refused_this_run.clear();
  run.marks().forget_offer_refusals(key);
  run.marks().forget_reroll_refused(key);
  // Passes on the rest of the spacing as a wait. The loop sleeps through it without the session's
  // lock, and the next iteration can then buy again.
  return WbStep::next(std::chrono::seconds(run.marks().upgrade_buy_wait_secs(key)));
}

// A run without a reroll ends with no mark, so the next one may look at the shop again. After one
// or two rerolls without success the shop is left alone for the window.
WbStep wb_end_of_run(WbRun& run) {
  if (run.reroll_allowance == 2) return WbStep::done();
  run.marks().mark_reroll_refused(run.key());
  wb_log().info("[{}] World Boss: rerolled the shop and still nothing is buyable. leaving it alone for {}m",
                run.name, 10);
  return WbStep::done();
}

// Action 8.
WbStep wb_reroll(WbRun& run, session_port::SessionPort& session) {
  // Follows the same guard as a purchase: balance, reroll, balance. A refused reroll uses up none
  // of the allowance but closes the shop for the window.
  const auto& key = run.key();
  if (auto sent = session.send(cmd::Update{}); !sent) {
    wb_log().debug(
        "World Boss: could not sample the balance before rerolling ({}): leaving the shop alone this cycle",
        log_gate::error_text(sent.error()));
    return WbStep::done();
  }
  const auto m0 = session.game_state() ? session.game_state()->character.mushrooms : 0;
  const tovik_sf_core::command::Command reroll = cmd::WorldBossRerollUpgradeShop{};
  // A held reroll is one with nothing to do: the end-of-run rule decides the run.
  if (module_run::port_holds(session, reroll)) return wb_end_of_run(run);
  wb_log().info("[{}] World Boss: no buyable upgrade offer. Rerolling the shop", run.name);
  auto rerolled = session.send(reroll);
  if (auto& sent = rerolled; !sent) {
    wb_log().info("[{}] World Boss: shop reroll refused ({}): leaving the shop alone for {}m", run.name,
                  log_gate::error_text(sent.error()), 10);
    run.marks().mark_reroll_refused(key);
    return WbStep::done();
  }
  // A reroll that went out counts unless it is known to have cost mushrooms, so the limits hold
  // also when the balance cannot be checked after it.
  const auto count_reroll = [&] {
    // Cannot wrap below zero: wb_iteration calls for a reroll only while the allowance is not 0.
    // The second count, by the hour, outlasts the run.
    --run.reroll_allowance;
    run.marks().record_reroll(key);
  };
  if (auto sent = session.send(cmd::Update{}); !sent) {
    wb_log().warn("World Boss: could not re-check the balance after a shop reroll ({})",
                  log_gate::error_text(sent.error()));
    count_reroll();
    run.unchecked_m0 = m0;
    return WbStep::next();
  }
  const auto m1 = session.game_state() ? session.game_state()->character.mushrooms : m0;
  if (m1 < m0) {
    // Returns before the reroll is counted; the latch forbids further ones in any case.
    run.latch().wb_latch_set(key);
    wb_log().error(
        "World Boss: rerolling the upgrade shop charged MUSHROOMS (balance went {} -> {}). Upgrade "
        "automation is now "
        "disabled for this account. Mushrooms are real money.",
        m0, m1);
    return WbStep::done();
  }
  count_reroll();
  // The goods are new, so the refused positions and the cooldowns of the old offers are dropped
  // and the next iteration judges the shop from the start.
  run.refused_this_run.clear();
  run.marks().forget_offer_refusals(key);
  run.marks().forget_reroll_refused(key);
  return WbStep::next();
}

// The balance check that the last action could not make: a lower balance latches buying off.
WbStep wb_check_unchecked(WbRun& run, session_port::SessionPort& session) {
  // The value must be present. It is taken out first, so the check happens once; if the refresh
  // fails again the run ends, and no further purchase in it follows an unchecked one.
  const auto m0 = *run.unchecked_m0;
  run.unchecked_m0.reset();
  if (auto sent = session.send(cmd::Update{}); !sent) {
    wb_log().warn(
        "World Boss: could not check the balance after the last purchase either ({}): ending this run",
        log_gate::error_text(sent.error()));
    return WbStep::done();
  }
  const auto* state = session.game_state();
  const auto m1 = state ? state->character.mushrooms : m0;
  if (m1 < m0) {
    run.latch().wb_latch_set(run.key());
    wb_log().error(
        "World Boss: the last catapult purchase or reroll charged MUSHROOMS (balance went {} -> {}). Upgrade "
        "buying is "
        "now disabled for this account. Mushrooms are real money.",
        m0, m1);
  }
  // Goes on even after setting the latch: chests, aim and ammunition remain allowed, while the
  // iteration reads the latch next and finds buying and rerolling off.
  return WbStep::go();
}

// Goes down a fixed list: catapult, battle chests, daily chests, aim, ammunition, upgrades. The
// first step with something to do returns, so the reference to the boss is not used after a send.
// A held step sets its flag and asks for another pass, which then falls through to the next step.
WbStep wb_iteration(WbRun& run, session_port::SessionPort& session) {
  const auto& key = run.key();
  const auto& c = run.in_use;
  if (run.unchecked_m0)
    if (auto checked = wb_check_unchecked(run, session); checked.kind != WbStep::Kind::Go) return checked;
  auto* state = session.game_state();
  if (!state) return WbStep::failed(GameError::empty_response());
  const bool latched = run.latch().wb_upgrades_latched(key);
  // Taken after the unchecked balance was settled, so a latch set there already counts here.
  run.may_buy = run.marks().upgrade_buy_wait_secs(key) == 0 && !latched;
  // Two limits apply together: the allowance of this run and fewer than 10 rerolls in the last
  // hour over all runs of the character. A character with 9 in the hour gets one more, even with
  // two left in the run.
  run.may_reroll = c.world_boss_auto_upgrade && c.world_boss_reroll_upgrade_shop &&
                   run.reroll_allowance != 0 && run.marks().rerolls_in_last_hour(key) < 10 && !latched;
  run.skip.clear();
  if (!state->world_boss) return WbStep::done();
  auto& boss = *state->world_boss;
  run.skip = run.refused_this_run;
  for (std::size_t i = 0; i < boss.upgrade_offers.size(); ++i)
    if (run.marks().wb_cannot_now_cooldown(key, boss.upgrade_offers[i])) run.skip.insert(i);
  // Once per run, and placed after the flags and the skip set because the report prints what
  // follows from them.
  if (!run.reported && c.world_boss_auto_upgrade) {
    wb_decision_report(run, *state);
    run.reported = true;
  }

  if (!boss.battle) return wb_end_of_run(run);
  if (!boss.catapult && !run.catapult_held) {
    const auto hours = run.marks().catapult_build_hours(key);
    const tovik_sf_core::command::Command build = cmd::WorldBossBuyCatapult{hours};
    if (module_run::port_holds(session, build)) {
      // The next pass goes on to chests and aim but stops before ammunition, which needs the
      // catapult.
      run.catapult_held = true;
      return WbStep::next();
    }
    wb_log().info("World Boss: building catapult ({}h)", hours);
    if (auto sent = session.send(build); !sent) {
      const auto text = log_gate::error_text(sent.error());
      if (is_event_not_running_refusal(text)) {
        // The mark lets later runs stop at the gate without sending anything.
        run.latch().mark_world_boss_not_running(key);
        wb_log().debug("World Boss: the event is not running. Standing down");
        return WbStep::done();
      }
      // The shorter time is for the next run, since this one ends with the error. It is kept by
      // character key in the marks.
      const auto next_hours = run.marks().catapult_hours_after_refusal(key);
      if (next_hours < hours)
        wb_log().warn("World Boss: catapult at {}h refused ({}): trying {}h next", hours, text, next_hours);
      return WbStep::failed(sent.error());
    }
    return WbStep::pause();
  }
  if (const tovik_sf_core::command::Command chest = cmd::WorldBossCollectBattleRewards{};
      boss.battle_reward_chests != 0 && !run.battle_chest_held) {
    if (module_run::port_holds(session, chest)) {
      run.battle_chest_held = true;
      return WbStep::next();
    }
    wb_log().info("World Boss: collecting battle reward chests");
    if (auto sent = session.send(chest); !sent)
      wb_log().debug("World Boss: no battle loot to collect ({})", log_gate::error_text(sent.error()));
    return WbStep::pause();
  }
  // The 64-bit start value sets the type of the sum, so adding narrow counters cannot overflow.
  const auto chests = std::accumulate(boss.available_daily_chests.begin(), boss.available_daily_chests.end(),
                                      std::uint64_t{0});
  if (const tovik_sf_core::command::Command daily = cmd::WorldBossCollectDailyChests{};
      chests != 0 && !run.chests_skipped) {
    // Held: its last answer opened nothing, so this step does nothing this run.
    if (module_run::port_holds(session, daily)) {
      run.chests_skipped = true;
      return WbStep::next();
    }
    wb_log().info("World Boss: collecting daily chests");
    if (auto sent = session.send(daily); !sent) {
      // The mark covers later runs for 30 minutes and the flag below covers the rest of this one,
      // which read the mark when it started.
      run.marks().mark_daily_chests_skipped(key);
      run.chests_skipped = true;
      wb_log().info("World Boss: daily chests not collectable ({}): skipping them for 30m",
                    log_gate::error_text(sent.error()));
      return WbStep::next();
    }
    return WbStep::pause();
  }
  // Comes before the upgrades because offers tied to a segment can be picked only when the aim
  // matches. Without a known weak point the aim stays as it is.
  if (const auto& weak = boss.battle->weak_point; weak && *weak != boss.current_segment && !run.aim_held) {
    const auto target = *weak;
    const tovik_sf_core::command::Command aim = cmd::WorldBossChangeTarget{target};
    if (module_run::port_holds(session, aim)) {
      run.aim_held = true;
      return WbStep::next();
    }
    wb_log().info("World Boss: targeting weak-point segment {}", wb_segment_name(target));
    if (auto sent = session.send(aim); !sent) {
      wb_log().debug("World Boss: could not re-aim ({})", log_gate::error_text(sent.error()));
      return WbStep::done();
    }
    return WbStep::pause();
  }
  // Ammunition and upgrades are the catapult's: none while its building is held.
  if (run.catapult_held) return wb_end_of_run(run);
  // Refills at five shots or fewer: with 6 left nothing is bought, and no loaded projectile counts
  // as empty. When no option fits the budget, control falls through to the upgrades.
  if ((!boss.projectile || boss.projectile->amount <= 5) && !run.ammo_held) {
    if (auto ammo = choose_ammunition(boss, c.world_boss_max_catalysts_spend)) {
      // Size 1 is the small option and 2 the large one, so the cast relies on ProjectileAmount
      // using the same numbers.
      const tovik_sf_core::command::Command buy = cmd::WorldBossProjectileBuy{
          ammo->first, static_cast<tovik_sf_core::command::ProjectileAmount>(ammo->second)};
      if (module_run::port_holds(session, buy)) {
        run.ammo_held = true;
        return WbStep::next();
      }
      wb_log().info("World Boss: buying ammunition (offer {}, {})", ammo->first,
                    ammo->second == 1 ? "Small" : "Large");
      if (auto sent = session.send(buy); !sent) {
        wb_log().debug("World Boss: ammunition purchase refused ({})", log_gate::error_text(sent.error()));
        return WbStep::done();
      }
      return WbStep::pause();
    }
  }
  // A held purchase leaves its offer shown as buyable: no reroll goes over it.
  if (c.world_boss_auto_upgrade && !run.upgrade_held) {
    // Three outcomes: a pick with buying allowed is bought; a pick during the rate limit ends the
    // run, without rerolling a good offer away; no pick leads to a reroll if the limits allow and
    // the catapult can still gain.
    const auto pick = pick_upgrade_offer(boss, run.cap(), run.skip);
    if (pick && run.may_buy) return wb_buy_upgrade(run, session, *pick);
    if (!pick && run.may_reroll && catapult_can_improve(boss, run.cap())) return wb_reroll(run, session);
  }
  return wb_end_of_run(run);
}

std::expected<void, GameError> wb_result(const WbStep& step) {
  return step.result;
}

}  // namespace

// A disabled module, a stopped event and a refused probe all return success; errors are kept for a
// missing state, a failed join or update, a failed catapult purchase, and a cancelled wait or
// session step.
std::expected<void, GameError> run_world_boss(WbEnv& env, const BotConfig& config) {
  if (!config.auto_world_boss) return {};
  auto& marks = env.regs.world_boss;
  const auto& key = env.key;
  WbRun run{env, config};
  const auto live_now = [&run](const gs::GameState& s) {
    return event_marks::world_boss_event_live(s, run.now());
  };

  // 1-2. The gate, and the unlock probe for a character that has not joined.
  std::uint16_t level = 0;
  bool has_part = false;
  // Copies out what the gate needs, so the decisions below run outside the session call.
  auto opened = env.with_session([&](session_port::SessionPort& session) {
    const auto* state = session.game_state();
    if (!state) return WbStep::failed(GameError::empty_response());
    has_part = state->world_boss.has_value();
    level = state->character.level;
    // The session's own name stands in when the state has none; it is used for the log.
    run.name = state->character.name.empty() ? session.character_name() : state->character.name;
    return WbStep::go();
  });
  if (opened.kind == WbStep::Kind::End) return wb_result(opened);
  // Only a joined character is skipped on a recent not-running mark; one without the part probes.
  if (has_part && env.regs.event_marks.world_boss_not_running_recently(key)) {
    wb_log().debug("World Boss: the event is not running. Skipping");
    return {};
  }
  if (!has_part) {
    if (level < kWorldBossUnlockLevel) {
      wb_log().debug("World Boss: level {} is below the unlock level, skipping", level);
      return {};
    }
    if (env.regs.event_marks.world_boss_not_running_recently(key)) {
      wb_log().debug("World Boss: the server said the event is not running. Skipping");
      return {};
    }
    // Last of the gates on purpose: asking books the probe, so a character stopped by its level or
    // a recent mark must not get this far.
    if (!marks.world_boss_enter_probe_allowed(key)) {
      wb_log().debug("World Boss: unlock probe on cooldown, skipping");
      return {};
    }
    wb_log().info(
        "World Boss: not detected yet but level {} >= {}: probing with an enter (the server only reveals the "
        "event once "
        "you have joined)",
        level, kWorldBossUnlockLevel);
    auto probed = env.with_session([&](session_port::SessionPort& session) {
      if (auto sent = session.send(cmd::WorldBossEnter{}); !sent) {
        const auto text = log_gate::error_text(sent.error());
        // Only a refusal that says so marks the event as stopped. After any other, the probe
        // window alone delays the next try.
        if (is_event_not_running_refusal(text)) env.regs.event_marks.mark_world_boss_not_running(key);
        wb_log().debug("World Boss: unlock probe refused ({}): will retry later", text);
        return WbStep::done();
      }
      const auto* state = session.game_state();
      wb_log().info("World Boss: unlock probe accepted (event now {})",
                    state && live_now(*state) ? "DETECTED" : "still not visible");
      return WbStep::go();
    });
    if (probed.kind == WbStep::Kind::End) return wb_result(probed);
  }

  // 3. Join or update.
  auto joined = env.with_session([&](session_port::SessionPort& session) {
    const auto* state = session.game_state();
    // A battle already in the state needs just an update; otherwise the character has to enter.
    if (state && state->world_boss && state->world_boss->battle) {
      if (auto sent = session.send(cmd::WorldBossUpdate{}); !sent) return WbStep::failed(sent.error());
      return WbStep::go();
    }
    // The log gate limits the command itself here, not just its message: true lets it through, at
    // most once in five minutes. When it says no the run ends, since there is no battle to act on.
    if (!env.regs.log_gate.log_throttled(key + "|wbenter", 5)) return WbStep::done();
    wb_log().info("World Boss: entering/joining event");
    if (auto sent = session.send(cmd::WorldBossEnter{}); !sent) return WbStep::failed(sent.error());
    return WbStep::go();
  });
  if (joined.kind == WbStep::Kind::End) return wb_result(joined);

  // 4. The battle loot chest.
  {
    auto loot = env.with_session([&](session_port::SessionPort& session) {
      const tovik_sf_core::command::Command chest = cmd::WorldBossCollectBattleRewards{};
      // A chest held since its last answer opened nothing: it says nothing and uses up no half hour.
      if (module_run::port_holds(session, chest) || !env.regs.log_gate.log_throttled(key + "|wbloot", 30))
        return WbStep::go();
      wb_log().info("World Boss: collecting battle loot chest");
      if (auto sent = session.send(chest); !sent)
        wb_log().debug("World Boss: no battle loot to collect ({})", log_gate::error_text(sent.error()));
      return WbStep::go();
    });
    if (loot.kind == WbStep::Kind::End) return wb_result(loot);
  }

  // 5-6. The run's flags and the configuration in use.
  run.chests_skipped = marks.daily_chests_skipped_recently(key);
  // Changes the run's copy alone, so chests, aim and ammunition go on while the shop rests.
  if (config.world_boss_auto_upgrade && marks.reroll_refused_recently(key))
    run.in_use.world_boss_auto_upgrade = false;
  // Opening the shop brings the offers that the loop will judge. It is limited to once in ten
  // minutes, and a failure is logged without ending the run.
  if (run.in_use.world_boss_auto_upgrade && env.regs.log_gate.log_throttled(key + "|wbshop", 10)) {
    auto shop = env.with_session([&](session_port::SessionPort& session) {
      if (auto sent = session.send(cmd::WorldBossEnter{}); !sent)
        wb_log().debug("World Boss: could not refresh the upgrade shop ({})",
                       log_gate::error_text(sent.error()));
      return WbStep::go();
    });
    if (shop.kind == WbStep::Kind::End) return wb_result(shop);
  }

  // 7. The action loop.
  for (int iteration = 0;; ++iteration) {
    if (iteration == 12) {
      wb_log().debug("World Boss: reached max iterations, continuing next cycle");
      return {};
    }
    const auto step =
        env.with_session([&](session_port::SessionPort& session) { return wb_iteration(run, session); });
    switch (step.kind) {
      case WbStep::Kind::End:
        return wb_result(step);
      case WbStep::Kind::Pause:
        // A short gap after a sent command. A false answer from the sleep means the run was
        // stopped, which is reported as cancelled.
        if (!env.clock.sleep_for(std::chrono::milliseconds(120), env.stop))
          return std::unexpected(GameError::cancelled());
        break;
      case WbStep::Kind::Next:
        // A zero wait goes straight into the next pass, as after a held step; a bought upgrade
        // brings the rest of the buy spacing.
        if (step.wait.count() > 0 && !env.clock.sleep_for(step.wait, env.stop))
          return std::unexpected(GameError::cancelled());
        break;
      case WbStep::Kind::Go:
        break;
    }
  }
}

namespace {

// Each step takes the session's lock for itself, so the waits between steps hold nothing.
ModuleResult world_boss_run(const RunContext& context, const BotConfig& config) {
  // Binds the run to the real session. The environment refers to the context, so it must not
  // outlive this call.
  if (!context.session) return std::unexpected(GameError::empty_response());
  WbEnv env{[&context](const std::function<WbStep(session_port::SessionPort&)>& body) {
              auto lock = context.lock_session();
              // A lock that was not obtained is reported as cancelled.
              if (!lock.owns_lock()) return WbStep::failed(GameError::cancelled());
              // Tested under the lock, and again for each step, because the session may have gone
              // while the run was waiting without it.
              if (!context.session->session) return WbStep::failed(GameError::empty_response());
              LockedSession port(*context.session->session, context);
              return body(port);
            },
            context.env.regs(), *context.env.clock, context.cancel, context.character_key()};
  return run_world_boss(env, config);
}

}  // namespace

// Uses the variant that does not hold the lock for the whole run, which world_boss_run needs since
// it locks for each step itself. The predicate reads the same switch that run_world_boss checks
// again.
std::unique_ptr<ModuleFuture> world_boss_module(const RunContext& context, const BotConfig& config) {
  return module_run::unlocked_run(
      context, config, [](const BotConfig& c) { return c.auto_world_boss; }, world_boss_run);
}

}  // namespace tovik_sf_lib::bot::world_boss
