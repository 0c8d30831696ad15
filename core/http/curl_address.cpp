/*
 * Reads http and https addresses through libcurl's URL parser and checks plain host names by hand.
 * parse_web_address has read_web_address take the text apart and put it together in normal form,
 * then reads that form again until two readings agree. A caller gets a stable address or nothing,
 * and no state is kept between calls.
 */
#include "core/http/curl_address.hpp"

#include <memory>

#include <curl/curl.h>

#include "core/misc.hpp"

namespace tovik_sf_core::http {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies one part out of the handle and frees libcurl's own string. A part that is absent, such as
// a port that was not written, comes back as nothing.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::string WebAddress::authority() const {
  std::string out;
  out.reserve(host.size() + 1 + (port ? port->size() : 0));
  out.append(host);
  if (port) {
    out.push_back(':');
    out.append(*port);
  }
  return out;
}

namespace {

std::optional<WebAddress> read_web_address(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127) return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  // libcurl needs a terminating zero, which a string_view does not promise.
  const std::string owned(text);
  if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  WebAddress url;
  auto scheme = part(handle.get(), CURLUPART_SCHEME);
  auto host = part(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  url.scheme = ascii_lower(*scheme);
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  url.host = ascii_lower(*host);
  // The lower-case forms go back into the handle so that the full text read below contains them
  // too.
  curl_url_set(handle.get(), CURLUPART_SCHEME, url.scheme.c_str(), 0);
  curl_url_set(handle.get(), CURLUPART_HOST, url.host.c_str(), 0);
  if (auto path = part(handle.get(), CURLUPART_PATH); path && !path->empty()) {
    url.path = std::move(*path);
  } else {
    url.path.assign(1, '/');
  }
  url.port = part(handle.get(), CURLUPART_PORT);
  auto full = part(handle.get(), CURLUPART_URL);
  if (!full) return std::nullopt;
  url.text = std::move(*full);
  return url;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
  // libcurl decodes a percent-encoded host only after it has read numeric IPv4 forms, so "%33" reads
  // as the host "3", which only a second reading takes for 0.0.0.3. The normal form is the one that
  // reads as itself: the address a request to it actually reaches.
  auto url = read_web_address(text);
  if (!url) return std::nullopt;
  for (int reading = 0; reading < 3; ++reading) {
    auto again = read_web_address(url->text);
    if (!again) return std::nullopt;
    if (again->text == url->text) return url;
    url = std::move(again);
  }
  return std::nullopt;
}

bool is_plain_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '.') {
      // label counts the bytes since the last dot, so zero means a leading dot or two in a row.
      if (label == 0) return false;
      if (host[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-') return false;
    if (c == '-' && label == 0) return false;
    if (++label > 63) return false;
  }
  // Refuses a trailing dot, which leaves label at zero, and a final hyphen.
  return label > 0 && host.back() != '-';
}

}  // namespace tovik_sf_core::http
