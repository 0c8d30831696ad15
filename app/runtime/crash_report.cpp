/*
 * Turns an escaped exception, a call to std::terminate or a fatal signal into a line and a stack
 * trace in crashes.log. Ordinary reports build strings on the heap and also go through the logger;
 * the signal path formats into fixed buffers and writes to descriptors directly, because the heap
 * or a lock may be in a half-changed state. install_panic_hook has to run before the fatal paths
 * can work: it records the file paths and the earlier handlers they read. Terminate and signals
 * share g_fatal_tid, so the abort that follows a terminate report does not produce a second one.
 */
#include "app/runtime/crash_report.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "app/files/append_line.hpp"
#include "app/files/file_read.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/utc_offset.hpp"
#include "fmt/format.h"

namespace tovik_sf_lib::crash_report {
namespace {

constexpr char kTarget[] = "tovik_sf_lib::logging";
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::terminate_handler g_previous_terminate = nullptr;
// Slot i belongs to kFatalSignals[i]; die_by relies on that pairing to find the earlier action.
struct sigaction g_previous_actions[kFatalSignals.size()];

// Filled outside any crash, read by the signal path without allocating.
char g_crash_path[4096] = {};
// Set together with g_crash_path by refresh_paths. An empty g_crash_path makes the fatal paths
// skip the file.
char g_logs_path[4096] = {};
// Threads inherit this name until they set their own, so add_thread_label compares against it.
// Linux names take at most 16 bytes with their NUL.
char g_process_name[17] = {};

// The thread that is writing a fatal report; 0 while none is.
std::atomic<pid_t> g_fatal_tid{0};
// Stops report_panic from entering itself on the same thread; being per thread, it lets two
// threads report at the same time.
thread_local bool t_reporting = false;

pid_t current_tid() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// write may take only part of the data or be interrupted, so this goes on with the remainder. On
// another error the rest is dropped.
void write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
void write_text(int fd, std::string_view text) noexcept {
  write_all(fd, text.data(), text.size());
}

// Creates every missing folder of `path` (a NUL-terminated absolute path); async-signal-safe.
void make_dirs_raw(const char* path) noexcept {
  // Has the size of the buffer the path comes from, so a recorded path fits.
  char partial[sizeof g_logs_path];
  std::size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof partial) return;
  for (std::size_t i = 1; i <= length; ++i) {
    // The closing NUL counts as a separator, so the last folder is made too: "/a/b" makes "/a" and
    // then "/a/b". Starting at 1 skips the root. A failed mkdir, as for an existing folder, is
    // ignored.
    if (path[i] == '/' || path[i] == '\0') {
      std::memcpy(partial, path, i);
      partial[i] = '\0';
      ::mkdir(partial, 0700);
    }
  }
}

// The mode is set on each open because a creation mode has no effect on a file that already
// exists.
int open_crash_file_raw(const char* path) noexcept {
  int fd = files::open_for_append(path);
  if (fd >= 0) ::fchmod(fd, 0600);
  return fd;
}

// A small formatter for the signal path: no allocation, no locale, no locks.
class RawText {
 public:
  // Text beyond 511 characters is dropped instead of running past the buffer.
  void add(std::string_view text) noexcept {
    for (char c : text) {
      if (size_ + 1 < sizeof data_) data_[size_++] = c;
    }
  }
  // Digits come out lowest first and are then emitted backwards. The do loop makes 0 print as "0",
  // and min_digits pads with zeros, so 7 with 2 gives "07". A 64-bit value has at most 20 digits,
  // which fits the 24.
  void add_number(unsigned long long value, int min_digits = 1) noexcept {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && n < 24);
    while (n < min_digits && n < 24)
      digits[n++] = '0';
    while (n > 0)
      add(std::string_view(&digits[--n], 1));
  }
  // Sixteen digits cover 64 bits; 255 gives "0xff" and a null address "0x0".
  void add_hex(unsigned long long value) noexcept {
    add("0x");
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value > 0);
    while (n > 0)
      add(std::string_view(&digits[--n], 1));
  }
  std::string_view view() const noexcept { return {data_, size_}; }

 private:
  char data_[512] = {};
  std::size_t size_ = 0;
};

