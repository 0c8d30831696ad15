/*
 * Keeps the Hall-of-Fame names files, follows album growth and the mushrooms spent on the
 * server-start push, and runs the crawl that looks for players wearing items the album lacks. One
 * crawl hands a single HofCrawlRun from step to step: set-up fixes the level band, the page walk
 * fills the names to visit, the look-ups turn names into records, and learning and sharing read
 * those records. The steps must keep that order, as each reads fields an earlier one filled. What
 * is known about players lives in the per-character cache behind HofCacheRegistry, while the
 * classes guard their own maps with mutexes. The functions at the end filter and order rows for
 * rank-up fights.
 */
#include "app/bot/arena/scrapbook.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/scrapbook_index.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
#include "app/bot/shared/arena_odds.hpp"
#include "app/files/append_line.hpp"
#include "app/files/file_names.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/simulation/album.hpp"
#include "core/json/fields.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::scrapbook {
namespace {

const std::shared_ptr<spdlog::logger>& sweep_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::scrapbook");
  return logger;
}

constexpr std::uint64_t kSweepMiB = 1'048'576;
// Measured on the steady clock, so a change of the system time neither shortens nor stretches the
// hold.
constexpr auto kCrawlSaturationHold = std::chrono::seconds(300);
constexpr std::uint32_t kCrawlShareRows = 500;

const std::shared_ptr<spdlog::logger>& crawl_diag_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return logger;
}

// Flattens a looked-up player into the form that both crawl_learn and crawl_share read. The loop
// indexes attribute_additions with the positions of attribute_basis, so the two need matching
// lengths. The sum is built in 64 bits and clamped, so a huge total becomes the 32-bit maximum
// instead of wrapping to a small one.
scrapbook_index::SubmitPlayer crawl_record(const tovik_sf_core::gamestate::OtherPlayer& player) {
  std::uint64_t stats = 0;
  for (std::size_t i = 0; i < player.attribute_basis.size(); ++i)
    stats += std::uint64_t{player.attribute_basis[i]} + player.attribute_additions[i];
  return {
      player.name,
      player.level,
      player.player_id,
      static_cast<std::uint32_t>(std::min<std::uint64_t>(stats, std::numeric_limits<std::uint32_t>::max())),
      simulation::player_album_idents(player.equipment),
      player.guild};
}

}  // namespace

// Gives nullopt when there is no data folder, which callers take as nothing to write.
// remove_old_files recognises these files by the same "hof_names_" start and ".txt" end, so a
// change of the pattern here has to be made there too.
std::optional<std::filesystem::path> hof_names_path(std::string_view character_key,
                                                    const files::DataFolder& data_folder) {
  auto folder = data_folder ? data_folder() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / ("hof_names_" + files::encode(character_key) + ".txt");
}

// The old naming maps three characters to an underscore and is therefore lossy: "a.b:c" and
// "a/b/c" both become "a_b_c". It is used only to find a file to carry over, not to write one.
std::optional<std::filesystem::path> legacy_hof_names_path(std::string_view character_key,
                                                           const files::DataFolder& data_folder) {
  auto folder = data_folder ? data_folder() : std::nullopt;
  if (!folder) return std::nullopt;
  std::string part(character_key);
  std::replace_if(
      part.begin(), part.end(), [](char c) { return c == '/' || c == ':' || c == '.'; }, '_');
  return *folder / ("hof_names_" + part + ".txt");
}

// Returns whole lines only, or an empty string on a read error. With "Anna\nBert\nCar" and
// max_bytes 10 the tail is "a\nBert\nCar"; dropping the cut first line and the unfinished last one
// leaves "Bert\n".
std::string read_hof_names_tail(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return {};
  const bool cut = size > max_bytes;
  // A file that shrank while it was read gives what was there.
  auto tail = files::read_tail(file, max_bytes);
  if (!tail) return {};
  std::string text = std::move(*tail);
  // Only a shortened tail can begin in the middle of a name. Should it happen to begin exactly at
  // a line start, that complete first line is dropped as well, since the two cases look the same
  // from here.
  if (cut) {
    if (const auto line_end = text.find('\n'); line_end != std::string::npos) text.erase(0, line_end + 1);
  }
  // Up to the last line feed: every name the writer appends ends with one, so a last line without it
  // was cut by a kill (or is being written), and a cut name would read as a made-up player.
  const auto last_end = text.rfind('\n');
  // Without any line feed the erase starts at 0 and the result is empty.
  text.erase(last_end == std::string::npos ? 0 : last_end + 1);
  return text;
}

HofNameSweep::HofNameSweep(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
                           log_gate::ThrottledLogGate& log_gate)
    : clock_(clock), data_folder_(std::move(data_folder)), log_gate_(log_gate) {}

// This is the size of the in-memory dedup set, not the number of lines in the file: it falls back
// when the set is cleared at kMaxSweptNames, and it also counts names that were not written to a
// file.
std::size_t HofNameSweep::seen_count(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  auto it = seen_.find(character_key);
  return it == seen_.end() ? 0 : it->second.size();
}

