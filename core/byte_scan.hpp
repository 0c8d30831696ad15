#pragma once
// Marks where a few separator bytes lie in a text, a 64-byte block at a time: bit i of a block's
// word stands for byte i of the block. A long answer is one long run of values; finding its
// separators with wide compares costs a few cycles a block, where a call per piece costs its setup
// each time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovik_sf_core::byte_scan {

inline constexpr std::size_t kBlock = 64;

struct BlockMasks {
  std::uint64_t first;  // bytes equal to Needles::first
  std::uint64_t other;  // bytes equal to any of Needles::other
};

struct Needles {
  char first;
  char other[3];
};

// The widest compares this processor runs, picked once; the lower ones stay callable for tests.
enum class Level { portable, sse2, avx2, avx512 };
Level best_level();
bool supported(Level level);
std::string_view name(Level level);

// Marks `count` whole blocks starting at `p` into `out[0..count)`.
void mark(Level level, const char* p, std::size_t count, const Needles& needles, BlockMasks* out);

}  // namespace tovik_sf_core::byte_scan
