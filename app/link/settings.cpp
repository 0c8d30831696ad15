/*
 * Keeps the pairing code and port as a small JSON record, finds an address other machines can
 * reach this one by, and puts both into the reply of the link commands. Stored text goes through
 * the private record reader and then the checks in `Saved::parse`, which takes the whole record or
 * none of it. `Saved::load` fills in for a refused record with values that live only in memory
 * until `save` is called. The address half takes its probe as a parameter, so the choice and
 * formatting of an address do not depend on the machine's real routes.
 */
#include "app/link/settings.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "app/link/crypto.hpp"
#include "core/json/append_string.hpp"
#include "core/json/reader.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::link {
namespace {

namespace tj = tovik_sf_core::json;

// Counted after `normalize_code`, so the text in the file may be longer than this.
constexpr std::size_t kCodeLength = 16;
// link.json is two short members; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The range is checked before the cast, which would otherwise wrap: 65535 passes, while 65536
// would turn into port 0.
std::optional<std::uint16_t> port_of(const tj::Number& n) {
  const auto v = n.as_u64();
  if (!n.is_integer() || !v || *v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

// Takes the record in two shapes, an array with the code before the port or an object with its
// members in any order. The first character that is not white space picks the shape. It stops at
// the end of the record; `parse` checks what follows.
std::optional<Saved> read_record(tj::Reader& reader) {
  const auto first = reader.peek_ws();
  if (!first) return std::nullopt;
  Saved saved;
  // The array form is `["<code>", 7331]`: position alone tells the values apart, so both must be
  // there and the sequence must end after the port.
  if (*first == '[') {
    reader.bump();
    bool first_element = true;
    auto next = reader.seq_has_next(first_element);
    if (!next || !*next) return std::nullopt;
    auto code = reader.read_string();
    if (!code) return std::nullopt;
    saved.code = std::string(*code);
    next = reader.seq_has_next(first_element);
    if (!next || !*next) return std::nullopt;
    const auto c = reader.peek_ws();
    // Only a minus sign or a digit may start the port, so a quoted "7331" is refused before the
    // number reader is called.
    if (!c || (*c != '-' && (*c < '0' || *c > '9'))) return std::nullopt;
    auto number = reader.read_number();
    if (!number) return std::nullopt;
    auto port = port_of(*number);
    if (!port || !reader.end_seq()) return std::nullopt;
    saved.port = *port;
    return saved;
  }
  if (*first != '{') return std::nullopt;
  reader.bump();
  bool first_key = true;
  bool have_code = false;
  bool have_port = false;
  for (;;) {
    auto key = reader.map_next_key(first_key);
    if (!key) return std::nullopt;
    if (!*key) break;
    if (**key == "code") {
      // A repeated `code` or `port` refuses the whole record rather than letting the last one win;
      // members of other names are skipped.
      if (have_code) return std::nullopt;
      auto code = reader.read_string();
      if (!code) return std::nullopt;
      saved.code = std::string(*code);
      have_code = true;
    } else if (**key == "port") {
      if (have_port) return std::nullopt;
      const auto c = reader.peek_ws();
      if (!c || (*c != '-' && (*c < '0' || *c > '9'))) return std::nullopt;
      auto number = reader.read_number();
      if (!number) return std::nullopt;
      auto port = port_of(*number);
      if (!port) return std::nullopt;
      saved.port = *port;
      have_port = true;
    } else if (!reader.skip_value()) {
      return std::nullopt;
    }
  }
  // The flags are needed because `saved.port` starts at `kDefaultPort`: without them, a record
  // lacking its port would pass as one that names 7331.
  if (!have_code || !have_port) return std::nullopt;
  return saved;
}

}  // namespace

std::optional<std::filesystem::path> link_file_path() {
  auto folder = files::data_dir();
  if (!folder) return std::nullopt;
  return *folder / "link.json";
}

// Size and UTF-8 are checked before the reader sees the text, and `finish` after the record, so a
// valid record with more text behind it is refused too.
std::optional<Saved> Saved::parse(std::string_view text) {
  if (text.size() > kMaxFileBytes || !tovik_sf_core::utf8::is_valid(text)) return std::nullopt;
  tj::Reader reader(text);
  auto saved = read_record(reader);
  if (!saved || !reader.finish()) return std::nullopt;
  // Normalisation serves the length check alone: the code is returned as written, and a later
  // `save` keeps its spelling.
  if (crypto::normalize_code(saved->code).size() != kCodeLength) return std::nullopt;
  return saved;
}

std::optional<Saved> Saved::stored(const std::optional<std::filesystem::path>& file) {
  // A file that does not read, or is past its budget, is kept aside, so the next save does not
  // destroy what it held.
  return files::load(
      file, [](const std::string& text) { return parse(text); }, kMaxFileBytes);
}

// Fresh values are not stored here. A caller that means to keep the code must call `save`, or the
// next `load` draws another one.
Saved Saved::load(const std::optional<std::filesystem::path>& file) {
  if (auto saved = stored(file)) return std::move(*saved);
  return Saved{crypto::new_pairing_code(), kDefaultPort};
}

// The code goes through `append_string`, so a quote or backslash in it is escaped and the text
// stays valid JSON.
std::string Saved::to_text() const {
  std::string out = "{\n  \"code\": ";
  tj::append_string(out, code);
  out += ",\n  \"port\": ";
  out += std::to_string(port);
  out += "\n}";
  return out;
}

void Saved::save(const std::optional<std::filesystem::path>& file) const {
  if (!file) return;
  (void)files::write(*file, to_text());
}

namespace addr {
namespace {

bool usable(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    const std::uint32_t a = ntohl(v4.sin_addr.s_addr);
    return (a >> 24) != 127 && a != 0 && a != 0xffffffffu;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    return !IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  }
  return false;
}

}  // namespace

// Connecting a datagram socket makes the system choose a route and fix the socket's local address,
// which `getsockname` then reads back.
std::optional<sockaddr_storage> system_local_address(int family) {
  const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_storage local{};
  sockaddr_storage target{};
  socklen_t size = 0;
  // Documentation addresses that never answer: only the route the system picks for them matters.
  if (family == AF_INET) {
    auto& t = reinterpret_cast<sockaddr_in&>(target);
    t.sin_family = AF_INET;
    t.sin_port = htons(9);
    inet_pton(AF_INET, "203.0.113.1", &t.sin_addr);
    auto& l = reinterpret_cast<sockaddr_in&>(local);
    l.sin_family = AF_INET;
    size = sizeof(sockaddr_in);
  } else {
    auto& t = reinterpret_cast<sockaddr_in6&>(target);
    t.sin6_family = AF_INET6;
    t.sin6_port = htons(9);
    inet_pton(AF_INET6, "2001:db8::1", &t.sin6_addr);
    auto& l = reinterpret_cast<sockaddr_in6&>(local);
    l.sin6_family = AF_INET6;
    size = sizeof(sockaddr_in6);
  }
  // `local` holds just the family, so this binds to the unspecified address and a port of the
  // system's choice; the connect then settles the address.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), size) == 0;
  int rc = -1;
  // A connect interrupted by a signal is tried again; any other error ends the loop with `rc` not
  // 0. After a failed bind it does not run, and `rc` stays -1.
  while (ok && (rc = ::connect(fd, reinterpret_cast<sockaddr*>(&target), size)) != 0 && errno == EINTR) {
  }
  ok = ok && rc == 0;
  sockaddr_storage found{};
  socklen_t found_size = sizeof(found);
  // Each step runs only if those before it succeeded, and none returns early, so the one close
  // below serves success and failure alike.
  ok = ok && ::getsockname(fd, reinterpret_cast<sockaddr*>(&found), &found_size) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  return found;
}

// IPv6 is asked for only when IPv4 gave no usable address; a failed probe moves on to the next
// family instead of ending the search.
std::optional<std::string> lan_address(std::uint16_t port, const LocalAddressProbe& probe) {
  for (const int family : {AF_INET, AF_INET6}) {
    const auto found = probe(family);
    // The probe may be the caller's own, so its family is compared with the one asked for: the
    // casts below rely on that match.
    if (!found || found->ss_family != family || !usable(*found)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(*found).sin_addr, text, sizeof(text));
      return "http://" + std::string(text) + ":" + std::to_string(port);
    }
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(*found).sin6_addr, text, sizeof(text));
    // The brackets keep the colons inside an IPv6 address apart from the one before the port.
    return "http://[" + std::string(text) + "]:" + std::to_string(port);
  }
  return std::nullopt;
}

}  // namespace addr

// The port shown, alone and in the address, is the saved one, whether or not the server is
// running. `address` is null when no usable address is found, so the member is there either way.
dispatch::ReplyJson link_status(const Saved& saved, bool running, const addr::LocalAddressProbe& probe) {
  std::string grouped;
  // Steps by bytes through the code as stored: 16 bytes give four runs and three dashes, 10 bytes
  // give runs of 4, 4 and 2, and an empty code gives an empty string.
  for (std::size_t at = 0; at < saved.code.size(); at += 4) {
    if (at > 0) grouped += '-';
    // Each run on its own, so a character cut in two shows as U+FFFD, one for each broken piece.
    grouped += tovik_sf_core::utf8::lossy_utf8(std::string_view(saved.code).substr(at, 4));
  }
  dispatch::ReplyJson reply;
  reply["running"] = running;
  reply["port"] = saved.port;
  const auto address = addr::lan_address(saved.port, probe);
  reply["address"] = address ? dispatch::ReplyJson(*address) : dispatch::ReplyJson(nullptr);
  reply["code"] = grouped;
  return reply;
}

}  // namespace tovik_sf_lib::link