void HofNameSweep::sweep_hof_names(std::string_view character_key, const config::BotConfig& config,
                                   std::span<const std::string> names) {
  using Storage = config::HofNamesStorage;
  // Off leaves the dedup set alone too. With a mode that is neither Off nor File, names enter the
  // set and the function ends before any file work.
  if (names.empty() || config.hof_names_storage == Storage::Off) return;
  std::string appended;
  // Held through the file work and the removal of old files too: the removal reaches every
  // character's file, so no sweep may append to or trim one while another removes it.
  std::lock_guard lock(mutex_);
  {
    auto it = seen_.find(character_key);
    if (it == seen_.end())
      it = seen_.emplace(std::string(character_key), std::set<std::string, std::less<>>{}).first;
    auto& seen = it->second;
    // The size is tested once before the batch, not for each name, so the set can pass the limit
    // by at most one batch before the next sweep clears it.
    if (seen.size() >= kMaxSweptNames) {
      sweep_log()->debug(
          "HoF name dedup set reached {} entries; clearing it. A name may be appended to the list file once "
          "more.",
          seen.size());
      seen.clear();
    }
    for (const auto& name : names) {
      // A line break inside a name would split the file's lines.
      if (name.find_first_of("\r\n") != std::string::npos) continue;
      // The insert does the dedup for earlier sweeps and for repeats within this batch: Anna,
      // Bert, Anna appends "Anna\nBert".
      if (!seen.insert(name).second) continue;
      // Line feeds go between names only; the closing one is left to append_line_or_warn, and
      // read_hof_names_tail depends on it being there.
      if (!appended.empty()) appended += '\n';
      appended += name;
    }
  }
  if (appended.empty() || config.hof_names_storage != Storage::File) return;
  const auto path = hof_names_path(character_key, data_folder_);
  if (!path) return;
  std::error_code error;
  // This has to come before the append. The append creates the file under its new name, and once
  // that exists the old file is no longer looked for, so its names would stay behind.
  if (!std::filesystem::exists(*path, error)) {
    // A file of an earlier version under its old name is carried over before the first append.
    if (auto old = legacy_hof_names_path(character_key, data_folder_);
        old && *old != *path && std::filesystem::exists(*old, error))
      files::move(*old, *path);
  }
  files::make_private_dirs(path->parent_path());
  files::append_line_or_warn(*path, appended, *sweep_log());

  const auto size = std::filesystem::file_size(*path, error);
  if (!error) {
    // A setting of 0 counts as 1 MiB, so the file is not trimmed on every append. A setting of 2
    // gives 2,097,152 bytes.
    const std::uint64_t limit = std::max<std::uint64_t>(config.hof_names_max_mb, 1) * kSweepMiB;
    if (size > limit) {
      // Its own size is the budget here: the limit the user set may be above the reader's default.
      if (auto text = files::read(*path, static_cast<std::size_t>(size) + kSweepMiB)) {
        // Keeps the newer half, starting after the first line feed at or past the middle, so no
        // name is split. For the 15 bytes "Anna\nBert\nCarl\n" the search starts at 7, finds the
        // feed at 9 and keeps "Carl\n". Cutting to half rather than to the limit leaves room for
        // many appends before the next trim. With no feed in that half, the file is emptied.
        const auto feed = text->find('\n', text->size() / 2);
        const std::string kept = feed == std::string::npos ? std::string() : text->substr(feed + 1);
        files::write(*path, kept);
        sweep_log()->debug("HoF names: trimmed {} from {} bytes to {}",
                           tovik_sf_core::utf8::for_log_line(path->native()), size, kept.size());
      }
    }
  }
  // The log gate serves as a timer here. Its key is the same for all characters, so one
  // character's sweep cleans the folder on behalf of the others.
  if (log_gate_.log_throttled("hof_names_sweep", 60) && config.hof_names_keep_days != 0)
    remove_old_files(path->parent_path(), config.hof_names_keep_days);
}

// Expects mutex_ to be held by the caller. Age is the time since the last write: with keep_days 30
// a file goes once it has been untouched for more than 2,592,000 seconds. A file exactly at the
// limit stays, and so does one stamped in the future.
void HofNameSweep::remove_old_files(const std::filesystem::path& folder, std::uint32_t keep_days) {
  const auto now = clock_.system_now();
  const auto keep = std::chrono::seconds(std::int64_t{keep_days} * 86'400);
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    // A name that is not UTF-8 is no file of ours, and its bytes never reach the log.
    if (name.size() < 10 || !name.starts_with("hof_names_") || !name.ends_with(".txt") ||
        !tovik_sf_core::utf8::is_valid(name))
      continue;
    // Each entry has its own error code because the loop condition tests the outer one: a file
    // whose time cannot be read is skipped without ending the walk.
    std::error_code time_error;
    const auto written = it->last_write_time(time_error);
    if (time_error) continue;
    // File times may use another epoch than the system clock, so they are converted before being
    // compared with now.
    const auto at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    if (at > now || now - at <= keep) continue;
    sweep_log()->info("HoF names: removing {} — untouched for more than {} days",
                      tovik_sf_core::utf8::for_log_line(it->path().native()), keep_days);
    std::error_code remove_error;
    std::filesystem::remove(it->path(), remove_error);
  }
}

// --- album progress and the server-start album push --------------------------------------------

std::string album_push_text(const AlbumPushState& state) {
  // The doubled braces print as single ones: 12 spent and 50 announced give
  // {"spent":12,"announced_pct":50}, the object form that parse_album_push reads back.
  return fmt::format(R"({{"spent":{},"announced_pct":{}}})", state.spent, state.announced_pct);
}

// Takes two forms: the object that album_push_text writes, and a bare list in the same order, so
// [12,50] means 12 spent and 50 announced. A malformed text gives nullopt rather than a
// half-filled state.
std::optional<AlbumPushState> parse_album_push(std::string_view text) {
  namespace json = tovik_sf_core::json;
  json::Reader in(text, 4);
  AlbumPushState state;
  json::Result<void> read;
  if (in.peek_ws() == '[') {
    auto list = json::read_list<std::uint64_t>(in, [](json::Reader& r) {
      return json::read_unsigned(r, std::numeric_limits<std::uint32_t>::max());
    });
    if (!list || list->size() != 2) return std::nullopt;
    // The list reader was given the 32-bit maximum as its bound, so these casts lose nothing.
    state = {static_cast<std::uint32_t>((*list)[0]), static_cast<std::uint32_t>((*list)[1])};
  } else {
    read =
        json::read_fields(in, "struct AlbumPush", {"spent", "announced_pct"}, 0b11, [&](std::size_t index) {
          return json::read_unsigned_into(in, index == 0 ? state.spent : state.announced_pct);
        });
    if (!read) return std::nullopt;
  }
  if (!in.finish()) return std::nullopt;
  return state;
}

