/*
 * Parses the first request head of a connection out of raw bytes and holds a parsed head to a set
 * of framing rules, giving back a status and a cause for the first fault met. read_first_head
 * splits the lines into a Request and passes it to check_head, which the request handler also
 * calls on heads that libmicrohttpd parsed. Nothing is kept between calls: while a head is
 * incomplete, parsing starts over on the next call, so the caller must pass the bytes from the
 * connection's start each time. Header names must be in lower case before they are looked up or
 * checked, since they are compared exactly.
 */
#include "app/link/http_head.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). The neighbours
  // stay outside the range, '@' turning into '`' and '[' into '{'.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// At most `limit` bytes of `text` to be quoted back, each byte outside printable ASCII as "?".
std::string printable(std::string_view text, std::size_t limit) {
  std::string out(text.substr(0, limit));
  // Works whether char is signed or not: a byte from 0x80 up is either negative, so below 0x21, or
  // above 0x7e. A space becomes "?" as well.
  for (char& c : out)
    if (c < 0x21 || c > 0x7e) c = '?';
  return out;
}

}  // namespace

const std::string& Request::header(std::string_view lower_name) const {
  // Static, so that the reference returned for a missing header outlives the call. A caller cannot
  // tell a missing header from an empty one.
  static const std::string kNone;
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return kNone;
}

std::optional<HeadFault> check_head(const Request& head, std::size_t max_head_bytes) {
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0")
    return HeadFault{505, fmt::format("this server speaks HTTP/1.1, not {}", printable(head.version, 16))};
  // Exactly kMaxHeaderLines lines pass; one more is refused before the loop spends time on them.
  if (head.headers.size() > kMaxHeaderLines)
    return HeadFault{431, fmt::format("the request head has more than {} header lines", kMaxHeaderLines)};
  // The 4 stands for the two spaces and the CRLF of the request line; below, for the colon, a
  // space and the CRLF of each header. It is a computed size, without the query, which path does
  // not hold.
  std::size_t head_bytes = head.method.size() + head.path.size() + head.version.size() + 4;
  std::vector<std::string> codings;
  bool has_coding = false;  // a Transfer-Encoding field, even an empty one
  std::optional<std::string> length;
  bool lengths_differ = false;
  bool coding_not_exact = false;
  std::size_t hosts = 0;
  for (const auto& [name, value] : head.headers) {
    head_bytes += name.size() + value.size() + 4;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); }))
      return HeadFault{400, "a header name holds a character that no header name may hold"};
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
        return HeadFault{400, "a header value holds a control character"};
    }
    if (name == "transfer-encoding") {
      has_coding = true;
      std::string_view rest = value;
      while (true) {
        // Repeated lines add to one list in order. "gzip, Chunked" gives gzip and chunked; empty
        // items between commas are dropped.
        const auto comma = rest.find(',');
        std::string coding(trim(rest.substr(0, comma)));
        tovik_sf_core::ascii_lower_in_place(coding);
        if (!coding.empty()) codings.push_back(std::move(coding));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      // libmicrohttpd reads a body as chunked only when the value is exactly that word.
      std::string whole = value;
      tovik_sf_core::ascii_lower_in_place(whole);
      if (whole != "chunked") coding_not_exact = true;
    } else if (name == "content-length") {
      // Compared as text, so 5 and 05 count as different. The flag stays set once raised, whatever
      // a third line says.
      if (length && *length != value) lengths_differ = true;
      length = value;
    } else if (name == "host") {
      ++hosts;
    }
  }
  // Compared after the loop, so a bad name or value gives 400 even when the head is also too long.
  if (head_bytes > max_head_bytes)
    return HeadFault{431, fmt::format("the request head is longer than {} bytes", max_head_bytes)};
  if (has_coding && length)
    return HeadFault{400, "the request has both a Content-Length and a Transfer-Encoding"};
  if (has_coding) {
    if (codings.empty()) return HeadFault{400, "the request's Transfer-Encoding names no transfer coding"};
    if (codings.back() != "chunked")
      return HeadFault{400, "chunked is not the last transfer coding of the request"};
    // A body is chunked once at most: a second chunked names it again, on the same line or another.
    if (std::count(codings.begin(), codings.end(), "chunked") > 1)
      return HeadFault{400, "the request names the transfer coding chunked more than once"};
    // By now chunked is last and named once, so with several entries the first is another coding:
    // "gzip, chunked" gives 501 for gzip, while "chunked, gzip" has already left with 400.
    if (codings.size() > 1)
      return HeadFault{501,
                       fmt::format("the transfer coding {} is not supported", codings.front().substr(0, 32))};
    // Reached with chunked as the sole coding but stray commas or an extra empty line around it,
    // as in "chunked,".
    if (coding_not_exact) return HeadFault{400, "the request's Transfer-Encoding is not plainly chunked"};
  }
  if (length) {
    if (lengths_differ) return HeadFault{400, "the request has two different lengths"};
    // The empty text needs its own test, because all_of is true for an empty range.
    if (length->empty() ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
      return HeadFault{400, "the request's Content-Length is not a number"};
  }
  // HTTP/1.0 is exempt: such a request passes with no Host.
  if (head.version == "HTTP/1.1" && hosts != 1)
    return HeadFault{400, hosts == 0 ? "the request has no Host" : "the request has more than one Host"};
  // No browser sends a chunked request body, and libmicrohttpd answers a broken chunk itself, in
  // its own words and without the routes' headers: a body comes with its length or not at all.
  if (has_coding) return HeadFault{411, "a chunked body is not taken; send the body with a Content-Length"};
  // Other methods without a length pass as having no body. "Content-Length: 0" satisfies a POST,
  // since length is then set.
  if (head.method == "POST" && !length) return HeadFault{411, "the request has no Content-Length"};
  return std::nullopt;
}

