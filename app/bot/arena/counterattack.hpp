#pragma once
// Where the arena's targets come from besides the three opponents the game offers: the album pool
// drawn from the Hall-of-Fame cache, widening its reach when nobody is left, and the players just
// above the character on its Hall-of-Fame page.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot/arena/combat_candidate.hpp"
#include "app/bot/arena/scrapbook.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/bot/shared/arena_odds.hpp"
#include "app/config/bot_config.hpp"
#include "app/simulation/honour_book.hpp"
#include "core/error.hpp"
#include "core/gamestate/social.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::counterattack {

enum class CandidateSource : std::uint8_t { Arena = 0, Pool = 1, HallOfFame = 2, Counterattack = 3 };

// One target before it is weighed.
struct TargetCandidate {
  std::string name;
  std::uint64_t missing = 0;
  double item_score = 0;
  double xp_score = 0;
  std::uint32_t rank_gain = 0;
  std::uint16_t level = 0;
  std::uint8_t class_ = 0;
  bool class_known = false;
  bool favourite = false;
  CandidateSource source = CandidateSource::Pool;
  std::optional<double> pre_score;
  bool operator==(const TargetCandidate&) const = default;
};

std::string_view candidate_source_text(counterattack::CandidateSource source);

inline constexpr std::size_t kMaxPoolCandidates = 24;
inline constexpr std::uint8_t kHighestRiskTier = 3;

struct PoolBuild {
  std::vector<scrapbook_cache::ScrapbookCandidate> pool;
  bool band_on = false;
  std::uint16_t band_width = 0;
  std::uint8_t widen = 0;
};

// The day's forgiving of losses, the expiry of the just-won items and of the widening, and the
// rarity rebuild every 600 s. The caller holds the cache registry's lock.
void album_upkeep(scrapbook_cache::HofCache& cache, const scrapbook_cache::IdentSet& album,
                  std::uint16_t level, std::int64_t now);

// The first 24 cached players within reach that carry album items we lack; marks `no_candidates`.
PoolBuild build_pool_candidates(const config::BotConfig& config, const scrapbook_cache::IdentSet& album,
                                std::uint16_t level, std::uint32_t attribute_total,
                                scrapbook_cache::HofCache& cache);

// Upkeep, the pool and, when it comes out empty, one widening: the next risk tier in Scrapbook mode
// (built again until someone is in it), else a wider search band for the next run.
std::vector<TargetCandidate> album_pool_candidates(const config::BotConfig& config,
                                                   const scrapbook_cache::IdentSet& album,
                                                   std::uint16_t level, std::uint32_t attribute_total,
                                                   scrapbook_cache::HofCache& cache, std::int64_t now);

// The Hall-of-Fame page holding `rank` (51 rows a page).
std::uint64_t rankup_page(std::uint32_t rank);

// From a scanned page: the players at most 30 places above us first (nearest first), then those at
// or below our rank (nearest first), none excluded or more than 60 levels above us.
std::vector<TargetCandidate> rankup_candidates(
    std::span<const tovik_sf_core::gamestate::HallOfFamePlayer> players, arena_odds::VanishedNames& vanished,
    std::string_view character_key, const std::set<std::string, std::less<>>& excluded,
    std::uint16_t our_level, std::uint32_t our_rank);

// --- weighing the gathered candidates -------------------------------------------------------------

// What the target choice fixes at its start.
struct ChoiceSettings {
  double weight_item = 100;
  double weight_xp = 60;
  double weight_rank = 25;
  double paid_minimum = 0;  // above 0: this fight costs a mushroom
  std::uint32_t min_fight_win_chance = 55;
  double free_floor = 0;
  double loss_weight = 1;
  std::uint16_t our_level = 0;
  bool scrapbook_mode = false;
  bool xp_fights_left = false;
  bool xp_active = false;
  bool after_xp_wins = true;
  bool highest_rank_target = false;

  static ChoiceSettings from(const config::BotConfig& config, double weight_item, double weight_xp,
                             double weight_rank, double paid_minimum, std::uint16_t our_level,
                             bool xp_fights_left);
};

