/*
 * Measures spending from falls in the balance and refuses purchases that would break the reserve
 * or the limit. An update books the fall since the last remembered balance; until then the readers
 * add the unbooked fall themselves, so both ways give the same total. Ledgers sit in a sharded
 * cache, filled from one JSON file per key and written back on change. The guard keeps no ledger
 * of its own: it takes a copy from the cache and leaves the sums to the free functions.
 */
#include "app/bot/registries/mushroom_budget.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <array>
#include <limits>

#include "app/files/file_names.hpp"
#include "app/files/strict_read.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/strict.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::bot::mushroom_budget {
namespace json = tovik_sf_core::json;

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

spdlog::logger& budget_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::mushroom_budget");
  return *logger;
}

spdlog::logger& bot_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot");
  return *logger;
}

// Compares before adding, since a + b would wrap: a = kMax - 5 and b = 10 give kMax. A wrapped sum
// would look like almost no spending and open the limit again.
std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
  return a > kMax - b ? kMax : a + b;
}

// The order matters: an index into this array picks the branch in read_field, is the place in the
// array form, and is the bit in the mask of required fields in parse.
constexpr std::array<std::string_view, 3> kFieldNames = {"period_start", "spent", "last_balance"};

// "spent" is handled first because it may not be null, while null clears either of the others. A
// false result can leave the ledger partly filled, so parse then drops it whole.
bool read_field(json::Reader& reader, std::size_t index, Ledger& ledger) {
  if (index == 1) {
    auto spent = files::unsigned_at_most(reader, kMax);
    if (!spent) return false;
    ledger.spent = static_cast<std::uint32_t>(*spent);
    return true;
  }
  auto next = reader.peek_ws();
  if (next && *next == 'n') {
    if (!files::take_null(reader)) return false;
    if (index == 0) {
      ledger.period_start.reset();
    } else {
      ledger.last_balance.reset();
    }
    return true;
  }
  if (index == 0) {
    auto text = files::string(reader);
    if (!text) return false;
    ledger.period_start = local_day::parse_date_text(*text);
    return ledger.period_start.has_value();
  }
  auto balance = files::unsigned_at_most(reader, kMax);
  if (!balance) return false;
  ledger.last_balance = static_cast<std::uint32_t>(*balance);
  return true;
}

}  // namespace

Day period_start_of(Day today, MushroomBudgetPeriod period) {
  return period == MushroomBudgetPeriod::Weekly ? local_day::monday_of(today) : today;
}

std::uint32_t spent_this_period(const Ledger& ledger, Day period_start, std::uint32_t balance) {
  // Spending booked under another period start, or under none, counts as 0 even before an update
  // has reset it.
  std::uint32_t booked = ledger.period_start == period_start ? ledger.spent : 0;
  // Subtracts only after a fall, as the unsigned difference would wrap on a gain. Last balance 100
  // and now 88 make 12 pending; with 20 booked this period the result is 32.
  std::uint32_t pending =
      ledger.last_balance && *ledger.last_balance > balance ? *ledger.last_balance - balance : 0;
  return add_saturating(booked, pending);
}

std::uint32_t left_this_period(const Ledger& ledger, Day period_start, std::uint32_t balance,
                               std::uint32_t budget) {
  std::uint32_t spent = spent_this_period(ledger, period_start, balance);
  // A limit lowered below what is already spent gives 0, not a wrapped huge number.
  return budget > spent ? budget - spent : 0;
}

// mushroom_ledger_update compares these texts to decide whether to write, so a new field must
// appear here or its changes never reach the file.
std::string serialise(const Ledger& ledger) {
  std::string out = "{\"period_start\":";
  out += ledger.period_start ? fmt::format("\"{}\"", local_day::date_text(*ledger.period_start)) : "null";
  fmt::format_to(std::back_inserter(out), ",\"spent\":{},\"last_balance\":", ledger.spent);
  out += ledger.last_balance ? fmt::format("{}", *ledger.last_balance) : "null";
  out += '}';
  return out;
}

