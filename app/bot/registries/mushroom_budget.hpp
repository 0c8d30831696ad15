#pragma once
// The mushroom budget: the per-character ledger of mushrooms really spent in the current day or week
// (measured from balance drops once per cycle, kept in mushroom-budget/<character>.json), and the
// guard every module asks before it spends mushrooms (reserve, griffin saving, spending limit).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::bot::mushroom_budget {

using config::MushroomBudgetPeriod;
using local_day::Day;

struct Ledger {
  std::optional<Day> period_start;
  std::uint32_t spent = 0;
  std::optional<std::uint32_t> last_balance;

  bool operator==(const Ledger&) const = default;
};

// The first day of the budget period that `today` lies in: the day itself, or its week's Monday.
Day period_start_of(Day today, MushroomBudgetPeriod period);

// What the period has used so far as seen from the current balance: the booked spending of this
// period plus any drop since the last booked balance that the next update would book. Every reader
// of the ledger goes through this, so the second purchase of a cycle sees the first.
std::uint32_t spent_this_period(const Ledger& ledger, Day period_start, std::uint32_t balance);
// The budget minus that, 0 when it is used up.
std::uint32_t left_this_period(const Ledger& ledger, Day period_start, std::uint32_t balance,
                               std::uint32_t budget);

// The file's compact JSON text; the reader also takes the array form and keys in any order.
std::string serialise(const Ledger& ledger);
std::optional<Ledger> parse(std::string_view text);

class MushroomLedger {
 public:
  MushroomLedger(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
                 const date::time_zone* zone = nullptr)
      : clock_(clock), data_folder_(std::move(data_folder)), zone_(zone) {}

  // A copy of the character's ledger; the first read of a key reads its file (the empty ledger when
  // it is missing or unreadable).
  Ledger mushroom_ledger_read(std::string_view key);

  // mushroom-budget/<encoded key>.json in the data folder.
  std::optional<std::filesystem::path> mushroom_ledger_path(std::string_view key) const;

  // Once per cycle, whether or not the limit is on: starts a new period when due, books a drop of the
  // balance (gains book nothing) and remembers the balance. `balance`: the game state's mushrooms.
  void mushroom_ledger_update(std::string_view key, std::uint32_t balance, MushroomBudgetPeriod period);

  // Today in the ledger's time zone.
  Day today() const;

 private:
  std::optional<std::filesystem::path> legacy_path(std::string_view key) const;

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  const date::time_zone* zone_;
  // Every bot reads and books its own ledger each cycle: sharded by character.
  tovik_sf_core::KeyedShards<Ledger> cache_;
  std::mutex legacy_mutex_;
};

// What the guard reads of the game state, as plain values.
struct MushroomState {
  std::uint32_t balance = 0;                                       // the character's mushrooms
  bool has_mount = false;                                          // the character's mount is present
  std::optional<std::chrono::system_clock::time_point> mount_end;  // mount_end, when the server gave one
};

// What the guard reads of a character's game state.
MushroomState mushroom_state_of(const tovik_sf_core::gamestate::GameState& state);

inline constexpr std::uint32_t kGriffinReserve = 25;
inline constexpr std::chrono::seconds kGriffinHorizon{172'800};
inline constexpr std::uint32_t kRefusalLogMinutes = 10;

class MushroomGuard {
 public:
  MushroomGuard(const tovik_sf_core::clock::Clock& clock, log_gate::ThrottledLogGate& log_gate,
                MushroomLedger& ledger)
      : clock_(clock), log_gate_(log_gate), ledger_(ledger) {}

  // Whether a purchase of `amount` mushrooms may go ahead for the character `key` ("{server}|{name}").
  // A refusal says why at INFO, at most once per 10 minutes per character and reason.
  bool mushroom_guard(const MushroomState& state, const config::BotConfig& config, std::string_view key,
                      std::uint32_t amount);

  // The reserve and the limit without the griffin rule and without logging, for judging many offers:
  // the returned callable takes the amount. `today` is captured once.
  std::function<bool(std::uint32_t)> mushroom_purchase_allowed(std::uint32_t balance,
                                                               const config::BotConfig& config,
                                                               std::string key, Day today);

 private:
  bool griffin_saving(const MushroomState& state, const config::BotConfig& config) const;

  const tovik_sf_core::clock::Clock& clock_;
  log_gate::ThrottledLogGate& log_gate_;
  MushroomLedger& ledger_;
};

}  // namespace tovik_sf_lib::bot::mushroom_budget
