#include "app/files/file_names.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace tovik_sf_lib::files {
namespace {

constexpr std::size_t kMaxStem = 200;
// What is kept of a long stem before "~" and the 64 hex digits of the digest.
constexpr std::size_t kKeptOfLongStem = kMaxStem - 65;

bool plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::string hex;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return hex;
  for (unsigned int i = 0; i < length; ++i)
    fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  return hex;
}

}  // namespace

std::string encode(std::string_view name) {
  if (name.empty()) return "_";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (plain(c)) {
      out.push_back(ch);
    } else {
      fmt::format_to(std::back_inserter(out), "_{:02X}", c);
    }
  }
  if (out.size() <= kMaxStem) return out;
  // Cut before a partial escape, so the kept part stays a prefix of the plain encoding.
  std::size_t cut = kKeptOfLongStem;
  for (std::size_t back = 1; back <= 2 && cut >= back; ++back) {
    if (out[cut - back] == '_') {
      cut -= back;
      break;
    }
  }
  out.resize(cut);
  out += '~';
  out += sha256_hex(name);
  return out;
}

std::string legacy_encode(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (plain(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('_');
    // The continuation bytes of one UTF-8 character give no further "_".
    while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80 && c >= 0xC0)
      ++i;
  }
  return out;
}

}  // namespace tovik_sf_lib::files
