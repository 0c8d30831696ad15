/*
 * Runs the idle arena for a character: it sacrifices for runes when the chosen strategy says so,
 * and otherwise buys building upgrades. run_idle_game tests the sacrifice first, then loops
 * through choosing a building, choosing a batch size, sending the command and comparing the new
 * state with the old. Big numbers are compared and scaled through GMP copies. Waits, refused
 * buildings and toilet targets live in one process-wide IdleMarks behind a single mutex, so they
 * are gone after a restart. That mutex is not recursive: the helpers that lock it must be called
 * without holding it.
 */
#include "app/bot/daily/idle_game.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gmp.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "app/bot/registries/log_gate.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::idle_game {

namespace {

namespace cmd = tovik_sf_core::command::cmd;
using tovik_sf_core::BigInt;
using tovik_sf_core::command::IdleUpgradeAmount;
using tovik_sf_core::gamestate::IdleBuilding;
using tovik_sf_core::gamestate::IdleGame;

spdlog::logger& idle_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::idle_game");
  return *logger;
}

// A GMP copy of a value, read from its decimal text (the one form BigInt hands out).
class IdleMpz {
 public:
  IdleMpz() { mpz_init(v); }
  explicit IdleMpz(const BigInt& value) {
    mpz_init(v);
    // Text that GMP cannot read counts as 0, so such a cost is treated as not for sale.
    if (mpz_set_str(v, value.to_string().c_str(), 10) != 0) mpz_set_ui(v, 0);
  }
  ~IdleMpz() { mpz_clear(v); }
  // A plain copy would share the GMP memory, and both destructors would free it.
  IdleMpz(const IdleMpz&) = delete;
  IdleMpz& operator=(const IdleMpz&) = delete;
  BigInt result() const {
    // GMP asks for two extra characters, for a sign and the ending null. The size for base 10 may
    // also be one too large, so the text is cut at the null afterwards.
    std::string text(mpz_sizeinbase(v, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, v);
    text.resize(std::char_traits<char>::length(text.c_str()));
    auto out = BigInt::from_text(text);
    return out ? std::move(*out) : BigInt();
  }
  mpz_t v;
};

// Position matters: a building's number is its index here plus 1. The names also form the keys of
// the passed-over marks and are what configured names are matched against.
constexpr std::array<std::string_view, 10> kIdleNames = {
    "Seat",    "PopcornStand", "ParkingLot",       "Trap",  "Drinks", "DeadlyTrap",
    "VIPSeat", "Snacks",       "StrayingMonsters", "Toilet"};
// How long a building is left out after an upgrade that did not raise it: 30 minutes.
constexpr std::chrono::seconds kPassOver{1800};

// Keeps ASCII letters and digits and lowers the letters, so "Popcorn Stand" and "popcorn-stand"
// both become "popcornstand".
std::string idle_reduced(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out += static_cast<char>(c);
  }
  return out;
}

Building idle_building(std::size_t number) {
  return static_cast<Building>(number);
}

// Buildings are numbered from 1 and stored from 0. The number must be within the building list, as
// nothing is checked here.
const IdleBuilding& idle_at(const IdleGame& game, Building b) {
  return game.buildings[static_cast<std::size_t>(b) - 1];
}

// The waits, passed-over marks and toilet clocks of every character, in memory only.
struct IdleMarks {
  std::mutex mutex;
  // No entry means that building is due at once.
  std::map<std::string, std::chrono::system_clock::time_point, std::less<>> next_build;
  // Keyed by character and building name. The steady clock keeps the 30 minutes right when the
  // system time is changed.
  std::map<std::string, tovik_sf_core::clock::Clock::SteadyTime, std::less<>> passed_over;
  struct ToiletClock {
    // target decides when to act, while target_local is kept for the log line. runes is the banked
    // amount at the time the target was set.
    std::chrono::system_clock::time_point target;
    std::chrono::local_seconds target_local;
    BigInt runes;
  };
  std::map<std::string, ToiletClock, std::less<>> toilet;
};

IdleMarks& idle_marks() {
  static IdleMarks marks;
  return marks;
}

std::string idle_pass_key(std::string_view character, Building b) {
  return std::string(character) + "|" + std::string(building_name(b));
}

