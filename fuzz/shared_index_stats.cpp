// The shared index's statistics answer on outside text: never crashes, and what it reads names
// every server row it was given.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/commands/analytics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace analytics = tovik_sf_lib::commands::analytics;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stats = analytics::parse_shared_index_stats(text)) {
    if (stats->servers.size() > size) std::abort();
  }
  return 0;
}
