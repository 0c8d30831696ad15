#pragma once
// Module habits: per character and module, how its runs turn out (sent requests or found nothing to
// do), counted by the idle runs before them. Kept across restarts in module-habits.json, written
// every 200 records; nothing decides by it.

#include <cstdint>
#include <filesystem>
#include <map>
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
  explicit ModuleHabits(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // One finished module run. `key`: "{server}|{character}|{module display name}"; `requests`: the
  // requests the run sent on its own session.
  void record_module_habit(std::string_view key, std::uint32_t requests);

  std::optional<std::filesystem::path> module_habits_path() const;

  Habits snapshot() const;

 private:
  void load_locked();

  state_file::DataFolder data_folder_;
  mutable std::mutex habit_mutex_;
  Habits habits_;
  std::mutex save_mutex_;  // taken inside the habit lock only
  std::uint32_t since_save_ = 0;
};

// The file: one object without white space, members in key order, each habit an object with
// "busy_after", "idle_after", "streak", "skipped", "requests".
std::string serialise(const Habits& habits);
// Also reads a habit as an array of the five values; "requests" may be missing.
std::optional<Habits> parse(std::string_view text);

}  // namespace tovik_sf_lib::bot::module_habits
