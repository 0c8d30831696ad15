// Prints the link's known-answer vector (JSON) for fixed inputs. It uses libcrypto's own HKDF and
// MAC routines rather than the server's code, so a fault in either end shows against it:
//   tsf_link_vector data/link_label.txt > tests/fixtures/link/vector.json

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Bytes = std::vector<unsigned char>;

// Errors go to stderr and end the process with status 1. The JSON is written in one go at the end
// of main, so a failed step leaves no partial vector on stdout.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tsf_link_vector: %s failed\n", what);
  std::exit(1);
}

// An ordinary function, unlike assert, so its condition is evaluated in every build type. The
// callers rely on this, because they put the libcrypto calls that do the work inside the
// condition.
void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Reads two digits per byte, so "0f10" gives 0x0f, 0x10. A last unpaired digit is ignored, and
// std::stoi throws when a pair doesn't start with a hex digit.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string to_hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string to_base64(const Bytes& bytes) {
  // EVP_EncodeBlock writes four characters per started group of three bytes and then a NUL, hence
  // the extra one. For 16 bytes the buffer is 4 * 6 + 1 = 25, and the resize below cuts it to the
  // 24 characters returned.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Bytes text_bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The struct has no destructor: whoever receives it must free `key` with EVP_PKEY_free, as main
// does at its end. Copies share the same pointer.
struct KeyPair {
  EVP_PKEY* key = nullptr;
  Bytes pub;  // SEC1 uncompressed
};

// Builds a P-256 key pair from a fixed private scalar. The public point is computed first as
// scalar times generator, since the key is then assembled from both halves and the encoded point
// also goes into the proofs and the hello messages.
KeyPair key_from_scalar(const Bytes& scalar) {
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  BIGNUM* d = BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr);
  EC_POINT* point = EC_POINT_new(group);
  check(group && d && point && EC_POINT_mul(group, point, d, nullptr, nullptr, nullptr) == 1, "EC_POINT_mul");
  KeyPair pair;
  // One format byte (0x04) plus 32 bytes each for X and Y.
  pair.pub.resize(65);
  check(EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, pair.pub.data(), 65, nullptr) == 65,
        "point2oct");
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, d);
  OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, pair.pub.data(), pair.pub.size());
  // The builder refers to `d` and `pair.pub` until this call copies them into `params`, so neither
  // may be freed or resized before it.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  check(ctx && EVP_PKEY_fromdata_init(ctx) == 1 &&
            EVP_PKEY_fromdata(ctx, &pair.key, EVP_PKEY_KEYPAIR, params) == 1,
        "EVP_PKEY_fromdata");
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  EC_POINT_free(point);
  BN_free(d);
  EC_GROUP_free(group);
  return pair;
}

// Returns the raw shared secret, the 32-byte X coordinate, with no hashing. The first derive call
// has a null output and asks for the size; the second fills the buffer.
Bytes ecdh(EVP_PKEY* own, EVP_PKEY* peer) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
  std::size_t size = 0;
  check(ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
            EVP_PKEY_derive(ctx, nullptr, &size) == 1,
        "derive");
  Bytes out(size);
  check(EVP_PKEY_derive(ctx, out.data(), &size) == 1 && size == 32, "derive");
  EVP_PKEY_CTX_free(ctx);
  return out;
}

// With `extract_only` the result is the HKDF pseudorandom key: `info` plays no part and `length`
// must be the digest size, 32. Otherwise extract and expand run together and `length` can be
// chosen, such as 4 for a nonce prefix.
Bytes hkdf(const Bytes& ikm, const Bytes& salt, const std::string& info, std::size_t length,
           bool extract_only) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  int mode = extract_only ? EVP_KDF_HKDF_MODE_EXTRACT_ONLY : EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND;
  std::string digest = "SHA256";
  Bytes info_bytes = text_bytes(info);
  // These entries hold pointers, not copies, so `digest`, `mode`, `info_bytes`, `ikm` and `salt`
  // must all outlive the derive call. That is why the first three are named locals.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(ikm.data()),
                                        ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()),
                                        salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info_bytes.data(), info_bytes.size()),
      OSSL_PARAM_construct_end()};
  Bytes out(length);
  check(ctx && EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1, "HKDF");
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  return out;
}

Bytes hmac_sha256(const Bytes& key, const Bytes& data) {
  Bytes out(32);
  std::size_t size = 0;
  check(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), data.data(),
                  data.size(), out.data(), out.size(), &size) != nullptr &&
            size == 32,
        "HMAC");
  return out;
}

