#pragma once
// The process's one logger: every spdlog logger (named after its target) writes through our sink,
// which filters by target and the two logging switches, formats one line, prints it, appends it
// to the daily file (rotated by size) and keeps INFO and above in memory for the interface.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik_sf_lib::logging {

enum class Level { Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

struct LogEntry {
  std::uint64_t seq = 0;
  std::string timestamp;
  std::string level;
  std::string target;
  std::string message;
  std::optional<std::string> account;
};

nlohmann::ordered_json to_json(const LogEntry& entry);

// One record as a log call hands it over.
struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::optional<std::string_view> module_path;
  std::optional<std::uint32_t> line;
  std::string_view message;
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
};

// Makes our sink the sink of every spdlog logger (those made already and those made later through
// tovik_sf_core::log::get). Once per process; later calls do nothing.
void install_logger();

// True when a record of this level and target passes the filter under the current switches.
bool enabled(Level level, std::string_view target);

// The filter and the steps after it; what the sink runs for each spdlog record.
void log(const Record& record);

// Nothing is buffered: this only waits for a write in progress.
void flush();

// Closes the open daily file; the next record opens one again (when disk logging is on).
void close_log_file();

void set_logging_switches(bool diagnostic, bool quiet);
bool diagnostic_logging();
bool quiet_logging();

std::vector<LogEntry> ring_entries();
std::vector<LogEntry> ring_entries_after(std::uint64_t after);
std::vector<LogEntry> ring_entries_warn_error();
void ring_clear();

// The account a bot thread works for during one cycle; records made inside carry it.
class AccountScope {
 public:
  explicit AccountScope(std::string account);
  ~AccountScope();
  AccountScope(const AccountScope&) = delete;
  AccountScope& operator=(const AccountScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The one place secrets are hidden before a line is printed, stored or kept: the values after
// "sid=" up to a blank of any kind, then everything the core redaction helper hides.
std::string redact(std::string_view text);

// Local time as "%Y-%m-%d %H:%M:%S.mmm", the fraction truncated.
std::string format_time(std::chrono::system_clock::time_point time);

// The calling thread's name; an unnamed thread is "main" on the main thread, else `unnamed_text`.
std::string thread_label(std::string_view unnamed_text);

// The formatted line of a record, before redaction.
std::string format_line(const Record& record, std::string_view thread);

// Logs at ERROR from a crash path: never blocks on the logger's locks and does nothing when the
// calling thread is itself inside the logger (it may hold the file lock).
void log_from_crash(std::string_view target, std::string_view message) noexcept;

namespace testing {
// Called while the file lock is held, just before a line is written (fault injection in tests).
void set_file_probe(void (*probe)());
// Pretends the open file was opened on `date` ("%Y-%m-%d"), as after a night without records.
void set_open_file_date(std::string date);
// Forgets the ring and the sequence counter.
void reset_ring();
}  // namespace testing

}  // namespace tovik_sf_lib::logging
