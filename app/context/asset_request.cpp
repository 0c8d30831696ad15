/*
 * Turns one page request into a complete answer from the embedded store. `serve_asset` checks the
 * method, has `request_key` reduce the address to a key, refuses ".." segments, looks the key up
 * through a chain of fallbacks and then adds the headers. The requested key picks the media type,
 * while the key that was found decides about the security policy. Nothing here keeps state between
 * requests.
 */
#include "app/context/asset_request.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/context/content_security_policy.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::context {

namespace {

constexpr std::string_view kLogTarget = "tovik_sf_lib::context::asset_request";
constexpr std::string_view kIndexKey = "/index.html";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Returns -1 for a character that is no hex digit, which the caller tests before combining two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends `bytes` as UTF-8, each maximal invalid subsequence replaced by one U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes) {
  // The lead byte fixes how many continuation bytes must follow and the range allowed for the
  // first of them; later ones take 0x80 to 0xBF. For E2 82 41, the 41 falls outside the range, so
  // E2 82 becomes one U+FFFD and the loop goes on at 41, which is kept as "A".
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // The narrowed ranges shut out encodings that have the right shape but are not valid UTF-8:
      // E0 and F0 would otherwise admit overlong forms, ED the surrogates, and F4 values above
      // U+10FFFF.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      if (j >= bytes.size()) {
        valid = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[j]);
      const unsigned char min = k == 0 ? lo : 0x80;
      const unsigned char max = k == 0 ? hi : 0xBF;
      if (c < min || c > max) {
        valid = false;
        break;
      }
    }
    if (valid) {
      out.append(bytes.substr(i, need + 1));
    } else {
      out += kReplacement;
    }
    // `j` stands on the byte that broke the sequence, or just past a valid one. The breaking byte
    // is therefore examined again as a possible start and is not swallowed.
    i = j;
  }
}

// Compares whole segments, so "/a/../b" is caught while "/a..b" passes. The `<=` in the loop lets
// the segment after the last "/" be looked at even when it is empty.
bool has_dot_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Looks only behind the last "/", so a dot in a directory name does not count: "/v1.2/page" has no
// extension.
std::string_view extension_of(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

struct Fallback {
  std::string key;
  std::string body;
};

// For "/settings" the order is "/settings", "/settings.html", "/settings/index.html",
// "/index.html". The exact key must come first, or a page could hide a real file. The key that
// answered is returned with the body because the caller needs it for the page's hashes.
std::optional<Fallback> find_with_fallbacks(const FileStore& store, const std::string& key) {
  const std::array<std::string, 4> tries = {key, key + ".html", key + "/index.html", std::string(kIndexKey)};
  for (std::size_t i = 0; i < tries.size(); ++i) {
    if (auto body = store.get(tries[i])) return Fallback{tries[i], std::move(*body)};
    if (i + 1 < tries.size()) {
      spdlog::debug("{}: asset {} not found, trying {}", kLogTarget, tries[i], tries[i + 1]);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters behind the "%". A cut-off or malformed one such as "%4" or
    // "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // UTF-8 is checked only after all escapes are decoded, since one character may span several of
  // them: "%C3%A9" is two bytes but one letter.
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

std::string request_key(std::string_view uri, std::string_view origin) {
  // The cut comes before decoding, so an escaped "%3F" stays part of the path and does not start a
  // query.
  if (const auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  // An address under another origin leaves `path` empty and so ends up as "/index.html".
  if (uri.substr(0, origin.size()) == origin) path = uri.substr(origin.size());
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) return std::string(kIndexKey);
  // Dropping a leading "/" and adding it back gives the key exactly one in front, whether or not
  // the decoded path had it.
  if (decoded.front() == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

std::string media_type(std::string_view requested_path, std::string_view body) {
  // A WebP file carries "RIFF" in bytes 0 to 3 and "WEBP" in bytes 8 to 11, hence the minimum of
  // 12. This test wins over the extension.
  if (body.size() >= 12 && body.substr(0, 4) == "RIFF" && body.substr(8, 4) == "WEBP") return "image/webp";
  const std::string ext = tovik_sf_core::ascii_lower(extension_of(requested_path));
  // Page routes such as "/settings" have no extension and must count as HTML to be shown as a
  // page.
  if (ext.empty() || ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

std::expected<AssetAnswer, std::string> serve_asset(const FileStore& store, std::string_view policy,
                                                    std::string_view method, std::string_view uri,
                                                    std::string_view origin) {
  if (method != "GET") return std::unexpected(fmt::format("method {} not allowed", method));
  const std::string key = request_key(uri, origin);
  // Runs on the decoded key, so ".." written as "%2e%2e" is found too.
  if (has_dot_dot_segment(key)) return std::unexpected(fmt::format("path {} refused", key));
  auto found = find_with_fallbacks(store, key);
  if (!found) return std::unexpected(fmt::format("{} and {} are missing", key, kIndexKey));

  AssetAnswer answer;
  answer.content_type = media_type(key, found->body);
  // Tests the key that answered: a route served by "/index.html" gets the policy with that page's
  // hashes, although its own address does not end in ".html".
  if (found->key.ends_with(".html")) {
    const auto hashes = store.hashes_for_page(found->key);
    answer.headers.emplace_back("Content-Security-Policy", csp_for_page(policy, hashes));
  }
  answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
  answer.key = std::move(found->key);
  answer.body = std::move(found->body);
  return answer;
}

}  // namespace tovik_sf_lib::context