AlbumProgress::AlbumProgress(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
                             activity_events::ActivityEvents& events, const date::time_zone* zone)
    : clock_(clock), data_folder_(std::move(data_folder)), events_(events), zone_(zone) {}

// Compares the collected count with the last one seen for this character. The first call only
// stores a baseline and reports nothing, since items owned before tracking began are no gain.
// Later calls report a rise to the event feed, the battle history and the session tally.
void AlbumProgress::track_album_progress(std::string_view character_key, std::uint64_t have,
                                         std::uint32_t target) {
  std::uint64_t baseline = 0;
  {
    std::lock_guard lock(baselines_mutex_);
    auto it = baselines_.find(character_key);
    if (it == baselines_.end()) {
      sweep_log()->debug("Scrapbook: baseline {} items collected", have);
      baselines_.emplace(std::string(character_key), have);
      return;
    }
    if (have == it->second) {
      sweep_log()->trace("Scrapbook: {} items collected (unchanged)", have);
      return;
    }
    baseline = it->second;
    // Stored before the test for a drop, so the baseline follows the count downwards as well.
    // After 104, 100, 104 the last call reports 4 gained items; the drop itself is silent.
    it->second = have;
    if (have < baseline) return;
  }
  // The battle history's file is changed only once the baseline lock is released.
  const auto gained = have - baseline;
  // True only for the call that crosses the target: baseline 100, target 103 and 104 collected
  // announce it, while the next call has baseline 104 and stays quiet. A target of 0 turns the
  // announcement off.
  if (target != 0 && baseline < target && target <= have) {
    sweep_log()->info("Scrapbook: reached the target of {} items ({} collected)", target, have);
    events_.push_activity_event(character_key, "Scrapbook target reached: {have} items collected", "success",
                                {{"have", std::to_string(have)}});
    // The notification shows the part after the last bar, so "a|b|Carl" is labelled "Carl". A key
    // without a bar is shown whole.
    const auto bar = character_key.rfind('|');
    const auto label = bar == std::string_view::npos ? character_key : character_key.substr(bar + 1);
    notification_queue::push({std::string(character_key), "Scrapbook target reached",
                              fmt::format("{}: {} items collected (target {})", label, have, target),
                              NotifyEvent::ScrapbookTarget});
  }
  sweep_log()->info("Scrapbook: gained {} new item(s) (now {} collected)", gained, have);
  events_.push_activity_event(character_key, "Gained {gained} new scrapbook item(s) ({have} collected)",
                              "success",
                              {{"gained", std::to_string(gained)}, {"have", std::to_string(have)}});
  // At this point the gain is at least 1, so the narrowed value is 0 only for an exact multiple of
  // 2^32.
  const auto n = static_cast<std::uint32_t>(gained);
  if (n == 0) return;
  if (auto folder = data_folder_ ? data_folder_() : std::nullopt)
    battle_history::amend_scrapbook(*folder / "battle_history", character_key, n, clock_.system_now());
  session_tally::add(character_key, TallyKind::ScrapbookItems, n);
}

std::optional<std::filesystem::path> AlbumProgress::album_push_path(std::string_view character_key) const {
  auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "album-push" / (files::encode(character_key) + ".json");
}

// Memory is asked first, then the file. Whatever comes out is stored in the map, the default state
// included, so a missing or unreadable file is not tried again on every call. The lock is held
// through the load, so two first calls cannot both read the file.
AlbumPushState AlbumProgress::album_push_state(std::string_view character_key) {
  std::lock_guard lock(push_mutex_);
  if (auto it = push_.find(character_key); it != push_.end()) return it->second;
  AlbumPushState state;
  if (auto path = album_push_path(character_key)) {
    std::error_code error;
    if (!std::filesystem::exists(*path, error)) {
      // A file of an earlier version under its lossy name is carried over once.
      auto old = path->parent_path() / (files::legacy_encode(character_key) + ".json");
      if (std::filesystem::exists(old, error)) files::move(old, *path);
    }
    if (auto read = files::load(path, parse_album_push)) state = *read;
  }
  push_.emplace(std::string(character_key), state);
  return state;
}

// The map is updated first and the file written after the lock is released, so readers in this
// process see the new state even when the write fails.
void AlbumProgress::set_album_push(std::string_view character_key, AlbumPushState state) {
  {
    std::lock_guard lock(push_mutex_);
    push_.insert_or_assign(std::string(character_key), state);
  }
  if (auto path = album_push_path(character_key)) files::write(*path, album_push_text(state));
}

// The count belongs to a local calendar date in zone_. An entry from another day reads as 0 but is
// left in place; count_album_push_fight replaces it at the next fight.
std::uint32_t AlbumProgress::daily_counter_today(std::string_view character_key) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  std::lock_guard lock(days_mutex_);
  auto it = days_.find(character_key);
  return it != days_.end() && it->second.first == today ? it->second.second : 0;
}

// Call once for each fight paid for by the push. It raises two counters: today's, which the Capped
// speed compares with its daily limit, and the total in the stored push state, which is compared
// with ss_album_push_mushrooms.
void AlbumProgress::count_album_push_fight(std::string_view character_key) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  {
    std::lock_guard lock(days_mutex_);
    auto& [day, count] = days_[std::string(character_key)];
    if (day == today) {
      // Stops at the maximum, because a wrap to 0 would make a used-up daily limit look unused.
      if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
    } else {
      day = today;
      count = 1;
    }
  }
  auto state = album_push_state(character_key);
  if (state.spent != std::numeric_limits<std::uint32_t>::max()) ++state.spent;
  set_album_push(character_key, state);
}

