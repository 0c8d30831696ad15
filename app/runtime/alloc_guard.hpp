#pragma once
// The allocation guard: every heap request of 512 MiB or more, and every refused one, is written to
// crashes.log with its size, thread, local time and stack, so a size that came from a bad answer, a
// damaged file or a wrong conversion can be traced. The program's global operator new family
// forwards here (target tsf_alloc_guard); release goes straight to free.

#include <cstddef>
#include <string_view>

namespace tovik_sf_lib::alloc_guard {

// Requests above this many bytes are reported (that is, 512 MiB or more).
inline constexpr std::size_t kOversizeAbove = 536'870'911;

// Allocates like malloc (or posix_memalign for an alignment above 16 or above the size); reports an
// oversize request before and a refused one after. Null when the system refuses.
void* guarded_alloc(std::size_t size, std::size_t alignment) noexcept;

// Writes one report unless the calling thread is already writing one (the report allocates).
void report_allocation(std::string_view kind, std::size_t size) noexcept;

// One report in crashes.log: the line, the fixed sentence and the stack trace.
void append_crash_report(std::string_view kind, std::size_t size) noexcept;

}  // namespace tovik_sf_lib::alloc_guard
