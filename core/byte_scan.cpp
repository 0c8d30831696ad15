/*
 * Compares 64-byte blocks with one `first` byte and three `other` bytes, and writes two 64-bit
 * masks per block in which bit i stands for byte i. The portable loop and the vector versions give
 * the same masks and differ only in speed. mark() runs the version it is told to without asking
 * the processor, so callers take the level from best_level() or check it with supported(). The
 * input needs no alignment but must hold `count` whole blocks, and `out` needs room for as many
 * entries.
 */
#include "core/byte_scan.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tovik_sf_core::byte_scan {
namespace {

// With a quote as `first` and a backslash among `other`, a block that starts with a, quote, b,
// backslash gives first = 2 (bit 1) and other = 8 (bit 3). A byte equal to both kinds sets its bit
// in both masks.
void mark_portable(const char* p, std::size_t count, const Needles& n, BlockMasks* out) {
  for (std::size_t b = 0; b < count; ++b, p += kBlock) {
    std::uint64_t first = 0;
    std::uint64_t other = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      const char c = p[i];
      // Widened before the shift, since i goes beyond the width of an int.
      first |= static_cast<std::uint64_t>(c == n.first) << i;
      other |= static_cast<std::uint64_t>(c == n.other[0] || c == n.other[1] || c == n.other[2]) << i;
    }
    out[b] = {first, other};
  }
}

#if defined(__x86_64__)
// SSE2 is part of every x86-64 processor.
void mark_sse2(const char* p, std::size_t count, const Needles& n, BlockMasks* out) {
  const __m128i f = _mm_set1_epi8(n.first);
  const __m128i o0 = _mm_set1_epi8(n.other[0]);
  const __m128i o1 = _mm_set1_epi8(n.other[1]);
  const __m128i o2 = _mm_set1_epi8(n.other[2]);
  for (std::size_t b = 0; b < count; ++b, p += kBlock) {
    std::uint64_t first = 0;
    std::uint64_t other = 0;
    // Four loads of 16 bytes make up a block. Each gives 16 bits, moved to their place by 16 * q:
    // byte 5 of the third load becomes bit 37.
    for (int q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
      const auto fm = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, f)));
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, o0), _mm_cmpeq_epi8(v, o1)), _mm_cmpeq_epi8(v, o2));
      const auto om = static_cast<std::uint32_t>(_mm_movemask_epi8(any));
      first |= static_cast<std::uint64_t>(fm) << (16 * q);
      other |= static_cast<std::uint64_t>(om) << (16 * q);
    }
    out[b] = {first, other};
  }
}

// The attribute allows AVX2 instructions in this function alone, so the rest of the file still
// runs on processors without them.
__attribute__((target("avx2"))) void mark_avx2(const char* p, std::size_t count, const Needles& n,
                                               BlockMasks* out) {
  const __m256i f = _mm256_set1_epi8(n.first);
  const __m256i o0 = _mm256_set1_epi8(n.other[0]);
  const __m256i o1 = _mm256_set1_epi8(n.other[1]);
  const __m256i o2 = _mm256_set1_epi8(n.other[2]);
  for (std::size_t b = 0; b < count; ++b, p += kBlock) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // No lambdas here: they would not take this function's target.
    const __m256i any_lo = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(lo, o0), _mm256_cmpeq_epi8(lo, o1)), _mm256_cmpeq_epi8(lo, o2));
    const __m256i any_hi = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(hi, o0), _mm256_cmpeq_epi8(hi, o1)), _mm256_cmpeq_epi8(hi, o2));
    // movemask returns an int, negative when byte 31 matches. Without the cast to unsigned,
    // widening it would fill the upper 32 bits with ones.
    const auto first_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, f)));
    const auto first_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, f)));
    const auto other_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(any_lo));
    const auto other_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(any_hi));
    out[b] = {first_lo | static_cast<std::uint64_t>(first_hi) << 32,
              other_lo | static_cast<std::uint64_t>(other_hi) << 32};
  }
}

__attribute__((target("avx512bw"))) void mark_avx512(const char* p, std::size_t count, const Needles& n,
                                                     BlockMasks* out) {
  const __m512i f = _mm512_set1_epi8(n.first);
  const __m512i o0 = _mm512_set1_epi8(n.other[0]);
  const __m512i o1 = _mm512_set1_epi8(n.other[1]);
  const __m512i o2 = _mm512_set1_epi8(n.other[2]);
  for (std::size_t b = 0; b < count; ++b, p += kBlock) {
    const __m512i v = _mm512_loadu_si512(p);
    // These comparisons give a 64-bit mask directly, one bit per byte, so there are no halves to
    // join. Comparing single bytes this way needs AVX-512BW, which is also what supported() asks
    // for.
    const std::uint64_t other =
        _mm512_cmpeq_epi8_mask(v, o0) | _mm512_cmpeq_epi8_mask(v, o1) | _mm512_cmpeq_epi8_mask(v, o2);
    out[b] = {_mm512_cmpeq_epi8_mask(v, f), other};
  }
}
#endif

}  // namespace

bool supported(Level level) {
  switch (level) {
    case Level::portable:
      return true;
#if defined(__x86_64__)
    case Level::sse2:
      return true;
    case Level::avx2:
      return __builtin_cpu_supports("avx2");
    case Level::avx512:
      return __builtin_cpu_supports("avx512bw");
#else
    // On other processors only the portable version is compiled, so each vector level is refused.
    default:
      return false;
#endif
  }
  return false;
}

Level best_level() {
  // Worked out once, on the first call, and kept; the language makes this initialisation safe
  // between threads. The levels are tried from widest to narrowest and the first supported one
  // wins.
  static const Level best = [] {
    for (const auto level : {Level::avx512, Level::avx2, Level::sse2}) {
      if (supported(level)) return level;
    }
    return Level::portable;
  }();
  return best;
}

std::string_view name(Level level) {
  switch (level) {
    case Level::portable:
      return "portable";
    case Level::sse2:
      return "sse2";
    case Level::avx2:
      return "avx2";
    case Level::avx512:
      return "avx512";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

void mark(Level level, const char* p, std::size_t count, const Needles& needles, BlockMasks* out) {
  switch (level) {
#if defined(__x86_64__)
    case Level::avx512:
      return mark_avx512(p, count, needles, out);
    case Level::avx2:
      return mark_avx2(p, count, needles, out);
    case Level::sse2:
      return mark_sse2(p, count, needles, out);
#endif
    // Takes the portable level and, where the vector versions are not compiled, every other level
    // too. With a count of 0 nothing is read or written.
    default:
      return mark_portable(p, count, needles, out);
  }
}

}  // namespace tovik_sf_core::byte_scan
