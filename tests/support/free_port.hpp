#pragma once
// A loopback port for a helper program that takes its port on the command line.

#include <cstdint>

namespace tovik_sf_test {

// A port on 127.0.0.1 that was free a moment ago; 0 when none could be had.
std::uint16_t free_loopback_port();

}  // namespace tovik_sf_test