// Decides whether the push may spend another mushroom now. It also announces a reached album
// target, and does so before the phase and speed checks, so the message still goes out when the
// phase has already moved on or the speed is Free.
bool AlbumProgress::album_push_allowance(const tovik_sf_core::gamestate::GameState& game,
                                         const config::BotConfig& config, std::string_view character_key) {
  if (!config.server_start_enabled || !config.ss_use_mushrooms) return false;
  const auto progress = server_start_progress(game);
  const auto phase = server_start_phase(progress, config);
  const bool ready = phase == ServerStartPhase::Arena || phase == ServerStartPhase::Scrapbook;
  // Items only, as the Server Start page counts them.
  const std::uint64_t share = config.ss_scrapbook_total == 0
                                  ? 0
                                  : std::uint64_t{progress.album_items} * 10'000 / config.ss_scrapbook_total;
  auto state = album_push_state(character_key);
  // Share and target are both in hundredths of a percent. With 1,234 of 2,000 items the share is
  // 6170, which meets a target of 60 percent (6000) but not one of 62 (6200). When the configured
  // total is 0 the share is 0, so a non-zero target is not met.
  const std::uint64_t target = std::uint64_t{config.ss_album_target_pct} * 100;
  if (config.ss_album_target_pct != 0 && share >= target &&
      state.announced_pct != config.ss_album_target_pct) {
    events_.push_activity_event(
        character_key,
        "The album reached {pct}%, with {spent} mushroom(s) spent on the push. Your thirst "
        "is your own again.",
        "success",
        {{"pct", std::to_string(config.ss_album_target_pct)}, {"spent", std::to_string(state.spent)}});
    // Remembers which percentage was announced, not merely that one was. The stored value keeps
    // the message from repeating on every call, and changing the target from 50 to 60 allows a new
    // announcement.
    state.announced_pct = config.ss_album_target_pct;
    set_album_push(character_key, state);
  }
  using Speed = config::ServerStartSpeed;
  if (!ready || config.ss_speed == Speed::Free) return false;
  // The daily limit binds only at the Capped speed, and here 0 means no mushrooms at all, because
  // a count of 0 already reaches it.
  if (config.ss_speed == Speed::Capped && daily_counter_today(character_key) >= config.ss_mushrooms_per_day)
    return false;
  if (config.ss_album_target_pct != 0 && share >= target) return false;
  // For the total, 0 means no limit. With a limit of 10, 9 spent still allows one more and 10 does
  // not.
  return config.ss_album_push_mushrooms == 0 || state.spent < config.ss_album_push_mushrooms;
}

// --- the Hall-of-Fame crawl ----------------------------------------------------------------------

void forget_player_if_not_found(const CrawlServices& services, std::string_view character_key,
                                const std::string& name, const tovik_sf_core::GameError& error) {
  // The error is recognised by its text, ignoring letter case. Any other failure leaves the player
  // in the cache, since it does not show that the name is gone.
  if (tovik_sf_core::ascii_lower(error.to_string()).find("player not found") == std::string::npos) return;
  services.vanished.note_vanished_name(character_key, name);
  services.caches.with_cache(character_key,
                             [&](scrapbook_cache::HofCache& cache) { cache.players.erase(name); });
}

// A token bucket for each character. At 30 requests per minute it starts with 30 tokens, so a
// burst of 30 passes at once; after that it refills by half a token a second, one request every 2
// seconds. A rate of 0 switches the limit off. A true result has already spent the token, so call
// it only for a request about to be made.
bool HofCrawl::crawl_rate_allow(std::string_view character_key, std::uint32_t requests_per_minute) {
  if (requests_per_minute == 0) return true;
  std::lock_guard lock(buckets_mutex_);
  const auto now = clock_.steady_now();
  const double rpm = requests_per_minute;
  auto it = buckets_.find(character_key);
  if (it == buckets_.end()) it = buckets_.emplace(std::string(character_key), Bucket{now, rpm}).first;
  auto& bucket = it->second;
  const double elapsed = now > bucket.last ? std::chrono::duration<double>(now - bucket.last).count() : 0.0;
  // Capping at the current rate limits what a long pause can save up, and it brings a fuller
  // bucket down when the setting is lowered.
  const double tokens = std::min(bucket.tokens + elapsed * rpm / 60.0, rpm);
  bucket.last = now;
  if (tokens < 1.0) {
    // The fraction is kept on a refusal. As the time stamp has moved on, dropping it would let
    // frequent calls hold the bucket below one token for good.
    bucket.tokens = tokens;
    return false;
  }
  bucket.tokens = tokens - 1.0;
  return true;
}

// Needs a page_count of at least 1, because it subtracts 1 from an unsigned value; crawl_set_up
// guarantees that.
std::uint64_t HofCrawl::crawl_start_page(scrapbook_cache::HofCacheRegistry& caches,
                                         std::string_view character_key, std::uint32_t rank,
                                         std::uint64_t page_count) {
  const auto now = caches.now_seconds();
  return caches.with_cache(character_key, [&](scrapbook_cache::HofCache& cache) {
    if (!cache.cursor_seeded) {
      // The first crawl starts at the page holding our own rank. Ranks count from 1 and pages from
      // 0, so ranks 1 to kHofPageSize fall on page 0. A rank past the end is held to the last
      // page, and an unknown rank of 0 starts at the top. Later crawls keep the cursor they have.
      cache.cursor = rank > 0 ? std::min<std::uint64_t>(page_count - 1, (rank - 1) / kHofPageSize) : 0;
      cache.cursor_seeded = true;
    }
    return scrapbook_cache::next_hof_page(cache, page_count, now);
  });
}

