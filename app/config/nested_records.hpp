#pragma once
// The small records that live in lists inside a bot configuration.

#include <cstdint>
#include <string>
#include <vector>

#include "app/config/settings_enums.hpp"

namespace tovik_sf_lib::config {

// A daily window of active hours on the weekdays of a bit mask (bit 0 Monday, 0 = every day).
struct ActiveWindow {
  std::uint16_t start_min = 0;
  std::uint16_t end_min = 0;  // exclusive
  std::uint8_t days = 0;

  bool operator==(const ActiveWindow&) const = default;
};

// A play window; the part after midnight belongs to the day the window opened on.
struct ScheduleWindow {
  std::vector<std::uint8_t> days;  // 0 Monday .. 6 Sunday
  std::uint16_t start_min = 0;
  std::uint16_t end_min = 0;  // exclusive; equal to start_min means a whole day

  bool operator==(const ScheduleWindow&) const = default;
};

// One step of the user's own building order of the idle game.
struct IdleOrderStep {
  std::string building;
  std::uint32_t level = 0;

  bool operator==(const IdleOrderStep&) const = default;
};

// One arrow of the whiteboard: `to` runs right after `from`.
struct WhiteboardLink {
  ModuleId from = ModuleId::None;
  ModuleId to = ModuleId::None;

  bool operator==(const WhiteboardLink&) const = default;
};

// Whether a window holds at minute `minute` (0-1439) of local weekday `weekday` (0 Monday).
bool active_window_holds(const ActiveWindow& window, int minute, int weekday);
bool schedule_window_holds(const ScheduleWindow& window, int minute, int weekday);

}  // namespace tovik_sf_lib::config
