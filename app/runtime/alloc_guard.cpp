/*
 * Allocates memory and writes a crash report entry when a request is above kOversizeAbove or is
 * refused. Reporting does not change the result: an oversized request is still tried, and a
 * refused one still returns null.
 */
#include "app/runtime/alloc_guard.hpp"

#include <cstdlib>

#include "app/runtime/crash_report.hpp"
#include "app/runtime/logging.hpp"
#include "fmt/format.h"

namespace tovik_sf_lib::alloc_guard {
namespace {

// Building a report allocates too, which can lead back here; the flag, one per thread, stops that
// recursion.
thread_local bool t_reporting = false;

}  // namespace

void* guarded_alloc(std::size_t size, std::size_t alignment) noexcept {
  if (size > kOversizeAbove) report_allocation("requested", size);
  void* block = nullptr;
  // A block smaller than its alignment, such as 8 bytes aligned to 16, goes to posix_memalign,
  // since malloc may align small blocks less strictly.
  if (alignment <= 16 && alignment <= size) {
    block = std::malloc(size);
  } else {
    // posix_memalign rejects alignments below the size of a pointer, so 1, 2 or 4 is raised to it.
    std::size_t align = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    if (::posix_memalign(&block, align, size) != 0) block = nullptr;
  }
  if (block == nullptr) report_allocation("refused", size);
  return block;
}

void report_allocation(std::string_view kind, std::size_t size) noexcept {
  if (t_reporting) return;
  t_reporting = true;
  append_crash_report(kind, size);
  t_reporting = false;
}

void append_crash_report(std::string_view kind, std::size_t size) noexcept {
  try {
    std::string text = fmt::format(
        "[{}] ALLOCATION {}: {} bytes ({:.1f} GB) on thread '{}'.\n"
        "A number this large did not come from this program's own arithmetic. It came from a response, a "
        "file or a cast, and was believed.\n",
        logging::format_time(std::chrono::system_clock::now()), kind, size,
        static_cast<double>(size) / 1073741824.0, logging::thread_label("<unnamed>"));
    crash_report::append_with_stack_trace(text);
  } catch (...) {
    // A report never changes the outcome of the request.
  }
}

}  // namespace tovik_sf_lib::alloc_guard
