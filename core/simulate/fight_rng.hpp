#pragma once
// The fight random source: wyrand on a 64-bit state, and the draws the rules take from it. Every
// battle owns one stream; each thread owns one generator that seeds the battles and the fighter ids.

#include <cstdint>

namespace tovik_sf_core::simulate {

__extension__ typedef unsigned __int128 Uint128;

// The draws sit in every turn of the fight loop: forced inline, so that no batch of the unity build
// (nor any other caller's inlining budget) can leave them out of line.
#define TSF_DRAW_INLINE inline __attribute__((always_inline))

// The draws, over any source of 64-bit outputs (the wyrand stream, or a scripted one in tests).
template <class Source>
struct FightDraws {
  // Bit 0 of one output.
  TSF_DRAW_INLINE std::uint32_t coin() { return static_cast<std::uint32_t>(source().next() & 1); }

  // [0, 1); an output that rounds up to 1.0 is drawn again.
  TSF_DRAW_INLINE double unit() {
    for (;;) {
      const double r = static_cast<double>(source().next() >> 1) * 0x1p-63;
      if (r < 1.0) return r;
    }
  }

  // 0 to 99 without bias: products whose low word falls in the first 2^32 mod 100 values are redrawn.
  TSF_DRAW_INLINE std::uint32_t percent() {
    for (;;) {
      const std::uint64_t m = (source().next() & 0xffffffffULL) * 100;
      if (static_cast<std::uint32_t>(m) >= 96) return static_cast<std::uint32_t>(m >> 32);
    }
  }

  TSF_DRAW_INLINE std::uint32_t one_of_three() {
    for (;;) {
      const std::uint64_t w = source().next() & 0xffffffffULL;
      if (w != 0) return static_cast<std::uint32_t>((w * 3) >> 32);
    }
  }

  // The top two bits of the low word.
  TSF_DRAW_INLINE std::uint32_t one_of_four() {
    return static_cast<std::uint32_t>((source().next() >> 30) & 3);
  }

 private:
  TSF_DRAW_INLINE Source& source() { return static_cast<Source&>(*this); }
};

struct FightRng : FightDraws<FightRng> {
  std::uint64_t state = 0;

  FightRng() = default;
  explicit FightRng(std::uint64_t s) : state(s) {}

  TSF_DRAW_INLINE std::uint64_t next() {
    state += 0x2d358dccaa6c78a5ULL;
    const Uint128 t = static_cast<Uint128>(state) * static_cast<Uint128>(state ^ 0x8bb84b93962eacc9ULL);
    return static_cast<std::uint64_t>(t >> 64) ^ static_cast<std::uint64_t>(t);
  }
};

#undef TSF_DRAW_INLINE

// The calling thread's generator; seeded from the clock and the thread's identity on first use.
std::uint64_t thread_next();
std::uint64_t thread_state();
void set_thread_state(std::uint64_t state);

}  // namespace tovik_sf_core::simulate
