/*
 * Checks the library's SipHash-1-3 against a second implementation written out below. Sip holds
 * the four state words and one mixing round, reference13 runs a whole message through it, and the
 * tests compare one-shot hashing and a Hasher13 fed in pieces with that result.
 */
#include "core/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tovik_sf_core::siphash::Hasher13;
using tovik_sf_core::siphash::siphash13;

// A plain SipHash-1-3 after the reference description, to check the library's answers against.
std::uint64_t rotl(std::uint64_t x, int b) {
  // b must lie between 1 and 63, since a shift by 64 is undefined.
  return (x << b) | (x >> (64 - b));
}

struct Sip {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

std::uint64_t reference13(const std::string& data, std::uint64_t k0, std::uint64_t k1) {
  Sip s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
        k1 ^ 0x7465646279746573ull};
  const std::size_t n = data.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    // Reads the block as little-endian on any host; the unsigned cast keeps bytes from 0x80 up
    // from spreading their sign.
    for (int b = 7; b >= 0; --b)
      m = (m << 8) | static_cast<unsigned char>(data[i + b]);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The top byte holds the length modulo 256 and the tail fills the bytes below. For 13 bytes,
  // five tail bytes take bits 0 to 39.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t b = 0; i + b < n; ++b)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + b])) << (8 * b);
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r)
    s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

TEST(SipHash13, MatchesReferenceOverLengthsAndKeys) {
  const std::pair<std::uint64_t, std::uint64_t> keys[] = {
      {0, 0}, {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull}, {~0ull, 1}};
  std::string data;
  // Covers each tail length from 0 to 7 and up to five full blocks.
  for (int length = 0; length <= 40; ++length) {
    for (auto [k0, k1] : keys) {
      EXPECT_EQ(siphash13(data, k0, k1), reference13(data, k0, k1)) << "length " << length;
    }
    // Appending after the checks keeps the size equal to length.
    data.push_back(static_cast<char>(length * 37 + 11));
  }
}

TEST(SipHash13, PiecesHashLikeTheWholeStream) {
  Hasher13 hasher;
  hasher.write_text("tovik-zustand");
  hasher.write_text("https://s1.example.net/|Anna");
  hasher.write_u16(0x0102);
  hasher.write_u64(0x1122334455667788ull);
  // Text is closed with 0xff, so moving a boundary between two texts changes the hash; integers go
  // in little-endian without a terminator.
  std::string whole = std::string("tovik-zustand") + '\xff' + "https://s1.example.net/|Anna" + '\xff' +
                      "\x02\x01" + "\x88\x77\x66\x55\x44\x33\x22\x11";
  EXPECT_EQ(hasher.finish(), reference13(whole, 0, 0));
  // Finishing does not close the hasher.
  hasher.write_u8(7);
  // The stream grows from 53 to 54 bytes, so finish must leave both the state and the length
  // untouched.
  EXPECT_EQ(hasher.finish(), reference13(whole + '\x07', 0, 0));
}

}  // namespace
