// The program's global allocation functions: every C++ heap request passes the allocation guard.
// Blocks come from malloc, so the sanitizers still see and check them. Linked only into programs
// (target tsf_alloc_guard), never into the libraries.

#include <cstdlib>
#include <new>

#include "app/runtime/alloc_guard.hpp"

namespace {

using tovik_sf_lib::alloc_guard::guarded_alloc;

// Keeps asking until guarded_alloc yields a block. The new-handler is read again on each round
// because it may replace or remove itself; once none is installed the loop ends in std::bad_alloc.
// A handler must free memory, install another or throw, else the loop simply asks again.
void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  // A zero-byte new must still return a non-null block, while malloc(0) may return null, which the
  // loop below would take for a refusal.
  if (size == 0) size = 1;
  while (true) {
    if (void* block = guarded_alloc(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// Goes through the throwing version so that the nothrow forms also run the new-handler; whatever
// is thrown on the way becomes null.
void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate_or_throw(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// The alignment that new without an align_val_t must guarantee. Types that need more reach the
// align_val_t overloads, which pass their own value.
constexpr std::size_t kPlain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_throw(size, kPlain);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, kPlain);
}
// Chosen by the compiler for over-aligned types: alignas(64) arrives here as 64.
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(align));
}

// A null block is fine here, since free ignores it.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
// The size is dropped because free finds the block's extent by itself.
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
// free also releases blocks from posix_memalign, so the alignment needs no separate release.
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