// An expired mark is erased when it is next asked about. At exactly 1800 seconds the building is
// open again.
bool idle_passed_over(module_run::DayContext& day, Building b) {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  const auto found = marks.passed_over.find(idle_pass_key(day.key, b));
  if (found == marks.passed_over.end()) return false;
  if (day.clock.steady_now() - found->second < kPassOver) return true;
  marks.passed_over.erase(found);
  return false;
}

void idle_pass_over(module_run::DayContext& day, Building b) {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  marks.passed_over[idle_pass_key(day.key, b)] = day.clock.steady_now();
}

void idle_clear_pass_over(module_run::DayContext& day, Building b) {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  if (auto found = marks.passed_over.find(idle_pass_key(day.key, b)); found != marks.passed_over.end())
    marks.passed_over.erase(found);
}

bool idle_build_due(module_run::DayContext& day) {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  const auto found = marks.next_build.find(day.key);
  return found == marks.next_build.end() || found->second <= day.clock.system_now();
}

// The throttle key holds the character and the reason's code, so one repeated reason does not
// silence another. The text goes in as an argument, not as the format, so braces in it do no harm.
void idle_decision(module_run::DayContext& day, std::string_view code, const std::string& text, bool info) {
  if (!day.regs.log_gate.log_throttled(day.key + "|idle_why|" + std::string(code), 60)) return;
  idle_log().log(info ? spdlog::level::info : spdlog::level::debug, "Idle game: {}", text);
}

