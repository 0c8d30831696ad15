// The retention sweep's pruners on any file text: never crash, what they write back reads as JSON
// again, and it is byte for byte what the ordered tree gave after a parse and a compact dump (the
// files' form of every earlier version), key order and repeated keys included.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/analytics/analytics.hpp"
#include "app/runtime/retention.hpp"
#include "core/json/reader.hpp"

namespace {

namespace retention = tovik_sf_lib::retention;
using Json = nlohmann::ordered_json;

// The list without the records older than the cutoff, through the ordered tree.
std::optional<Json> tree_pruned(const Json& list, retention::Clock::time_point cutoff) {
  if (!list.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const auto& item : list) {
    if (!item.is_object()) return std::nullopt;
    const auto stamp = item.find("timestamp");
    if (stamp == item.end() || !stamp->is_string()) return std::nullopt;
    const auto when = retention::parse_timestamp(stamp->get_ref<const std::string&>());
    if (!when) return std::nullopt;
    if (*when >= cutoff) kept.push_back(item);
  }
  if (kept.size() == list.size()) return std::nullopt;
  return kept;
}

std::optional<std::string> tree_history(std::string_view text, retention::Clock::time_point cutoff) {
  if (!tovik_sf_core::json::validate(text)) return std::nullopt;
  const Json list = Json::parse(text, nullptr, false);
  if (list.is_discarded()) return std::nullopt;
  const auto kept = tree_pruned(list, cutoff);
  if (!kept) return std::nullopt;
  return kept->dump();
}

std::optional<std::string> tree_statistics(std::string_view text, retention::Clock::time_point cutoff) {
  if (!tovik_sf_core::json::validate(text)) return std::nullopt;
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  const auto snapshots = record.find("snapshots");
  if (snapshots == record.end()) return std::nullopt;
  auto kept = tree_pruned(*snapshots, cutoff);
  if (!kept) return std::nullopt;
  *snapshots = std::move(*kept);
  return record.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cutoff = retention::Clock::time_point(std::chrono::seconds(1'700'000'000));
  const auto history = retention::pruned_history_text(text, cutoff);
  const auto statistics = retention::pruned_analytics_text(text, cutoff);
  for (const auto& pruned : {history, statistics}) {
    if (pruned && nlohmann::json::parse(*pruned, nullptr, false).is_discarded()) std::abort();
  }
  if (history != tree_history(text, cutoff)) std::abort();
  // A record the statistics store reads is written as the store writes it, not as the tree does.
  if (!tovik_sf_lib::analytics::AnalyticsData::read(text) && statistics != tree_statistics(text, cutoff))
    std::abort();
  (void)retention::parse_timestamp(text);
  return 0;
}
