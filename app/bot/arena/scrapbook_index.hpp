#pragma once
// The shared scrapbook pool of the maker's web service: fetching the pooled players of the
// character's level band into its Hall-of-Fame cache, and offering crawled players to the pool,
// with the process-wide record of names already shared and the back-off after refusals.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/arena/level_span.hpp"
#include "app/bot/arena/scrapbook_index_marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/config/bot_config.hpp"
#include "app/outbound.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::bot::scrapbook_index {

inline constexpr std::size_t kPoolAnswerMaxBytes = std::size_t{8} << 20;
inline constexpr std::uint32_t kPoolPageLimit = 2000;
inline constexpr std::uint32_t kPoolPages = 4;
inline constexpr std::size_t kMaxSubmitPlayers = 500;
inline constexpr std::size_t kMaxSharedNames = 100'000;

struct PoolBand {
  std::uint16_t min_level = 0;
  std::uint16_t max_level = 0;
};
// The pool request's band: the crawl's span, at least level 1 and at most level 800.
PoolBand pool_level_band(const scrapbook::LevelSpan& span, std::uint16_t level);

// An ident's wire form: colour in bits 0-7, model 8-23, item kind 24-31, class + 1 in 32-39.
std::uint64_t ident_to_wire(const AlbumIdent& ident);
// None for an unknown kind or class.
std::optional<AlbumIdent> ident_from_wire(std::uint64_t wire);

struct PoolPlayer {
  std::string name;
  std::uint16_t level = 0;
  std::uint32_t player_id = 0;
  std::uint32_t stats = 0;
  std::vector<std::uint64_t> idents;
  std::optional<std::string> guild;
  std::int64_t age_secs = 0;
};
struct PoolReply {
  std::vector<PoolPlayer> players;
  bool more = false;
};
// Strict: a key given twice, a wrong type or a number out of range makes the answer unusable.
std::optional<PoolReply> parse_pool_reply(std::string_view text);
std::string pool_request_body(std::string_view server, const PoolBand& band, std::uint32_t page);

// {"server":…,"players":[…]} with at most 500 players.
std::string submit_body(std::string_view server, std::span<const SubmitPlayer> players);

// The service's answer to a submission of `sent` players: how many it accepted, or its refusal.
SubmitOutcome read_submit_answer(int status, std::string_view body, std::uint64_t sent);

// The sentence a warning line carries when a submission kept nothing.
std::string failure_text(const SubmitOutcome& outcome);

// The game server's host name of the key (no scheme, path or port, lower case); none when empty.
std::optional<std::string> pool_server_name(std::string_view character_key);
// "{name} on {server label}", or the name alone.
std::string character_label(std::string_view character_key);
std::vector<std::string> submission_names(std::span<const SubmitPlayer> players);

struct MergeCounts {
  std::size_t added = 0;
  std::size_t refreshed = 0;
};
// Merges fetched players into the cache. A player without a usable ident or whose name cannot be
// a Fight argument (see scrapbook_cache::usable_player_name) is dropped.
MergeCounts merge_pool_players(scrapbook_cache::HofCache& cache, const std::vector<PoolPlayer>& players,
                               std::int64_t now);

}  // namespace tovik_sf_lib::bot::scrapbook_index
