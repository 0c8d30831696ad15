/*
 * Writes accepted records to standard output, to the day's log file and, from INFO up, to a ring
 * in memory. Lines from spdlog loggers enter through AppSink and meet direct callers in log(),
 * which checks the level, composes and redacts the line and hands it on. File state, file date and
 * ring have a mutex each; where file and date locks are both held, the file lock comes first, and
 * the ring lock is taken apart from them. log_from_crash is a separate way in that only tries the
 * file and ring locks, as a stopped thread may hold them. install_logger must run before spdlog's
 * output comes this way.
 */
#include "app/runtime/logging.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "app/files/append_line.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/limit_values.hpp"
#include "app/runtime/utc_offset.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/redact.hpp"
#include "fmt/format.h"

namespace tovik_sf_lib::logging {
namespace {

constexpr char kTarget[] = "tovik_sf_lib::logging";

// Diagnostic wins when both switches are on: min_level_for and enabled test it first.
std::atomic<bool> g_diagnostic{false};
std::atomic<bool> g_quiet{false};
// Numbers ring entries from 0. ring_clear leaves it running, so a number a reader remembers keeps
// its meaning.
std::atomic<std::uint64_t> g_seq{0};
// Called by file_step with the file lock held; null means none is set.
std::atomic<void (*)()> g_file_probe{nullptr};

// The name every thread inherits unless it sets its own: the process's name at start.
const std::string& process_name() {
  static const std::string name = [] {
    char buffer[17] = {};
    prctl(PR_GET_NAME, buffer, 0, 0, 0);
    return std::string(buffer);
  }();
  return name;
}
// Read at start, on the main thread, before any thread can rename itself.
[[maybe_unused]] const std::string& g_process_name_at_start = process_name();

// The mutex guards both other fields. An fd of -1 means no open file, and the next line for the
// disk tries to open one.
struct FileState {
  std::mutex mutex;
  int fd = -1;
  // Set by each open: a kill may have cut the file's last line, so the first write looks at its end.
  bool end_unseen = false;
};
// Built on first use, so a line logged during static initialisation finds it ready.
FileState& file_state() {
  static FileState state;
  return state;
}

// The day the open file was opened for, empty before the first open; file_step compares it with
// today to notice midnight.
struct DateState {
  std::mutex mutex;
  std::optional<std::string> date;
};
DateState& date_state() {
  static DateState state;
  return state;
}

// The entries stay unset until the first append, and readers treat that as an empty ring.
struct Ring {
  std::mutex mutex;
  std::optional<std::deque<LogEntry>> entries;
};
Ring& ring() {
  static Ring state;
  return state;
}

// Copied into the ring entries this thread makes; AccountScope sets and restores it.
thread_local std::optional<std::string> t_account;
// Set while this thread runs the file step, where it holds the file lock.
thread_local bool t_in_file_step = false;

// Works by prefix, so "tovik_sf_lib::logging" and "tovik_sf_core" both count as the program's own.
bool is_own_target(std::string_view target) {
  return target.size() >= 8 && (target.substr(0, 8) == "tovik_sf" || target.substr(0, 8) == "tovik-sf");
}

// Holds the same rules as enabled, in spdlog's levels. Change both together: a stricter rule here
// drops lines in spdlog that log() would accept.
spdlog::level::level_enum min_level_for(std::string_view target) {
  bool own = is_own_target(target);
  if (g_diagnostic.load(std::memory_order_relaxed)) return own ? spdlog::level::trace : spdlog::level::debug;
  if (g_quiet.load(std::memory_order_relaxed)) return spdlog::level::warn;
  return own ? spdlog::level::info : spdlog::level::warn;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    // spdlog's critical level has no counterpart and becomes Error along with err.
    default:
      return Level::Error;
  }
}

void write_all(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Replaces what follows "sid=" up to the next '&' or white space: "x?sid=abc&n=1" becomes
// "x?sid=<redacted>&n=1". An empty value gets the marker too.
std::string redact_sid(std::string_view text) {
  static constexpr std::string_view kKey = "sid=";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t found = text.find(kKey, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found + kKey.size() - pos));
    std::size_t end = found + kKey.size();
    while (end < text.size() && text[end] != '&' &&
           tovik_sf_core::white_space_at_start(text.substr(end)) == 0)
      ++end;
    out.append("<redacted>");
    // Goes on at the delimiter, which is copied with the next piece; the skipped value itself does
    // not reach the output.
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

// Opens today's file with the file lock held.
int open_log_file() {
  auto logs = files::logs_dir();
  if (!logs || !files::make_private_dirs(*logs)) return -1;
  auto path = files::log_file_path();
  if (!path) return -1;
  int fd = files::open_for_append(path->c_str());
  if (fd < 0) return -1;
  // Files left by older versions may be wider open: logs can hold account names.
  ::fchmod(fd, 0600);
  std::lock_guard date_guard(date_state().mutex);
  // Recorded only after a successful open, so a failed one leaves the old date standing.
  date_state().date = files::today_text();
  return fd;
}

// Replaces the open file by a newly opened one when that succeeds.
void switch_to_new_file(FileState& state) {
  // Opens the new file before closing the old one, so a failure leaves logging on the old file.
  // After a day change the date then still differs, and the next line tries again.
  int fresh = open_log_file();
  if (fresh < 0) return;
  ::close(state.fd);
  state.fd = fresh;
  state.end_unseen = true;
}

// Looks at the size before the line is written, so a file can pass the limit by its last line. One
// earlier part is kept: the ".log.1" from the rotation before is removed first.
void maybe_rotate(FileState& state) {
  struct stat info {};
  if (::fstat(state.fd, &info) != 0) return;
  auto limit = runtime_limits::rotation_size_bytes(runtime_limits::log_max_disk_mb.load());
  if (static_cast<std::uint64_t>(info.st_size) < limit) return;
  auto today = files::log_file_path();
  if (!today) return;
  auto rotated = *today;
  rotated.replace_extension(".log.1");
  ::unlink(rotated.c_str());
  if (::rename(today->c_str(), rotated.c_str()) != 0) return;
  // The descriptor still points at the renamed file, so later lines would go there without this
  // switch.
  switch_to_new_file(state);
}

// noexcept on purpose: anything thrown in here ends the process through the crash hook with the
// file lock still held, which is the case the crash path must survive.
void file_step(std::string_view line) noexcept {
  auto& state = file_state();
  std::lock_guard guard(state.mutex);
  // Asked again under the lock: a switch-off closes the file under it, and a line that read the
  // switch before must not open the file again after.
  if (!runtime_limits::log_to_disk.load()) return;
  // Tells log_from_crash that this thread owns the file mutex; trying a std::mutex its own thread
  // already holds is undefined behaviour.
  t_in_file_step = true;
  // Opens on the first line and again after close_log_file. When that fails the line is missing
  // from the file alone, and the next one tries again.
  if (state.fd < 0) {
    state.fd = open_log_file();
    state.end_unseen = true;
  }
  if (state.fd >= 0) {
    bool new_day = false;
    {
      // Held for the comparison only: switch_to_new_file locks the same mutex again inside
      // open_log_file and would deadlock.
      std::lock_guard date_guard(date_state().mutex);
      new_day = date_state().date && *date_state().date != files::today_text();
    }
    if (new_day) {
      switch_to_new_file(state);
    } else {
      maybe_rotate(state);
    }
    if (auto probe = g_file_probe.load()) probe();
    if (state.end_unseen) {
      state.end_unseen = false;
      // The first line of this file's run starts on a line of its own, after one a kill cut.
      if (const auto path = files::log_file_path(); path && !files::ends_on_line_feed(*path))
        write_all(state.fd, "\n");
    }
    write_all(state.fd, line);
  }
  t_in_file_step = false;
}

// Appends with the ring lock held; the ring is made with its full room on first use.
void append_entry_locked(Ring& r, LogEntry entry) {
  // Read for each append, so a lower limit takes hold at the next line: from 5000 entries with a
  // limit of 100, the loop pops down to 99 and the push makes 100. A limit of 0 still keeps the
  // newest entry.
  auto limit = runtime_limits::log_memory_lines.load();
  if (!r.entries) r.entries.emplace();
  while (r.entries->size() >= limit && !r.entries->empty())
    r.entries->pop_front();
  r.entries->push_back(std::move(entry));
}

LogEntry make_entry(Level level, std::string_view target, std::string_view message,
                    const std::string& timestamp) {
  LogEntry entry;
  entry.seq = g_seq.fetch_add(1);
  entry.timestamp = timestamp;
  entry.level = std::string(level_name(level));
  entry.target = std::string(target);
  // Redacted here separately, because the entry takes the raw message and not the composed line.
  entry.message = redact(message);
  entry.account = t_account;
  return entry;
}

void ring_step(const Record& record, const std::string& timestamp) {
  // Built before the lock is taken, so redaction does not hold up readers of the ring.
  LogEntry entry = make_entry(record.level, record.target, record.message, timestamp);
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  append_entry_locked(r, std::move(entry));
}

std::string compose_line(std::string_view timestamp, const Record& record, std::string_view thread) {
  // The source line only when the call site gave one: a ":0" says nothing.
  const std::string where =
      record.line && *record.line != 0
          ? fmt::format("{}:{}", record.module_path.value_or(record.target), *record.line)
          : std::string(record.module_path.value_or(record.target));
  // Pads the level to five characters so that WARN and INFO line up with ERROR.
  return fmt::format("[{}] {:<5} [{}] {}: {}", timestamp, level_name(record.level), thread, where,
                     record.message);
}

// Reaches the loggers registered with spdlog at this moment; one set up later takes its level in
// setup_logger.
void refresh_levels() {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) {
    logger->set_level(min_level_for(logger->name()));
  });
}

