// Short texts from servers and from people: the announced server version, a typed server or web
// address and a proxy address. Never crash; an address read keeps its text, a proxy read is a URL of
// a proxy scheme, and reading what was read gives the same again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/http/curl_address.hpp"
#include "core/http/game_client.hpp"
#include "core/server_url.hpp"
#include "core/session.hpp"

namespace {
void outside_texts_require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)session::parse_server_version(text);
  if (const auto url = Url::parse(text)) {
    outside_texts_require(url->text == text);
    const auto again = Url::parse(url->text);
    outside_texts_require(again && again->scheme == url->scheme && again->host == url->host &&
                          again->port == url->port);
  }
  // A normal form is a fixed point: read again, an address gives itself, so it names one server.
  if (const auto address = http::parse_web_address(text)) {
    const auto again = http::parse_web_address(address->text);
    outside_texts_require(again && again->text == address->text && again->host == address->host &&
                          again->port == address->port && again->path == address->path);
  }
  if (const auto server = session::normalise_server_address(text)) {
    const auto again = session::normalise_server_address(server->text);
    outside_texts_require(again && again->text == server->text);
  }
  if (const auto proxy = http::read_proxy(text)) {
    outside_texts_require(Url::parse(*proxy).has_value());
    const auto again = http::read_proxy(*proxy);
    outside_texts_require(again && *again == *proxy);
  }
  return 0;
}
