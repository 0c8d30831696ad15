#pragma once
// Web addresses read the way libcurl reads them, so what is checked is what is sent.

#include <optional>
#include <string>
#include <string_view>

namespace tovik_sf_core::http {

struct WebAddress {
  std::string text;                 // normalised: lower-case scheme and host, "/" as the path of a bare host
  std::string scheme;               // lower case
  std::string host;                 // lower case, IPv6 literals in brackets
  std::string path;                 // at least "/"
  std::optional<std::string> port;  // as written, when written

  // The host and, when written, ":" and the port.
  std::string authority() const;
};

// An absolute http or https address; nothing for anything else (no scheme, another scheme, no
// host, a control character or a blank). Its `text` is a normal form: read again, it gives itself.
std::optional<WebAddress> parse_web_address(std::string_view text);

// A plain DNS host name: letters, digits, "-" and "." in labels of 1 to 63 bytes, at most 253 in
// all; no port, user, path or bracketed literal.
bool is_plain_host_name(std::string_view host);

}  // namespace tovik_sf_core::http