namespace {

namespace crawl_sc = scrapbook_cache;
using CrawlCommand = tovik_sf_core::command::Command;
using CrawlHofRows = std::vector<tovik_sf_core::gamestate::HallOfFamePlayer>;

// What the crawl's steps share.
struct HofCrawlRun {
  // The references and the key view borrow the arguments of crawl_hall_of_fame, so a run must not
  // outlive that call.
  HofCrawl& crawl;
  const CrawlServices& services;
  std::string_view character_key;
  CrawlSession& session;
  const config::BotConfig& config;
  std::uint16_t level = 0;
  LevelSpan span{};
  std::uint16_t level_low = 0;
  std::uint16_t level_high = 0;
  // The page walk.
  std::uint64_t page_count = 1;
  std::uint64_t page = 0;
  // The pages from lo to hi, both included, are what the search by level still considers.
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  std::uint32_t probes = 0;
  std::vector<scrapbook_index::SubmitPlayer> share_rows{};
  std::vector<std::string> to_visit{};
  // Counts the usable names inside the band on the latest page before those looked up within a day
  // are removed; to_visit is what remains. Above 0 with an empty to_visit, it means the band was
  // found but has nobody new on that page.
  std::size_t in_window = 0;
  std::size_t row_count = 0;
  // The look-ups.
  std::uint32_t max_lookups = 1;
  std::uint32_t rpm = 0;
  // Counts the look-ups that were sent and answered. It can differ from the number of records: a
  // player already in the look-up table adds a record without a command, and an answer without the
  // player adds none. The refreshed count is a part of it.
  std::uint32_t looked_up = 0;
  std::uint32_t refreshed = 0;
  bool rate_limited = false;
  std::vector<scrapbook_index::SubmitPlayer> records{};
  std::string lookup_key{};
  std::size_t nothing_for_us = 0;
};

bool crawl_due(crawl_sc::HofCacheRegistry& caches, std::string_view character_key,
               std::uint64_t min_spacing) {
  // Clamped before the cast, because a spacing above the signed maximum would turn negative and
  // let each crawl through.
  const auto spacing = static_cast<std::int64_t>(
      std::min<std::uint64_t>(min_spacing, std::numeric_limits<std::int64_t>::max()));
  const auto started = caches.now_seconds();
  return caches.with_cache(character_key, [&](crawl_sc::HofCache& cache) {
    // With a spacing of 600 and the last crawl at 1000, a call at 1599 is refused and one at 1600
    // passes.
    if (started - cache.last_crawl < spacing) return false;
    cache.last_crawl = started;
    return true;
  });
}

void crawl_set_up(HofCrawlRun& run, const tovik_sf_core::gamestate::GameState& state) {
  auto& caches = run.services.caches;
  const auto level = run.level;
  // Rounds up, so one player more than a full page makes two pages. An unknown total of 0 still
  // gives one page, which keeps page_count - 1 from wrapping here and in crawl_start_page.
  run.page_count = std::max<std::uint64_t>(
      1, (std::uint64_t{state.hall_of_fames.players_total} + kHofPageSize - 1) / kHofPageSize);
  const auto rank = state.character.rank;
  const auto widen =
      caches.with_cache(run.character_key, [](const crawl_sc::HofCache& cache) { return cache.widen; });
  run.span = crawl_level_span(run.config, level, widen);
  // The band is held to the 16-bit range at both ends: level 10 with a reach of 15 down starts at
  // 0 instead of wrapping to a huge level.
  run.level_low = level > run.span.down ? static_cast<std::uint16_t>(level - run.span.down) : 0;
  run.level_high =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{level} + run.span.up, 65535));
  run.page = run.crawl.crawl_start_page(caches, run.character_key, rank, run.page_count);
  run.hi = run.page_count - 1;
}

// The state after the page; null when the crawl ends here without an error.
std::expected<const tovik_sf_core::gamestate::GameState*, tovik_sf_core::GameError> crawl_fetch_page(
    HofCrawlRun& run) {
  namespace cmd = tovik_sf_core::command::cmd;
  // A refusal by the server ends this crawl quietly and the caller sees success. Other kinds of
  // error, such as those of the connection, are handed up.
  if (auto sent = run.session.send(CrawlCommand(cmd::HallOfFamePage{run.page})); !sent) {
    if (sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError) {
      sweep_log()->info("Scrapbook: Hall of Fame page {} was refused ({}); the crawl goes on next time",
                        run.page, sent.error().text());
      return nullptr;
    }
    return std::unexpected(sent.error());
  }
  return run.session.state();
}

void crawl_read_page(HofCrawlRun& run, const CrawlHofRows& rows, std::int64_t now) {
  auto& caches = run.services.caches;
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const auto& row : rows)
    names.push_back(row.name);
  // Rows without a guild value are left out of the cache here. For the others only level and guild
  // are overwritten, so anything an earlier look-up stored for that player survives. The cap is
  // applied once, after the whole page is in.
  caches.with_cache(run.character_key, [&](crawl_sc::HofCache& cache) {
    for (const auto& row : rows) {
      if (!row.guild || !crawl_sc::usable_player_name(row.name)) continue;
      auto& player = cache.players[row.name];
      player.level = static_cast<std::uint16_t>(std::min<std::uint32_t>(row.level, 65535));
      player.guild = row.guild;
    }
    crawl_sc::cap_players(cache);
  });
  // The rows to share pile up over all pages of the walk, while in_window and to_visit are
  // replaced by each page. A page row knows no player id, stats or items, hence the zeros and the
  // empty list.
  for (const auto& row : rows)
    if (row.guild && crawl_sc::usable_player_name(row.name))
      run.share_rows.push_back({row.name,
                                static_cast<std::uint16_t>(std::min<std::uint32_t>(row.level, 65535)),
                                0,
                                0,
                                {},
                                row.guild});
  run.services.names.sweep_hof_names(run.character_key, run.config, names);
  std::vector<std::string> window;
  for (const auto& row : rows)
    if (row.level >= run.level_low && row.level <= run.level_high && crawl_sc::usable_player_name(row.name))
      window.push_back(row.name);
  run.in_window = window.size();
  caches.with_cache(run.character_key, [&](const crawl_sc::HofCache& cache) {
    std::erase_if(window,
                  [&](const std::string& name) { return crawl_sc::looked_up_within_day(cache, name, now); });
  });
  run.to_visit = std::move(window);
}

