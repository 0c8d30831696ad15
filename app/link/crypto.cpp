/*
 * Takes a link from a pairing code and two P-256 key pairs to sealed messages. A peer's point
 * passes decode_point, KeyPair::agree turns it into a shared secret, and derive_keys mixes that
 * with the normalised code and both nonces into keys for each direction and for the proofs. seal
 * and open then work on one Direction and a counter that the caller supplies. Both ends must feed
 * in the same bytes in the same order, since any difference gives other keys. The only mutable
 * state shared between calls is the replaceable random source.
 */
#include "app/link/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "core/random.hpp"

#ifndef TSF_LINK_LABEL
#error "TSF_LINK_LABEL comes from data/link_label.txt (app/CMakeLists.txt)"
#endif

namespace tovik_sf_lib::link::crypto {
namespace {

// Part of the HKDF info in hkdf_label, so a changed label changes every key and two ends with
// different labels cannot open each other's messages.
constexpr std::string_view kLabel = TSF_LINK_LABEL;
static_assert(kLabel.size() == 16, "the link label has 16 characters");

// Exactly 32 symbols, so five bits pick one; I, L, O and U are left out. new_pairing_code relies
// on the length being 32.
constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCodeLength = 16;
// Width of a P-256 coordinate and of a private scalar.
constexpr std::size_t kFieldBytes = 32;

struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
// Clears the number before releasing it, because this deleter also serves the private scalar in
// from_scalar.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

using Group = std::unique_ptr<EC_GROUP, GroupFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Group p256() {
  return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Reads the bytes as a big-endian number; null when OpenSSL cannot allocate.
Bn bn_of(std::string_view bytes) {
  return Bn(BN_bin2bn(bytes_of(bytes), static_cast<int>(bytes.size()), nullptr));
}

// A private scalar: a secure number, so OpenSSL's parameter blocks that carry it wipe it when freed.
Bn secret_bn_of(std::string_view bytes) {
  Bn n(BN_secure_new());
  if (n && !BN_bin2bn(bytes_of(bytes), static_cast<int>(bytes.size()), n.get())) n.reset();
  return n;
}

// Joins byte strings into a secret with one allocation, so no grown-out-of buffer is freed unwiped.
Secret joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const auto part : parts)
    size += part.size();
  std::string bytes;
  bytes.reserve(size);
  for (const auto part : parts)
    bytes.append(part);
  // The move picks the constructor that also wipes what is left in `bytes`.
  return Secret(std::move(bytes));
}

// 65 is the form byte plus two 32-byte coordinates. The point at infinity encodes to a single
// byte, so the length comparison turns it into nothing.
std::optional<std::string> uncompressed(const EC_GROUP* group, const EC_POINT* point) {
  std::string out(65, '\0');
  if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED,
                         reinterpret_cast<unsigned char*>(out.data()), out.size(), nullptr) != out.size())
    return std::nullopt;
  return out;
}

// An EVP key of the group from the given parts; `scalar` may be null for a public key.
EVP_PKEY* make_key(const BIGNUM* scalar, std::string_view public_key) {
  // The builder keeps pointers to the strings pushed into it, so `public_key` must stay alive
  // until OSSL_PARAM_BLD_to_param has copied them.
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
  if (!build ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_key.data(),
                                       public_key.size()) != 1 ||
      (scalar && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return nullptr;
  // The caller owns the result: from_scalar stores it in a KeyPair, agree holds it in a
  // unique_ptr.
  return key;
}

}  // namespace

std::string_view protocol_label() {
  return kLabel;
}

namespace {
// Built on first use and empty until a replacement is set; handed out by reference so that
// set_random_source can assign to it.
std::function<std::optional<std::string>(std::size_t)>& random_source() {
  static std::function<std::optional<std::string>(std::size_t)> source;
  return source;
}
}  // namespace

std::optional<std::string> try_random_bytes(std::size_t count) {
  const auto& source = random_source();
  auto bytes = source ? source(count) : tovik_sf_core::random::secure_random_bytes(count);
  // A result of the wrong length counts as a failure, so callers may rely on exactly `count` bytes
  // without checking.
  if (!bytes || bytes->size() != count) return std::nullopt;
  return bytes;
}

std::string random_bytes(std::size_t count) {
  auto bytes = try_random_bytes(count);
  if (!bytes) throw std::runtime_error("the operating system's random number generator failed");
  return std::move(*bytes);
}

