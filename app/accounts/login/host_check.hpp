#pragma once
// The look-up that tells an unknown host name from a game server that does not answer, which a
// failed direct login reports as two different causes.

#include <functional>
#include <string>

namespace tovik_sf_lib::login::testing {
// Replaces the look-up (none: the system's resolver again).
void set_host_check(std::function<bool(const std::string&)> check);
}  // namespace tovik_sf_lib::login::testing
