#pragma once
// The link's cryptography: the pairing code, P-256 key agreement, the HKDF key schedule, the proofs
// and the AES-256-GCM sealing of calls and answers. Byte strings travel as std::string.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_lib::link::crypto {

// The protocol label both ends mix into every derived key (data/link_label.txt).
std::string_view protocol_label();

// 16 characters over "0123456789ABCDEFGHJKMNPQRSTVWXYZ" from the system's random source; throws
// (a panic) when that source fails.
std::string new_pairing_code();

// `count` bytes from the system's random source; throws when it fails.
std::string random_bytes(std::size_t count);
// The same, or nothing when the source fails: a request that needs fresh bytes then ends quietly
// instead of taking the process down.
std::optional<std::string> try_random_bytes(std::size_t count);
// Overwrites a secret in a way the compiler may not drop as a dead store.
void wipe(std::string& secret);

// Key material that wipes itself when it goes, on every path out of a scope, and that leaves no
// copy behind when it is moved (a short std::string keeps its bytes in the moved-from object).
class Secret {
 public:
  Secret() = default;
  Secret(std::string&& bytes) noexcept;  // NOLINT(google-explicit-constructor): takes over and wipes
  Secret(const std::string& bytes) : bytes_(bytes) {}  // NOLINT(google-explicit-constructor)
  Secret(std::string_view bytes) : bytes_(bytes) {}    // NOLINT(google-explicit-constructor)
  Secret(const char* bytes) : bytes_(bytes) {}         // NOLINT(google-explicit-constructor)
  Secret(const Secret& other) = default;
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret();

  const std::string& str() const { return bytes_; }
  char* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  operator std::string_view() const { return bytes_; }    // NOLINT(google-explicit-constructor)
  operator const std::string&() const { return bytes_; }  // NOLINT(google-explicit-constructor)
  bool operator==(const Secret& other) const { return bytes_ == other.bytes_; }

 private:
  std::string bytes_;
};

// The ASCII letters and digits of `text`, letters in capitals; nothing else is mapped. The code is a
// secret of its own.
Secret normalize_code(std::string_view text);

namespace testing {
// Replaces the random source (`secure_random_bytes`); an empty function restores it.
void set_random_source(std::function<std::optional<std::string>(std::size_t)> source);
}  // namespace testing

// A peer's SEC1 point: 0x04 with x and y (65 bytes), 0x02/0x03 with x (33 bytes) or the compact
// 0x05 with x (33 bytes, y the smaller root). The uncompressed form of a valid point, or nothing.
// The form byte and the length are checked before anything is decoded, so the forms OpenSSL
// would also take (hybrid 0x06/0x07) are refused.
std::optional<std::string> decode_point(std::string_view sec1);

// An ephemeral P-256 key pair, the private scalar wiped when it goes.
class KeyPair {
 public:
  // A fresh pair; throws when the random source fails.
  static KeyPair generate();
  // A fresh pair, or nothing when the random source fails.
  static std::optional<KeyPair> try_generate();
  // A pair from a fixed 32-byte scalar (known-answer tests); nothing for 0 or a scalar not below n.
  static std::optional<KeyPair> from_scalar(std::string_view scalar);
  KeyPair(KeyPair&& other) noexcept;
  KeyPair& operator=(KeyPair&&) = delete;
  ~KeyPair();

  // SEC1 uncompressed, 65 bytes.
  const std::string& public_key() const { return public_; }
  // The 32-byte x coordinate of scalar times the peer's point (uncompressed, as decode_point gives),
  // or nothing when the agreement fails.
  std::optional<Secret> agree(std::string_view peer_uncompressed) const;

 private:
  KeyPair() = default;
  void* key_ = nullptr;  // EVP_PKEY
  std::string public_;
};

// One HKDF-SHA256 extract (OpenSSL's HKDF): HMAC keyed with `salt` over `ikm`.
Secret hkdf_extract(std::string_view salt, std::string_view ikm);
// One HKDF-Expand block (OpenSSL's HKDF): the first `length` (<= 32) bytes of
// HMAC(prk, label "/" name 0x01).
Secret hkdf_label(std::string_view prk, std::string_view name, std::size_t length);
std::string hmac_sha256(std::string_view key, std::string_view data);
// Compares without stopping at the first difference; unequal lengths are unequal.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// One direction's keys: the AES-256-GCM key and the 4-byte nonce prefix.
struct Direction {
  Secret key;
  Secret nonce_prefix;
};

struct Keys {
  Direction c2s;
  Direction s2c;
  Secret confirm;  // HMAC key of the proofs
};

// The five outputs from the shared secret, the normalised code and the two nonces.
Keys derive_keys(std::string_view shared_secret, std::string_view normalized_code, std::string_view cnonce,
                 std::string_view snonce);

// HMAC-SHA256 under `confirm_key` over the role ("server" or "client"), the peer's key as it was
// sent and the server's uncompressed key.
Secret proof(std::string_view confirm_key, std::string_view role, std::string_view client_key,
             std::string_view server_key);

// AES-256-GCM with the nonce prefix || counter (8 bytes, big-endian) and `aad`; the ciphertext with
// its 16-byte tag appended. Nothing when the cipher fails.
std::optional<std::string> seal(const Direction& direction, std::uint64_t counter, std::string_view aad,
                                std::string_view plain);
// The reverse; nothing when the bytes do not open (a short input included).
std::optional<std::string> open(const Direction& direction, std::uint64_t counter, std::string_view aad,
                                std::string_view sealed);

}  // namespace tovik_sf_lib::link::crypto
