#include "app/bot/arena/scrapbook.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/arena/arena_odds.hpp"
#include "app/bot/arena/scrapbook_index.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/engine/session_tally.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "app/bot/registries/decision_tally.hpp"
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
constexpr auto kCrawlSaturationHold = std::chrono::seconds(300);
constexpr std::uint32_t kCrawlShareRows = 500;

const std::shared_ptr<spdlog::logger>& crawl_diag_log() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::diag");
  return logger;
}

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

std::optional<std::filesystem::path> hof_names_path(std::string_view character_key,
                                                    const files::DataFolder& data_folder) {
  auto folder = data_folder ? data_folder() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / ("hof_names_" + files::encode(character_key) + ".txt");
}

std::optional<std::filesystem::path> legacy_hof_names_path(std::string_view character_key,
                                                           const files::DataFolder& data_folder) {
  auto folder = data_folder ? data_folder() : std::nullopt;
  if (!folder) return std::nullopt;
  std::string part(character_key);
  std::replace_if(
      part.begin(), part.end(), [](char c) { return c == '/' || c == ':' || c == '.'; }, '_');
  return *folder / ("hof_names_" + part + ".txt");
}

std::string read_hof_names_tail(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return {};
  const bool cut = size > max_bytes;
  // A file that shrank while it was read gives what was there.
  auto tail = files::read_tail(file, max_bytes);
  if (!tail) return {};
  std::string text = std::move(*tail);
  if (cut) {
    if (const auto line_end = text.find('\n'); line_end != std::string::npos) text.erase(0, line_end + 1);
  }
  // Up to the last line feed: every name the writer appends ends with one, so a last line without it
  // was cut by a kill (or is being written), and a cut name would read as a made-up player.
  const auto last_end = text.rfind('\n');
  text.erase(last_end == std::string::npos ? 0 : last_end + 1);
  return text;
}

HofNameSweep::HofNameSweep(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
                           log_gate::ThrottledLogGate& log_gate)
    : clock_(clock), data_folder_(std::move(data_folder)), log_gate_(log_gate) {}

std::size_t HofNameSweep::seen_count(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  auto it = seen_.find(character_key);
  return it == seen_.end() ? 0 : it->second.size();
}

void HofNameSweep::sweep_hof_names(std::string_view character_key, const config::BotConfig& config,
                                   std::span<const std::string> names) {
  using Storage = config::HofNamesStorage;
  if (names.empty() || config.hof_names_storage == Storage::Off) return;
  std::string appended;
  {
    // The seen sets are every bot's; the file below is the character's own, worked on by its bot
    // alone, so no other bot waits for it.
    std::lock_guard lock(mutex_);
    auto it = seen_.find(character_key);
    if (it == seen_.end())
      it = seen_.emplace(std::string(character_key), std::set<std::string, std::less<>>{}).first;
    auto& seen = it->second;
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
      if (!seen.insert(name).second) continue;
      if (!appended.empty()) appended += '\n';
      appended += name;
    }
  }
  if (appended.empty() || config.hof_names_storage != Storage::File) return;
  const auto path = hof_names_path(character_key, data_folder_);
  if (!path) return;
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) {
    // A file of an earlier version under its old name is carried over before the first append.
    if (auto old = legacy_hof_names_path(character_key, data_folder_);
        old && *old != *path && std::filesystem::exists(*old, error))
      files::move(*old, *path);
  }
  files::make_private_dirs(path->parent_path());
  files::append_line(*path, appended);

  const auto size = std::filesystem::file_size(*path, error);
  if (!error) {
    const std::uint64_t limit = std::max<std::uint64_t>(config.hof_names_max_mb, 1) * kSweepMiB;
    if (size > limit) {
      // Its own size is the budget here: the limit the user set may be above the reader's default.
      if (auto text = files::read(*path, static_cast<std::size_t>(size) + kSweepMiB)) {
        const auto feed = text->find('\n', text->size() / 2);
        const std::string kept = feed == std::string::npos ? std::string() : text->substr(feed + 1);
        files::write(*path, kept);
        sweep_log()->debug("HoF names: trimmed {} from {} bytes to {}", path->string(), size, kept.size());
      }
    }
  }
  if (log_gate_.log_throttled("hof_names_sweep", 60) && config.hof_names_keep_days != 0)
    remove_old_files(path->parent_path(), config.hof_names_keep_days);
}