// Moves to the next page towards the band; false when the walk stops here.
bool crawl_next_probe(HofCrawlRun& run, const CrawlHofRows& rows, std::int64_t now) {
  auto& caches = run.services.caches;
  // Somebody on this page was in the band, so the walk is already in the right place and simply
  // takes the next page of the rotation. Only a page wholly outside the band leads to the search
  // by median below.
  if (run.in_window > 0) {
    run.page = caches.with_cache(run.character_key, [&](crawl_sc::HofCache& cache) {
      return crawl_sc::next_hof_page(cache, run.page_count, now);
    });
    return true;
  }
  // Needs at least one row, which crawl_walk checks before calling. The median keeps a few players
  // with odd levels from sending the search the wrong way.
  std::vector<std::uint32_t> levels;
  for (const auto& row : rows)
    levels.push_back(row.level);
  std::sort(levels.begin(), levels.end());
  const auto median = levels[levels.size() / 2];
  if (median > run.level_high) {
    // Later pages are expected to hold lower levels. With a band of 80 to 120, pages 0 to 99 and a
    // median of 150 on page 40, lo becomes 41 and the next page is 41 + 58 / 2 = 70.
    run.lo = run.page + 1;
  } else if (run.page > 0 && median < run.level_low) {
    run.hi = run.page - 1;
  } else {
    // Either the median lies inside the band although no usable name did, or page 0 is already
    // below it. There is no better direction to go in.
    return false;
  }
  if (run.hi < run.lo) return false;
  run.page = run.lo + (run.hi - run.lo) / 2;
  // The search picks this page without next_hof_page, so its visit time is entered here.
  caches.with_cache(run.character_key, [&](crawl_sc::HofCache& cache) { cache.pages[run.page] = now; });
  return true;
}

// False when the crawl ends without looking anybody up.
std::expected<bool, tovik_sf_core::GameError> crawl_walk(HofCrawlRun& run) {
  while (true) {
    // 4. The page.
    const auto fetched = crawl_fetch_page(run);
    if (!fetched) return std::unexpected(fetched.error());
    if (!*fetched) return false;
    // A copy on purpose of use: the rows are read again for the next probe and must not depend on
    // the session's state staying as it is.
    const auto rows = (*fetched)->hall_of_fames.players;
    run.row_count = rows.size();

    // 5. What the page says.
    const auto now = run.services.caches.now_seconds();
    crawl_read_page(run, rows, now);

    // 6. Probing towards the band when the page gave nobody to look up.
    if (!run.to_visit.empty() || rows.empty() || run.probes >= kMaxCrawlProbes) break;
    // Counted before the next page is chosen, so a walk that finds no further page has still used
    // this probe.
    ++run.probes;
    if (!crawl_next_probe(run, rows, now)) break;
  }
  return true;
}

// A look-up answered without the player would be sent again every crawl: that name waits for the
// next day.
bool crawl_waits(const HofCrawlRun& run, const std::string& name) {
  // The key and the "unknown" value must match those in crawl_take_record, or the mark is not
  // found. Without day marks no name waits.
  return run.services.day_marks &&
         run.services.day_marks->answer_left_unchanged(run.lookup_key + name, "unknown");
}

void crawl_take_record(HofCrawlRun& run, const std::string& name) {
  const auto& services = run.services;
  // The state is fetched afresh because the look-up just sent may have changed it.
  if (const auto* now_state = run.session.state())
    if (const auto* player = now_state->lookup.player_by_name(name)) {
      run.records.push_back(crawl_record(*player));
      return;
    }
  if (!services.day_marks) return;
  services.day_marks->mark_answer_left_unchanged(run.lookup_key + name, "unknown");
  if (services.log_gate.log_on_change(run.lookup_key + "unchanged", name))
    sweep_log()->info(
        "Scrapbook: the game's answer to looking up {} held no such player, so that name is not looked "
        "up again today",
        tovik_sf_core::utf8::for_log_line(name));
}

// Sends the look-up; false when it failed.
bool crawl_view_player(HofCrawlRun& run, const std::string& name) {
  namespace cmd = tovik_sf_core::command::cmd;
  // A failed look-up does not end the crawl. The caller moves on to the next name and leaves
  // looked_up as it was, though the request has already cost its rate token.
  if (auto sent = run.session.send(CrawlCommand(cmd::ViewPlayer{name})); !sent) {
    forget_player_if_not_found(run.services, run.character_key, name, sent.error());
    return false;
  }
  return true;
}

void crawl_visit_window(HofCrawlRun& run) {
  auto& caches = run.services.caches;
  for (const auto& name : run.to_visit) {
    // The limit counts answered look-ups, not names tried, so failures do not use it up.
    if (run.looked_up >= run.max_lookups) break;
    const auto now = caches.now_seconds();
    const bool within_day = caches.with_cache(run.character_key, [&](const crawl_sc::HofCache& cache) {
      return crawl_sc::looked_up_within_day(cache, name, now);
    });
    // A player the look-up table already holds costs no command and no token.
    if (const auto* now_state = run.session.state();
        !within_day && now_state && now_state->lookup.player_by_name(name)) {
      // Adds a record without raising looked_up, as nothing was sent.
      crawl_take_record(run, name);
      continue;
    }
    if (!run.crawl.crawl_rate_allow(run.character_key, run.rpm)) {
      // Besides ending this loop, the flag keeps crawl_refresh_known from starting and appears in
      // the diagnostic line.
      run.rate_limited = true;
      break;
    }
    if (within_day) continue;
    if (crawl_waits(run, name)) continue;
    if (!crawl_view_player(run, name)) continue;
    ++run.looked_up;
    crawl_take_record(run, name);
  }
}

// Spends what the page's names left of the look-up limit on players already in the cache. It is
// called only while looked_up is below max_lookups, so the subtraction below cannot wrap.
void crawl_refresh_known(HofCrawlRun& run) {
  auto& caches = run.services.caches;
  const crawl_sc::LevelBand band{0, 0, run.level, run.span.up, run.span.down};
  const auto now = caches.now_seconds();
  const auto again = caches.with_cache(run.character_key, [&](const crawl_sc::HofCache& cache) {
    return crawl_sc::pick_lookup_names(cache, band, run.max_lookups - run.looked_up, now);
  });
  for (const auto& name : again) {
    // Tested before the rate check, so a name that waits for tomorrow costs no token. In the next
    // line the look-up limit comes first for the same reason.
    if (crawl_waits(run, name)) continue;
    if (run.looked_up >= run.max_lookups || !run.crawl.crawl_rate_allow(run.character_key, run.rpm)) break;
    if (!crawl_view_player(run, name)) continue;
    ++run.looked_up;
    ++run.refreshed;
    crawl_take_record(run, name);
  }
}