void wipe(std::string& secret) {
  // The whole buffer: a string shortened earlier keeps old bytes past its end.
  if (secret.capacity() > 0) OPENSSL_cleanse(secret.data(), secret.capacity());
}

// `bytes` still names the caller's string after the move, and a short string's characters were
// copied out of its inline buffer, so that buffer is wiped here.
Secret::Secret(std::string&& bytes) noexcept : bytes_(std::move(bytes)) {
  wipe(bytes);
}

Secret::Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {
  wipe(other.bytes_);
  // A moved-from string has an unspecified length; clearing it makes the source reliably report
  // empty.
  other.bytes_.clear();
}

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    // Wiped before the assignment, which may free the old buffer or overwrite only part of it. The
    // self check above matters: without it this would zero the very value to be copied.
    wipe(bytes_);
    bytes_ = other.bytes_;
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    // The old value goes first, since the move may free this buffer or hand it over to `other`.
    wipe(bytes_);
    bytes_ = std::move(other.bytes_);
    wipe(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Secret::~Secret() {
  wipe(bytes_);
}

namespace testing {
void set_random_source(std::function<std::optional<std::string>(std::size_t)> source) {
  random_source() = std::move(source);
}
}  // namespace testing

std::string new_pairing_code() {
  std::string bytes = random_bytes(kCodeLength);
  std::string code;
  // One random byte per character, of which the low five bits count: 0x2A & 0x1f is 10, giving
  // 'A', and 0xFF gives 31, 'Z'. As 256 is a multiple of 32, each symbol is equally likely, and 16
  // characters carry 80 bits.
  for (char b : bytes)
    code += kCodeAlphabet[static_cast<unsigned char>(b) & 0x1f];
  return code;
}

Secret normalize_code(std::string_view text) {
  std::string out;
  // Reserved up front: a growing buffer would free a part of the code unwiped.
  out.reserve(text.size());
  // "ab-12 cd" becomes "AB12CD". Neither length nor alphabet is checked, so an 'O' stays an 'O'
  // and text without letters or digits gives an empty secret. The explicit ranges keep the result
  // independent of the locale.
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      out += c;
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    }
  }
  return Secret(std::move(out));
}

std::optional<std::string> decode_point(std::string_view sec1) {
  if (sec1.empty()) return std::nullopt;
  const auto form = static_cast<unsigned char>(sec1[0]);
  const bool full = form == 0x04;
  const bool compressed = form == 0x02 || form == 0x03;
  const bool compact = form == 0x05;
  if (!full && !compressed && !compact) return std::nullopt;
  // 65 bytes for the full form, 33 for the other two.
  if (sec1.size() != (full ? 1 + 2 * kFieldBytes : 1 + kFieldBytes)) return std::nullopt;

  Group group = p256();
  Point point(group ? EC_POINT_new(group.get()) : nullptr);
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  if (!point || !ctx) return std::nullopt;
  // EC_POINT_oct2point does not know form 0x05, so the point is rebuilt from x by hand.
  if (compact) {
    Bn x = bn_of(sec1.substr(1));
    Bn p(BN_new());
    if (!x || !p || EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, ctx.get()) != 1)
      return std::nullopt;
    // A coordinate must be below the field prime; larger values are refused instead of being
    // reduced to another x.
    if (BN_cmp(x.get(), p.get()) >= 0) return std::nullopt;
    // The 0 asks for the even root. This fails when no curve point has this x.
    if (EC_POINT_set_compressed_coordinates(group.get(), point.get(), x.get(), 0, ctx.get()) != 1)
      return std::nullopt;
    // The two roots are y and p - y, and since p is odd exactly one of them is even. With a toy p
    // of 23, an even root 20 has the partner 3, so 3 replaces it; an even root 8 has the partner
    // 15, so 8 stays.
    Bn y(BN_new());
    Bn other(BN_new());
    if (!y || !other ||
        EC_POINT_get_affine_coordinates(group.get(), point.get(), nullptr, y.get(), ctx.get()) != 1 ||
        BN_sub(other.get(), p.get(), y.get()) != 1)
      return std::nullopt;
    // The even root may be the larger one: the compact form means the smaller.
    if (!BN_is_zero(y.get()) && BN_cmp(other.get(), y.get()) < 0 &&
        EC_POINT_set_affine_coordinates(group.get(), point.get(), x.get(), other.get(), ctx.get()) != 1)
      return std::nullopt;
  } else if (EC_POINT_oct2point(group.get(), point.get(), bytes_of(sec1), sec1.size(), ctx.get()) != 1) {
    return std::nullopt;
  }
  if (EC_POINT_is_at_infinity(group.get(), point.get()) ||
      EC_POINT_is_on_curve(group.get(), point.get(), ctx.get()) != 1)
    return std::nullopt;
  return uncompressed(group.get(), point.get());
}

