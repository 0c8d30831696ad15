/*
 * Keeps one process-wide number in an atomic; relaxed order is enough because no other data is
 * published with it.
 */
#include "app/runtime/utc_offset.hpp"

#include <atomic>

namespace tovik_sf_lib::utc_offset {
namespace {

std::atomic<long> g_utc_offset{0};

}  // namespace

void remember_utc_offset(long seconds) noexcept {
  g_utc_offset.store(seconds, std::memory_order_relaxed);
}

long last_utc_offset() noexcept {
  return g_utc_offset.load(std::memory_order_relaxed);
}

}  // namespace tovik_sf_lib::utc_offset