bool idle_contains(const std::vector<Building>& list, Building b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

// Levels are targets and not amounts to add: Seat goes to 50, waits for the first PopcornStand,
// then goes on to 100.
const std::vector<BuildStep>& idle_rush_steps() {
  using B = Building;
  static const std::vector<BuildStep> steps = {
      {B::Seat, 50},        {B::PopcornStand, 1},  {B::Seat, 100},         {B::PopcornStand, 25},
      {B::ParkingLot, 1},   {B::PopcornStand, 50}, {B::Seat, 250},         {B::PopcornStand, 100},
      {B::Trap, 1},         {B::ParkingLot, 50},   {B::PopcornStand, 250}, {B::Trap, 25},
      {B::ParkingLot, 100}, {B::Trap, 50}};
  return steps;
}

std::chrono::system_clock::time_point idle_instant(std::chrono::local_seconds local) {
  return tovik_sf_core::local_to_instant(local);
}

// Works as a timer over several runs. The first call with a built toilet stores a target time and
// the banked runes; later calls return false until the target has passed. Then the target is
// dropped, and the answer is true only if the banked runes are still the same.
bool idle_toilet_cycles(module_run::DayContext& day, const IdleGame& game) {
  const auto& c = day.config;
  const auto& toilet = idle_at(game, Building::Toilet);
  if (toilet.level == 0) {
    // Without a toilet an older target has no meaning, and keeping it would let it fire for a
    // toilet built later.
    forget_toilet_clock(day.key);
    const auto excluded = idle_excluded_buildings(c.idle_game_exclude);
    std::string why;
    // The reasons are tested from the most lasting to the least, so the log names exclusion before
    // price, and price before the upgrade switch.
    if (idle_contains(excluded, Building::Toilet)) {
      why =
          "Toilet Cycles waits for the toilet, but the toilet is on the list of buildings never to upgrade, "
          "so it is never built and nothing is sacrificed";
    } else if (!big_positive(toilet.upgrade_cost)) {
      why = "Toilet Cycles waits for the toilet, which is not for sale in this arena yet";
    } else if (!c.idle_game_do_building_upgrades) {
      why = fmt::format(
          "Toilet Cycles waits for the toilet, but building upgrades are off, so it is never bought (it "
          "costs "
          "{})",
          toilet.upgrade_cost.to_string());
    } else {
      why = fmt::format(
          "Toilet Cycles waits for the toilet, the last attraction: not built in this arena yet. It costs "
          "{}, "
          "there is {}. It is bought once the build order's own steps are done",
          toilet.upgrade_cost.to_string(), game.current_money.to_string());
    }
    idle_decision(day, "toilet_missing", why, true);
    return false;
  }
  if (!toilet.cycle_start || !toilet.cycle_end) {
    idle_decision(day, "toilet_no_cycle",
                  "Toilet Cycles: the toilet is built but the server sent no cycle times for it", true);
    return false;
  }
  const auto length = *toilet.cycle_end - *toilet.cycle_start;
  // With no length, adding cycles would not move the target.
  if (length <= std::chrono::seconds(0)) {
    idle_decision(day, "toilet_no_cycle",
                  "Toilet Cycles: the toilet's cycle has no length, so there is nothing to count", true);
    return false;
  }
  auto& marks = idle_marks();
  std::unique_lock lock(marks.mutex);
  const auto found = marks.toilet.find(day.key);
  if (found == marks.toilet.end()) {
    // The running cycle counts as the first, so one less is added; settings 0 and 1 both mean its
    // end. With a cycle from 12:00 to 14:00 and a setting of 3, the target is 14:00 plus two times
    // 2 hours, 18:00.
    const std::uint32_t n =
        c.idle_game_sacrifice_toilet_cycles == 0 ? 0 : c.idle_game_sacrifice_toilet_cycles - 1;
    const auto local = *toilet.cycle_end + length * static_cast<std::int64_t>(n);
    marks.toilet.emplace(day.key, IdleMarks::ToiletClock{idle_instant(local), local, game.current_runes});
    return false;
  }
  if (found->second.target > day.clock.system_now()) {
    // The time is copied before the lock is released, because another character's run may then
    // change the map. The formatting and logging happen outside the lock.
    const auto at = found->second.target_local;
    lock.unlock();
    idle_decision(day, "toilet_wait",
                  fmt::format("Toilet Cycles: sacrificing when the toilet's cycle ends at {}",
                              date::format("%H:%M", date::local_seconds{at.time_since_epoch()})),
                  false);
    return false;
  }
  // Changed runes mean that the bank moved while the timer ran, so this round is dropped. The
  // target is erased in both cases, and the next call sets a new one from the cycle it then sees.
  const bool unchanged = found->second.runes == game.current_runes;
  marks.toilet.erase(found);
  return unchanged;
}

// The building and the levels still missing, or none when nothing is to be upgraded.
std::optional<std::pair<Building, std::optional<std::uint32_t>>> idle_choose(
    module_run::DayContext& day, const IdleGame& game, const std::vector<BuildStep>& order,
    const std::vector<Building>& excluded) {
  const auto& c = day.config;
  // A building that cannot be bought is passed like an excluded one: an upgrade of it cannot happen.
  auto open = [&](Building b) {
    return big_positive(idle_at(game, b).upgrade_cost) && !idle_contains(excluded, b) &&
           !idle_passed_over(day, b);
  };
  // The first step below its level whose building is open wins. A step that is met, excluded,
  // passed over or not for sale lets the later ones have their turn.
  for (const auto& step : order) {
    const auto level = idle_at(game, step.building).level;
    if (level < step.level && open(step.building))
      return std::pair{step.building, std::optional<std::uint32_t>(step.level - level)};
  }
  // Toilet Cycles cannot work without a toilet, so one level is bought once no step of the order
  // can be chosen, even when the order does not list it.
  if (c.idle_game_sacrifice_active &&
      c.idle_game_sacrifice_strategy == config::IdleSacrificeStrategy::ToiletCycles &&
      idle_at(game, Building::Toilet).level == 0 && open(Building::Toilet))
    return std::pair{Building::Toilet, std::optional<std::uint32_t>(1)};
  // An empty order means the cheapest open building. A filled order reaches this point only with
  // the fallback switched on, whichever strategy made it.
  if (order.empty() || c.idle_game_custom_fallback) {
    std::optional<Building> cheapest;
    for (std::size_t n = 1; n <= 10; ++n) {
      const auto b = idle_building(n);
      if (!open(b)) continue;
      // Strictly cheaper is needed to replace the choice, so equal costs keep the lower building
      // number.
      if (!cheapest || big_compare(idle_at(game, b).upgrade_cost, idle_at(game, *cheapest).upgrade_cost) < 0)
        cheapest = b;
    }
    if (cheapest) {
      // A named, initialised empty count: g++ took the temporary's value for unset.
      const std::optional<std::uint32_t> no_count = std::nullopt;
      return std::pair{*cheapest, no_count};
    }
  }
  return std::nullopt;
}

// Takes the largest batch that the money covers and that does not overshoot the missing levels.
// With 30 missing and enough money this gives 25; the next pass has 5 missing, so it buys single
// levels. Without a missing count the money alone decides.
std::optional<IdleUpgradeAmount> idle_amount(const IdleBuilding& b, const BigInt& money,
                                             std::optional<std::uint32_t> missing) {
  auto may = [&](std::uint32_t n, const BigInt& cost) {
    return (!missing || *missing >= n) && big_compare(money, cost) >= 0;
  };
  if (may(100, b.upgrade_cost_100x)) return IdleUpgradeAmount::Hundred;
  if (may(25, b.upgrade_cost_25x)) return IdleUpgradeAmount::TwentyFive;
  if (may(10, b.upgrade_cost_10x)) return IdleUpgradeAmount::Ten;
  if (big_compare(money, b.upgrade_cost) >= 0) return IdleUpgradeAmount::One;
  return std::nullopt;
}

}  // namespace

