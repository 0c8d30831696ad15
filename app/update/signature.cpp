/*
 * Checks a minisign signature over a package held in memory, stopping at the first failure and
 * returning its message. The key setting and the signature are both freed of an optional outer
 * base64 layer, cut into lines, decoded and checked for exact length before fields are copied out
 * by offset. The package is verified first, then the trusted comment, both with the same public
 * key. Parsing the key also starts libsodium, so it has to come before the verification calls.
 */
#include "app/update/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "fmt/format.h"

namespace tovik_sf_lib::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space is part of the prefix, because the signed comment is exactly what follows it.
constexpr std::string_view kTrusted = "trusted comment: ";

// The static runs sodium_init once, even with several threads calling; a failed start is
// remembered and not retried.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view text) {
  // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Takes the standard alphabet with padding. No ignore set and no end pointer are passed, so a
// stray character or unread rest fails the whole decode.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  text = trim(text);
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // Callers compare exact sizes, so the spare room must go.
  out.resize(length);
  return out;
}

// The lines are views into the text, which must outlive them. A final newline adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A minisign text (key or signature) from a setting or feed value that may be its base64 form.
std::string unwrap_text(std::string_view value) {
  value = trim(value);
  if (value.substr(0, kUntrusted.size()) == kUntrusted) return std::string(value);
  // A bare key line is valid base64 too, but does not decode to a comment line, so it falls
  // through and is returned as it came.
  if (auto decoded = base64_decode(value)) {
    std::string text(decoded->begin(), decoded->end());
    if (std::string_view(text).substr(0, kUntrusted.size()) == kUntrusted) return text;
  }
  return std::string(value);
}

// Printed the way minisign prints key ids.
std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  std::string text;
  // The id is stored lowest byte first: bytes 01 02 ... 08 print as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it)
    text += fmt::format("{:02X}", *it);
  return text;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view setting) {
  if (!sodium_ready()) return std::unexpected("The signature library could not be started.");
  if (trim(setting) == kPlaceholderPublicKey) {
    return std::unexpected(
        "This build carries no update signing key (the configured key is a placeholder), so updates are "
        "refused.");
  }
  std::string text = unwrap_text(setting);
  std::string_view key_line;
  for (auto line : split_lines(text)) {
    line = trim(line);
    if (line.empty() || line.substr(0, kUntrusted.size()) == kUntrusted) continue;
    key_line = line;
    break;
  }
  // With no key line found, this decodes to zero bytes and fails the size test below.
  auto bytes = base64_decode(key_line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected("The update public key is not a minisign public key, so updates are refused.");
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<void, std::string> verify_signature(std::span<const std::uint8_t> package,
                                                  std::string_view signature,
                                                  std::string_view public_key_setting) {
  auto key = parse_public_key(public_key_setting);
  if (!key) return std::unexpected(key.error());

  std::string text = unwrap_text(signature);
  auto lines = split_lines(text);
  if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return std::unexpected("The update signature is not in the minisign format.");
  }
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return std::unexpected("The update signature is not in the minisign format.");
  }
  bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return std::unexpected("The update signature uses an unknown algorithm.");

  std::array<std::uint8_t, 8> key_id{};
  std::copy_n(sig->begin() + 2, 8, key_id.begin());
  // The id only names a key and proves nothing; comparing it first gives a clearer message than a
  // failed verification.
  if (key_id != key->key_id) {
    return std::unexpected(fmt::format("The update was signed with key {}, not with the trusted key {}.",
                                       key_id_text(key_id), key_id_text(key->key_id)));
  }
  const std::uint8_t* detached = sig->data() + 10;

  bool good = false;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
    good = crypto_sign_verify_detached(detached, digest.data(), digest.size(), key->key.data()) == 0;
  } else {
    good = crypto_sign_verify_detached(detached, package.data(), package.size(), key->key.data()) == 0;
  }
  if (!good) return std::unexpected("The update package does not match its signature.");

  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix:
  // "trusted comment: abc" gives 67 bytes.
  std::vector<std::uint8_t> signed_comment(detached, detached + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key->key.data()) != 0) {
    return std::unexpected("The trusted comment of the update signature has been altered.");
  }
  return {};
}

}  // namespace tovik_sf_lib::update