void crawl_look_up(HofCrawlRun& run) {
  // A setting of 0 still allows one look-up.
  run.max_lookups = std::max<std::uint32_t>(1, run.config.scrapbook_max_hof_lookups);
  run.rpm = run.config.scrapbook_crawl_requests_per_min;
  run.lookup_key = std::string(run.character_key) + "|player_lookup|";
  crawl_visit_window(run);
  if (run.looked_up < run.max_lookups && !run.rate_limited) crawl_refresh_known(run);
}

// Stores each record in the cache. A player is worth having when at least one of their items is
// not owned yet; one with no items at all counts as having nothing for us. Only the cache gets the
// shortened item list: the records stay whole for crawl_share.
void crawl_learn(HofCrawlRun& run, const crawl_sc::IdentSet& album) {
  if (run.records.empty()) return;
  auto& caches = run.services.caches;
  const auto now = caches.now_seconds();
  caches.with_cache(run.character_key, [&](crawl_sc::HofCache& cache) {
    for (const auto& record : run.records) {
      const bool for_us = std::any_of(
          record.idents.begin(), record.idents.end(),
          [&](const crawl_sc::AlbumIdent& ident) { return !crawl_sc::ident_owned(album, cache, ident); });
      if (!for_us) ++run.nothing_for_us;
      // Players with nothing for us are stored too, with an empty item list, so the time of the
      // look-up is known and the same name is not fetched again straight away.
      crawl_sc::record_lookup(cache, record.name, record.level,
                              for_us ? record.idents : std::vector<crawl_sc::AlbumIdent>{}, record.player_id,
                              record.stats, record.guild, now);
    }
  });
}

// The players not shared yet: the looked-up records first, then the page rows, up to the cap.
std::vector<scrapbook_index::SubmitPlayer> crawl_offer(const HofCrawlRun& run) {
  // Records come first because they carry id, stats and items, which page rows lack.
  auto& index = run.services.index;
  std::vector<scrapbook_index::SubmitPlayer> offer;
  for (const auto& record : run.records)
    if (!index.is_shared(run.character_key, record.name)) offer.push_back(record);
  for (const auto& row : run.share_rows) {
    if (offer.size() >= kCrawlShareRows) break;
    if (index.is_shared(run.character_key, row.name)) continue;
    // A looked-up player usually appears among the page rows as well, and a row may come up on two
    // pages. The first entry wins, which keeps the fuller record.
    if (std::any_of(offer.begin(), offer.end(), [&](const auto& p) { return p.name == row.name; })) continue;
    offer.push_back(row);
  }
  return offer;
}

void crawl_share(const HofCrawlRun& run) {
  const auto& services = run.services;
  const auto character_key = run.character_key;
  // Each test from here on can end the step without an error, and the crawl's own result is
  // unaffected by it.
  if ((run.share_rows.empty() && run.records.empty()) || !run.config.scrapbook_shared_index) return;
  auto& index = services.index;
  const auto server = scrapbook_index::pool_server_name(character_key);
  if (!services.token) {
    sweep_log()->debug("Scrapbook index: not signed in, so nothing is shared");
    return;
  }
  if (!server) return;
  auto offer = crawl_offer(run);
  // Only the players sent are marked shared.
  if (offer.size() > kCrawlShareRows) offer.resize(kCrawlShareRows);
  if (offer.empty() || !index.may_submit(character_key)) return;
  // Names and count are taken now because the offer is moved into the submission below and must
  // not be read afterwards.
  const auto offered_names = scrapbook_index::submission_names(offer);
  const auto offered = offer.size();
  const auto outcome =
      index.submit_to_shared_pool(std::move(offer), *services.token, *server, services.outbound);
  index.note_submit_outcome(character_key, outcome);
  if (outcome.kind == scrapbook_index::SubmitOutcome::Kind::Sent && outcome.accepted > 0) {
    // All offered names are marked, not just the accepted number: if 480 of 500 are taken, none of
    // the 500 is offered again while the mark holds. If none are taken, nothing is marked.
    index.mark_shared(character_key, offered_names);
    sweep_log()->info("Scrapbook: shared {} of {} crawled player(s) with the index", outcome.accepted,
                      offered);
  } else if (services.log_gate.log_throttled(fmt::format("{}|index_share_failed", character_key), 10)) {
    sweep_log()->warn("Scrapbook: {} offered {} player(s) to the shared index and none were taken. {}",
                      scrapbook_index::character_label(character_key), offered,
                      scrapbook_index::failure_text(outcome));
  }
}

void crawl_decide_line(const HofCrawlRun& run, std::size_t pool, std::size_t worth_having) {
  const std::size_t learned = run.records.size();
  // Both counts describe the last page read, not the whole walk: 50 rows with 8 in the band give
  // 42. The inner minimum keeps the unsigned subtraction from going below 0.
  const std::size_t out_of_range = run.row_count - std::min(run.row_count, run.in_window);
  crawl_diag_log()->info(
      "[DECIDE scrapbook] action=crawl page={} probes={} fresh_or_new={}/{} (level {}-{}) looked_up={}/{} "
      "(new={} "
      "refreshed={}) learned={} (nothing_for_us={} worth_having={}) out_of_range={} pool={} "
      "rate_limited={} "
      "rate_cap={}/min",
      run.page, run.probes, run.to_visit.size(), run.in_window, run.level_low, run.level_high, run.looked_up,
      run.max_lookups, run.looked_up - run.refreshed, run.refreshed, learned, run.nothing_for_us,
      worth_having, out_of_range, pool, run.rate_limited, run.rpm);
}

}  // namespace

