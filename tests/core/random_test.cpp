/*
 * Checks the repeatable seeded source, the system source and the secure byte strings, including
 * empty and reversed ranges.
 */
#include "core/random.hpp"

#include <set>

#include <gtest/gtest.h>

namespace {

using namespace tovik_sf_core::random;

TEST(Random, SeededSourceRepeatsItsDraws) {
  SeededRandom first(42);
  SeededRandom second(42);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(first.uniform_int(0, 1000000), second.uniform_int(0, 1000000));
    EXPECT_EQ(first.unit(), second.unit());
  }
}

TEST(Random, DrawsStayInTheirRangeAndCoverIt) {
  SystemRandom random;
  std::set<std::int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const auto value = random.uniform_int(-3, 3);
    ASSERT_GE(value, -3);
    ASSERT_LE(value, 3);
    seen.insert(value);
    const double unit = random.unit();
    ASSERT_GE(unit, 0.0);
    ASSERT_LT(unit, 1.0);
  }
  // Both ends are included, so -3 to 3 gives seven values; missing one of them in 2000 even draws
  // is practically impossible.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(random.uniform_int(5, 5), 5);
  // When the upper end lies below the lower one, the lower end is returned.
  EXPECT_EQ(random.uniform_int(5, 1), 5);
}

TEST(Random, SecureBytesHaveTheirLengthAndDiffer) {
  const auto first = secure_random_bytes(32);
  const auto second = secure_random_bytes(32);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  // Two equal draws of 32 random bytes have a chance of 1 in 2^256.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(secure_random_bytes(0), std::string());
}

}  // namespace