std::optional<KeyPair> KeyPair::try_generate() {
  // A draw of 0 or not below the group order is drawn again, not reduced, which keeps the scalars
  // evenly spread; for P-256 that is about one draw in 2^32. A replaced random source must give a
  // usable value at some point, or the loop does not end.
  for (;;) {
    auto drawn = try_random_bytes(kFieldBytes);
    if (!drawn) return std::nullopt;
    const Secret scalar(std::move(*drawn));
    if (auto pair = from_scalar(scalar)) return pair;
  }
}

KeyPair KeyPair::generate() {
  auto pair = try_generate();
  if (!pair) throw std::runtime_error("the operating system's random number generator failed");
  return std::move(*pair);
}

std::optional<KeyPair> KeyPair::from_scalar(std::string_view scalar) {
  Group group = p256();
  Bn d = secret_bn_of(scalar);
  // The length must be exactly 32, so a shorter scalar is refused and not padded with zeros.
  if (!group || !d || scalar.size() != kFieldBytes || BN_is_zero(d.get()) ||
      BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0)
    return std::nullopt;
  Point point(EC_POINT_new(group.get()));
  // With no second point given, this computes d times the group's generator, which is the public
  // key.
  if (!point || EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, nullptr) != 1)
    return std::nullopt;
  auto pub = uncompressed(group.get(), point.get());
  if (!pub) return std::nullopt;
  // If make_key fails, the pair is destroyed with a null key_, which EVP_PKEY_free accepts.
  KeyPair pair;
  pair.key_ = make_key(d.get(), *pub);
  if (!pair.key_) return std::nullopt;
  pair.public_ = std::move(*pub);
  return pair;
}

KeyPair::KeyPair(KeyPair&& other) noexcept : key_(other.key_), public_(std::move(other.public_)) {
  // Leaves one owner; otherwise both destructors would free the same key.
  other.key_ = nullptr;
}

KeyPair::~KeyPair() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::optional<Secret> KeyPair::agree(std::string_view peer_uncompressed) const {
  std::unique_ptr<EVP_PKEY, PkeyFree> peer(make_key(nullptr, peer_uncompressed));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(key_), nullptr));
  // In and out: the room in the buffer before EVP_PKEY_derive, the bytes written after it.
  std::size_t size = kFieldBytes;
  Secret secret(std::string(kFieldBytes, '\0'));
  if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &size) != 1 ||
      size != kFieldBytes)
    return std::nullopt;
  return secret;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::string out(32, '\0');
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(),
       reinterpret_cast<unsigned char*>(out.data()), &size);
  out.resize(size);
  return out;
}

namespace {

// One stage of HKDF-SHA256 through OpenSSL's key derivation. It fails only when OpenSSL cannot
// allocate or has no HKDF; the request that needed it then ends, as on any other failure inside.
Secret hkdf_stage(int mode, std::string_view key, std::string_view salt, std::string_view info,
                  std::size_t length) {
  const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                              &EVP_KDF_free);
  const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(
      kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, &EVP_KDF_CTX_free);
  char digest[] = "SHA256";
  // OSSL_PARAM takes non-const pointers even for inputs; the derivation only reads these bytes.
  // They are not copied, so the views must outlive the EVP_KDF_derive call.
  const auto octets = [](std::string_view text) {
    return static_cast<void*>(const_cast<char*>(text.data()));
  };
  // Room for the digest, mode, key, salt, info and the end marker that must close the list.
  std::array<OSSL_PARAM, 6> params{};
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(key), key.size());
  // Empty inputs are left out: the extract stage passes no info and the expand stage no salt.
  if (!salt.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size());
  if (!info.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(info), info.size());
  params[n] = OSSL_PARAM_construct_end();
  Secret out(std::string(length, '\0'));
  if (!ctx ||
      EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), length, params.data()) != 1)
    throw std::runtime_error("the key derivation failed");
  return out;
}

}  // namespace

