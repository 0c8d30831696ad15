#pragma once
// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds): the stable 64-bit
// hash behind file names, fingerprints and seeds that must come out the same in every run. The 8
// output bytes are read as a little-endian number.

#include <cstdint>
#include <span>
#include <string_view>

namespace tovik_sf_core::siphash {

// Fed piece by piece; `finish` gives the hash of everything written so far. Move-only.
class Hasher13 {
 public:
  // The two key halves; the 16-byte key is k0 then k1, each little-endian.
  explicit Hasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  ~Hasher13();
  Hasher13(Hasher13&& other) noexcept;
  Hasher13& operator=(Hasher13&& other) noexcept;
  Hasher13(const Hasher13&) = delete;
  Hasher13& operator=(const Hasher13&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  // A text the way two texts in a row are told apart: its bytes, then one byte 0xFF.
  void write_text(std::string_view text);
  void write_u8(std::uint8_t value);
  // Little-endian.
  void write_u16(std::uint16_t value);
  void write_u32(std::uint32_t value);
  void write_u64(std::uint64_t value);

  // The hash of what was written; the hasher can go on being fed afterwards.
  std::uint64_t finish() const;

 private:
  struct State;
  State* state_;
};

// The hash of one byte string.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace tovik_sf_core::siphash