// Takes no lock of its own, since log() locks what it shares. The record's views point into
// spdlog's message and are valid during the call only; make_entry copies what the ring keeps.
class AppSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    Record record;
    record.level = from_spdlog(msg.level);
    record.target = std::string_view(msg.logger_name.data(), msg.logger_name.size());
    if (msg.source.line > 0) record.line = static_cast<std::uint32_t>(msg.source.line);
    record.message = std::string_view(msg.payload.data(), msg.payload.size());
    record.time = msg.time;
    logging::log(record);
  }
  void flush() override { logging::flush(); }
  // Pattern and formatter are ignored because compose_line fixes the format.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

std::shared_ptr<spdlog::sinks::sink> app_sink() {
  static auto sink = std::make_shared<AppSink>();
  return sink;
}

void setup_logger(spdlog::logger& logger) {
  // Replaces the sinks a logger came with, so its lines go out through this sink alone.
  logger.sinks().assign(1, app_sink());
  logger.set_level(min_level_for(logger.name()));
  // Lines go straight to write without a buffer, so no level needs to trigger a flush.
  logger.flush_on(spdlog::level::off);
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

nlohmann::ordered_json to_json(const LogEntry& entry) {
  nlohmann::ordered_json out;
  out["seq"] = entry.seq;
  out["timestamp"] = entry.timestamp;
  out["level"] = entry.level;
  out["target"] = entry.target;
  out["message"] = entry.message;
  // An entry without an account carries an explicit null, so the key is present either way.
  out["account"] = entry.account ? nlohmann::ordered_json(*entry.account) : nlohmann::ordered_json(nullptr);
  return out;
}

void install_logger() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto fallback = std::make_shared<spdlog::logger>("tovik_sf_lib", app_sink());
    setup_logger(*fallback);
    spdlog::set_default_logger(fallback);
    tovik_sf_core::log::set_setup(&setup_logger);
  });
}

