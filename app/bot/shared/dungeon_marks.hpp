#pragma once
// The Dungeon module's shared marks: the portal day marks, the refusal marks and the park of
// each character.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/bot/registries/unread_hold.hpp"
#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::dungeon {

using LocalDate = std::chrono::local_days;

// The portal day marks, the hour-long refusal marks and the 900-second park, per character.
class DungeonMarks {
 public:
  explicit DungeonMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // `refused`: the server refused the portal at `level` (it is tried again after a level-up); else
  // the portal is done for the day.
  void mark_portal(std::string_view key, LocalDate today, bool refused, std::uint16_t level);
  // Also true while an answer that could not be read holds the portal back (hold_portal).
  bool portal_marked_today(std::string_view key, LocalDate today, std::uint16_t level) const;
  // An answer to the portal that could not be read: the portal waits (UnreadHold); a mark or another
  // day ends the hold.
  std::chrono::seconds hold_portal(std::string_view key, LocalDate today);

  void mark_dungeon_refused(std::string_view character_key, std::string_view label);
  bool dungeon_refused_recently(std::string_view character_key, std::string_view label) const;

  void set_dungeon_park(std::string_view character_key, std::uint16_t level, std::uint64_t open_count);
  bool dungeon_parked(std::string_view character_key, std::uint16_t level, std::uint64_t open_count) const;
  // Removes only the park; `clear_dungeon_park` also ends the quest module's wait.
  void remove_park(std::string_view character_key);

 private:
  struct PortalMark {
    LocalDate day{};
    bool refused = false;
    std::uint16_t level = 0;
  };
  struct Park {
    std::chrono::steady_clock::time_point at{};
    std::uint64_t open_count = 0;
    std::uint16_t level = 0;
  };
  bool younger_than(std::chrono::steady_clock::time_point at, std::chrono::seconds window) const;

  const tovik_sf_core::clock::Clock& clock_;
  // Each bot reads its portal and park marks every cycle; they are written far more rarely.
  mutable std::shared_mutex portal_mutex_;
  std::unordered_map<std::string, PortalMark> portals_;
  std::unordered_map<std::string, UnreadHold> portal_holds_;
  // Sharded by the character key: each candidate of every run asks here.
  mutable tovik_sf_core::KeyedShards<std::chrono::steady_clock::time_point> refusals_;
  mutable std::shared_mutex park_mutex_;
  std::unordered_map<std::string, Park> parks_;
};

}  // namespace tovik_sf_lib::bot::dungeon
