// The statistics and fight-history readers on file text: never crash, and what they read writes
// back to text that reads as the same records.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/analytics/analytics.hpp"
#include "app/battle_history/battle_history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace analytics = tovik_sf_lib::analytics;
  namespace history = tovik_sf_lib::battle_history;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stats = analytics::AnalyticsData::read(text)) {
    const auto again = analytics::AnalyticsData::read(stats->serialize());
    if (!again || again->serialize() != stats->serialize()) std::abort();
  }
  if (auto records = history::BattleRecord::deserialize(text)) {
    const auto written = history::BattleRecord::serialize(*records);
    const auto again = history::BattleRecord::deserialize(written);
    if (!again || *again != *records) std::abort();
  }
  return 0;
}