// Local time from the clock and the last known offset (localtime_r is not safe in a handler).
void add_local_time(RawText& out) noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long secs = static_cast<long long>(now.tv_sec) + utc_offset::last_utc_offset();
  // Rounds down for times before 1970 too: -1 second gives day -1, and rest becomes 86399, which
  // is 23:59:59.
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  long long rest = secs - days * 86400;
  // Civil date from days since 1970-01-01.
  long long z = days + 719468;
  // Works in 400-year cycles of 146097 days, with years that begin on 1 March so that a leap day
  // falls at a year's end. For 1970-01-01, z is 719468, era 4 and doe 135080.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. In the same example yoe is 369 and year 1969,
  // since January still belongs to the March-based year before.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long year = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March here. With doy 306, mp is 10, day 1 and month 1.
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February move on to the next civil year, so the example ends at 1970.
  if (month <= 2) ++year;
  out.add_number(static_cast<unsigned long long>(year), 4);
  out.add("-");
  out.add_number(static_cast<unsigned long long>(month), 2);
  out.add("-");
  out.add_number(static_cast<unsigned long long>(day), 2);
  out.add(" ");
  out.add_number(static_cast<unsigned long long>(rest / 3600), 2);
  out.add(":");
  out.add_number(static_cast<unsigned long long>(rest / 60 % 60), 2);
  out.add(":");
  out.add_number(static_cast<unsigned long long>(rest % 60), 2);
  out.add(".");
  out.add_number(static_cast<unsigned long long>(now.tv_nsec / 1000000), 3);
}

void add_thread_label(RawText& out) noexcept {
  char name[17] = {};
  ::prctl(PR_GET_NAME, name, 0, 0, 0);
  // A name equal to the process's counts as unset, since it was merely inherited; the main thread
  // is then told apart by its thread id being equal to the process id.
  if (name[0] != '\0' && std::strcmp(name, g_process_name) != 0) {
    out.add(name);
  } else {
    out.add(current_tid() == ::getpid() ? "main" : "<unnamed>");
  }
}

std::string_view signal_name(int sig) noexcept {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// backtrace_symbols_fd writes straight to the descriptor without malloc, unlike the
// backtrace_symbols call in stack_trace_text.
void write_stack_trace_raw(int fd) noexcept {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  write_text(fd, "\n\n");
}

// Claims the right to write the one fatal report. False on re-entry from the same thread; another
// thread's report is given a moment to finish first.
bool claim_fatal() noexcept {
  pid_t me = current_tid();
  pid_t expected = 0;
  // On failure the exchange stores the holder's id in expected, which lets the next line tell
  // re-entry from another thread. The claim is not given back, so a later fatal event writes no
  // further report.
  if (g_fatal_tid.compare_exchange_strong(expected, me)) return true;
  if (expected == me) return false;
  // 200 pauses of 10 ms give the other thread about two seconds; its report normally ends the
  // process before that.
  for (int i = 0; i < 200 && g_fatal_tid.load() != 0; ++i) {
    timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

// The handler that was in force before ours (a sanitizer's, say) gets the signal with its own
// information, so its report is not lost; only without one, or when it returns, the default ends
// the process.
void die_by(int sig, siginfo_t* info, void* context) noexcept {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] != sig) continue;
    // The earlier action goes back in force before its handler is called, so a signal that handler
    // raises again does not come back to on_fatal_signal.
    const struct sigaction& before = g_previous_actions[i];
    ::sigaction(sig, &before, nullptr);
    // SA_SIGINFO tells which of the two handler members is valid, so the flag is looked at before
    // either is called.
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
      before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
      before.sa_handler(sig);
    }
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  ::sigaction(sig, &plain, nullptr);
  // A signal is blocked while its own handler runs, so raise would merely leave it pending.
  // Unblocking lets the default action end the process here; _exit is the fallback, with 139 for
  // SIGSEGV (11).
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  // die_by does not return, so what follows runs only in the thread that holds the claim.
  if (!claim_fatal()) die_by(sig, info, context);
  RawText line;
  line.add("PANIC on thread '");
  add_thread_label(line);
  line.add("' at address ");
  line.add_hex(reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr));
  line.add(": fatal signal ");
  line.add(signal_name(sig));
  line.add(" (");
  line.add_number(static_cast<unsigned>(sig));
  line.add(")\n");
  // Standard error comes first, as it needs neither a path nor an open.
  write_text(STDERR_FILENO, line.view());
  if (g_crash_path[0] != '\0') {
    make_dirs_raw(g_logs_path);
    int fd = open_crash_file_raw(g_crash_path);
    if (fd >= 0) {
      RawText stamp;
      stamp.add("[");
      add_local_time(stamp);
      stamp.add("] ");
      write_text(fd, stamp.view());
      write_text(fd, line.view());
      write_stack_trace_raw(fd);
      ::close(fd);
    }
  }
  // Gives an earlier handler called by die_by the errno of the moment of the crash.
  errno = saved_errno;
  die_by(sig, info, context);
}

void copy_path(char* target, std::size_t room, const std::optional<std::filesystem::path>& path) {
  std::string text = path ? path->string() : std::string();
  // A path that does not fit counts as absent, because a cut one would name some other file. The
  // copy below includes the NUL, so an absent path leaves an empty string.
  if (text.size() >= room) text.clear();
  std::memcpy(target, text.c_str(), text.size() + 1);
}

