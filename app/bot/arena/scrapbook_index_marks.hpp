#pragma once
// The shared scrapbook pool's process-wide record: the names each character has shared and the
// back-off after refusals, with the fetch and the submission that consult it.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::dispatch {
struct Outbound;
}

namespace tovik_sf_lib::bot::scrapbook_index {

using scrapbook_cache::AlbumIdent;

struct SubmitPlayer {
  std::string name;
  std::uint16_t level = 0;
  std::uint32_t player_id = 0;
  std::uint32_t stats = 0;
  std::vector<AlbumIdent> idents;
  std::optional<std::string> guild;
  bool operator==(const SubmitPlayer&) const = default;
};

struct SubmitOutcome {
  enum class Kind : std::uint8_t { Sent, Refused, Unreachable };
  Kind kind = Kind::Sent;
  std::uint64_t accepted = 0;  // Sent
  std::uint64_t sent = 0;      // Sent
  std::uint16_t status = 0;    // Refused
  std::string text;            // Refused: the reason; Unreachable: the failure
};

class ScrapbookIndex {
 public:
  ScrapbookIndex(const tovik_sf_core::clock::Clock& clock, scrapbook_cache::HofCacheRegistry& caches,
                 log_gate::ThrottledLogGate& log_gate);

  // Refreshes the character's cache from the pool when a fetch is due (120 s after an empty album
  // search, else 900 s, or 1800 s from 300 cached players on).
  void fetch_shared_pool(std::string_view character_key, const config::BotConfig& config, std::uint16_t level,
                         const std::optional<std::string>& token, const dispatch::Outbound* outbound,
                         std::stop_token stop = {});
  SubmitOutcome submit_to_shared_pool(std::vector<SubmitPlayer> players, const std::string& token,
                                      std::string_view server, const dispatch::Outbound* outbound,
                                      std::stop_token stop = {});

  // The cached players with idents not yet shared, in map order, at most `limit`. Needs the cache
  // registry's lock (the caller's `with_cache`).
  std::vector<SubmitPlayer> share_candidates(const scrapbook_cache::HofCache& cache,
                                             std::string_view character_key, std::size_t limit);
  bool may_submit(std::string_view character_key);
  void note_submit_outcome(std::string_view character_key, const SubmitOutcome& outcome);
  void mark_shared(std::string_view character_key, std::span<const std::string> names);
  bool is_shared(std::string_view character_key, std::string_view name);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  scrapbook_cache::HofCacheRegistry& caches_;
  log_gate::ThrottledLogGate& log_gate_;
  std::mutex shared_mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> shared_;
  std::mutex backoff_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> backoff_;
};

}  // namespace tovik_sf_lib::bot::scrapbook_index