void HofNameSweep::remove_old_files(const std::filesystem::path& folder, std::uint32_t keep_days) {
  const auto now = clock_.system_now();
  const auto keep = std::chrono::seconds(std::int64_t{keep_days} * 86'400);
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    if (name.size() < 10 || !name.starts_with("hof_names_") || !name.ends_with(".txt")) continue;
    std::error_code time_error;
    const auto written = it->last_write_time(time_error);
    if (time_error) continue;
    const auto at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    if (at > now || now - at <= keep) continue;
    sweep_log()->info("HoF names: removing {} — untouched for more than {} days", it->path().string(),
                      keep_days);
    std::error_code remove_error;
    std::filesystem::remove(it->path(), remove_error);
  }
}

// --- album progress and the server-start album push --------------------------------------------

std::string album_push_text(const AlbumPushState& state) {
  return fmt::format(R"({{"spent":{},"announced_pct":{}}})", state.spent, state.announced_pct);
}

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
    it->second = have;
    if (have < baseline) return;
  }
  // The battle history's file is changed only once the baseline lock is released.
  const auto gained = have - baseline;
  if (target != 0 && baseline < target && target <= have) {
    sweep_log()->info("Scrapbook: reached the target of {} items ({} collected)", target, have);
    events_.push_activity_event(character_key, "Scrapbook target reached: {have} items collected", "success",
                                {{"have", std::to_string(have)}});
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

void AlbumProgress::set_album_push(std::string_view character_key, AlbumPushState state) {
  {
    std::lock_guard lock(push_mutex_);
    push_.insert_or_assign(std::string(character_key), state);
  }
  if (auto path = album_push_path(character_key)) files::write(*path, album_push_text(state));
}

std::uint32_t AlbumProgress::daily_counter_today(std::string_view character_key) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  std::lock_guard lock(days_mutex_);
  auto it = days_.find(character_key);
  return it != days_.end() && it->second.first == today ? it->second.second : 0;
}