void refresh_paths() {
  auto logs = files::logs_dir();
  copy_path(g_logs_path, sizeof g_logs_path, logs);
  copy_path(g_crash_path, sizeof g_crash_path,
            logs ? std::optional<std::filesystem::path>(*logs / "crashes.log") : std::nullopt);
}

std::string panic_line(std::string_view label, std::string_view location, std::string_view message) {
  return fmt::format("PANIC on thread '{}' at {}: {}", label, location, message);
}

[[noreturn]] void on_terminate() {
  // A thread that loses the claim skips the report and goes straight to ending the process.
  if (claim_fatal()) {
    std::string message = "std::terminate called without an active exception";
    // An uncaught exception is still current inside the terminate handler; without one the default
    // message stands.
    if (std::current_exception()) message = current_exception_text();
    std::string text = panic_line(logging::thread_label("<unnamed>"), "std::terminate", message);
    // crashes.log first: the logger may be what failed.
    if (g_crash_path[0] != '\0') {
      make_dirs_raw(g_logs_path);
      int fd = open_crash_file_raw(g_crash_path);
      if (fd >= 0) {
        RawText stamp;
        stamp.add("[");
        add_local_time(stamp);
        stamp.add("] ");
        write_text(fd, stamp.view());
        write_text(fd, text);
        write_text(fd, "\n");
        write_stack_trace_raw(fd);
        ::close(fd);
      }
    }
    logging::log_from_crash(kTarget, text);
  }
  // The earlier handler normally aborts. That SIGABRT reaches on_fatal_signal, where claim_fatal
  // sees this thread's own id and passes it to die_by.
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

void prime_backtrace() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* frames[4];
    ::backtrace(frames, 4);
  });
}

// The stack-trace priming and the paths come before the handlers, so a signal that arrives right
// after installation finds both ready.
void install_panic_hook() {
  prime_backtrace();
  refresh_paths();
  static std::once_flag once;
  // A second installation would save our own handlers as the earlier ones, and die_by would then
  // call on_fatal_signal in a circle.
  std::call_once(once, [] {
    ::prctl(PR_GET_NAME, g_process_name, 0, 0, 0);
    g_previous_terminate = std::set_terminate(&on_terminate);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_sigaction = &on_fatal_signal;
      // SA_ONSTACK runs the handler on the thread's alternate stack where one is set, which a
      // stack overflow needs; other threads use their normal stack.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      ::sigemptyset(&action.sa_mask);
      ::sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
    }
  });
}

std::optional<std::filesystem::path> crash_file_path() {
  auto logs = files::logs_dir();
  if (!logs) return std::nullopt;
  return *logs / "crashes.log";
}

std::string stack_trace_text() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  // The names come in one malloc block that the caller owns, so a single free releases them. On
  // failure it is null, and each frame is shown as "?".
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += fmt::format("  {:>2}: {}\n", i, symbols != nullptr ? symbols[i] : "?");
  }
  std::free(symbols);
  return text;
}

void append_with_stack_trace(std::string_view text) noexcept {
  try {
    // Asks for the folder itself instead of reading g_logs_path, so a report also works before
    // install_panic_hook.
    auto logs = files::logs_dir();
    if (!logs) return;
    files::make_private_dirs(*logs);
    int fd = open_crash_file_raw((*logs / "crashes.log").c_str());
    if (fd < 0) return;
    write_text(fd, text);
    // The stack comes after the line is on disk, so a failure while capturing loses only the stack.
    std::string stack = stack_trace_text();
    write_text(fd, stack);
    write_text(fd, "\n");
    ::close(fd);
  } catch (...) {
    // Reporting never fails the caller.
  }
}

std::string current_exception_text() {
  // A bare throw with no exception in flight would call std::terminate, hence this check.
  if (!std::current_exception()) return "<no exception>";
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "<non-string panic payload>";
  }
}

void report_panic(std::string_view message, std::source_location where) {
  // A report that leads to another report on this thread ends here instead of recursing.
  if (t_reporting) return;
  t_reporting = true;
  try {
    std::string location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    std::string label = logging::thread_label("<unnamed>");
    std::string text = panic_line(label, location, message);
    // The file first and without the logger's locks; the log line after.
    append_with_stack_trace(
        fmt::format("[{}] {}\n", logging::format_time(std::chrono::system_clock::now()), text));
    logging::Record record;
    record.level = logging::Level::Error;
    record.target = kTarget;
    record.message = text;
    logging::log(record);
    std::string notice = fmt::format("thread '{}' panicked at {}:\n{}\n", label, location, message);
    write_text(STDERR_FILENO, notice);
  } catch (...) {
    // Reporting never fails the caller.
  }
  t_reporting = false;
}

void report_current_exception(std::source_location where) {
  // Hands on the caller's location, so the report names the catch site and not this function.
  report_panic(current_exception_text(), where);
}

}  // namespace tovik_sf_lib::crash_report