enum class TargetBand : std::uint8_t { Xp, Scrapbook, Hof };
std::string_view target_band_text(TargetBand band);
TargetBand target_band(const TargetCandidate& candidate, const ChoiceSettings& settings);
// Lower first.
std::uint8_t band_rank(TargetBand band, const ChoiceSettings& settings);
// Levels above ours that count in Scrapbook mode: only for a candidate with items to take.
std::uint16_t scrapbook_level_gap(const TargetCandidate& candidate, const ChoiceSettings& settings);

struct HonourExpectation {
  double gain = 0;
  double loss = 0;
};
// From the book's honour won and lost against opponents above us (`rank_gain`) or the others.
HonourExpectation honour_expectation(const simulation::Buch& book, bool rank_gain);

// Folds later entries whose names match an earlier one (ASCII case ignored) into it.
void merge_duplicates(std::vector<TargetCandidate>& candidates);
// Fills every pre_score from the level-only chance, then orders and keeps the first `keep`.
void presort_candidates(std::vector<TargetCandidate>& candidates, const ChoiceSettings& settings,
                        const simulation::Buch& book, const arena_odds::FightCalibration& calibration,
                        std::size_t keep);
// arena_compare_targets: 0 means 8, at most 32.
std::size_t compare_target_count(std::uint32_t setting);

struct WeighedCandidate {
  TargetCandidate target;
  CombatCandidate shown;
  double win_chance = 0;
  std::uint8_t below_floor = 0;
  std::uint8_t first = 0;
  std::uint16_t key = 0;
  std::uint8_t second = 0;
};

// One kept candidate weighed with its simulated odds (none: the player stayed unknown);
// `input_chance` replaces the simulated chance as the correction's input (the wide model's).
WeighedCandidate weigh_candidate(const TargetCandidate& candidate, const ChoiceSettings& settings,
                                 const simulation::Buch& book,
                                 const arena_odds::FightCalibration& calibration,
                                 const std::optional<arena_odds::FightOdds>& odds,
                                 std::vector<scrapbook_cache::AlbumIdent> missing_items,
                                 std::optional<double> input_chance = std::nullopt);

struct TargetChoice {
  std::optional<WeighedCandidate> chosen;
  std::vector<CombatCandidate> candidates;
  std::uint64_t considered = 0;
  std::uint64_t pool_size = 0;
};
// The final stable order, the pick (the first one not rejected) and its `chosen` marks.
TargetChoice finish_choice(std::vector<WeighedCandidate> weighed, std::uint64_t considered,
                           std::uint64_t pool_size);

// --- the whole choice ----------------------------------------------------------------------------

// The registries the choice reads and records in.
struct ChoiceServices {
  scrapbook_cache::HofCacheRegistry& caches;
  arena_odds::VanishedNames& vanished;
  arena_odds::CalibrationCache& calibrations;
  scrapbook::HofNameSweep& names;
  log_gate::ThrottledLogGate& log_gate;
  const tovik_sf_core::clock::Clock& clock;
};

// What the caller (the combat run or its planner) fixes for one choice.
struct ChoiceRequest {
  double weight_item = 100;
  double weight_xp = 60;
  double weight_rank = 25;
  double paid_minimum = 0;
  std::uint32_t rank = 0;
  std::uint16_t level = 0;
  bool auto_arena = false;
  bool album_known = false;
  bool xp_fights_left = false;
  std::uint32_t attribute_total = 0;
  const scrapbook_cache::IdentSet* album = nullptr;  // null: an empty album
};

// Gathers counter-attackers, arena opponents, album targets and rank-up rows, weighs the best few
// with simulated odds and returns the pick with the whole list. Sends ViewPlayer and one
// HallOfFamePage; only the page's failure is an error.
std::expected<TargetChoice, tovik_sf_core::GameError> choose_arena_target(const ChoiceServices& services,
                                                                          std::string_view character_key,
                                                                          scrapbook::CrawlSession& session,
                                                                          const config::BotConfig& config,
                                                                          const ChoiceRequest& request);

// The counter-attackers of the combat log not older than `hours` (newest first, at most 3, one
// entry per name with the later time; an attacker who won any of them counts as winner).
struct Attacker {
  std::string name;
  tovik_sf_core::LocalTime time{};
  bool attacker_won = false;
};
std::vector<Attacker> recent_attackers(std::span<const tovik_sf_core::gamestate::CombatLogEntry> log,
                                       tovik_sf_core::LocalTime cutoff, bool losses_only);

}  // namespace tovik_sf_lib::bot::counterattack
