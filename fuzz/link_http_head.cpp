// The link's head rules over a head as libmicrohttpd hands it on: the first line is the method,
// the path and the version, each further line one header "name:value". The rules never crash,
// refuse with the statuses they know, and a head they take has the framing they promise. The same
// bytes go to the reader of a connection's first head, as they arrived on the wire.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/link/http.hpp"

namespace http = tovik_sf_lib::link::http;

namespace {

void check_status(const std::optional<http::HeadFault>& fault) {
  if (!fault) return;
  if (fault->cause.empty()) std::abort();
  switch (fault->status) {
    case 400:
    case 411:
    case 414:
    case 431:
    case 501:
    case 505:
      return;
    default:
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Whole or not yet: past the head's budget it is refused, never awaited further.
  const auto whole = http::read_first_head(text, 1024);
  if (whole) check_status(whole->fault);
  // A head taken ends where its bytes do, with its empty line.
  if (whole && !whole->fault && (whole->length > size || whole->length < 2)) std::abort();
  if (!whole && size > 1024 + 64) std::abort();
  http::Request head;
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (first) {
      const auto a = line.find(' ');
      const auto b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      head.method = std::string(line.substr(0, a));
      if (a != std::string_view::npos) head.path = std::string(line.substr(a + 1, b - a - 1));
      if (b != std::string_view::npos) head.version = std::string(line.substr(b + 1));
      first = false;
      continue;
    }
    const auto colon = line.find(':');
    head.headers.emplace_back(std::string(line.substr(0, colon)),
                              colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1)));
  }
  const auto fault = http::check_head(head, 16 * 1024);
  check_status(fault);
  if (fault) return 0;
  // Taken: no transfer coding, and a length of digits only.
  for (const auto& [name, value] : head.headers)
    if (name == "transfer-encoding") std::abort();
  const std::string& length = head.header("content-length");
  if (!std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) std::abort();
  return 0;
}