int big_compare(const BigInt& a, const BigInt& b) {
  const IdleMpz x(a), y(b);
  const int c = mpz_cmp(x.v, y.v);
  // mpz_cmp promises just the sign of its result, so it is brought to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool big_positive(const BigInt& value) {
  const IdleMpz x(value);
  return mpz_sgn(x.v) > 0;
}

// Multiplies before dividing so that the fraction is lost only at the end, rounded down: 7 at 150
// per 100 is 1050 / 100, which gives 10. A per of 0 gives the default BigInt instead of a division
// by zero.
BigInt big_scaled(const BigInt& value, std::uint64_t times, std::uint32_t per) {
  if (per == 0) return BigInt();
  IdleMpz x(value);
  mpz_mul_ui(x.v, x.v, times);
  mpz_fdiv_q_ui(x.v, x.v, per);
  return x.result();
}

std::string_view building_name(Building building) {
  const auto n = static_cast<std::size_t>(building);
  return n >= 1 && n <= kIdleNames.size() ? kIdleNames[n - 1] : std::string_view("Unknown");
}

std::optional<Building> idle_building_from_name(std::string_view text) {
  const auto wanted = idle_reduced(text);
  // A name with no letters or digits matches nothing.
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kIdleNames.size(); ++i)
    if (idle_reduced(kIdleNames[i]) == wanted) return idle_building(i + 1);
  return std::nullopt;
}

// Names that match no building are dropped, and a building named twice is listed once.
std::vector<Building> idle_excluded_buildings(const std::vector<std::string>& names) {
  std::vector<Building> out;
  for (const auto& name : names)
    if (auto b = idle_building_from_name(name); b && !idle_contains(out, *b)) out.push_back(*b);
  return out;
}

// An empty result is meaningful: idle_choose then buys the cheapest building. It comes from
// Cheapest, and also from a custom order in which no entry is usable.
std::vector<BuildStep> idle_build_order(const BotConfig& config) {
  using B = Building;
  using S = config::IdleBuildStrategy;
  std::vector<BuildStep> order;
  switch (config.idle_game_build_strategy) {
    case S::Cheapest:
      break;
    case S::RushImportantLevels:
      order = idle_rush_steps();
      break;
    case S::Days20:
      order = idle_rush_steps();
      order.insert(order.end(), {{B::ParkingLot, 250},
                                 {B::Drinks, 1},
                                 {B::Trap, 100},
                                 {B::Seat, 500},
                                 {B::Drinks, 25},
                                 {B::Trap, 100}});
      break;
    case S::Days5AndLate:
      order = idle_rush_steps();
      order.insert(order.end(), {{B::ParkingLot, 250},
                                 {B::Drinks, 1},
                                 {B::Trap, 100},
                                 {B::Drinks, 25},
                                 {B::Trap, 250},
                                 {B::Drinks, 100},
                                 {B::Seat, 500}});
      break;
    case S::Custom:
      // Entries with an unknown building or level 0 are left out; the rest keep their configured
      // order.
      for (const auto& step : config.idle_game_custom_order)
        if (auto b = idle_building_from_name(step.building); b && step.level != 0)
          order.push_back({*b, step.level});
      break;
  }
  return order;
}

