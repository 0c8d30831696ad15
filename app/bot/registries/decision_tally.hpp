#pragma once
// The decision tally: process-wide counts of how each automated decision ended, "module.outcome" ->
// count, kept across restarts in decision-tally.json (written every 500 tallies).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::decision_tally {

using Counters = std::map<std::string, std::uint64_t>;

inline constexpr std::uint32_t kTalliesPerSave = 500;

class DecisionTally {
 public:
  explicit DecisionTally(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  // Counts one occurrence of "{module}.{outcome}"; every 500th tally of the process writes the file.
  void decision_tally(std::string_view module, std::string_view outcome);

  std::optional<std::filesystem::path> decision_tally_path() const;

  // A copy of the counters in memory; empty until the first tally of the process (the file is not
  // read here).
  Counters decision_tally_snapshot() const;

 private:
  void load_locked();
  Counters counters_locked() const;

  files::DataFolder data_folder_;
  // Every bot tallies several times a cycle, mostly the same few keys: a known key is counted
  // under the shared lock, so tallies never wait for each other; only a new key and the load take
  // the lock alone.
  mutable std::shared_mutex table_mutex_;
  std::map<std::string, std::atomic<std::uint64_t>, std::less<>> table_;
  std::atomic<std::uint32_t> since_save_{0};
  std::mutex save_mutex_;
  // Every bot tallies here: the file is written after the table lock is released.
  files::LatestWrite writes_;
};

// The file's text: one member per line, keys in byte order, no line break after the brace.
std::string serialise(const Counters& counters);
// The file read strictly: an object of string keys and non-negative integers, nothing after it.
std::optional<Counters> parse(std::string_view text);

}  // namespace tovik_sf_lib::bot::decision_tally
