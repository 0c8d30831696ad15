#include "app/accounts/account.hpp"

#include <cstdint>

#include "core/misc.hpp"

namespace tovik_sf_lib::account {
namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point that starts at `at` and its length; a byte that starts no well-formed sequence
// counts as itself with length 1, which is never white space.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || at + len > text.size()) return {0xFFFFFFFF, 1};
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFFFFFF, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms could otherwise pass for a blank.
  static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (b0 >= 0xF8 || cp < kMinimum[len]) return {0xFFFFFFFF, 1};
  return {cp, len};
}

// Length of the white space that ends the text.
std::size_t trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last sequence (at most four bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto [cp, len] = code_point_at(text, start);
    if (start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.size() - end;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [cp, len] = code_point_at(text, begin);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  text.remove_prefix(begin);
  text.remove_suffix(trailing_space(text));
  return text;
}

std::string normalize_server_url(std::string_view address) {
  std::string text = tovik_sf_core::ascii_lower(trim_white_space(address));
  while (!text.empty() && text.back() == '/')
    text.pop_back();
  std::string_view rest = text;
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  if (rest.starts_with("http://")) rest.remove_prefix(7);
  return std::string(rest.substr(0, rest.find('/')));
}

bool same_server(const std::optional<std::string>& account_server, std::string_view server) {
  return account_server && normalize_server_url(*account_server) == normalize_server_url(server);
}

std::string strip_url_userinfo(std::string_view address) {
  const auto without_userinfo = [](std::string_view rest) {
    const auto at = rest.rfind('@');
    return at == std::string_view::npos ? rest : rest.substr(at + 1);
  };
  if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
    return std::string(address.substr(0, scheme_end + 3)) +
           std::string(without_userinfo(address.substr(scheme_end + 3)));
  }
  return std::string(without_userinfo(address));
}

}  // namespace tovik_sf_lib::account
