/*
 * Keeps one JSON file of totals and timed snapshots for each pair of server and name. A snapshot
 * is first added in memory, saving writes the data out and loading reads it back, and both take
 * the same lock on the file. One macro list drives both directions, so a total added to it is
 * written and read under its own name.
 */
#include "app/bot/analytics.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "app/bot/file_names.hpp"
#include "app/file_lock.hpp"
#include "app/runtime_limits.hpp"

namespace tovik_sf_lib::bot::analytics {

namespace {

std::string utc_text(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the two offsets; fractions of a second are
  // not kept.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// clang-format off
#define TSF_ANALYTICS_TOTALS(X) \
  X(arena_wins) X(arena_losses) X(total_scrapbook_wins) X(total_scrapbook_losses) \
  X(total_scrapbook_items_gained) X(dungeon_wins) X(dungeon_losses) X(quests_completed) \
  X(total_runtime_secs)
// clang-format on

}  // namespace

void AnalyticsData::record(const StatSnapshot& s) {
  snapshots.push_back({{"timestamp", utc_text(s.timestamp)},
                       {"level", s.level},
                       {"experience", s.experience},
                       {"next_level_xp", s.next_level_xp},
                       {"silver", s.silver},
                       {"mushrooms", s.mushrooms},
                       {"honor", s.honor},
                       {"rank", s.rank},
                       {"armor", s.armor}});
  // A limit of 0 counts as 1, so the newest snapshot survives. Over the cap the oldest go from the
  // front: 503 with a cap of 500 lose three.
  const std::size_t cap = std::max<std::uint32_t>(runtime_limits::analytics_max_snapshots.load(), 1);
  if (snapshots.size() > cap)
    snapshots.erase(snapshots.begin(), snapshots.begin() + (snapshots.size() - cap));
}

std::filesystem::path path(const std::filesystem::path& folder, std::string_view server,
                           std::string_view name) {
  return folder / (file_names::encode(std::string(server) + "|" + std::string(name)) + ".json");
}

AnalyticsData load(const std::filesystem::path& folder, std::string_view server, std::string_view name) {
  AnalyticsData data;
  const auto file = path(folder, server, name);
  file_lock::FileLock lock(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) return data;
  std::stringstream text;
  text << in.rdbuf();
  // Parses without exceptions: broken text gives a discarded value and, like a missing file,
  // returns the defaults.
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return data;
// A total that is absent, negative or not a whole number is passed over and keeps its default.
#define TSF_READ(field)                                                          \
  if (auto it = json.find(#field); it != json.end() && it->is_number_unsigned()) \
    data.field = it->get<std::uint64_t>();
  TSF_ANALYTICS_TOTALS(TSF_READ)
#undef TSF_READ
  if (auto it = json.find("snapshots"); it != json.end() && it->is_array()) data.snapshots = *it;
  return data;
}

bool save(const std::filesystem::path& folder, std::string_view server, std::string_view name,
          const AnalyticsData& data) {
  // Switched-off history counts as success, with nothing written and an existing file left as it
  // is.
  if (!runtime_limits::keep_history.load()) return true;
  nlohmann::ordered_json json;
#define TSF_WRITE(field) json[#field] = data.field;
  TSF_ANALYTICS_TOTALS(TSF_WRITE)
#undef TSF_WRITE
  json["snapshots"] = data.snapshots;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto file = path(folder, server, name);
  file_lock::FileLock lock(file);
  return file_lock::replace_file(file, json.dump(2));
}

}  // namespace tovik_sf_lib::bot::analytics
