// A downloaded update package on any bytes, before and at its signature check: never crashes; a
// package verifies against the signature of another package never, and against its own signature
// (prehashed and legacy minisign forms alike) always. The key pair is made here from a fixed seed.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/update/signature.hpp"

namespace {

void update_package_require(bool condition) {
  if (!condition) std::abort();
}

// The encoded length that libsodium reports counts the terminating NUL, so the string is sized
// with it and then loses its last character. For the 42 bytes of a key line that is 57, cut to 56.
std::string update_package_base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Key pair, key id and the public key text handed to the verifier. The same key_id goes into that
// text and into each signature, so the two name the same key.
struct UpdatePackageKey {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<std::uint8_t, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string setting;

  UpdatePackageKey() {
    // sodium_init gives 0 on the first call and 1 when the library is already set up; only a
    // negative result is a failure.
    update_package_require(sodium_init() >= 0);
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    // Two algorithm letters, the 8-byte key id and the 32-byte public key, encoded together as one
    // base64 line.
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), public_key.begin(), public_key.end());
    setting = "untrusted comment: minisign public key\n" + update_package_base64(line) + "\n";
  }

  // minisign's .minisig text of `package`: "ED" signs its BLAKE2b-512 digest, "Ed" the bytes.
  std::string sign(std::span<const std::uint8_t> package, bool prehashed) const {
    // Declared outside the branch because message may become a view of it and is read after the
    // branch ends.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> message = package;
    if (prehashed) {
      crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
      message = digest;
    }
    std::vector<std::uint8_t> signature = {'E', prehashed ? std::uint8_t{'D'} : std::uint8_t{'d'}};
    signature.insert(signature.end(), key_id.begin(), key_id.end());
    std::array<std::uint8_t, crypto_sign_BYTES> detached{};
    crypto_sign_detached(detached.data(), nullptr, message.data(), message.size(), secret_key.data());
    signature.insert(signature.end(), detached.begin(), detached.end());
    const std::string comment = "timestamp:0\tfile:package";
    // The second signature covers the first one's 64 raw bytes followed by the comment, without
    // the "trusted comment: " label. The comment printed below has to match these bytes exactly.
    std::vector<std::uint8_t> signed_comment(detached.begin(), detached.end());
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(),
                         secret_key.data());
    return "untrusted comment: signature from the fuzz key\n" + update_package_base64(signature) +
           "\ntrusted comment: " + comment + "\n" + update_package_base64(global) + "\n";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace update = tovik_sf_lib::update;
  // Built once, on the first input, and before other_signatures, which signs with it.
  static const UpdatePackageKey key;
  static constexpr std::string_view kSigned = "the signed package";
  static const auto signed_bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(kSigned.data()), kSigned.size());
  static const std::string other_signatures[] = {key.sign(signed_bytes, true), key.sign(signed_bytes, false)};

  const std::span<const std::uint8_t> package(data, size);
  // The fuzzer can produce the signed text itself, and then both stored signatures must verify;
  // for any other bytes, both must fail.
  const bool is_signed = std::string_view(reinterpret_cast<const char*>(data), size) == kSigned;
  for (const auto& signature : other_signatures)
    update_package_require(update::verify_signature(package, signature, key.setting).has_value() ==
                           is_signed);
  // Signed afresh for each input, so an empty package has to verify as well.
  for (const bool prehashed : {true, false}) {
    const auto own = update::verify_signature(package, key.sign(package, prehashed), key.setting);
    update_package_require(own.has_value());
  }
  return 0;
}
