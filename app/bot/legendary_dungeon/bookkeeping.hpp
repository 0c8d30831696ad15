#pragma once
// The legendary dungeon's memory and arithmetic: the calculator that estimates what a fight, the
// band's boss and an escape cost (priors blended with the statistics learned from every fight and
// escape, kept in ld_rechner.json), the record of every door choice per character (dungeon-runs/),
// and the merchant picks.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bot/state_file.hpp"
#include "app/config/bot_config.hpp"
#include "core/gamestate/legendary_dungeon.hpp"

namespace tovik_sf_lib::bot::legendary_dungeon {

using tovik_sf_core::gamestate::LegendaryDungeon;

// min((max(floor, 1) - 1) / 25, 3).
std::size_t ld_band(std::uint32_t floor);

// --- learned statistics ----------------------------------------------------------------------------

struct Gelernt {
  std::array<std::uint32_t, 4> kampf_n{};
  std::array<double, 4> kampf_summe{};
  std::array<std::uint32_t, 4> boss_n{};
  std::array<double, 4> boss_summe{};
  std::array<std::uint32_t, 4> flucht_versuche{};
  std::array<std::uint32_t, 4> flucht_fehl{};
  std::array<double, 4> flucht_schaden_summe{};
  std::array<std::uint32_t, 4> flucht_schaden_n{};
  bool operator==(const Gelernt&) const = default;
};

// Compact JSON, the eight keys in field order; the reader takes the object form (any key order,
// unknown keys ignored, each of the eight exactly once with four numbers) or the array form.
std::string serialise_gelernt(const Gelernt& g);
std::optional<Gelernt> parse_gelernt(std::string_view text);

// The priors blended with the learned statistics of one band, before any effect applies.
struct LdBandMeans {
  double fight = 0, fight_upper = 0, boss = 0, boss_upper = 0, flee_fail = 0, flee_damage = 0;
};

// The one set of learned statistics of the process, read from its file on first use.
class GelerntStore {
 public:
  explicit GelerntStore(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> ld_rechner_path() const;
  Gelernt snapshot();
  LdBandMeans band_means(std::size_t band);
  // Changes the statistics under the lock, then saves the state as it is at the save.
  template <typename Change>
  void update(Change&& change) {
    {
      const std::lock_guard lock(mutex_);
      load_locked();
      change(*value_);
    }
    save();
  }

 private:
  void load_locked();
  void save();

  state_file::DataFolder data_folder_;
  std::mutex mutex_;
  std::optional<Gelernt> value_;
  // One save at a time, each writing the state it finds.
  std::mutex save_mutex_;
};

GelerntStore& gelernt_store();
void reset_gelernt_for_testing(state_file::DataFolder data_folder);

// --- the calculator --------------------------------------------------------------------------------

struct LdEffectFactors {
  double fight_factor = 1, flee_damage_factor = 1, flee_chance_factor = 1;
  bool fight_free = false;
  bool operator==(const LdEffectFactors&) const = default;
};

struct LdEstimate {
  std::int64_t effective_hp = 0;
  std::int64_t max_hp = 0;
  double kampf = 0, kampf_oben = 0, boss = 0, boss_oben = 0, flucht_fehl = 0, flucht_schaden = 0, flucht = 0,
         weg_bis_boss = 0;
  std::uint32_t etage = 0, etagen_bis_boss = 0, keys = 0, keep_keys = 0;
  std::uint8_t escape_hp_percent = 0;
  bool climb = false, rechner = false;
};

struct LdPendingOutcome {
  LdEffectFactors factors;
  std::int64_t hp_before = 0, max_hp_before = 0;
  std::uint32_t floor = 0;
  bool boss = false;
  bool is_fight = true;
};

struct LdFightVerdict {
  bool kaempfen = false;
  double verlust_kampf = 0, verlust_flucht = 0, schluessel_wert = 0, tod_kampf = 0, tod_flucht = 0, lp = 0;
};

LdEffectFactors ld_effect_multipliers(const LegendaryDungeon& ld);
std::int64_t ld_effective_health(const LegendaryDungeon& ld);
LdEstimate ld_calculator_estimate(const LegendaryDungeon& ld, const config::BotConfig& config);
bool ld_may_continue(const LdEstimate& estimate);
std::string ld_calculator_summary(const LdFightVerdict& verdict, const LdEstimate& estimate);
// After the answer to a monster fight or escape; `status` is the dungeon's status after it.
void gelernt_record_outcome(const LdPendingOutcome& pending, const LegendaryDungeon& ld,
                            tovik_sf_core::gamestate::LegendaryDungeonStatus::Kind status);

// --- run records -----------------------------------------------------------------------------------

struct Choice {
  std::uint32_t floor = 0, hp_share = 0, keys = 0;
  std::uint8_t blessings = 0, curses = 0;
  std::array<std::string, 2> offered;
  std::uint64_t taken = 0;
  bool trapped = false;
  std::optional<std::int32_t> hp_change, keys_change, floors_gained;
  std::optional<std::uint32_t> items_found;
  std::optional<bool> died;
  bool operator==(const Choice&) const = default;
};

inline constexpr std::size_t kLdRunsKept = 1'000;

std::string serialise_runs(const std::vector<Choice>& choices);
std::optional<std::vector<Choice>> parse_runs(std::string_view text);

// Each character's choices, cached for the process; files in dungeon-runs/ named by
// `file_names::encode` (a file under the earlier name is read once when the new one is missing).
class LdRunsStore {
 public:
  explicit LdRunsStore(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> dungeon_runs_path(std::string_view character_key) const;
  std::vector<Choice> ld_runs_load(std::string_view character_key);
  void ld_runs_save(std::string_view character_key, const std::vector<Choice>& choices);
  void ld_runs_record_choice(std::string_view character_key, Choice choice, std::uint32_t hp_share,
                             std::uint32_t keys, std::uint32_t floor, std::uint32_t items_found);
  void ld_close_pending_choice(std::string_view character_key, bool died);

 private:
  std::vector<Choice> load_locked(std::string_view character_key);

  state_file::DataFolder data_folder_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Choice>> cache_;
  std::mutex write_mutex_;
};

LdRunsStore& ld_runs_store();
void reset_ld_runs_for_testing(state_file::DataFolder data_folder);

// --- merchant picks --------------------------------------------------------------------------------

std::optional<tovik_sf_core::gamestate::MerchantOffer> ld_pick_blessing_offer(
    const std::vector<tovik_sf_core::gamestate::MerchantOffer>& offers, std::uint32_t hp_share,
    std::uint32_t keys, std::uint32_t keep_keys, std::size_t blessings_held);
std::optional<tovik_sf_core::gamestate::MerchantOffer> ld_pick_curse_offer(
    const std::vector<tovik_sf_core::gamestate::MerchantOffer>& offers);

}  // namespace tovik_sf_lib::bot::legendary_dungeon