// AES-256-GCM; returns the ciphertext followed by its 16-byte tag. `key` must be 32 bytes and
// `prefix` 4, because the 8 counter bytes bring the nonce to GCM's default 12.
Bytes seal(const Bytes& key, const Bytes& prefix, std::uint64_t counter, const std::string& aad,
           const std::string& plain) {
  Bytes nonce = prefix;
  // Appends the counter big-endian: 258 becomes 00 00 00 00 00 00 01 02.
  for (int shift = 56; shift >= 0; shift -= 8)
    nonce.push_back(static_cast<unsigned char>(counter >> shift));
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  Bytes out(plain.size() + 16);
  // The order matters: key and nonce, then the additional data (null output), then the text, and
  // the tag after the final step. Each call runs only if the one before it succeeded.
  check(ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, out.data() + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size()) == 1,
        "AES-256-GCM");
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tsf_link_vector <link_label.txt>\n");
    return 2;
  }
  std::ifstream label_file(argv[1], std::ios::binary);
  const std::string label{std::istreambuf_iterator<char>(label_file), std::istreambuf_iterator<char>()};
  // The label is used byte for byte, so a trailing newline in the file would make it 17 and stop
  // here. A file that can't be opened reads as empty and stops here too.
  check(label.size() == 16, "reading the 16-character label");

  const Bytes client_scalar = from_hex("5d0bb6a0f8c8a1e3b6c1d2f5a4e3c2b1a09f8e7d6c5b4a392817161514131211");
  const Bytes server_scalar = from_hex("1f2e3d4c5b6a79880716253443526170818f9eadbccbdae9f80716253443526a");
  const Bytes cnonce = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes snonce = from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  const Bytes sid_bytes = from_hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  const std::string typed_code = "7k3m-9qrs-tvwx-2ab4";
  // Written out by hand, not computed from `typed_code`: upper case, dashes removed, 19 characters
  // down to 16. Only this form enters the key derivation, so change both together.
  const std::string normalized_code = "7K3M9QRSTVWX2AB4";

  KeyPair client = key_from_scalar(client_scalar);
  KeyPair server = key_from_scalar(server_scalar);
  const Bytes shared = ecdh(client.key, server.key);
  // Both sides must reach the same secret, whichever private key is used.
  check(shared == ecdh(server.key, client.key), "agreement");

  // 32 secret bytes followed by the 16 code characters. The order here and in the salt, client
  // nonce first, affects every derived value.
  const Bytes ikm = concat({shared, text_bytes(normalized_code)});
  const Bytes salt = concat({cnonce, snonce});
  // Goes into the output as an intermediate value; the derivations below start again from `ikm`
  // and `salt`.
  const Bytes prk = hkdf(ikm, salt, "", 32, true);
  auto derive = [&](const std::string& name, std::size_t length) {
    // The name after the slash is what makes the outputs differ, as secret and salt are the same
    // for each.
    return hkdf(ikm, salt, label + "/" + name, length, false);
  };
  const Bytes c2s_key = derive("c2s-key", 32);
  const Bytes s2c_key = derive("s2c-key", 32);
  const Bytes c2s_nonce = derive("c2s-nonce", 4);
  const Bytes s2c_nonce = derive("s2c-nonce", 4);
  const Bytes confirm = derive("confirm", 32);
  // Both proofs cover the client's key and then the server's, under one confirm key. The leading
  // word alone keeps them apart, so one can't stand in for the other.
  const Bytes server_proof = hmac_sha256(confirm, concat({text_bytes("server"), client.pub, server.pub}));
  const Bytes client_proof = hmac_sha256(confirm, concat({text_bytes("client"), client.pub, server.pub}));

  // The additional data is this 24-character base64 text, not the 16 raw bytes.
  const std::string sid = to_base64(sid_bytes);
  // Sealed exactly as spelled, so a change in spacing or member order changes the ciphertext. The
  // client's proof travels inside this first call.
  const std::string call_text =
      R"({"confirm":")" + to_base64(client_proof) + R"(","cmd":"get_characters","args":null})";
  const std::uint64_t call_ctr = 0;
  const Bytes sealed_call = seal(c2s_key, c2s_nonce, call_ctr, sid, call_text);
  const std::string answer_text =
      R"({"data":[{"index":0,"server_url":"https://s1.example","username":"Hero"}],"ok":true})";
  // Both directions can start at 0 because each has its own key and nonce prefix.
  const std::uint64_t answer_ctr = 0;
  const Bytes sealed_answer = seal(s2c_key, s2c_nonce, answer_ctr, sid, answer_text);

  // The ordered variant keeps members in insertion order, where the plain json type would sort
  // them by name.
  nlohmann::ordered_json out;
  out["label"] = label;
  out["inputs"] = {{"client_private", to_hex(client_scalar)},
                   {"server_private", to_hex(server_scalar)},
                   {"cnonce", to_hex(cnonce)},
                   {"snonce", to_hex(snonce)},
                   {"sid_bytes", to_hex(sid_bytes)},
                   {"code", typed_code}};
  out["handshake"] = {{"cpub", to_hex(client.pub)},
                      {"spub", to_hex(server.pub)},
                      {"shared_secret", to_hex(shared)},
                      {"normalized_code", normalized_code},
                      {"prk", to_hex(prk)},
                      {"c2s_key", to_hex(c2s_key)},
                      {"s2c_key", to_hex(s2c_key)},
                      {"c2s_nonce", to_hex(c2s_nonce)},
                      {"s2c_nonce", to_hex(s2c_nonce)},
                      {"confirm_key", to_hex(confirm)},
                      {"server_proof", to_hex(server_proof)},
                      {"client_proof", to_hex(client_proof)}};
  // The messages carry bytes as base64, while the inputs and handshake values above are in hex.
  out["hello_request"] = {{"v", 1}, {"cpub", to_base64(client.pub)}, {"cnonce", to_base64(cnonce)}};
  out["hello_reply"] = {{"v", 1},
                        {"sid", sid},
                        {"spub", to_base64(server.pub)},
                        {"snonce", to_base64(snonce)},
                        {"confirm", to_base64(server_proof)}};
  out["call"] = {{"plain", call_text},
                 {"request", {{"sid", sid}, {"ctr", call_ctr}, {"data", to_base64(sealed_call)}}}};
  out["answer"] = {{"plain", answer_text},
                   {"reply", {{"ctr", answer_ctr}, {"data", to_base64(sealed_answer)}}}};
  std::cout << out.dump(2) << "\n";
  EVP_PKEY_free(client.key);
  EVP_PKEY_free(server.key);
  return 0;
}
