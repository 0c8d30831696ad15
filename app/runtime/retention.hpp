#pragma once
// Retention: deletes old log files, keeps the logs folder within its budget, and prunes (or, when
// histories are not kept, deletes) the fight histories and statistics. Passes never overlap; a
// rewritten file is replaced atomically under its file lock, so a writer's record is never lost.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tovik_sf_lib::retention {

using Clock = std::chrono::system_clock;

inline constexpr std::chrono::seconds kSweepInterval{21'600};

// What the battle-history store provides: its folder and the reset of its cache of loaded lists.
struct HistoryStore {
  std::function<std::optional<std::filesystem::path>()> dir;
  std::function<void()> clear_cache;
};
// The default folder is battle_history in the data folder; the default cache reset empties the
// battle history's cache, so readers see what a sweep removed (after a prune, a list a failed write
// left out stays, as no file holds it).
void set_history_store(HistoryStore store);

// One pass with the current runtime limits, on the caller's thread. A pass already running on
// another thread is waited for.
void retention_sweep_now();

// Starts the process's retention thread unless it runs: a pass at once, then one every six hours. The caller
// (the set-up hook, on the main thread) never waits for a pass: a large history is swept while the
// window comes up.
void start_retention_thread();
// Stops it (a pass that runs is finished first); a later start starts it again.
void stop_retention_thread();

// A thread running `pass` every `interval`, the first one at once or after the first interval; a
// stop request ends its sleep at once.
class RetentionThread {
 public:
  enum class FirstPass { AfterInterval, AtOnce };
  explicit RetentionThread(std::chrono::milliseconds interval = kSweepInterval,
                           std::function<void()> pass = retention_sweep_now,
                           FirstPass first = FirstPass::AfterInterval);
  ~RetentionThread();
  RetentionThread(const RetentionThread&) = delete;
  RetentionThread& operator=(const RetentionThread&) = delete;

 private:
  void run(std::stop_token stop);

  std::chrono::milliseconds interval_;
  std::function<void()> pass_;
  FirstPass first_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

struct LogFileEntry {
  std::chrono::seconds mtime_seconds{};
  std::int64_t mtime_nanos = 0;
  std::uint64_t size = 0;
  std::filesystem::path path;
};

std::vector<LogFileEntry> scan_log_dir(const std::filesystem::path& folder);

void prune_old_logs(std::uint32_t days);
void trim_logs_to_budget();
void prune_battle_history(Clock::time_point cutoff);
void prune_analytics(Clock::time_point cutoff);
void purge_battle_history();
void purge_analytics();

// The pruned text of a history file (a JSON list of records), or nothing when the text cannot be
// read (nesting past the JSON reader's budget included) or no record is older than the cutoff.
std::optional<std::string> pruned_history_text(std::string_view text, Clock::time_point cutoff);
// The same for a statistics file (one object whose "snapshots" are pruned; written with a
// two-space indent).
std::optional<std::string> pruned_analytics_text(std::string_view text, Clock::time_point cutoff);

// An RFC 3339 time stamp as the records carry it.
std::optional<Clock::time_point> parse_timestamp(std::string_view text);

}  // namespace tovik_sf_lib::retention
