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

#include "app/bot/arena/level_span.hpp"
#include "app/bot/arena/scrapbook_marks.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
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
namespace tovik_sf_lib::bot::day_marks {
class DayMarks;
}

namespace tovik_sf_lib::bot::scrapbook {

// The character's file of Hall-of-Fame names ("hof_names_<encoded key>.txt" in the data folder);
// none without a data folder.
std::optional<std::filesystem::path> hof_names_path(
    std::string_view character_key, const files::DataFolder& data_folder = files::default_data_folder());
// The name earlier versions used ("/", ":" and "." of the key as "_"), read once and cleared.
std::optional<std::filesystem::path> legacy_hof_names_path(
    std::string_view character_key, const files::DataFolder& data_folder = files::default_data_folder());

// The whole names file, or its last `max_bytes` from the first line feed on (no cut name); "" when
// it cannot be read.
std::string read_hof_names_tail(const std::filesystem::path& file, std::size_t max_bytes);

inline constexpr std::size_t kMaxSweptNames = 50'000;

// --- album progress and the server-start album push --------------------------------------------

// {"spent":…,"announced_pct":…}; the reader takes that object (unknown keys ignored) or [spent, pct].
std::string album_push_text(const AlbumPushState& state);
std::optional<AlbumPushState> parse_album_push(std::string_view text);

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
  // A look-up whose answer holds no such player is not sent again for that name today; every name is
  // looked up each crawl when null.
  day_marks::DayMarks* day_marks = nullptr;
};

// A name the server no longer knows ("player not found" in the error, any case) joins the vanished
// names and leaves the cache; any other error changes nothing.
void forget_player_if_not_found(const CrawlServices& services, std::string_view character_key,
                                const std::string& name, const tovik_sf_core::GameError& error);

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
