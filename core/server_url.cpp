/*
 * Splits an address into lower-case scheme, host and port, working from left to right and giving
 * nothing as soon as a part breaks the rules. Path, query and fragment are not split out; they
 * remain in the kept text. When no "//" follows the colon, a scheme on the special list is refused
 * and another scheme gives an address with no host and no port.
 */
#include "core/server_url.hpp"

#include <cctype>

#include "core/misc.hpp"

namespace tovik_sf_core {
namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  url.text = std::string(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme = ascii_lower(scheme);
  auto rest = text.substr(colon + 1);
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return std::nullopt;
  }
  if (!rest.starts_with("//")) {
    if (is_special(url.scheme)) return std::nullopt;
    return url;
  }
  rest.remove_prefix(2);
  const auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  // The last '@' ends the user information, so "u:p@h:81" leaves "h:81" and the colon before the
  // '@' is not taken for the port's.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay in the host: "[::1]:81" gives host "[::1]" and port 81.
    host = authority.substr(0, close + 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    host = authority.substr(0, pc);
    port = authority.substr(pc + 1);
  }
  if (!port.empty()) {
    std::uint32_t value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Tested after each digit, so value stays at or below 655359 and cannot wrap, however long
      // the port is.
      if (value > 65535) return std::nullopt;
    }
    url.port = static_cast<std::uint16_t>(value);
  }
  if (host.empty() && is_special(url.scheme) && url.scheme != "file") return std::nullopt;
  url.host = is_special(url.scheme) ? ascii_lower(host) : std::string(host);
  return url;
}

}  // namespace tovik_sf_core