// Spreads the wait between min and max using the sub-second part of the current time, so the same
// time gives the same wait. With min 60, max 120 and 123456789 nanoseconds, the remainder by 61 is
// 48 and the wait is 108 seconds. A max not above min gives min.
std::chrono::seconds idle_build_wait(const BotConfig& config, std::chrono::system_clock::time_point now) {
  const std::uint64_t min = config.idle_game_building_delay_min;
  const std::uint64_t max = config.idle_game_building_delay_max;
  std::uint64_t wait = min;
  if (max > min) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // The second remainder keeps the value from 0 up for times before the epoch, where the first
    // one is negative.
    const std::uint64_t sub =
        static_cast<std::uint64_t>(((nanos % 1'000'000'000) + 1'000'000'000) % 1'000'000'000);
    // max − min + 1 in 64 bits: with max 4294967295 and min 0 it does not wrap to 0.
    wait += sub % (max - min + 1);
  }
  return std::chrono::seconds(static_cast<std::int64_t>(wait));
}

// Takes the marks' lock itself, so it must not be called while that lock is held.
void forget_toilet_clock(std::string_view character_key) {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  if (auto found = marks.toilet.find(character_key); found != marks.toilet.end()) marks.toilet.erase(found);
}

void reset_idle_marks_for_testing() {
  auto& marks = idle_marks();
  std::lock_guard lock(marks.mutex);
  marks.next_build.clear();
  marks.passed_over.clear();
  marks.toilet.clear();
}

// The comparisons with an amount are strict: an offer equal to the threshold is not taken. The
// call can change state, as two strategies keep time: EverySoOften through the log gate and
// ToiletCycles through its stored target.
bool idle_should_sacrifice(module_run::DayContext& day, const IdleGame& game) {
  const auto& c = day.config;
  using S = config::IdleSacrificeStrategy;
  const auto& offer = game.sacrifice_runes;
  const bool banked = big_positive(game.current_runes);
  switch (c.idle_game_sacrifice_strategy) {
    case S::StaticAmount:
      return c.idle_game_sacrifice_static == 0 ? big_positive(offer)
                                               : big_compare(offer, BigInt(c.idle_game_sacrifice_static)) > 0;
    case S::IncreasingAmount:
      if (!banked)
        return c.idle_game_sacrifice_increasing_min == 0
                   ? big_positive(offer)
                   : big_compare(offer, BigInt(c.idle_game_sacrifice_increasing_min)) > 0;
      // With 1000 runes banked and an increase of 20, the offer must exceed 1000 * 120 / 100 =
      // 1200. The sum is made in 64 bits so that a large setting cannot wrap.
      return big_compare(offer,
                         big_scaled(game.current_runes,
                                    std::uint64_t{100} + c.idle_game_sacrifice_increasing_amount, 100)) > 0;
    case S::ShareOfBanked:
      if (!banked) return big_positive(offer);
      // With 1000 runes banked and a share of 50, the offer must exceed 500.
      return big_compare(offer, big_scaled(game.current_runes, c.idle_game_sacrifice_share_pct, 100)) > 0;
    case S::EverySoOften:
      // The log gate serves as the timer here. The offer is tested first, so the gate is not asked
      // while there is nothing to gain.
      return big_positive(offer) && day.regs.log_gate.log_throttled(day.key + "|idle_sacrifice_clock",
                                                                    c.idle_game_sacrifice_every_min);
    case S::ToiletCycles:
      return idle_toilet_cycles(day, game);
  }
  return false;
}

std::expected<void, tovik_sf_core::GameError> run_idle_game(module_run::DayContext& day) {
  const auto& c = day.config;
  if (!c.auto_idle_game) {
    idle_decision(day, "off", "switched off for this character", false);
    return {};
  }
  const auto* state = day.state();
  if (!state) return std::unexpected(module_run::no_state());
  const auto level = state->character.level;
  if (level < 105) {
    if (day.regs.log_gate.log_throttled(day.key + "|idle_locked", 60))
      idle_log().info("Idle game: not unlocked yet: the Arena Manager needs level 105, this character is {}",
                      level);
    return {};
  }
  if (!state->idle_game) {
    if (day.regs.log_gate.log_throttled(day.key + "|idle_no_state", 30))
      idle_log().info(
          "Idle game: unlocked (level {}) but no Arena Manager data has arrived in the game state yet. "
          "Waiting "
          "for a response that carries it",
          level);
    return {};
  }
  // The cap is 10 to the power of 151, far beyond the built-in integers, so GMP builds it once on
  // first use.
  static const BigInt kRuneCap = [] {
    IdleMpz cap;
    mpz_ui_pow_ui(cap.v, 10, 151);
    return cap.result();
  }();
  if (big_compare(state->idle_game->current_runes, kRuneCap) >= 0) {
    idle_decision(day, "cap", "the rune cap is reached, nothing is left to do", true);
    return {};
  }
  // The strategy is asked only when there are runes on offer, so a toilet target is neither set
  // nor tested before that.
  if (c.idle_game_sacrifice_active && big_positive(state->idle_game->sacrifice_runes) &&
      idle_should_sacrifice(day, *state->idle_game)) {
    idle_log().info("Idle game: sacrificing for runes");
    // The run ends with the sacrifice; upgrades are left to a later run, which sees the state
    // after it.
    return day.session.send(cmd::IdleSacrifice{});
  }
  // The building wait holds back upgrades alone, since the sacrifice was already tested above.
  if (!c.idle_game_do_building_upgrades || !idle_build_due(day)) return {};

  const auto order = idle_build_order(c);
  // A configured 0 still allows one command.
  const std::uint32_t limit = std::max<std::uint32_t>(c.idle_game_building_max_commands, 1);
  std::uint32_t sent = 0;
  bool upgraded = false;
  while (sent < limit) {
    // The state is fetched again on each pass because the last answer may have replaced it, and
    // levels, costs and money with it.
    state = day.state();
    if (!state || !state->idle_game) break;
    const auto& game = *state->idle_game;
    // Copied, not referenced: after the send it is compared with the new money to tell what the
    // answer did.
    const BigInt money = game.current_money;
    const auto excluded = idle_excluded_buildings(c.idle_game_exclude);
    const auto choice = idle_choose(day, game, order, excluded);
    if (!choice) {
      if (!upgraded)
        idle_decision(
            day, "nothing",
            "nothing to upgrade: the build order is met and the fallback is off, or every building is "
            "excluded or was just refused",
            true);
      break;
    }
    const auto [building, missing] = *choice;
    const auto& b = idle_at(game, building);
    const auto amount = idle_amount(b, money, missing);
    if (!amount) {
      if (!upgraded)
        idle_decision(day, "saving",
                      fmt::format("saving up: {} costs {}, there is {}", building_name(building),
                                  b.upgrade_cost.to_string(), money.to_string()),
                      false);
      break;
    }
    const auto before = b.level;
    // A failed send leaves before the next wait is stored, so the following run may try again at
    // once.
    if (auto result = day.session.send(cmd::IdleUpgrade{building, *amount}); !result)
      return std::unexpected(result.error());
    ++sent;
    state = day.state();
    if (!state || !state->idle_game) {
      idle_decision(
          day, "unclear",
          fmt::format("{} was asked for and the answer said nothing either way", building_name(building)),
          true);
      break;
    }
    const auto& after = *state->idle_game;
    // A higher level is the proof of success. It clears an old passed-over mark and lets the loop
    // go on until the limit.
    if (idle_at(after, building).level > before) {
      idle_clear_pass_over(day, building);
      upgraded = true;
      continue;
    }
    // The money moved but the level did not, so the answer did carry new arena data and the
    // building is left out for a while. With the money unchanged nothing can be concluded, and the
    // building stays open.
    if (!(after.current_money == money)) {
      idle_log().info(
          "Idle game: {} did not go up, so it is passed over for now and the next upgrade goes somewhere "
          "else",
          building_name(building));
      idle_pass_over(day, building);
      break;
    }
    idle_decision(
        day, "unclear",
        fmt::format("{} was asked for and the answer said nothing either way", building_name(building)),
        true);
    break;
  }
  // Reached after every way out of the loop, also when nothing was bought: a character that is
  // saving up waits as long as one that just upgraded.
  const auto now = day.clock.system_now();
  auto& marks = idle_marks();
  // Locked only now, because the loop calls helpers that take the same mutex.
  std::lock_guard lock(marks.mutex);
  marks.next_build[day.key] =
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(now + idle_build_wait(c, now));
  return {};
}

std::unique_ptr<ModuleFuture> idle_game_module(const RunContext& context, const BotConfig& config) {
  // No switch is handed over here; run_idle_game tests auto_idle_game itself and can then log that
  // it is off.
  return module_run::locked_run(context, config, nullptr, run_idle_game);
}

}  // namespace tovik_sf_lib::bot::idle_game
