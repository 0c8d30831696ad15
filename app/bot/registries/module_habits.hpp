#pragma once
// Module habits: per character and module, how its runs turn out (sent requests or found nothing to
// do), counted by the idle runs before them. Kept across restarts in module-habits.json, written
// every 200 records; nothing decides by it.
//
// Every bot records here after each module run, so no lock that bots share is held for more than a
// lookup: each character's habits are a shard of their own behind their own lock, and the record
// that makes a save due reads the shards one at a time and writes outside every lock. One writer at
// a time, so an older text never replaces a newer one; a save that falls due while another is
// written is folded into the next one, which holds its records too.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::module_habits {

inline constexpr std::size_t kSlots = 16;
inline constexpr std::uint32_t kRecordsPerSave = 200;

struct Habit {
  std::vector<std::uint32_t> busy_after = std::vector<std::uint32_t>(kSlots, 0);
  std::vector<std::uint32_t> idle_after = std::vector<std::uint32_t>(kSlots, 0);
  std::uint16_t streak = 0;
  std::uint16_t skipped = 0;
  std::uint64_t requests = 0;

  bool operator==(const Habit&) const = default;
};

using Habits = std::map<std::string, Habit>;

class ModuleHabits {
 public:
  explicit ModuleHabits(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // One finished module run. `key`: "{server}|{character}|{module display name}"; `requests`: the
  // game requests sent while the run went on, answered or not.
  void record_module_habit(std::string_view key, std::uint32_t requests);

  std::optional<std::filesystem::path> module_habits_path() const;

  Habits snapshot() const;

 private:
  // A habit with its text in the file, made anew by each record: a save that made the texts of a
  // few hundred characters' habits itself made its bot the slowest of all.
  struct Kept {
    Habit habit;
    mutable std::string text;  // its member in the file; empty: to be made (a habit read from the file)
  };
  // One character's habits ("{server}|{character}").
  struct Shard {
    mutable std::mutex mutex;
    std::map<std::string, Kept> habits;
  };
  // Where the shards are found: a few buckets by the character's hash, each lock held for one
  // lookup. Shards stay once made.
  struct Bucket {
    mutable std::mutex mutex;
    std::map<std::string, std::unique_ptr<Shard>, std::less<>> shards;
  };
  static constexpr std::size_t kBuckets = 64;

  Shard& shard_for(std::string_view key);
  void load();
  std::vector<const Shard*> shards_in_key_order() const;
  // Every shard's habits, each shard read under its own lock in turn.
  Habits gather() const;
  // The file's text of every shard's habits, read the same way.
  std::string serialise_shards() const;
  // Writes the habits as they stand; run by the one writer of the moment.
  void write_save();

  files::DataFolder data_folder_;
  std::once_flag loaded_;
  std::array<Bucket, kBuckets> buckets_;
  std::atomic<std::uint64_t> records_{0};
  mutable std::atomic<std::size_t> last_text_size_{0};  // the last save's length, to reserve the next
  std::mutex save_mutex_;                               // held for no write
  bool writing_ = false;                                // under the save lock: a thread is in write_save
};

// The file: one object without white space, members in key order, each habit an object with
// "busy_after", "idle_after", "streak", "skipped", "requests".
std::string serialise(const Habits& habits);
// Also reads a habit as an array of the five values; "requests" may be missing.
std::optional<Habits> parse(std::string_view text);

}  // namespace tovik_sf_lib::bot::module_habits
