#pragma once
// The least of a character's statistics record that the cycle loop keeps: the run's totals and the
// statistics snapshots, saved under the file's shared lock by an atomic replace (and only while
// history is kept), so a retention pass never loses what the loop adds.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::bot::analytics {

struct StatSnapshot {
  std::chrono::system_clock::time_point timestamp;
  std::uint16_t level = 0;
  std::uint64_t experience = 0;
  std::uint64_t next_level_xp = 0;
  std::int64_t silver = 0;
  std::uint32_t mushrooms = 0;
  std::uint32_t honor = 0;
  std::uint32_t rank = 0;
  std::uint64_t armor = 0;
};

struct AnalyticsData {
  std::uint64_t arena_wins = 0;
  std::uint64_t arena_losses = 0;
  std::uint64_t total_scrapbook_wins = 0;
  std::uint64_t total_scrapbook_losses = 0;
  std::uint64_t total_scrapbook_items_gained = 0;
  std::uint64_t dungeon_wins = 0;
  std::uint64_t dungeon_losses = 0;
  std::uint64_t quests_completed = 0;
  std::uint64_t total_runtime_secs = 0;
  nlohmann::json snapshots = nlohmann::json::array();

  // Appends a snapshot; the oldest go beyond the analytics_max_snapshots cell.
  void record(const StatSnapshot& snapshot);
};

// <folder>/<encoded character key>.json
std::filesystem::path path(const std::filesystem::path& folder, std::string_view server,
                           std::string_view name);
// The stored record, or a fresh one.
AnalyticsData load(const std::filesystem::path& folder, std::string_view server, std::string_view name);
// Nothing is written while history is not kept. False when writing failed.
bool save(const std::filesystem::path& folder, std::string_view server, std::string_view name,
          const AnalyticsData& data);

}  // namespace tovik_sf_lib::bot::analytics
