#pragma once
// The Hall-of-Fame cache: per character key, the other players of the server known as album
// targets (their album idents, level, guild, stats and our record against them) with the crawl's
// working state. One process-wide registry behind one mutex; each cache is read once from its
// character's pool file and saved back at most every 600 s.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/gamestate/unlockables.hpp"

namespace tovik_sf_lib::bot::scrapbook_cache {

// One album item: model, colour, class (255: none) and `typ`, the EquipmentSlot number 1..10.
using AlbumIdent = tovik_sf_core::gamestate::ScrapbookItem;
using AlbumIdentHash = tovik_sf_core::gamestate::ScrapbookItemHash;
using IdentSet = std::unordered_set<AlbumIdent, AlbumIdentHash>;

inline constexpr std::uint8_t kNoClass = 255;
// Idents from this model number on never count as missing.
inline constexpr std::uint16_t kFirstUncountedModel = 90;
inline constexpr std::uint32_t kMaxPoolFilePlayers = 40'000;
inline constexpr std::size_t kMaxCachedPlayers = 100'000;
inline constexpr std::size_t kMaxPoolNameBytes = 60;
inline constexpr std::int64_t kPoolSaveSpacingSeconds = 600;
// Above what 40,000 players of the longest form take; a longer file is not read.
inline constexpr std::size_t kMaxPoolFileBytes = std::size_t{64} << 20;

struct HofPlayer {
  std::vector<AlbumIdent> idents;
  std::optional<std::string> guild;
  std::int64_t last_seen = 0;  // 0: only read from a Hall-of-Fame page
  std::uint32_t losses = 0;
  std::uint32_t player_id = 0;
  std::uint32_t stats = 0;
  std::uint32_t beaten_at_stats = 0;
  std::uint16_t level = 0;
  bool beat_us_twice = false;
  bool operator==(const HofPlayer&) const = default;
};

struct HofCache {
  std::map<std::string, HofPlayer, std::less<>> players;
  IdentSet just_won;
  std::map<std::uint32_t, std::uint32_t> id_losses;
  std::map<std::uint64_t, std::int64_t> pages;
  std::unordered_map<AlbumIdent, std::uint32_t, AlbumIdentHash> rarity;
  std::uint64_t cursor = 0;
  std::int64_t rarity_built_at = 0;
  std::int64_t last_crawl = 0;
  std::int64_t last_saved = 0;
  std::int64_t last_pool_fetch = 0;
  std::int64_t last_shared = 0;
  std::int64_t last_pruned = 0;
  std::int64_t widened_at = 0;
  std::int64_t losses_reset_at = 0;
  std::int64_t just_won_at = 0;
  std::uint16_t band_width = 0;
  std::uint16_t widened_level = 0;
  std::uint8_t widen = 0;
  bool cursor_seeded = false;
  bool no_candidates = false;
};

// A name that can be a Fight argument, a cache key and part of a file: 1 to 60 bytes of UTF-8
// without "/" or a control character. Names from other installations and files are checked by it.
bool usable_player_name(std::string_view name);

// --- the pool file ("TSFPOOL", version 2, little-endian) ---------------------------------------

struct PoolFileContent {
  std::map<std::string, HofPlayer, std::less<>> players;
  std::map<std::uint32_t, std::uint32_t> id_losses;
  std::uint64_t cursor = 0;
  bool cursor_seeded = false;
};

// The players newest first (at most 40,000) with the loss table, saved at `now`.
std::string encode_pool_file(const HofCache& cache, std::int64_t now);
// None when the header is unusable; damage after it keeps every complete entry before it.
std::optional<PoolFileContent> decode_pool_file(std::string_view bytes, std::int64_t now);

// The name earlier versions gave the file: the key lower-cased with ASCII letters, digits, "-" and
// "." kept, every other character one "_", then "-" and the key's byte length.
std::string legacy_pool_file_name(std::string_view character_key);

// --- queries and updates (the caller holds the registry's lock) --------------------------------

bool album_has_ident(const IdentSet& set, const AlbumIdent& ident);
bool ident_owned(const IdentSet& album, const HofCache& cache, const AlbumIdent& ident);

struct LevelBand {
  std::uint16_t window_on = 0;  // 1: the extra window applies
  std::uint16_t window = 0;
  std::uint16_t base_level = 0;
  std::uint16_t up = 0;
  std::uint16_t down = 0;  // 0: no lower limit
};
bool level_in_band(const LevelBand& band, std::uint32_t level);

struct ScrapbookCandidate {
  std::string name;
  std::uint64_t missing = 0;
  double weight = 0.0;
  std::uint16_t level = 0;
  bool operator==(const ScrapbookCandidate&) const = default;
};

void record_win(HofCache& cache, std::string_view name, std::int64_t now);
void record_loss(HofCache& cache, std::string_view name);
void record_lookup(HofCache& cache, std::string_view name, std::uint16_t level,
                   std::vector<AlbumIdent> idents, std::uint32_t player_id, std::uint32_t stats,
                   std::optional<std::string> guild, std::int64_t now);
std::uint64_t next_hof_page(HofCache& cache, std::uint64_t page_count, std::int64_t now);
std::vector<ScrapbookCandidate> scrapbook_candidates(const HofCache& cache, const IdentSet& album,
                                                     std::uint32_t our_stats, std::uint32_t stats_limit,
                                                     const LevelBand& band);
// Stable; `level_first` puts the smallest gap above `base_level` first.
void order_candidates(std::vector<ScrapbookCandidate>& candidates, bool level_first,
                      std::uint16_t base_level);
std::uint64_t prune_stale_players(HofCache& cache, std::uint64_t max_age_seconds, std::int64_t now);
std::vector<std::string> pick_lookup_names(const HofCache& cache, const LevelBand& band, std::size_t limit,
                                           std::int64_t now);
std::vector<std::string> fully_owned_players(const HofCache& cache, const IdentSet& album);
bool looked_up_within_day(const HofCache& cache, std::string_view name, std::int64_t now);
std::uint32_t worst_losses(const HofCache& cache, const HofPlayer& player);
// Counts, for every ident still missing from the album, the cached players who carry it.
void rebuild_rarity(HofCache& cache, const IdentSet& album, std::int64_t now);
// Drops the players seen longest ago until at most `cap` are left; the number dropped.
std::size_t cap_players(HofCache& cache, std::size_t cap = kMaxCachedPlayers);

// --- the registry -------------------------------------------------------------------------------

class HofCacheRegistry {
 public:
  HofCacheRegistry(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder);

  // Runs `work` on the character's cache under the registry's lock, loading it on first use.
  template <typename Work>
  auto with_cache(std::string_view character_key, Work&& work) {
    std::lock_guard lock(mutex_);
    return work(hof_cache_find(character_key));
  }

  std::uint64_t hof_cache_len(std::string_view character_key);
  // Saves the pool file when 600 s passed since the last due save; the file is written after the
  // lock is released.
  void save_pool(std::string_view character_key);
  std::optional<std::filesystem::path> scrapbook_pool_path(std::string_view character_key) const;
  // A new cache read from the character's pool file (an empty one when it cannot be used).
  HofCache load(std::string_view character_key) const;
  // Forgets the character's cache in memory (the next use reads the file again).
  void forget(std::string_view character_key);

  std::int64_t now_seconds() const;

 private:
  // Needs the lock.
  HofCache& hof_cache_find(std::string_view character_key);

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  std::mutex mutex_;
  std::map<std::string, HofCache, std::less<>> caches_;
};

}  // namespace tovik_sf_lib::bot::scrapbook_cache