// Asked again in log() because direct callers do not pass spdlog's own level check. With both
// switches off, Info passes for the program's own targets but not for a library's.
bool enabled(Level level, std::string_view target) {
  bool own = is_own_target(target);
  if (g_diagnostic.load(std::memory_order_relaxed)) return own || level != Level::Trace;
  if (g_quiet.load(std::memory_order_relaxed)) return level == Level::Error || level == Level::Warn;
  if (own) return level == Level::Error || level == Level::Warn || level == Level::Info;
  return level == Level::Error || level == Level::Warn;
}

std::string redact(std::string_view text) {
  return tovik_sf_core::redact::log_line(redact_sid(text));
}

std::string format_time(std::chrono::system_clock::time_point time) {
  auto since = time.time_since_epoch();
  // Rounds down, so the milliseconds stay within 0 to 999 before 1970 too: -1.5 s splits into -2 s
  // and 500 ms.
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - secs).count();
  std::time_t whole = static_cast<std::time_t>(secs.count());
  std::tm local{};
  localtime_r(&whole, &local);
  // The signal path cannot call localtime_r, so it works with the offset remembered here.
  utc_offset::remember_utc_offset(local.tm_gmtoff);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return fmt::format("{}.{:03}", std::string_view(text, n), millis);
}

std::string thread_label(std::string_view unnamed_text) {
  char buffer[17] = {};
  prctl(PR_GET_NAME, buffer, 0, 0, 0);
  bool is_main = ::gettid() == ::getpid();
  // A name equal to the process's was inherited, not set, and so does not count as the thread's
  // own.
  if (buffer[0] != '\0' && process_name() != buffer) return buffer;
  return is_main ? "main" : std::string(unnamed_text);
}

// Returns the line without redaction and without a line feed; log() adds both itself.
std::string format_line(const Record& record, std::string_view thread) {
  return compose_line(format_time(record.time), record, thread);
}

void log(const Record& record) {
  if (!enabled(record.level, record.target)) return;
  // Taken once, so the written line and the ring entry carry the same time.
  std::string timestamp = format_time(record.time);
  std::string line = redact(compose_line(timestamp, record, thread_label("unnamed")));
  line.push_back('\n');
  write_all(STDOUT_FILENO, line);
  // Spares the file lock when disk logging is off; file_step decides again under it.
  if (runtime_limits::log_to_disk.load()) file_step(line);
  // Debug and Trace stay out of the ring, where their number would push out the more important
  // entries.
  if (record.level == Level::Error || record.level == Level::Warn || record.level == Level::Info) {
    ring_step(record, timestamp);
  }
}

