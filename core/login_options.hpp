#pragma once
// The connection options of one login, copied whole into every session and sign-on account made
// with them.

#include <cstdint>
#include <optional>
#include <string>

namespace tovik_sf_core {

struct LoginOptions {
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy;
  // Used only with `proxy`.
  std::optional<std::string> proxy_user;
  std::optional<std::string> proxy_password;
  std::uint32_t expected_server_version = 2022;
  bool error_on_unsupported_version = false;

  bool operator==(const LoginOptions&) const = default;
};

}  // namespace tovik_sf_core