std::optional<Ledger> parse(std::string_view text) {
  json::Reader reader(text);
  Ledger ledger;
  auto next = reader.peek_ws();
  if (!next) return std::nullopt;
  if (*next == '[') {
    reader.bump();
    bool first = true;
    // The array form has no optional places: an unset date or balance must stand there as null.
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      auto more = reader.seq_has_next(first);
      if (!more || !*more || !read_field(reader, i, ledger)) return std::nullopt;
    }
    if (!reader.end_seq()) return std::nullopt;
  } else if (*next == '{') {
    reader.bump();
    // Only "spent" is required.
    const bool read = files::object_fields(
        reader, kFieldNames, 0b010, [&](std::size_t index) { return read_field(reader, index, ledger); });
    if (!read) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!reader.finish()) return std::nullopt;
  return ledger;
}

Day MushroomLedger::today() const {
  return local_day::local_date(clock_.system_now(), zone_);
}

std::optional<std::filesystem::path> MushroomLedger::mushroom_ledger_path(std::string_view key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "mushroom-budget" / (files::encode(key) + ".json");
}

std::optional<std::filesystem::path> MushroomLedger::legacy_path(std::string_view key) const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "mushroom-budget" / (files::legacy_encode(key) + ".json");
}

Ledger MushroomLedger::mushroom_ledger_read(std::string_view key) {
  auto& shard = cache_.of(key);
  // Held through the file work, so two threads asking for the same new key load it once. The
  // legacy lock is taken inside this one; keep that order.
  std::lock_guard lock(shard.mutex);
  auto it = shard.map.find(key);
  if (it != shard.map.end()) return it->second;
  Ledger ledger;
  if (auto path = mushroom_ledger_path(key)) {
    auto text = files::read(*path);
    bool from_legacy = false;
    if (!text) {
      // Files of earlier versions carry the lossy name, which several characters may share: the
      // first to read it takes it over under its own name, so it is read once.
      std::lock_guard legacy(legacy_mutex_);
      if (auto old = legacy_path(key)) {
        text = files::read(*old);
        from_legacy = text.has_value();
        if (from_legacy) files::move(*old, *path);
      }
    }
    if (text) {
      if (auto parsed = parse(*text)) {
        ledger = *parsed;
      } else {
        // The move above brings a legacy file to this same path, so one call serves both sources.
        // The character goes on with the empty ledger.
        files::keep_aside(*path);
      }
    }
  }
  // The empty ledger is cached too, so a key's file is looked for once and a file put there later
  // goes unseen.
  shard.map.emplace(std::string(key), ledger);
  return ledger;
}

// The shard lock is not held between the read and the store below, so this relies on one updater
// per key at a time.
void MushroomLedger::mushroom_ledger_update(std::string_view key, std::uint32_t balance,
                                            MushroomBudgetPeriod period) {
  const Day start = period_start_of(today(), period);
  Ledger ledger = mushroom_ledger_read(key);
  const std::string before = serialise(ledger);
  // Runs before the drop is booked, so a fall across midnight counts for the new day: 100
  // yesterday and 90 today give 0, then 10. Switching between daily and weekly also resets, except
  // on a Monday, when both starts agree.
  if (ledger.period_start != start) {
    ledger.period_start = start;
    ledger.spent = 0;
  }
  if (ledger.last_balance && *ledger.last_balance > balance) {
    const std::uint32_t drop = *ledger.last_balance - balance;
    ledger.spent = add_saturating(ledger.spent, drop);
    budget_log().debug("Mushroom budget: {} spent ({} -> {}), {} used this period", drop,
                       *ledger.last_balance, balance, ledger.spent);
  }
  // Follows gains as well, so the next fall is measured from the higher balance: 50, 80, 70 books
  // 10. The first update of a new ledger books nothing and only sets this.
  ledger.last_balance = balance;
  {
    // Stored before the file is written, so readers see the booking without waiting for the disk,
    // and it holds even without a data folder.
    cache_.with(key, [&](auto& cache) { cache[std::string(key)] = ledger; });
  }
  // Written on change only: most cycles spend nothing.
  const std::string after = serialise(ledger);
  if (after == before) return;
  if (auto path = mushroom_ledger_path(key)) files::write(*path, after);
}

