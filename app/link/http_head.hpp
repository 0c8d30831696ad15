#pragma once
// A request's head as the link reads it, and the framing rules it is held to. The first head of a
// connection is read by us from the bytes that arrived, before libmicrohttpd takes the connection.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_sf_lib::link::http {

// Empty lines a peer may send before its first request line.
inline constexpr std::size_t kHeadSlack = 64;
// Header lines of one request, at most.
inline constexpr std::size_t kMaxHeaderLines = 100;

struct Request {
  std::string method;
  std::string path;  // without the query
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remote_address;

  // The first header of that (lower-case) name, or the empty text.
  const std::string& header(std::string_view lower_name) const;
};

// A head that must not be served, and why.
struct HeadFault {
  int status = 400;
  std::string cause;
  bool of_body = false;  // the body is refused (413), not the head
};

// The framing rules of RFC 9112 that libmicrohttpd 0.9.75 leaves lenient: HTTP/1.0 or 1.1 only;
// header names of token characters (no white space before the colon); no control characters in
// values; not both Content-Length and Transfer-Encoding; "chunked" as the only and last transfer
// coding; equal Content-Length values; the head within `max_head_bytes`. Past those, a body comes
// with a Content-Length: a chunked one, and a POST without a length, are refused with 411.
std::optional<HeadFault> check_head(const Request& head, std::size_t max_head_bytes);

// A connection's first head, read from what has arrived of it; nullopt until all of it has. It is
// read strictly, then held to `check_head`: a request line of method, target and version split by
// single spaces, header lines of a name and a colon, none folded, lines ending in CRLF or LF, and
// a Content-Length of digits alone. libmicrohttpd answers some of these faults itself, twice and
// without the routes' headers, so the first head of a connection reaches it only once it passed.
struct FirstHead {
  std::optional<HeadFault> fault;
  Request request;         // its head, without a body
  std::size_t length = 0;  // of the head, up to and with its empty line
};
std::optional<FirstHead> read_first_head(std::string_view arrived, std::size_t max_head_bytes);

}  // namespace tovik_sf_lib::link::http