std::optional<FirstHead> read_first_head(std::string_view arrived, std::size_t max_head_bytes) {
  const auto refuse = [](int status, std::string cause) {
    return FirstHead{HeadFault{status, std::move(cause), false}, Request{}, 0};
  };
  // Captured by reference in too_long, so the same limit gives 414 while the request line is being
  // read and 431 afterwards.
  bool request_line = true;
  const auto too_long = [&] {
    if (request_line)
      return refuse(414, fmt::format("the request line is longer than {} bytes", max_head_bytes));
    return refuse(431, fmt::format("the request head is longer than {} bytes", max_head_bytes));
  };
  const auto not_http = [&](const char* cause) { return refuse(400, cause); };
  // Empty lines before the request line are passed over, as RFC 9112 allows.
  std::size_t at = 0;
  // Stops after kHeadSlack bytes; a further line break is then read as an empty request line and
  // refused with 400. Skipped bytes do not count against max_head_bytes, which is measured from
  // start, but they are part of the returned length.
  while (at < arrived.size() && (arrived[at] == '\r' || arrived[at] == '\n') && at < kHeadSlack)
    ++at;
  const std::size_t start = at;
  Request head;
  while (true) {
    const auto end = arrived.find('\n', at);
    if (end == std::string_view::npos) {
      // Without this test a peer that sends no newline would be waited for however much it had
      // sent.
      if (arrived.size() - start > max_head_bytes) return too_long();
      return std::nullopt;
    }
    if (end - start > max_head_bytes) return too_long();
    std::string_view line = arrived.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (request_line) {
      // For "GET / HTTP/1.1", a is 3 and b is 5, so the target is the one byte between them. A
      // missing or third space, an empty method or an empty target is refused; an empty version
      // fails the prefix test further down.
      const auto a = line.find(' ');
      const auto b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      if (b == std::string_view::npos || a == 0 || b == a + 1 ||
          line.find(' ', b + 1) != std::string_view::npos)
        return not_http("the request line is not a method, a target and a version");
      head.method = line.substr(0, a);
      if (!std::all_of(head.method.begin(), head.method.end(), [](char c) { return is_token_char(c); }))
        return not_http("the request's method is not a word");
      const std::string_view target = line.substr(a + 1, b - a - 1);
      if (std::any_of(target.begin(), target.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return not_http("the request's target holds a control character");
      head.path = target.substr(0, target.find('?'));
      head.version = line.substr(b + 1);
      // Checks the prefix alone: "HTTP/2.0" goes on and gets 505 from check_head, while "FOO" gets
      // 400 here.
      if (!head.version.starts_with("HTTP/"))
        return not_http("the request line is not a method, a target and a version");
      request_line = false;
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return not_http("a header line is folded");
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return not_http("a header line has no colon");
    std::string name(line.substr(0, colon));
    tovik_sf_core::ascii_lower_in_place(name);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    // libmicrohttpd takes a length with white space behind it for no number: so do we, in time.
    if (name != "content-length") value = trim(value);
    head.headers.emplace_back(std::move(name), std::string(value));
  }
  // Must run before head is moved into the result on the next line. A fault found here comes with
  // the parsed request and its length, unlike those from refuse, which carry an empty Request and
  // 0.
  auto fault = check_head(head, max_head_bytes);
  return FirstHead{std::move(fault), std::move(head), at};
}

}  // namespace tovik_sf_lib::link::http
