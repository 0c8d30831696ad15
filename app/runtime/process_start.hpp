#pragma once
// What the process needs before any program logic runs.

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace tovik_sf_lib::process_start {

// Reopens descriptors 0, 1 and 2 on /dev/null when they are closed (so no file the program opens
// later lands on them), ignores SIGPIPE (a closed peer is an error value, not the end of the
// process), gives the calling thread an alternate signal stack and installs the fatal-signal and
// terminate handlers of the crash report.
void prepare_process();

// Gives the calling thread its own alternate signal stack, so a stack overflow on it still reaches
// the fatal-signal handler. Each long-lived thread calls it once at its start; the stack lives as
// long as the process.
bool install_alternate_signal_stack();

// The start of every long-lived thread: its alternate signal stack (released when the thread
// ends) and its name, which log lines show.
void prepare_thread(std::string_view name);

// Sets the process's umask to 077 for the rest of its life, so whatever it or a library (the web
// view's databases and caches) creates is owner-only; the umask it replaced is kept for programs the
// process starts. Called once by the program's start.
void make_files_owner_only();
// The umask in force before make_files_owner_only (the current one when it was not called).
mode_t user_umask();

// Size of each alternate signal stack.
std::size_t alternate_stack_bytes();

}  // namespace tovik_sf_lib::process_start
