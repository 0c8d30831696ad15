#pragma once
// What the process needs before any program logic runs.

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

// Size of each alternate signal stack.
std::size_t alternate_stack_bytes();

}  // namespace tovik_sf_lib::process_start