bool MushroomGuard::griffin_saving(const MushroomState& state, const config::BotConfig& config) const {
  if (!config.mushrooms_hold_for_griffin || !config.auto_mount || !config.use_mushrooms_mount ||
      config.mount_type != config::MountType::Dragon) {
    return false;
  }
  if (!state.has_mount) return true;
  if (!state.mount_end) return false;
  // The horizon is two days. An end already past gives a negative difference and counts as due
  // too.
  return *state.mount_end - clock_.system_now() <= kGriffinHorizon;
}

bool MushroomGuard::mushroom_guard(const MushroomState& state, const config::BotConfig& config,
                                   std::string_view key, std::uint32_t amount) {
  const bool griffin = griffin_saving(state, config);
  const std::uint32_t reserve = griffin ? kGriffinReserve : 0;
  const std::uint32_t needed = add_saturating(config.min_mushrooms, reserve);
  const std::uint32_t balance = state.balance;
  // The first test keeps the subtraction from wrapping. With a minimum of 10 and the griffin's 25,
  // a balance of 40 allows a purchase of 5, which leaves 35, but not one of 6.
  if (balance < amount || balance - amount < needed) {
    if (griffin) {
      if (log_gate_.log_throttled(fmt::format("{}|mush_griffin", key), kRefusalLogMinutes)) {
        bot_log().info(
            "Mushrooms: a purchase of {} was held back so the griffin ({}) can be bought when it is due "
            "(Settings, Mushrooms, \"Save mushrooms for the griffin\"). Balance {}, reserve {}.",
            amount, kGriffinReserve, balance, config.min_mushrooms);
      }
    } else if (log_gate_.log_throttled(fmt::format("{}|mush_reserve", key), kRefusalLogMinutes)) {
      bot_log().info(
          "Mushrooms: a purchase of {} was refused. Balance {} would drop below the reserve of {} (Settings, "
          "Mushrooms, \"Always Keep\"). Lower the reserve if you want this to go ahead.",
          amount, balance, config.min_mushrooms);
    }
    return false;
  }
  if (!config.mushroom_budget_enabled) return true;
  const Day start = period_start_of(ledger_.today(), config.mushroom_budget_period);
  // Earlier purchases of the cycle count only if `state` carries the balance left after them.
  auto left = [&] {
    return left_this_period(ledger_.mushroom_ledger_read(key), start, balance, config.mushroom_budget_amount);
  };
  if (amount <= left()) return true;
  if (log_gate_.log_throttled(fmt::format("{}|mush_budget", key), kRefusalLogMinutes)) {
    bot_log().info(
        "Mushrooms: a purchase of {} was refused. The spending limit has {} left this {} (Settings, "
        "Mushrooms, "
        "\"Limit how many mushrooms may be spent\"). The balance is fine at {}; the limit is what stopped "
        "it.",
        amount, left(), config.mushroom_budget_period == MushroomBudgetPeriod::Daily ? "day" : "week",
        balance);
  }
  return false;
}

std::function<bool(std::uint32_t)> MushroomGuard::mushroom_purchase_allowed(std::uint32_t balance,
                                                                            const config::BotConfig& config,
                                                                            std::string key, Day today) {
  // Copies the settings and the key, so the config may change or go away, but the guard must
  // outlive the callable. The balance stays fixed, so each amount is judged alone: 30 with a
  // reserve of 10 allows 20 however often it is asked.
  return
      [this, balance, reserve = config.min_mushrooms, enabled = config.mushroom_budget_enabled,
       budget = config.mushroom_budget_amount, start = period_start_of(today, config.mushroom_budget_period),
       key = std::move(key)](std::uint32_t amount) {
        if (balance < amount || balance - amount < reserve) return false;
        if (!enabled) return true;
        return amount <= left_this_period(ledger_.mushroom_ledger_read(key), start, balance, budget);
      };
}

MushroomState mushroom_state_of(const tovik_sf_core::gamestate::GameState& state) {
  MushroomState out;
  out.balance = state.character.mushrooms;
  out.has_mount = state.character.mount.has_value();
  if (state.character.mount_end) {
    const auto& end = *state.character.mount_end;
    // Turned into an instant so that griffin_saving can subtract the clock's time from it.
    out.mount_end = tovik_sf_core::local_to_instant(end);
  }
  return out;
}

}  // namespace tovik_sf_lib::bot::mushroom_budget