Secret hkdf_extract(std::string_view salt, std::string_view ikm) {
  // The input key material goes in as the KDF's key, so the two arguments swap places here. 32 is
  // the SHA-256 output size, which extraction yields whole.
  return hkdf_stage(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, ikm, salt, {}, 32);
}

Secret hkdf_label(std::string_view prk, std::string_view name, std::size_t length) {
  // The name keeps outputs under one `prk` apart. A length of 4 gives the first 4 bytes of the
  // block, while 40 is cut to 32, so callers cannot get more than one block.
  std::string info;
  info.append(kLabel).append("/").append(name);
  return hkdf_stage(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, std::min<std::size_t>(length, 32));
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // The lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both sides;
  // only the contents are compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Keys derive_keys(std::string_view shared_secret, std::string_view normalized_code, std::string_view cnonce,
                 std::string_view snonce) {
  // The order is part of the protocol: secret then code, and below it client nonce then server
  // nonce. The code must already have passed normalize_code, as "ab" and "AB" would give unrelated
  // keys.
  const Secret ikm = joined({shared_secret, normalized_code});
  const std::string salt = std::string(cnonce) + std::string(snonce);
  const Secret prk = hkdf_extract(salt, ikm);
  // Separate keys per direction let both sides use the same counter values without repeating a key
  // and nonce pair.
  return Keys{{hkdf_label(prk, "c2s-key", 32), hkdf_label(prk, "c2s-nonce", 4)},
              {hkdf_label(prk, "s2c-key", 32), hkdf_label(prk, "s2c-nonce", 4)},
              hkdf_label(prk, "confirm", 32)};
}

Secret proof(std::string_view confirm_key, std::string_view role, std::string_view client_key,
             std::string_view server_key) {
  // The role comes first, so the server's and the client's proofs differ although they cover the
  // same two keys.
  std::string data;
  data.append(role).append(client_key).append(server_key);
  return hmac_sha256(confirm_key, data);
}

namespace {

// 4 prefix bytes and 8 counter bytes make the 12-byte nonce AES-GCM uses by default. Counter 258
// ends in 01 02, after six zero bytes.
std::string nonce_of(const Direction& direction, std::uint64_t counter) {
  std::string nonce = direction.nonce_prefix.str();
  for (int shift = 56; shift >= 0; shift -= 8)
    nonce += static_cast<char>((counter >> shift) & 0xff);
  return nonce;
}

constexpr int kTagBytes = 16;

}  // namespace

// The caller must never repeat a counter under one direction: GCM loses both secrecy and
// authenticity when a nonce is reused with the same key. Nothing here remembers used counters.
std::optional<std::string> seal(const Direction& direction, std::uint64_t counter, std::string_view aad,
                                std::string_view plain) {
  if (direction.key.size() != 32 || direction.nonce_prefix.size() != 4) return std::nullopt;
  const std::string nonce = nonce_of(direction, counter);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // Ciphertext is as long as the plaintext, so 10 bytes in give 26 out.
  std::string out(plain.size() + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int tail = 0;
  // The order is fixed: key and nonce, then `aad` through an update with no output buffer, then
  // the text, and the tag only once the final step has completed it.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(direction.key), bytes_of(nonce)) !=
          1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o, &len, bytes_of(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, o + plain.size()) != 1)
    return std::nullopt;
  return out;
}

// Succeeds only with the key, nonce prefix, counter and `aad` that seal was given; a message
// opened under another counter fails its tag check.
std::optional<std::string> open(const Direction& direction, std::uint64_t counter, std::string_view aad,
                                std::string_view sealed) {
  if (direction.key.size() != 32 || direction.nonce_prefix.size() != 4 || sealed.size() < kTagBytes)
    return std::nullopt;
  const std::string nonce = nonce_of(direction, counter);
  const std::size_t body = sealed.size() - kTagBytes;
  // A copy, because the control call takes a non-const pointer.
  std::string tag(sealed.substr(body));
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  std::string out(body, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int tail = 0;
  // The update already writes plaintext before anything is verified; EVP_DecryptFinal_ex checks
  // the tag, so the tag must be set before it and `out` may be returned only after it succeeds.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(direction.key), bytes_of(nonce)) !=
          1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), o, &len, bytes_of(sealed), static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + len, &tail) != 1)
    return std::nullopt;
  return out;
}

}  // namespace tovik_sf_lib::link::crypto
