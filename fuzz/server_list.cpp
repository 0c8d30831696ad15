// The sign-on service's server list and the move-date choice on outside text: never crashes, and
// a date far outside the clock's range never overflows.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/server_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovik_sf_core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto servers = sso::read_server_list(text);
  if (!servers) return 0;
  for (const auto& info : *servers) {
    (void)sso::chosen_host(info, clock::Clock::SystemTime{});
    (void)sso::chosen_host(info, clock::Clock::SystemTime::max());
  }
  return 0;
}
