#pragma once
// Crash reports in logs/crashes.log: an exception that escapes a module, a bot loop or a pool task,
// std::terminate and fatal signals. The file is opened, appended and closed for every report and is
// written without the logger's locks, so a crash inside the logger still gets its report.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace tovik_sf_lib::crash_report {

// Installs the std::terminate handler and the fatal-signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), primes the stack-trace machinery and records where crashes.log lives for the signal
// path. The handlers in force before are called (terminate) or restored (signals) after a report.
// Calling it again only refreshes the recorded crash-file path.
void install_panic_hook();

// Loads what glibc's backtrace needs, so a later capture inside a signal handler allocates nothing.
void prime_backtrace();

// Reports an exception that escaped a unit of work (the caller goes on: it isolates or restarts).
// Logs at ERROR, appends the line and the stack trace to crashes.log and prints the message on
// standard error.
void report_panic(std::string_view message, std::source_location where = std::source_location::current());

// The same from inside a catch block: the message is what() of the exception in flight, or
// "<non-string panic payload>" for one that is not a std::exception.
void report_current_exception(std::source_location where = std::source_location::current());

// The message of an exception in flight, as report_current_exception takes it.
std::string current_exception_text();

// Appends `text` and then the calling thread's stack trace followed by an empty line to
// crashes.log (logs folder made when missing). Every error is swallowed.
void append_with_stack_trace(std::string_view text) noexcept;

// The stack trace of the calling thread as text, one frame a line.
std::string stack_trace_text();

// logs/crashes.log, or nothing when there is no data folder.
std::optional<std::filesystem::path> crash_file_path();

}  // namespace tovik_sf_lib::crash_report
