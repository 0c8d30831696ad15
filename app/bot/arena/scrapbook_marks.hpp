#pragma once
// The Scrapbook's shared state: the Hall-of-Fame names each character has seen, the album's
// progress and push, and the crawl's token buckets and band marks.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace date {
class time_zone;
}

namespace tovik_sf_lib::bot::scrapbook {
struct CrawlServices;
struct CrawlSession;
}  // namespace tovik_sf_lib::bot::scrapbook

namespace tovik_sf_lib::bot::scrapbook {

// The Hall-of-Fame names each character has seen: a set per character in memory and, with
// hof_names_storage File, the character's name file, appended by one write per sweep, its older
// half dropped when it passes hof_names_max_mb, and files untouched for hof_names_keep_days removed.
class HofNameSweep {
 public:
  HofNameSweep(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
               log_gate::ThrottledLogGate& log_gate);

  void sweep_hof_names(std::string_view character_key, const config::BotConfig& config,
                       std::span<const std::string> names);
  std::size_t seen_count(std::string_view character_key);

 private:
  void remove_old_files(const std::filesystem::path& folder, std::uint32_t keep_days);

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  log_gate::ThrottledLogGate& log_gate_;
  std::mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> seen_;
};

struct AlbumPushState {
  std::uint32_t spent = 0;
  std::uint32_t announced_pct = 0;
  bool operator==(const AlbumPushState&) const = default;
};

class AlbumProgress {
 public:
  // `zone`: the time zone of "today"; the machine's when null.
  AlbumProgress(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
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
  files::DataFolder data_folder_;
  activity_events::ActivityEvents& events_;
  const date::time_zone* zone_;
  std::mutex baselines_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> baselines_;
  std::mutex push_mutex_;
  std::map<std::string, AlbumPushState, std::less<>> push_;
  std::mutex days_mutex_;
  std::map<std::string, std::pair<local_day::Day, std::uint32_t>, std::less<>> days_;
};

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

}  // namespace tovik_sf_lib::bot::scrapbook