void AlbumProgress::count_album_push_fight(std::string_view character_key) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  {
    std::lock_guard lock(days_mutex_);
    auto& [day, count] = days_[std::string(character_key)];
    if (day == today) {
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
  const std::uint64_t target = std::uint64_t{config.ss_album_target_pct} * 100;
  if (config.ss_album_target_pct != 0 && share >= target &&
      state.announced_pct != config.ss_album_target_pct) {
    events_.push_activity_event(
        character_key,
        "The album reached {pct}%, with {spent} mushroom(s) spent on the push. Your thirst "
        "is your own again.",
        "success",
        {{"pct", std::to_string(config.ss_album_target_pct)}, {"spent", std::to_string(state.spent)}});
    state.announced_pct = config.ss_album_target_pct;
    set_album_push(character_key, state);
  }
  using Speed = config::ServerStartSpeed;
  if (!ready || config.ss_speed == Speed::Free) return false;
  if (config.ss_speed == Speed::Capped && daily_counter_today(character_key) >= config.ss_mushrooms_per_day)
    return false;
  if (config.ss_album_target_pct != 0 && share >= target) return false;
  return config.ss_album_push_mushrooms == 0 || state.spent < config.ss_album_push_mushrooms;
}

// --- the Hall-of-Fame crawl ----------------------------------------------------------------------

void forget_player_if_not_found(const CrawlServices& services, std::string_view character_key,
                                const std::string& name, const tovik_sf_core::GameError& error) {
  if (tovik_sf_core::ascii_lower(error.to_string()).find("player not found") == std::string::npos) return;
  services.vanished.note_vanished_name(character_key, name);
  services.caches.with_cache(character_key,
                             [&](scrapbook_cache::HofCache& cache) { cache.players.erase(name); });
}

bool HofCrawl::crawl_rate_allow(std::string_view character_key, std::uint32_t requests_per_minute) {
  if (requests_per_minute == 0) return true;
  std::lock_guard lock(buckets_mutex_);
  const auto now = clock_.steady_now();
  const double rpm = requests_per_minute;
  auto it = buckets_.find(character_key);
  if (it == buckets_.end()) it = buckets_.emplace(std::string(character_key), Bucket{now, rpm}).first;
  auto& bucket = it->second;
  const double elapsed = now > bucket.last ? std::chrono::duration<double>(now - bucket.last).count() : 0.0;
  const double tokens = std::min(bucket.tokens + elapsed * rpm / 60.0, rpm);
  bucket.last = now;
  if (tokens < 1.0) {
    bucket.tokens = tokens;
    return false;
  }
  bucket.tokens = tokens - 1.0;
  return true;
}

std::uint64_t HofCrawl::crawl_start_page(scrapbook_cache::HofCacheRegistry& caches,
                                         std::string_view character_key, std::uint32_t rank,
                                         std::uint64_t page_count) {
  const auto now = caches.now_seconds();
  return caches.with_cache(character_key, [&](scrapbook_cache::HofCache& cache) {
    if (!cache.cursor_seeded) {
      cache.cursor = rank > 0 ? std::min<std::uint64_t>(page_count - 1, (rank - 1) / kHofPageSize) : 0;
      cache.cursor_seeded = true;
    }
    return scrapbook_cache::next_hof_page(cache, page_count, now);
  });
}

std::expected<void, tovik_sf_core::GameError> HofCrawl::crawl_hall_of_fame(
    const CrawlServices& services, std::string_view character_key, CrawlSession& session,
    const config::BotConfig& config, const scrapbook_cache::IdentSet& album, std::uint64_t min_spacing) {
  namespace sc = scrapbook_cache;
  namespace cmd = tovik_sf_core::command::cmd;
  using tovik_sf_core::command::Command;
  auto& caches = services.caches;

  // 1. Spacing: a run that is skipped later still counts as a run.
  const auto spacing = static_cast<std::int64_t>(
      std::min<std::uint64_t>(min_spacing, std::numeric_limits<std::int64_t>::max()));
  const auto started = caches.now_seconds();
  const bool due = caches.with_cache(character_key, [&](sc::HofCache& cache) {
    if (started - cache.last_crawl < spacing) return false;
    cache.last_crawl = started;
    return true;
  });
  if (!due) return {};

  // 2. A band that gave nothing new is left alone for 300 s at the same level.
  const auto* state = session.state();
  const std::uint16_t level = state ? state->character.level : 0;
  {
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
  const std::uint64_t page_count = std::max<std::uint64_t>(
      1, (std::uint64_t{state->hall_of_fames.players_total} + kHofPageSize - 1) / kHofPageSize);
  const auto rank = state->character.rank;
  const auto widen = caches.with_cache(character_key, [](const sc::HofCache& cache) { return cache.widen; });
  const auto span = crawl_level_span(config, level, widen);
  const std::uint16_t level_low = level > span.down ? static_cast<std::uint16_t>(level - span.down) : 0;
  const auto level_high =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{level} + span.up, 65535));
  std::uint64_t page = crawl_start_page(caches, character_key, rank, page_count);
  std::uint64_t lo = 0;
  std::uint64_t hi = page_count - 1;
  std::uint32_t probes = 0;
  std::vector<scrapbook_index::SubmitPlayer> share_rows;
  std::vector<std::string> to_visit;
  std::size_t in_window = 0;
  std::size_t row_count = 0;

  while (true) {
    // 4. The page.
    if (auto sent = session.send(Command(cmd::HallOfFamePage{page})); !sent) {
      if (sent.error().kind() == tovik_sf_core::GameError::Kind::ServerError) {
        sweep_log()->info("Scrapbook: Hall of Fame page {} was refused ({}); the crawl goes on next time",
                          page, sent.error().text());
        return {};
      }
      return std::unexpected(sent.error());
    }
    state = session.state();
    if (!state) return {};
    const auto rows = state->hall_of_fames.players;
    row_count = rows.size();

    // 5. What the page says.
    const auto now = caches.now_seconds();
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto& row : rows)
      names.push_back(row.name);
    caches.with_cache(character_key, [&](sc::HofCache& cache) {
      for (const auto& row : rows) {
        if (!row.guild || !sc::usable_player_name(row.name)) continue;
        auto& player = cache.players[row.name];
        player.level = static_cast<std::uint16_t>(std::min<std::uint32_t>(row.level, 65535));
        player.guild = row.guild;
      }
      sc::cap_players(cache);
    });
    for (const auto& row : rows)
      if (row.guild && sc::usable_player_name(row.name))
        share_rows.push_back({row.name,
                              static_cast<std::uint16_t>(std::min<std::uint32_t>(row.level, 65535)),
                              0,
                              0,
                              {},
                              row.guild});
    services.names.sweep_hof_names(character_key, config, names);
    std::vector<std::string> window;
    for (const auto& row : rows)
      if (row.level >= level_low && row.level <= level_high && sc::usable_player_name(row.name))
        window.push_back(row.name);
    in_window = window.size();
    caches.with_cache(character_key, [&](const sc::HofCache& cache) {
      std::erase_if(window,
                    [&](const std::string& name) { return sc::looked_up_within_day(cache, name, now); });
    });
    to_visit = std::move(window);

    // 6. Probing towards the band when the page gave nobody to look up.
    if (!to_visit.empty() || rows.empty() || probes >= kMaxCrawlProbes) break;
    ++probes;
    if (in_window > 0) {
      page = caches.with_cache(
          character_key, [&](sc::HofCache& cache) { return sc::next_hof_page(cache, page_count, now); });
      continue;
    }
    std::vector<std::uint32_t> levels;
    for (const auto& row : rows)
      levels.push_back(row.level);
    std::sort(levels.begin(), levels.end());
    const auto median = levels[levels.size() / 2];
    if (median > level_high) {
      lo = page + 1;
    } else if (page > 0 && median < level_low) {
      hi = page - 1;
    } else {
      break;
    }
    if (hi < lo) break;
    page = lo + (hi - lo) / 2;
    caches.with_cache(character_key, [&](sc::HofCache& cache) { cache.pages[page] = now; });
  }

  // 7. Look-ups.
  const std::size_t out_of_range = row_count - std::min(row_count, in_window);
  const std::uint32_t max_lookups = std::max<std::uint32_t>(1, config.scrapbook_max_hof_lookups);
  const std::uint32_t rpm = config.scrapbook_crawl_requests_per_min;
  std::uint32_t looked_up = 0;
  std::uint32_t refreshed = 0;
  bool rate_limited = false;
  std::vector<scrapbook_index::SubmitPlayer> records;
  // A look-up answered without the player would be sent again every crawl: that name waits for the
  // next day.
  const std::string lookup_key = std::string(character_key) + "|player_lookup|";
  auto waits = [&](const std::string& name) {
    return services.day_marks && services.day_marks->answer_left_unchanged(lookup_key + name, "unknown");
  };
  auto take_record = [&](const std::string& name) {
    if (const auto* now_state = session.state())
      if (const auto* player = now_state->lookup.player_by_name(name)) {
        records.push_back(crawl_record(*player));
        return;
      }
    if (!services.day_marks) return;
    services.day_marks->mark_answer_left_unchanged(lookup_key + name, "unknown");
    if (services.log_gate.log_on_change(lookup_key + "unchanged", name))
      sweep_log()->info(
          "Scrapbook: the game's answer to looking up {} held no such player, so that name is not looked "
          "up again today",
          tovik_sf_core::utf8::for_log_line(name));
  };
  for (const auto& name : to_visit) {
    if (looked_up >= max_lookups) break;
    if (!crawl_rate_allow(character_key, rpm)) {
      rate_limited = true;
      break;
    }
    const auto now = caches.now_seconds();
    if (caches.with_cache(character_key, [&](const sc::HofCache& cache) {
          return sc::looked_up_within_day(cache, name, now);
        }))
      continue;
    if (const auto* now_state = session.state(); now_state && now_state->lookup.player_by_name(name)) {
      take_record(name);
      continue;
    }
    if (waits(name)) continue;
    if (auto sent = session.send(Command(cmd::ViewPlayer{name})); !sent) {
      forget_player_if_not_found(services, character_key, name, sent.error());
      continue;
    }
    ++looked_up;
    take_record(name);
  }
  if (looked_up < max_lookups && !rate_limited) {
    const sc::LevelBand band{0, 0, level, span.up, span.down};
    const auto now = caches.now_seconds();
    const auto again = caches.with_cache(character_key, [&](const sc::HofCache& cache) {
      return sc::pick_lookup_names(cache, band, max_lookups - looked_up, now);
    });
    for (const auto& name : again) {
      if (waits(name)) continue;
      if (looked_up >= max_lookups || !crawl_rate_allow(character_key, rpm)) break;
      if (auto sent = session.send(Command(cmd::ViewPlayer{name})); !sent) {
        forget_player_if_not_found(services, character_key, name, sent.error());
        continue;
      }
      ++looked_up;
      ++refreshed;
      take_record(name);
    }
  }
  const std::size_t learned = records.size();

  // 8. Learning.
  std::size_t nothing_for_us = 0;
  if (learned > 0) {
    const auto now = caches.now_seconds();
    caches.with_cache(character_key, [&](sc::HofCache& cache) {
      for (const auto& record : records) {
        const bool for_us =
            std::any_of(record.idents.begin(), record.idents.end(),
                        [&](const sc::AlbumIdent& ident) { return !sc::ident_owned(album, cache, ident); });
        if (!for_us) ++nothing_for_us;
        sc::record_lookup(cache, record.name, record.level,
                          for_us ? record.idents : std::vector<sc::AlbumIdent>{}, record.player_id,
                          record.stats, record.guild, now);
      }
    });
  }

  // 9. Sharing.
  if ((!share_rows.empty() || learned > 0) && config.scrapbook_shared_index) {
    auto& index = services.index;
    const auto server = scrapbook_index::pool_server_name(character_key);
    if (!services.token) {
      sweep_log()->debug("Scrapbook index: not signed in, so nothing is shared");
    } else if (server) {
      std::vector<scrapbook_index::SubmitPlayer> offer;
      for (const auto& record : records)
        if (!index.is_shared(character_key, record.name)) offer.push_back(record);
      for (const auto& row : share_rows) {
        if (offer.size() >= kCrawlShareRows) break;
        if (index.is_shared(character_key, row.name)) continue;
        if (std::any_of(offer.begin(), offer.end(), [&](const auto& p) { return p.name == row.name; }))
          continue;
        offer.push_back(row);
      }
      // Only the players sent are marked shared.
      if (offer.size() > kCrawlShareRows) offer.resize(kCrawlShareRows);
      if (!offer.empty() && index.may_submit(character_key)) {
        const auto offered_names = scrapbook_index::submission_names(offer);
        const auto offered = offer.size();
        const auto outcome =
            index.submit_to_shared_pool(std::move(offer), *services.token, *server, services.outbound);
        index.note_submit_outcome(character_key, outcome);
        if (outcome.kind == scrapbook_index::SubmitOutcome::Kind::Sent && outcome.accepted > 0) {
          index.mark_shared(character_key, offered_names);
          sweep_log()->info("Scrapbook: shared {} of {} crawled player(s) with the index", outcome.accepted,
                            offered);
        } else if (services.log_gate.log_throttled(fmt::format("{}|index_share_failed", character_key), 10)) {
          sweep_log()->warn("Scrapbook: {} offered {} player(s) to the shared index and none were taken. {}",
                            scrapbook_index::character_label(character_key), offered,
                            scrapbook_index::failure_text(outcome));
        }
      }
    }
  }

  // 10. Outcome.
  const auto pool = caches.hof_cache_len(character_key);
  const std::size_t worth_having = learned > nothing_for_us ? learned - nothing_for_us : 0;
  if (worth_having == 0 && probes > 5) {
    std::lock_guard lock(marks_mutex_);
    const auto now = clock_.steady_now();
    std::erase_if(marks_, [&](const auto& entry) { return now - entry.second.at >= kCrawlSaturationHold; });
    marks_.insert_or_assign(std::string(character_key), SaturationMark{now, level});
    services.tally.decision_tally("scrapbook", "crawl_found_nothing_new");
  } else {
    services.tally.decision_tally("scrapbook", "crawl_learned_something");
  }
  if (config.diagnostic_logging)
    crawl_diag_log()->info(
        "[DECIDE scrapbook] action=crawl page={} probes={} fresh_or_new={}/{} (level {}-{}) looked_up={}/{} "
        "(new={} "
        "refreshed={}) learned={} (nothing_for_us={} worth_having={}) out_of_range={} pool={} "
        "rate_limited={} "
        "rate_cap={}/min",
        page, probes, to_visit.size(), in_window, level_low, level_high, looked_up, max_lookups,
        looked_up - refreshed, refreshed, learned, nothing_for_us, worth_having, out_of_range, pool,
        rate_limited, rpm);
  return {};
}

