#pragma once
// A parsed absolute address: enough of RFC 3986 for server addresses (scheme, host, port). Hosts of
// the web schemes are lower-cased, as browsers and the game's own client see them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_core {

struct Url {
  std::string text;                 // the address as given
  std::string scheme;               // lower case
  std::optional<std::string> host;  // none for an address without an authority
  std::optional<std::uint16_t> port;

  // Nothing when the text is not an absolute address (no scheme, a bad port, an empty web host).
  static std::optional<Url> parse(std::string_view text);
};

}  // namespace tovik_sf_core
