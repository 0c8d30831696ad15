// The retention sweep's pruners on any file text: never crash, and what they write back reads as
// JSON again.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/runtime/retention.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace retention = tovik_sf_lib::retention;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cutoff = retention::Clock::time_point(std::chrono::seconds(1'700'000'000));
  for (const auto& pruned :
       {retention::pruned_history_text(text, cutoff), retention::pruned_analytics_text(text, cutoff)}) {
    if (pruned && nlohmann::json::parse(*pruned, nullptr, false).is_discarded()) std::abort();
  }
  (void)retention::parse_timestamp(text);
  return 0;
}
