#pragma once
// The Hall-of-Fame side of the album hunt: how far above and below the character the crawl, the
// album pool and the shared pool look, and where a character's seen names are kept.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <chrono>
#include <expected>
#include <functional>
#include <vector>

#include "app/bot/arena/scrapbook_cache.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::dispatch {
struct Outbound;
}
namespace tovik_sf_lib::bot::scrapbook_index {
class ScrapbookIndex;
}
namespace tovik_sf_lib::bot::arena_odds {
class VanishedNames;
}
namespace tovik_sf_lib::bot::decision_tally {
class DecisionTally;
}

namespace tovik_sf_lib::bot::scrapbook {

struct LevelSpan {
  std::uint16_t up = 0;
  std::uint16_t down = 0;
  bool operator==(const LevelSpan&) const = default;
};

// How far the search reaches above and below `level` at widening step `widen` (0 base, 1 double,
// 2 quadruple and at least 25, 3 or more unlimited), capped by scrapbook_max_level_diff and
// scrapbook_min_level_diff; Scrapbook mode opens it all the way down. 16-bit arithmetic that
// saturates at 65535.
LevelSpan crawl_level_span(const config::BotConfig& config, std::uint16_t level, std::uint8_t widen);

// The character's file of Hall-of-Fame names ("hof_names_<encoded key>.txt" in the data folder);
// none without a data folder.
std::optional<std::filesystem::path> hof_names_path(
    std::string_view character_key,
    const state_file::DataFolder& data_folder = state_file::default_data_folder());
// The name earlier versions used ("/", ":" and "." of the key as "_"), read once and cleared.
std::optional<std::filesystem::path> legacy_hof_names_path(
    std::string_view character_key,
    const state_file::DataFolder& data_folder = state_file::default_data_folder());

inline constexpr std::size_t kMaxSweptNames = 50'000;

// The Hall-of-Fame names each character has seen: a set per character in memory and, with
// hof_names_storage File, the character's name file, appended by one write per sweep, its older
// half dropped when it passes hof_names_max_mb, and files untouched for hof_names_keep_days removed.
class HofNameSweep {
 public:
  HofNameSweep(const tovik_sf_core::clock::Clock& clock, state_file::DataFolder data_folder,
               log_gate::ThrottledLogGate& log_gate);

  void sweep_hof_names(std::string_view character_key, const config::BotConfig& config,
                       std::span<const std::string> names);
  std::size_t seen_count(std::string_view character_key);

 private:
  void remove_old_files(const std::filesystem::path& folder, std::uint32_t keep_days);

  const tovik_sf_core::clock::Clock& clock_;
  state_file::DataFolder data_folder_;
  log_gate::ThrottledLogGate& log_gate_;
  std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> seen_;
};

// --- album progress and the server-start album push --------------------------------------------

struct AlbumPushState {
  std::uint32_t spent = 0;
  std::uint32_t announced_pct = 0;
  bool operator==(const AlbumPushState&) const = default;
};
// {"spent":…,"announced_pct":…}; the reader takes that object (unknown keys ignored) or [spent, pct].
std::string album_push_text(const AlbumPushState& state);
std::optional<AlbumPushState> parse_album_push(std::string_view text);

class AlbumProgress {
 public:
  // `zone`: the time zone of "today"; the machine's when null.
  AlbumProgress(const tovik_sf_core::clock::Clock& clock, state_file::DataFolder data_folder,
                activity_events::ActivityEvents& events, const date::time_zone* zone = nullptr);

  // Turns a gain of album items since the last call into log lines, an activity event, a line on
  // the fight that brought them and the session tally; crossing `target` also notifies.
  void track_album_progress(std::string_view character_key, std::uint64_t have, std::uint32_t target);

