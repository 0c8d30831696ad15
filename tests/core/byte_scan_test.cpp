/*
 * Marks one pseudo-random text with the portable scanner, then with each faster level, and
 * requires equal masks block by block. The portable result is the reference, so it has to be
 * computed first.
 */
#include "core/byte_scan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tovik_sf_core::byte_scan {
namespace {

TEST(ByteScanTest, EveryLevelThisProcessorRunsMarksLikeThePortableOne) {
  const Needles needles{'&', {':', '.', '('}};
  // Mostly separators, with bytes that differ from one only in the high bit or by one.
  const std::string alphabet = std::string("&:.(a9") + '\0' + "\xA6\xBA\xAE\xA8%;/)";
  // The fixed seed gives the same text on every run, so a failing block can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(64 * 40, ' ');
  for (char& c : text)
    c = alphabet[pick(rng)];
  const std::size_t blocks = text.size() / kBlock;
  std::vector<BlockMasks> want(blocks);
  mark(Level::portable, text.data(), blocks, needles, want.data());
  // Ties the reference to the text itself: bit 0 stands for the block's first byte.
  EXPECT_EQ(want[0].first & 1, text[0] == '&' ? 1u : 0u);

  for (const auto level : {Level::sse2, Level::avx2, Level::avx512}) {
    // Running instructions the processor lacks would end the process.
    if (!supported(level)) continue;
    std::vector<BlockMasks> got(blocks);
    mark(level, text.data(), blocks, needles, got.data());
    for (std::size_t b = 0; b < blocks; ++b) {
      EXPECT_EQ(got[b].first, want[b].first) << name(level) << " block " << b;
      EXPECT_EQ(got[b].other, want[b].other) << name(level) << " block " << b;
    }
  }
  EXPECT_TRUE(supported(best_level()));
}

}  // namespace
}  // namespace tovik_sf_core::byte_scan
