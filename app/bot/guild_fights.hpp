#pragma once
// The guild-fight memory that the guild activity and the interface's guild buttons share: when the
// bot first saw each announced guild battle, and when the character readied up for it. Both maps are
// kept in guild_fights.txt ("{key}|{first seen}|{joined or -}" per line, stamps in seconds since
// 1970) and forget entries after a day.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/state_file.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::guild_fights {

inline constexpr std::int64_t kGuildFightMemorySecs = 86'400;
inline constexpr char kGuildFightsFileName[] = "guild_fights.txt";
// A longer file is kept aside unread (the memory starts empty).
inline constexpr std::size_t kMaxGuildFightsFileBytes = std::size_t{4} << 20;

struct GuildFightLine {
  std::string key;
  std::int64_t first_seen = 0;
  std::optional<std::int64_t> joined;
  bool operator==(const GuildFightLine&) const = default;
};
// The file's readable lines, in file order; unreadable ones are left out.
std::vector<GuildFightLine> parse_guild_fights(std::string_view text);

class GuildFightMemory {
 public:
  explicit GuildFightMemory(state_file::DataFolder data_folder) : data_folder_(std::move(data_folder)) {}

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

  state_file::DataFolder data_folder_;
  std::mutex loader_mutex_;
  bool loaded_ = false;
  std::mutex first_seen_mutex_;
  std::map<std::string, std::int64_t, std::less<>> first_seen_;
  std::mutex joined_mutex_;
  std::map<std::string, std::int64_t, std::less<>> joined_;
  bool odd_key_warned_ = false;  // under both locks
};

// True when the server family lets member portal dates count and the character's own member entry
// (its name byte for byte) carries a portal fight on now's local date.
bool member_day_matches(const tovik_sf_core::gamestate::GameState& state, std::string_view server_url,
                        tovik_sf_core::LocalDateTime now);

// "{character key}|{attack or defense}|{battle stamp}".
std::string guild_fight_key(std::string_view character_key, bool attack, std::int64_t battle_stamp);

}  // namespace tovik_sf_lib::bot::guild_fights
