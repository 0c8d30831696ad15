#pragma once
// The event modules' memories that interface views also read: the world boss's "not running"
// marks, its upgrade safety latch (kept in wb_upgrade_blocked.txt), and the hellevator's
// treat-saving marks. Each has its own mutex, held for one lookup or change. The latch file's lines
// are kept beside the set: each change makes the file's new text under the set's lock and writes it
// after releasing it, the newest text winning, so two changes at once cannot drop each other's line
// and no bot waits on the disk.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/gamestate/mod.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::event_marks {

inline constexpr std::chrono::seconds kWorldBossNotRunningWindow{3'600};
inline constexpr std::uint32_t kTreatSavingLimit = 20;
// The saving marks may hold this many keys; an insert past it empties the map first.
inline constexpr std::size_t kMaxSavingMarks = 4'999;
inline constexpr char kLatchFileName[] = "wb_upgrade_blocked.txt";
// A longer latch file is kept aside unread.
inline constexpr std::size_t kMaxLatchFileBytes = std::size_t{16} << 20;

struct TreatSavingMark {
  std::int32_t floor = 0;
  std::uint32_t count = 0;
  bool operator==(const TreatSavingMark&) const = default;
};

class EventMarks {
 public:
  EventMarks(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder)
      : clock_(clock), data_folder_(std::move(data_folder)) {}

  // World boss: a refusal said the event does not run.
  void mark_world_boss_not_running(std::string_view key);
  // True for fewer than 3,600 whole seconds after the mark (and for a mark in the future).
  bool world_boss_not_running_recently(std::string_view key);

  // The upgrade latch.
  std::optional<std::filesystem::path> wb_upgrade_blocked_path() const;
  // Fills the set from the file once per process.
  void load_wb_upgrade_latch();
  bool wb_upgrades_latched(std::string_view key);
  // Adds the key to the set and, when the file lacks its line, writes it in.
  void wb_latch_set(std::string_view key);
  // Removes the key from the set and rewrites the file without its lines (and without blank ones).
  // The set is cleared even when the rewrite fails; the failure's sentence comes back then.
  std::expected<void, std::string> wb_latch_clear(std::string_view key);

  // Hellevator treat-saving marks.
  std::optional<TreatSavingMark> saving_mark(std::string_view key);
  void set_saving_mark(std::string_view key, TreatSavingMark mark);
  void remove_saving_mark(std::string_view key);
  // True while a fight is held back: a mark of this floor under the limit counts one more hold;
  // any other mark is dropped.
  bool saving_check(std::string_view key, std::int32_t floor);

 private:
  // A key that could not be one line of the file stays in memory only.
  bool latch_key_fits_file(std::string_view key);
  // The file's lines as the latch's last change left them, read from the file on the first change;
  // none while the file could not be read. Under the latch set's lock.
  // `text`: the file as read before the lock, if it was read then.
  std::optional<std::vector<std::string>>& latch_file_locked(const std::filesystem::path& path,
                                                             std::optional<std::optional<std::string>> text);
  // The file's text when its lines are not known yet (read outside the lock); none when they are.
  std::optional<std::optional<std::string>> latch_file_unless_known(const std::filesystem::path& path);

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;

  // By character in shards: every bot asks each cycle.
  tovik_sf_core::KeyedShards<tovik_sf_core::clock::Clock::SteadyTime> not_running_;

  std::mutex latch_loader_mutex_;
  bool latch_loaded_ = false;
  std::mutex latch_mutex_;
  std::set<std::string, std::less<>> latch_;
  bool latch_key_warned_ = false;
  std::optional<std::filesystem::path> latch_file_path_;
  std::optional<std::vector<std::string>> latch_file_lines_;
  files::LatestWrite latch_writes_;

  std::mutex saving_mutex_;
  std::unordered_map<std::string, TreatSavingMark> saving_;
};

// True when the game state holds a world-boss part, or its event status names the world boss and
// the window covers `now` (start unset or not after now, end unset or after now).
bool world_boss_event_live(const tovik_sf_core::gamestate::GameState& state,
                           tovik_sf_core::LocalDateTime now);
// True when the hellevator window covers `now` (end set and after now, start unset or not after
// now); else when the event status names the hellevator and its window covers now.
bool hellevator_event_live(const tovik_sf_core::gamestate::GameState& state,
                           tovik_sf_core::LocalDateTime now);
// The level of the first filled catapult slot with that type and restriction (none matches only
// none); nothing without a catapult or a matching slot.
std::optional<std::uint8_t> catapult_upgrade_level(
    const tovik_sf_core::gamestate::WorldBoss& boss, tovik_sf_core::gamestate::UpgradeType typ,
    std::optional<tovik_sf_core::gamestate::WorldBossSegment> restriction);

// The latch file's lines split at "\n" (a "\r" before it dropped), blank ones left out.
std::vector<std::string> latch_file_lines(std::string_view text);

}  // namespace tovik_sf_lib::bot::event_marks
