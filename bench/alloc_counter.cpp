// The benchmark program's global operator new family: malloc underneath, each request counted, so a
// benchmark can report its allocations per iteration.

#include "bench/alloc_counter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Every form of operator new below goes through one helper, which adds to this counter and then
// allocates; allocations() reads the running total, and the deletes free memory without lowering
// it. The counter is constant-initialised, so it is already valid for allocations made while other
// static objects are being built.
std::atomic<std::uint64_t> g_alloc_counter_requests{0};

// An alignment of 0 means the caller asked for none and takes the malloc path. Failure comes back
// as null: the throwing forms turn it into std::bad_alloc, the nothrow forms hand it on.
void* alloc_counter_take(std::size_t size, std::size_t alignment) {
  // Counted before the memory is obtained, so a failed request counts too. Relaxed order is enough
  // because no other data is published through the counter.
  g_alloc_counter_requests.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the throwing forms would take for exhausted memory.
  if (size == 0) size = 1;
  void* p = nullptr;
  // malloc already satisfies alignments up to max_align_t; a request for 64, say, goes to
  // posix_memalign where max_align_t needs 16.
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    // posix_memalign reports failure by its return value and does not promise a null pointer, so
    // it is set here.
    p = nullptr;
  }
  return p;
}

}  // namespace

namespace tovik_sf_bench {

// The total covers all threads since program start and is never reset; a per-iteration figure
// needs the difference of two readings.
std::uint64_t allocations() {
  return g_alloc_counter_requests.load(std::memory_order_relaxed);
}

}  // namespace tovik_sf_bench

void* operator new(std::size_t size) {
  if (void* p = alloc_counter_take(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = alloc_counter_take(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = alloc_counter_take(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = alloc_counter_take(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_counter_take(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_counter_take(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return alloc_counter_take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return alloc_counter_take(size, static_cast<std::size_t>(alignment));
}
// Memory from malloc and from posix_memalign is both released with free, so every delete form can
// ignore size and alignment.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