// Nothing is buffered, so taking the lock just waits for a line that is being written.
void flush() {
  std::lock_guard guard(file_state().mutex);
}

// To stay closed, log_to_disk must be off before this call; otherwise the next line opens the file
// again.
void close_log_file() {
  auto& state = file_state();
  std::lock_guard guard(state.mutex);
  if (state.fd >= 0) ::close(state.fd);
  state.fd = -1;
}

void set_logging_switches(bool diagnostic, bool quiet) {
  static auto logger = tovik_sf_core::log::get(kTarget);
  // exchange returns the earlier value, so setting the same switch again refreshes nothing and
  // logs nothing.
  bool old_diagnostic = g_diagnostic.exchange(diagnostic);
  if (old_diagnostic != diagnostic) {
    refresh_levels();
    logger->info("Verbose (TRACE/DEBUG) logging {}", diagnostic ? "ENABLED" : "disabled");
  }
  bool old_quiet = g_quiet.exchange(quiet);
  if (old_quiet != quiet) {
    refresh_levels();
    if (quiet) {
      logger->info("Quiet logging {}: {}", "ENABLED", "warnings and errors only");
    } else {
      logger->info("Quiet logging {}: {}", "disabled", "every action is logged again");
    }
  }
}

bool diagnostic_logging() {
  return g_diagnostic.load();
}
bool quiet_logging() {
  return g_quiet.load();
}

// Returns copies made under the lock, so the caller can use them while other threads append.
std::vector<LogEntry> ring_entries() {
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  if (!r.entries) return {};
  return {r.entries->begin(), r.entries->end()};
}

std::vector<LogEntry> ring_entries_after(std::uint64_t after) {
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  std::vector<LogEntry> out;
  if (!r.entries) return out;
  for (const auto& entry : *r.entries) {
    // Strictly greater, so a reader passes the last number it has: 41 gives entries from 42 on.
    if (entry.seq > after) out.push_back(entry);
  }
  return out;
}

std::vector<LogEntry> ring_entries_warn_error() {
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  std::vector<LogEntry> out;
  if (!r.entries) return out;
  for (const auto& entry : *r.entries) {
    // Compares with the texts level_name stored; a renamed level must be changed here as well.
    if (entry.level == "WARN" || entry.level == "ERROR") out.push_back(entry);
  }
  return out;
}

void ring_clear() {
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  if (r.entries) r.entries->clear();
}

// Keeps the account that was set before, so scopes can nest. They must end in reverse order and on
// the thread that opened them, because t_account is per thread.
AccountScope::AccountScope(std::string account) : saved_(std::move(t_account)) {
  t_account = std::move(account);
}

AccountScope::~AccountScope() {
  t_account = std::move(saved_);
}

void log_from_crash(std::string_view target, std::string_view message) noexcept {
  // This thread died inside file_step with the file lock held, so the log is left alone.
  if (t_in_file_step) return;
  try {
    Record record;
    record.level = Level::Error;
    record.target = target;
    record.message = message;
    std::string timestamp = format_time(record.time);
    std::string line = redact(compose_line(timestamp, record, thread_label("unnamed")));
    line.push_back('\n');
    write_all(STDOUT_FILENO, line);
    auto& state = file_state();
    // Another thread may hold the lock and not let go before the process ends, so this does not
    // wait. The adopting guard then releases the lock, even if something throws.
    if (runtime_limits::log_to_disk.load() && state.mutex.try_lock()) {
      std::lock_guard adopt(state.mutex, std::adopt_lock);
      // Uses the file only if it is already open: no opening, day change or rotation during a
      // crash.
      if (state.fd >= 0) write_all(state.fd, line);
    }
    auto& r = ring();
    if (r.mutex.try_lock()) {
      std::lock_guard adopt(r.mutex, std::adopt_lock);
      append_entry_locked(r, make_entry(Level::Error, target, message, timestamp));
    }
  } catch (...) {
    // A crash report must never fail because the log could not take its line.
  }
}

namespace testing {
void set_file_probe(void (*probe)()) {
  g_file_probe.store(probe);
}
// A date other than today's makes the next line for the disk act as if midnight had passed.
void set_open_file_date(std::string date) {
  std::lock_guard guard(date_state().mutex);
  date_state().date = std::move(date);
}
// Unlike ring_clear, this also restarts the numbering at 0 and returns the ring to its unused
// state.
void reset_ring() {
  auto& r = ring();
  std::lock_guard guard(r.mutex);
  r.entries.reset();
  g_seq.store(0);
}
}  // namespace testing

}  // namespace tovik_sf_lib::logging