  // Whether the next album fight may be paid with a mushroom under the server-start push.
  bool album_push_allowance(const tovik_sf_core::gamestate::GameState& state, const config::BotConfig& config,
                            std::string_view character_key);
  // Books one mushroom the push let a fight spend: today's count and the total.
  void count_album_push_fight(std::string_view character_key);
  AlbumPushState album_push_state(std::string_view character_key);
  void set_album_push(std::string_view character_key, AlbumPushState state);
  std::optional<std::filesystem::path> album_push_path(std::string_view character_key) const;
  // Mushrooms the push booked today (local calendar day).
  std::uint32_t daily_counter_today(std::string_view character_key);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  state_file::DataFolder data_folder_;
  activity_events::ActivityEvents& events_;
  const date::time_zone* zone_;
  std::mutex baselines_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> baselines_;
  std::mutex push_mutex_;
  std::map<std::string, AlbumPushState, std::less<>> push_;
  std::mutex days_mutex_;
  std::map<std::string, std::pair<local_day::Day, std::uint32_t>, std::less<>> days_;
};

// --- the Hall-of-Fame crawl ----------------------------------------------------------------------

inline constexpr std::uint32_t kHofPageSize = 51;
inline constexpr std::uint32_t kMaxCrawlProbes = 6;

// The character's locked session as the crawl uses it.
struct CrawlSession {
  std::function<std::expected<void, tovik_sf_core::GameError>(const tovik_sf_core::command::Command&)> send;
  // The game state after the last answer; null without one.
  std::function<const tovik_sf_core::gamestate::GameState*()> state;
};

// What a crawl reaches besides the session.
struct CrawlServices {
  scrapbook_cache::HofCacheRegistry& caches;
  scrapbook_index::ScrapbookIndex& index;
  HofNameSweep& names;
  arena_odds::VanishedNames& vanished;
  decision_tally::DecisionTally& tally;
  log_gate::ThrottledLogGate& log_gate;
  std::optional<std::string> token;              // the web account's; none shares nothing
  const dispatch::Outbound* outbound = nullptr;  // null: the built-in addresses
};

// A name the server no longer knows ("player not found" in the error, any case) joins the vanished
// names and leaves the cache; any other error changes nothing.
void forget_player_if_not_found(const CrawlServices& services, std::string_view character_key,
                                const std::string& name, const tovik_sf_core::GameError& error);

// The crawl's process-wide state: a look-up token bucket and a band-saturation mark per character.
class HofCrawl {
 public:
  explicit HofCrawl(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // One run: a spacing gate, up to seven Hall-of-Fame pages walking towards the character's level
  // band, up to scrapbook_max_hof_lookups look-ups, then learning and sharing. Fails only with a page
  // request's error other than the server's refusal.
  std::expected<void, tovik_sf_core::GameError> crawl_hall_of_fame(
      const CrawlServices& services, std::string_view character_key, CrawlSession& session,
      const config::BotConfig& config, const scrapbook_cache::IdentSet& album, std::uint64_t min_spacing);

  // Takes one token of the character's bucket (rpm 0: no limit).
  bool crawl_rate_allow(std::string_view character_key, std::uint32_t requests_per_minute);
  std::uint64_t crawl_start_page(scrapbook_cache::HofCacheRegistry& caches, std::string_view character_key,
                                 std::uint32_t rank, std::uint64_t page_count);

 private:
  struct Bucket {
    std::chrono::steady_clock::time_point last;
    double tokens = 0;
  };
  struct SaturationMark {
    std::chrono::steady_clock::time_point at;
    std::uint16_t level = 0;
  };

  const tovik_sf_core::clock::Clock& clock_;
  std::mutex buckets_mutex_;
  std::map<std::string, Bucket, std::less<>> buckets_;
  std::mutex marks_mutex_;
  std::map<std::string, SaturationMark, std::less<>> marks_;
};

// --- rank-up rows: the Hall-of-Fame page around the character's place ---------------------------

struct RankupRow {
  std::string name;
  std::int32_t rank = 0;  // 1: first
  std::int32_t level = 0;
};
inline constexpr std::int32_t kRankupLevelsAbove = 60;
inline constexpr std::int32_t kRankupPlacesAbove = 30;

// Excluded: the ASCII-lower-cased name is in `excluded` (names lower-cased the same way) or is
// one the server reported unknown for this character.
bool name_excluded(arena_odds::VanishedNames& vanished, std::string_view character_key,
                   const std::set<std::string, std::less<>>& excluded, std::string_view name);
// The first row from `from` on that is not excluded, at most 60 levels above ours, and stands at
// most 30 places above us.
std::optional<std::size_t> next_rankup_row(std::span<const RankupRow> rows, std::size_t from,
                                           arena_odds::VanishedNames& vanished,
                                           std::string_view character_key,
                                           const std::set<std::string, std::less<>>& excluded,
                                           std::int32_t our_level, std::int32_t our_rank);
// Stable orders of row indexes: by the places above us (0 for rows below), and by the distance
// to `reference_rank`.
void order_by_rank_gap(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                       std::int32_t our_rank);
void order_by_rank_distance(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                            std::int32_t reference_rank);
// Both sides trimmed of white space, equal in byte length and equal with ASCII case ignored.
bool name_in_list(std::span<const std::string> list, std::string_view name);

}  // namespace tovik_sf_lib::bot::scrapbook
