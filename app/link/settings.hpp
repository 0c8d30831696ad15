#pragma once
// The link's settings (link.json: the pairing code and the port), the machine's LAN address and
// the reply of the four link commands.

#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch/command_context.hpp"

namespace tovik_sf_lib::link {

inline constexpr std::uint16_t kDefaultPort = 7331;

// <data folder>/link.json; none without a configuration folder.
std::optional<std::filesystem::path> link_file_path();

struct Saved {
  std::string code;  // as written in the file; its normalised form has 16 characters
  std::uint16_t port = kDefaultPort;

  // The stored values, or a fresh code and port 7331 when the file is missing or not the record
  // (which is then kept aside as "link.json.bad"). Nothing else is written.
  static Saved load(const std::optional<std::filesystem::path>& file = link_file_path());
  // The stored values alone: none where `load` would draw fresh ones.
  static std::optional<Saved> stored(const std::optional<std::filesystem::path>& file = link_file_path());
  // Writes link.json through the one file writer (0600 from creation, then renamed); a failure is
  // ignored, as the caller's reply shows what it meant to store.
  void save(const std::optional<std::filesystem::path>& file = link_file_path()) const;

  // The file's text (two-space indent, no line feed after the brace), and its reader.
  std::string to_text() const;
  static std::optional<Saved> parse(std::string_view text);
};

namespace addr {

// The local address the system would use to reach `target`, found by connecting a UDP socket (which
// sends nothing); none when that fails. Tests put their own in.
using LocalAddressProbe = std::function<std::optional<sockaddr_storage>(int family)>;
std::optional<sockaddr_storage> system_local_address(int family);

// "http://a.b.c.d:port" or "http://[v6]:port" for the first usable address (IPv4 first); none for
// loopback, unspecified or broadcast addresses.
std::optional<std::string> lan_address(std::uint16_t port,
                                       const LocalAddressProbe& probe = system_local_address);

}  // namespace addr

// The reply of link_start, link_stop, link_status and link_new_code, compact JSON with the members
// running, port, address and code in that order; the code cut into runs of four joined by "-".
dispatch::ReplyJson link_status(const Saved& saved, bool running,
                                const addr::LocalAddressProbe& probe = addr::system_local_address);

}  // namespace tovik_sf_lib::link
