#pragma once
// The guild fights' memory, shared by every bot and kept in the data folder: when each battle
// was first seen and the ready-ups of the last day.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"

namespace tovik_sf_lib::bot::guild_fights {

class GuildFightMemory {
 public:
  explicit GuildFightMemory(files::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

  std::optional<std::filesystem::path> guild_fights_path() const;
  // When the battle was first seen (now, and saved, for a battle not seen before) and whether this
  // call saw it first.
  std::pair<std::int64_t, bool> guild_fight_first_seen(std::string_view key, std::int64_t now);
  // True while the character readied up for the battle within the last day.
  bool guild_fight_memory(std::string_view key, std::int64_t now);
  // The ready-up, saved. A battle not seen before counts as first seen now, so the line that
  // carries the ready-up reaches the file.
  void remember_guild_fight(std::string_view key, std::int64_t now);

 private:
  void load_once(std::int64_t now);
  void save();
  std::string lines_locked();  // under both locks

  files::DataFolder data_folder_;
  std::mutex loader_mutex_;
  bool loaded_ = false;
  std::mutex first_seen_mutex_;
  std::map<std::string, std::int64_t, std::less<>> first_seen_;
  std::mutex joined_mutex_;
  std::map<std::string, std::int64_t, std::less<>> joined_;
  bool odd_key_warned_ = false;  // under both locks
  files::LatestWrite writes_;
};

}  // namespace tovik_sf_lib::bot::guild_fights