// An error is returned only when a page request fails for a reason other than a server refusal.
// Failed look-ups and a failed submission stay inside the crawl.
std::expected<void, tovik_sf_core::GameError> HofCrawl::crawl_hall_of_fame(
    const CrawlServices& services, std::string_view character_key, CrawlSession& session,
    const config::BotConfig& config, const scrapbook_cache::IdentSet& album, std::uint64_t min_spacing) {
  // 1. Spacing: a run that is skipped later still counts as a run.
  if (!crawl_due(services.caches, character_key, min_spacing)) return {};

  // 2. A band that gave nothing new is left alone for 300 s at the same level.
  const auto* state = session.state();
  const std::uint16_t level = state ? state->character.level : 0;
  {
    // The mark holds only for the level it was made at, since a new level moves the band. A mark
    // later than now counts as fresh instead of giving a negative age.
    std::lock_guard lock(marks_mutex_);
    const auto now = clock_.steady_now();
    if (auto it = marks_.find(character_key);
        it != marks_.end() && it->second.level == level &&
        (it->second.at > now || now - it->second.at < kCrawlSaturationHold)) {
      services.tally.decision_tally("scrapbook", "crawl_skipped_band_saturated");
      return {};
    }
  }

  // 3. Set-up.
  if (!state) return {};
  // The values fill the first members of HofCrawlRun by position, so their order there must not
  // change without this line.
  HofCrawlRun run{*this, services, character_key, session, config, level};
  crawl_set_up(run, *state);

  // 4-6. The pages, walking towards the band.
  const auto walked = crawl_walk(run);
  if (!walked) return std::unexpected(walked.error());
  if (!*walked) return {};

  // 7. Look-ups.
  crawl_look_up(run);
  const std::size_t learned = run.records.size();

  // 8. Learning.
  crawl_learn(run, album);

  // 9. Sharing.
  crawl_share(run);

  // 10. Outcome.
  const auto pool = services.caches.hof_cache_len(character_key);
  const std::size_t worth_having = learned > run.nothing_for_us ? learned - run.nothing_for_us : 0;
  // Both conditions are needed: 6 records that are all useless after 6 probes set the mark, while
  // the same result after 3 probes does not, so the next crawl is free to go on.
  if (worth_having == 0 && run.probes > 5) {
    std::lock_guard lock(marks_mutex_);
    const auto now = clock_.steady_now();
    // Expired marks are cleared whenever a new one is set, so the map does not keep characters
    // that are no longer crawled.
    std::erase_if(marks_, [&](const auto& entry) { return now - entry.second.at >= kCrawlSaturationHold; });
    marks_.insert_or_assign(std::string(character_key), SaturationMark{now, level});
    services.tally.decision_tally("scrapbook", "crawl_found_nothing_new");
  } else {
    services.tally.decision_tally("scrapbook", "crawl_learned_something");
  }
  if (config.diagnostic_logging) crawl_decide_line(run, pool, worth_having);
  return {};
}

bool name_excluded(arena_odds::VanishedNames& vanished, std::string_view character_key,
                   const std::set<std::string, std::less<>>& excluded, std::string_view name) {
  // The excluded set has to hold lower-case names, because only the name asked about is lowered
  // here.
  const auto lower = tovik_sf_core::ascii_lower(name);
  return excluded.contains(lower) || vanished.is_vanished(character_key, lower);
}

// Returns an index into rows, not a count from the starting point, so a caller can go on with the
// result plus 1. Rows are taken in the order given, without looking for the best one.
std::optional<std::size_t> next_rankup_row(std::span<const RankupRow> rows, std::size_t from,
                                           arena_odds::VanishedNames& vanished,
                                           std::string_view character_key,
                                           const std::set<std::string, std::less<>>& excluded,
                                           std::int32_t our_level, std::int32_t our_rank) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (name_excluded(vanished, character_key, excluded, row.name)) continue;
    if (std::int64_t{row.level} > std::int64_t{our_level} + kRankupLevelsAbove) continue;
    // A smaller number is a better rank. From rank 50, a row at 40 is 10 places above us, while
    // rows at 50 or 60 are skipped. The sums around this line use 64 bits so extreme values cannot
    // overflow.
    if (row.rank >= our_rank) continue;
    if (std::int64_t{our_rank} - row.rank > kRankupPlacesAbove) continue;
    return i;
  }
  return std::nullopt;
}

namespace {

// Stable under any length, so short and long pages order alike.
template <typename Key>
void rankup_stable_order(std::vector<std::size_t>& indexes, Key key) {
  // Sorts the indexes and leaves the rows in place; indexes with equal keys keep their incoming
  // order. Each index must be valid for the rows the key reads.
  std::stable_sort(indexes.begin(), indexes.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

}  // namespace

void order_by_rank_gap(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                       std::int32_t our_rank) {
  // Rows at or below our place all get the key 0 and therefore come first. From rank 50, rows at
  // 40, 55 and 48 have the keys 10, 0 and 2, giving the order 55, 48, 40.
  rankup_stable_order(indexes, [&](std::size_t i) {
    return std::max<std::int64_t>(std::int64_t{our_rank} - rows[i].rank, 0);
  });
}

void order_by_rank_distance(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                            std::int32_t reference_rank) {
  // Here both directions count alike: with reference 50, rows at 40, 55 and 48 are 10, 5 and 2
  // away, giving 48, 55, 40.
  rankup_stable_order(indexes, [&](std::size_t i) {
    const std::int64_t d = std::int64_t{rows[i].rank} - reference_rank;
    return d < 0 ? -d : d;
  });
}

// Both sides are trimmed and lowered, so " Anna " matches "anna". A blank name matches a blank
// entry, and an empty list matches nothing.
bool name_in_list(std::span<const std::string> list, std::string_view name) {
  const auto wanted = tovik_sf_core::ascii_lower(tovik_sf_core::trim_white_space(name));
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return tovik_sf_core::ascii_lower(tovik_sf_core::trim_white_space(entry)) == wanted;
  });
}

}  // namespace tovik_sf_lib::bot::scrapbook
