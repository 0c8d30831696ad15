#pragma once
// The legendary dungeon's memory and arithmetic: the calculator that estimates what a fight, the
// band's boss and an escape cost (priors blended with the statistics learned from every fight and
// escape, kept in ld_rechner.json), the record of every door choice per character (dungeon-runs/),
// and the merchant picks.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bot/dungeons/legendary_dungeon/marks.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/legendary_dungeon.hpp"
#include "core/gamestate/mod.hpp"
#include "core/random.hpp"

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

// The means of one band (0 to 3) of these statistics.
LdBandMeans ld_band_means(const Gelernt& g, std::size_t band);

// The one set of learned statistics of the process, read from its file on first use.
class GelerntStore {
 public:
  explicit GelerntStore(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> ld_rechner_path() const;
  Gelernt snapshot();
  LdBandMeans band_means(std::size_t band);
  // Changes the statistics and makes the file's text under the lock; the file is written after it,
  // the newest text winning.
  template <typename Change>
  void update(Change&& change) {
    std::optional<files::LatestWrite::Due> due;
    {
      const std::lock_guard lock(mutex_);
      load_locked();
      change(*value_);
      due = save_due_locked();
    }
    if (due) writes_.write(std::move(*due));
  }

 private:
  void load_locked();
  std::optional<files::LatestWrite::Due> save_due_locked();

  files::DataFolder data_folder_;
  std::mutex mutex_;
  std::optional<Gelernt> value_;
  files::LatestWrite writes_;
};

GelerntStore& gelernt_store();
void reset_gelernt_for_testing(files::DataFolder data_folder);

// --- the calculator --------------------------------------------------------------------------------

struct LdEffectFactors {
  double fight_factor = 1, flee_damage_factor = 1, flee_chance_factor = 1;
  bool fight_free = false;
  bool operator==(const LdEffectFactors&) const = default;
};

struct LdPendingOutcome {
  LdEffectFactors factors;
  std::int64_t hp_before = 0, max_hp_before = 0;
  std::uint32_t floor = 0;
  bool boss = false;
  bool is_fight = true;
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
// `files::encode` (a file under the earlier name is read once when the new one is missing).
class LdRunsStore {
 public:
  explicit LdRunsStore(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> dungeon_runs_path(std::string_view character_key) const;
  std::vector<Choice> ld_runs_load(std::string_view character_key);
  void ld_runs_save(std::string_view character_key, const std::vector<Choice>& choices);
  void ld_runs_record_choice(std::string_view character_key, Choice choice, std::uint32_t hp_share,
                             std::uint32_t keys, std::uint32_t floor, std::uint32_t items_found);
  void ld_close_pending_choice(std::string_view character_key, bool died);

 private:
  struct Runs {
    std::vector<Choice> choices;
    // The character's file: texts made under the store's lock, written after it.
    files::LatestWrite writes;
  };
  struct Save {
    files::LatestWrite* writes = nullptr;
    files::LatestWrite::Due due;
  };

  // Under the store's lock: the character's records, read from the file on first use.
  Runs& runs_locked(std::string_view character_key);
  // Under the store's lock: the records become `choices`; gives the write that is due.
  std::optional<Save> store_locked(std::string_view character_key, Runs& runs, std::vector<Choice> choices);
  // After the lock.
  static void write(std::optional<Save> save);

  files::DataFolder data_folder_;
  // Held by each read or change of the records, never across a file's write. Entries stay once
  // made, so a write may use its entry's writer after the lock.
  std::mutex mutex_;
  std::unordered_map<std::string, Runs> cache_;
};

LdRunsStore& ld_runs_store();
void reset_ld_runs_for_testing(files::DataFolder data_folder);

// --- merchant picks --------------------------------------------------------------------------------

std::optional<tovik_sf_core::gamestate::MerchantOffer> ld_pick_blessing_offer(
    const std::vector<tovik_sf_core::gamestate::MerchantOffer>& offers, std::uint32_t hp_share,
    std::uint32_t keys, std::uint32_t keep_keys, std::size_t blessings_held);
std::optional<tovik_sf_core::gamestate::MerchantOffer> ld_pick_curse_offer(
    const std::vector<tovik_sf_core::gamestate::MerchantOffer>& offers);

// --- the module's memory between runs --------------------------------------------------------------

inline constexpr std::chrono::seconds kLdParkTime{900};
inline constexpr std::chrono::seconds kLdReentryCheckSpacing{900};

// Whether the event admits play at `now`: the event record's window (close, else end) first, the
// game's event status when that record says nothing.
bool legendary_dungeon_event_live(const tovik_sf_core::gamestate::GameState& state,
                                  tovik_sf_core::LocalDateTime now);

// The theme as the game's byte: 254 when the game named none.
std::uint8_t ld_theme_byte(const std::optional<tovik_sf_core::gamestate::LegendaryDungeonTheme>& theme);

// --- traces ----------------------------------------------------------------------------------------

struct LdTraceDoor {
  std::string typ;
  std::optional<std::string> trap;
};

struct LdTraceState {
  std::int64_t hp = 0, max_hp = 0;
  std::uint32_t hp_share = 0, keys = 0, floor = 0;
  std::uint8_t blessings = 0, curses = 0;
  std::uint32_t items_found = 0;
  std::optional<std::array<LdTraceDoor, 2>> doors;
};

struct LdTraceDecision {
  std::uint64_t taken = 0;
  std::string typ;
  std::array<std::optional<std::int32_t>, 2> scores;
  std::uint8_t trial_risk = 0;
  std::uint32_t keep_keys = 0;
  bool take_sacrificial = false, take_cursed = false, take_hungry = false;
  std::uint8_t escape_hp_percent = 0;
};

struct LdTraceHealing {
  std::string started;
  std::optional<std::uint8_t> percent;
};

struct LdTraceRecord {
  std::uint64_t seq = 0;
  std::string at;
  std::string char_id;
  std::uint32_t floor = 0;
  std::string cmd;
  std::optional<std::string> args;  // JSON text
  LdTraceState before;
  std::optional<LdTraceDecision> decision;
  std::optional<std::string> raw;
  std::optional<std::string> error;
  std::optional<LdTraceHealing> healing;
  std::uint64_t rtt_ms = 0;
};

inline constexpr char kLdNoCommand[] = "(Zustand ohne Befehl)";
// A file this big or bigger becomes the older generation before the next line.
inline constexpr std::uintmax_t kLdTraceRotateBytes = std::uintmax_t{16} << 20;

// Compact JSON, keys in the line's order, optional keys left out.
std::string serialise_trace_line(const LdTraceRecord& record);
// The five session keys' values become "<removed>"; every other piece loses what the wire journal
// withholds. Pieces keep their order.
std::string redact_answer(std::string_view answer);
// 16 lowercase hex digits of SipHash-1-3 over salt, 0xFF, key, 0xFF.
std::string ld_character_id(std::string_view salt, std::string_view character_key);
// The "cmd" of a line: the variant's name for the commands a reader follows, else "Other".
std::string_view ld_trace_command_name(const tovik_sf_core::command::Command& command);

// One trace file per character in ld-traces/ (0700), each line appended to a 0600 file.
class LdTraces {
 public:
  using RandomBytes = std::function<std::optional<std::string>(std::size_t)>;
  explicit LdTraces(files::DataFolder data_folder,
                    RandomBytes random_bytes = tovik_sf_core::random::secure_random_bytes)
      : data_folder_(std::move(data_folder)), random_bytes_(std::move(random_bytes)) {}

  std::optional<std::filesystem::path> ld_traces_dir() const;
  // The salt of the process: the file's trimmed text, or 16 new random bytes in hex written there.
  // None while the random source fails (one warning); a later call tries again.
  std::optional<std::string> ld_trace_salt();
  // Fills "v", "seq" and "char" and appends the line; failures only lose the line, and without a
  // salt no line is written.
  void ld_trace_write(std::string_view character_key, LdTraceRecord record);

 private:
  files::DataFolder data_folder_;
  RandomBytes random_bytes_;
  std::mutex salt_mutex_;
  std::string salt_;
  bool salt_warned_ = false;
  std::atomic<std::uint64_t> seq_{0};
};

LdTraces& ld_traces();
void reset_ld_traces_for_testing(files::DataFolder data_folder);

}  // namespace tovik_sf_lib::bot::legendary_dungeon
