/*
 * Computes SipHash-1-3 through OpenSSL's MAC interface, either in one call or piece by piece.
 * Input goes through write into one context, and finish reads the hash so far without closing it.
 * Integers are fed in little-endian order by shifting, so the result does not depend on the host.
 * Each hasher owns its context alone and hands it over when moved.
 */
#include "core/siphash.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdlib>
#include <new>
#include <utility>

namespace tovik_sf_core::siphash {
namespace {

// Fetched once: the provider lookup costs more than hashing a short text.
EVP_MAC* siphash_mac() {
  // A function-local static is initialised once even when several threads arrive together. A
  // failed fetch is remembered too, so later hashers fail as well.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  return mac;
}

[[noreturn]] void fail() {
  // Only a broken OpenSSL installation gets here; the hash has no error path of its own.
  throw std::bad_alloc();
}

}  // namespace

struct Hasher13::State {
  EVP_MAC_CTX* ctx = nullptr;
};

Hasher13::Hasher13(std::uint64_t k0, std::uint64_t k1) : state_(new State) {
  EVP_MAC* mac = siphash_mac();
  if (mac == nullptr) {
    // The destructor does not run for an object whose constructor throws, so each failing path
    // frees the state itself.
    delete state_;
    fail();
  }
  state_->ctx = EVP_MAC_CTX_new(mac);
  if (state_->ctx == nullptr) {
    delete state_;
    fail();
  }
  std::array<unsigned char, 16> key{};
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<unsigned char>(k0 >> (8 * i));
    key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
  }
  // The parameters hold pointers to these variables, which must stay alive until EVP_MAC_init has
  // read them. Without them OpenSSL would use its own defaults, 2 and 4 rounds.
  unsigned int c_rounds = 1;
  unsigned int d_rounds = 3;
  unsigned int size = 8;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_MAC_init(state_->ctx, key.data(), key.size(), params) != 1) {
    EVP_MAC_CTX_free(state_->ctx);
    delete state_;
    fail();
  }
}

Hasher13::~Hasher13() {
  // Null after a move. A moved-from hasher may only be destroyed or assigned to, as write and
  // finish dereference the pointer.
  if (state_ != nullptr) {
    EVP_MAC_CTX_free(state_->ctx);
    delete state_;
  }
}

Hasher13::Hasher13(Hasher13&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

Hasher13& Hasher13::operator=(Hasher13&& other) noexcept {
  // The old state leaves with `other`, whose destructor frees it.
  std::swap(state_, other.state_);
  return *this;
}

void Hasher13::write(std::span<const std::uint8_t> bytes) {
  // An empty span may carry a null pointer, and adding no bytes leaves the hash unchanged.
  if (bytes.empty()) return;
  EVP_MAC_update(state_->ctx, bytes.data(), bytes.size());
}

void Hasher13::write(std::string_view bytes) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void Hasher13::write_text(std::string_view text) {
  write(text);
  // Marks the end of the text, so consecutive texts cannot run together. Plain write adds no such
  // mark, and splitting its input differently gives the same hash.
  write_u8(0xFF);
}

void Hasher13::write_u8(std::uint8_t value) {
  write(std::span(&value, 1));
}

void Hasher13::write_u16(std::uint16_t value) {
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  write(bytes);
}

void Hasher13::write_u32(std::uint32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write(bytes);
}

void Hasher13::write_u64(std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write(bytes);
}

std::uint64_t Hasher13::finish() const {
  // Finishing a copy leaves this one open for more input.
  EVP_MAC_CTX* copy = EVP_MAC_CTX_dup(state_->ctx);
  if (copy == nullptr) fail();
  unsigned char out[8] = {};
  std::size_t length = 0;
  int ok = EVP_MAC_final(copy, out, &length, sizeof out);
  // Freed before the result is checked, so the copy does not leak when fail throws.
  EVP_MAC_CTX_free(copy);
  if (ok != 1 || length != sizeof out) fail();
  std::uint64_t value = 0;
  // The first output byte is the lowest, so the loop starts from the last: bytes 01 02 followed by
  // zeros give 0x0201.
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | out[i];
  return value;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  Hasher13 hasher(k0, k1);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace tovik_sf_core::siphash
