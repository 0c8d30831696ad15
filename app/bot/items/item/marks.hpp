#pragma once
// The item modules' process-wide memories, each behind its own mutex and never written to a file:
// the sales the server refused, the gem extractions tried, the simulator's equipping verdicts and
// the item-model sample's rotation.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::item {

inline constexpr std::chrono::seconds kRefusedSaleFor{3'600};
inline constexpr std::chrono::seconds kExtractRetryAfter{3'600};
inline constexpr std::chrono::seconds kExtractForgetAfter{86'400};
inline constexpr std::chrono::seconds kExtractGiveUpAfter{1'800};
inline constexpr std::uint32_t kExtractGiveUpTries = 3;
inline constexpr std::chrono::seconds kSimMemoFor{3'600};
inline constexpr std::size_t kSimMemoMaxEntries = 1024;

// The simulator's verdict on one setup of worn gear and candidates.
struct SimVerdict {
  std::optional<std::vector<std::size_t>> tied;  // fighter indexes, none when nobody was measured
  std::size_t chosen = 0;
  double chosen_ratio = 0;
};

class ItemMemory {
 public:
  explicit ItemMemory(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // "{character key}|{item ident}": refused less than an hour ago (or at a time after now).
  bool refused_recently(std::string_view key);
  // Drops every refusal an hour old or older, then stores this one.
  void record_refused_sale(std::string_view key);

  // An extraction of this item was tried less than an hour ago.
  bool extract_tried_recently(std::string_view key);
  // Drops attempts a day old or older, then counts this one.
  void record_extract_attempt(std::string_view key);
  // Three or more attempts, the last at least half an hour ago (one stamped after now has not).
  bool extract_given_up(std::string_view key);

  std::optional<SimVerdict> sim_verdict(std::uint64_t setup);
  // Drops verdicts an hour old or older; stores nothing while more than 1023 remain.
  void store_sim_verdict(std::uint64_t setup, SimVerdict verdict);

  // The character's rotation counter, then one more.
  std::uint64_t next_sample(std::string_view character_key);

 private:
  using Steady = tovik_sf_core::clock::Clock::SteadyTime;
  // Younger than `window`, or stamped after now (the clock went back).
  bool memory_fresh(Steady at, std::chrono::seconds window) const;

  const tovik_sf_core::clock::Clock& clock_;
  // Sharded by the character key: the planner asks here several times a cycle for every bot.
  tovik_sf_core::KeyedShards<Steady> refused_;
  std::mutex extract_mutex_;
  std::map<std::string, std::pair<Steady, std::uint32_t>, std::less<>> extracts_;
  std::mutex memo_mutex_;
  std::unordered_map<std::uint64_t, std::pair<Steady, SimVerdict>> memo_;
  std::mutex rotation_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> rotation_;
};

}  // namespace tovik_sf_lib::bot::item
