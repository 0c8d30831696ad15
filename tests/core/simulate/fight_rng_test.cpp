/*
 * Pins the fight random generator and the draws built on it to exact numbers. FightRng and the
 * per-thread functions start from fixed states, while ScriptedStream serves chosen 64-bit outputs,
 * and left() counts those not yet used. A count of zero after a single draw shows that rejected
 * outputs were consumed and replaced by the next one.
 */
#include "core/simulate/fight_rng.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/support/scripted_stream.hpp"

namespace tovik_sf_core::simulate {
namespace {

using testing::ScriptedStream;

TEST(FightRngTest, WyrandOutputsFromFixedStates) {
  FightRng zero(0);
  EXPECT_EQ(zero.next(), 0x9a45cd888d59f0d6ULL);
  EXPECT_EQ(zero.next(), 0x01445b6a189663f5ULL);
  EXPECT_EQ(zero.next(), 0x1842218b97e7a496ULL);

  FightRng other(0x123456789abcdef0ULL);
  EXPECT_EQ(other.next(), 0x661c99113cc9655eULL);
  // Each step adds the same constant to the state: 0x3f69e44545295795 - 0x123456789abcdef0 and the
  // next difference are both 0x2d358dccaa6c78a5.
  EXPECT_EQ(other.state, 0x3f69e44545295795ULL);
  EXPECT_EQ(other.next(), 0x5a2cf4feec9e3b9cULL);
  EXPECT_EQ(other.state, 0x6c9f7211ef95d03aULL);
}

TEST(FightRngTest, PercentRollRejectsTheBiasedLowWords) {
  // 1030792152 * 100 leaves 96 in the low word: the first accepted value; 987842479 leaves 92.
  ScriptedStream s;
  // The roll is the high word of the low 32 bits times 100. Since 2^32 mod 100 = 96, products with
  // a low word under 96 are redrawn, so 0 and 987842479 are skipped and 1030792152 gives 24.
  s.add(0).add(987842479).add(1030792152);
  EXPECT_EQ(s.percent(), 24u);
  EXPECT_EQ(s.left(), 0u);

  struct Case {
    std::uint64_t output;
    std::uint32_t roll;
  };
  const Case cases[] = {
      {0xffffffffULL, 99},                    // largest low word
      {0xdeadbeef00000000ULL | 42949674, 1},  // high word ignored
      {(std::uint64_t{1} << 32) / 100 * 50 + 1000, 50},
  };
  for (const Case& c : cases) {
    ScriptedStream one({c.output});
    EXPECT_EQ(one.percent(), c.roll) << c.output;
  }

  for (std::uint32_t p : {0u, 1u, 24u, 49u, 50u, 99u}) {
    ScriptedStream scripted;
    scripted.add_percent(p);
    EXPECT_EQ(scripted.percent(), p);
    EXPECT_EQ(scripted.left(), 0u);
  }
}

TEST(FightRngTest, OneOfThreeRedrawsZeroAndSplitsTheWord) {
  // 2^32 mod 3 = 1, so only a product with low word 0 is redrawn.
  ScriptedStream s({0, 1});
  EXPECT_EQ(s.one_of_three(), 0u);
  EXPECT_EQ(s.left(), 0u);

  const std::pair<std::uint64_t, std::uint32_t> cases[] = {{1431655765, 0}, {1431655766, 1},
                                                           {2863311530, 1}, {2863311531, 2},
                                                           {0xffffffff, 2}, {0xabcd00000001, 0}};
  // 2863311531 * 3 = 2 * 2^32 + 1 has the smallest accepted low word and yields 2.
  for (auto [output, value] : cases) {
    ScriptedStream one({output});
    EXPECT_EQ(one.one_of_three(), value) << output;
  }
}

TEST(FightRngTest, UnitRealRedrawsWhatRoundsToOne) {
  // (x >> 1) = 2^63 - 512 rounds to 2^63 (a tie, to even); 2^63 - 513 is the largest below 1.
  const std::uint64_t rounds_up = ((std::uint64_t{1} << 63) - 512) << 1;
  const std::uint64_t largest = ((std::uint64_t{1} << 63) - 513) << 1;
  ScriptedStream s({~std::uint64_t{0}, rounds_up, largest});
  // Doubles just below 2^63 lie 1024 apart, so 2^63 - 513 becomes 2^63 - 1024, which scales to 1 -
  // 2^-53.
  EXPECT_EQ(s.unit(), 1.0 - 0x1p-53);
  EXPECT_EQ(s.left(), 0u);

  ScriptedStream low({0, 1, 2, std::uint64_t{1} << 63});
  EXPECT_EQ(low.unit(), 0.0);
  EXPECT_EQ(low.unit(), 0.0);  // bit 0 is shifted out
  EXPECT_EQ(low.unit(), 0x1p-63);
  EXPECT_EQ(low.unit(), 0.5);
}

TEST(FightRngTest, CoinAndOneOfFourReadTheirBits) {
  // A coin is bit 0; one of four is bits 30 and 31.
  ScriptedStream s({2, 3, 0x3fffffff, 0x40000000, 0xc0000000, 0x1ffffffff});
  EXPECT_EQ(s.coin(), 0u);
  EXPECT_EQ(s.coin(), 1u);
  EXPECT_EQ(s.one_of_four(), 0u);
  EXPECT_EQ(s.one_of_four(), 1u);
  EXPECT_EQ(s.one_of_four(), 3u);
  EXPECT_EQ(s.one_of_four(), 3u);  // only the low word counts
}

TEST(FightRngTest, ThreadGeneratorFollowsTheStateItIsGiven) {
  set_thread_state(0x123456789abcdef0ULL);
  EXPECT_EQ(thread_state(), 0x123456789abcdef0ULL);
  EXPECT_EQ(thread_next(), 0x661c99113cc9655eULL);
  EXPECT_EQ(thread_state(), 0x3f69e44545295795ULL);

  // Another thread has its own generator, untouched by this one's state.
  std::uint64_t seen = 0;
  std::thread([&] {
    set_thread_state(0);
    seen = thread_next();
  }).join();
  // The join comes first, so reading seen here does not race with the thread.
  EXPECT_EQ(seen, 0x9a45cd888d59f0d6ULL);
  EXPECT_EQ(thread_state(), 0x3f69e44545295795ULL);
}

}  // namespace
}  // namespace tovik_sf_core::simulate
