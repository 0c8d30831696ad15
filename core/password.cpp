/*
 * Hashes bytes with OpenSSL's one-shot digest call and spells the result as hex text. The salt is
 * read from the protocol settings on each call, so a password's digest follows whichever settings
 * are current at that moment.
 */
#include "core/password.hpp"

#include <openssl/evp.h>

#include <array>

#include "core/protocol_settings.hpp"

namespace tovik_sf_core {

std::string sha1_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int k = 0; k < length; ++k) {
    // High half first: the byte 0x3A gives "3", then "a".
    out.push_back(kHex[digest[k] >> 4]);
    out.push_back(kHex[digest[k] & 0x0F]);
  }
  return out;
}

std::string hash_password(std::string_view password) {
  const auto settings = protocol_settings::current();
  std::string salted(password);
  salted += settings->password_salt;
  return sha1_hex(salted);
}

}  // namespace tovik_sf_core