bool name_excluded(arena_odds::VanishedNames& vanished, std::string_view character_key,
                   const std::set<std::string, std::less<>>& excluded, std::string_view name) {
  const auto lower = tovik_sf_core::ascii_lower(name);
  return excluded.contains(lower) || vanished.is_vanished(character_key, lower);
}

std::optional<std::size_t> next_rankup_row(std::span<const RankupRow> rows, std::size_t from,
                                           arena_odds::VanishedNames& vanished,
                                           std::string_view character_key,
                                           const std::set<std::string, std::less<>>& excluded,
                                           std::int32_t our_level, std::int32_t our_rank) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (name_excluded(vanished, character_key, excluded, row.name)) continue;
    if (std::int64_t{row.level} > std::int64_t{our_level} + kRankupLevelsAbove) continue;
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
  std::stable_sort(indexes.begin(), indexes.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

}  // namespace

void order_by_rank_gap(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                       std::int32_t our_rank) {
  rankup_stable_order(indexes, [&](std::size_t i) {
    return std::max<std::int64_t>(std::int64_t{our_rank} - rows[i].rank, 0);
  });
}

void order_by_rank_distance(std::vector<std::size_t>& indexes, std::span<const RankupRow> rows,
                            std::int32_t reference_rank) {
  rankup_stable_order(indexes, [&](std::size_t i) {
    const std::int64_t d = std::int64_t{rows[i].rank} - reference_rank;
    return d < 0 ? -d : d;
  });
}

bool name_in_list(std::span<const std::string> list, std::string_view name) {
  const auto wanted = tovik_sf_core::ascii_lower(tovik_sf_core::trim_white_space(name));
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return tovik_sf_core::ascii_lower(tovik_sf_core::trim_white_space(entry)) == wanted;
  });
}

}  // namespace tovik_sf_lib::bot::scrapbook
