#pragma once
// A character's statistics: running totals and a thinned series of snapshots, kept in memory by the
// running bot and saved whole to analytics/<character>.json by an atomic replace whose rename takes
// the file's shared lock (so a retention sweep and a save never interleave). The file is one JSON
// object whose totals follow the series, so a save rewrites it: no new snapshot can be appended.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analytics/trimmed_series.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_core::gamestate {
struct GameState;
}

namespace tovik_sf_lib::analytics {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr std::chrono::seconds kSnapshotSpacing{60};
inline constexpr std::uint64_t kMaxRuntimeStepSecs = 600;
inline constexpr std::chrono::seconds kSaveEvery{30};
// A statistics file beyond this is refused unread. The longest series the settings allow (500,000
// snapshots, at most about 600 bytes each, about 300 MB) still reads, so no record a bot saved is
// ever set aside as unreadable for its size.
inline constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

struct BaseAttributes {
  std::uint32_t strength = 0;
  std::uint32_t dexterity = 0;
  std::uint32_t intelligence = 0;
  std::uint32_t constitution = 0;
  std::uint32_t luck = 0;
  bool operator==(const BaseAttributes&) const = default;
};

struct StatSnapshot {
  TimePoint timestamp{};
  std::uint16_t level = 0;
  std::uint64_t experience = 0;
  std::uint64_t next_level_xp = 0;
  std::uint64_t silver = 0;
  std::uint32_t mushrooms = 0;
  std::uint32_t honor = 0;
  std::uint32_t rank = 0;
  std::uint64_t armor = 0;
  std::uint8_t arena_fights_today = 0;
  std::uint8_t dungeon_fights_today = 0;
  std::uint32_t strength = 0;
  std::uint32_t dexterity = 0;
  std::uint32_t intelligence = 0;
  std::uint32_t constitution = 0;
  std::uint32_t luck = 0;
  std::optional<BaseAttributes> base;
  bool operator==(const StatSnapshot&) const = default;

  static StatSnapshot from_state(const tovik_sf_core::gamestate::GameState& state, TimePoint now);
};

// In time order; the cap drops the oldest without moving the series each time.
using SnapshotSeries = TrimmedSeries<StatSnapshot>;

struct AnalyticsData {
  // Stored, in the file's order.
  SnapshotSeries snapshots;
  std::uint64_t arena_wins = 0;
  std::uint64_t arena_losses = 0;
  std::uint64_t dungeon_wins = 0;
  std::uint64_t dungeon_losses = 0;
  std::uint64_t quests_completed = 0;
  std::uint64_t total_xp_gained = 0;
  std::int64_t total_silver_gained = 0;
  std::int64_t total_mushrooms_gained = 0;
  std::uint16_t last_level = 0;
  std::uint64_t levels_gained = 0;
  std::optional<TimePoint> bot_start_time;
  std::uint64_t total_runtime_secs = 0;
  std::uint64_t total_scrapbook_wins = 0;
  std::uint64_t total_scrapbook_losses = 0;
  std::uint64_t total_scrapbook_items_gained = 0;

  // In memory only.
  std::optional<StatSnapshot> session_start;
  std::optional<StatSnapshot> last_seen;
  std::uint64_t session_arena_wins = 0;
  std::uint64_t session_arena_losses = 0;
  std::uint64_t session_dungeon_wins = 0;
  std::uint64_t session_dungeon_losses = 0;
  std::uint64_t session_quests_completed = 0;
  std::uint64_t session_scrapbook_wins = 0;
  std::uint64_t session_scrapbook_losses = 0;
  std::uint64_t session_scrapbook_items_gained = 0;
  // The snapshots before this instant are in order and one per clock hour already (set by the
  // thinning; a series changed other than through these members starts without it).
  std::optional<TimePoint> thinned_before;

  // Counts the snapshot's gains, then adds it (60 s apart at least), thins the part older than the
  // full-resolution hours to one per clock hour and keeps the newest analytics_max_snapshots.
  void record(const StatSnapshot& snapshot, TimePoint now);
  // One session-tally entry (bot::session_tally's TallyKind codes); unknown codes are ignored.
  void apply_tally(std::uint32_t code, std::uint32_t amount);
  // Adds the whole seconds since bot_start_time (at most 600) and moves it to now.
  void count_runtime(TimePoint now);
  // Drops the snapshots older than `cutoff` (the retention sweep's prune, applied to a running bot).
  void prune_before(TimePoint cutoff);

  // Compact JSON of the stored part.
  std::string serialize() const;
  // The same text, handed to `out` a few kilobytes at a time.
  void serialize_to(const files::Put& out) const;
  static std::expected<AnalyticsData, std::string> read(std::string_view text);
};

// Every "/", ":" and "." replaced by "_" (the configuration layers' rule, shared).
std::string sanitize_file_name(std::string_view text);

// <folder>/<encoded character key>.json, the folder being the data folder's "analytics"
// (files::analytics_dir) or a test's.
std::filesystem::path path(const std::filesystem::path& folder, std::string_view server,
                           std::string_view name);
// The record from its file (an old-named file is read when the file is missing), folded to one
// snapshot per minute; a fresh record when there is none. An unreadable file is kept aside.
AnalyticsData load(const std::filesystem::path& folder, std::string_view server, std::string_view name);
// Writes the record (atomic replace, 0600) while history is kept. False only when a write failed.
bool save(const std::filesystem::path& folder, const AnalyticsData& data, std::string_view server,
          std::string_view name);

// The snapshots older than `cutoff` removed from a running bot at its next save: the retention
// sweep posts a cut-off here, and every bot applies the latest one before it writes.
void post_prune(TimePoint cutoff);
std::optional<TimePoint> posted_prune();
void forget_posted_prune_for_testing();

}  // namespace tovik_sf_lib::analytics
