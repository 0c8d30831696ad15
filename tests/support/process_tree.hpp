#pragma once
// The processes a test or benchmark started and the programs they start in turn, read from /proc.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string_view>

namespace tovik_sf_test {

// The number on the "NAME value" line of /proc/PID/FILE ("PPid:" of status, "Pss:" of
// smaps_rollup); nullopt when the process or the line is not there.
std::optional<long> proc_number(pid_t pid, std::string_view file, std::string_view name);

// Every process below `root`: its children, theirs, and so on (`root` itself not included).
std::set<pid_t> processes_below(pid_t root);

// Whether `pid` has ended: gone, or a zombie its parent has not reaped yet.
bool process_ended(pid_t pid);

}  // namespace tovik_sf_test
