#pragma once
// Text forms that logs and the account overview show: the task-points plan, attribute names, and the
// rows and names of guild members, mounts and ranks.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/command/arguments.hpp"

namespace tovik_sf_core::gamestate {
struct CurrentAction;
}

namespace tovik_sf_lib::bot::text_forms {

using tovik_sf_core::command::AttributeType;

// The task-points planner's verdict on the current event's task list.
enum class TaskPlanState : std::uint8_t { Off = 0, NoEvent = 1, Done = 2, Working = 3, Unreachable = 4 };

std::string_view task_plan_state_text(TaskPlanState state);

// What the planner hands over for the label.
struct TaskPlanSummary {
  std::vector<std::string> notes;
  std::uint32_t points = 0;
  std::uint32_t goal = 0;
  TaskPlanState state = TaskPlanState::Off;
};

// "{state}, {points} of {goal} points: {notes joined by "; "}".
std::string task_label(const TaskPlanSummary& plan);

// The character's current action as debug lines show it: "Idle",
// "Quest { quest_idx: 1, busy_until: 2026-12-18T12:10:00 }", "Unknown(None)" ...
std::string current_action_debug(const tovik_sf_core::gamestate::CurrentAction& action);

// "Strength" .. "Luck"; empty for a value outside 1-5.
std::string_view attribute_text(AttributeType attribute);
// "None" or "Some(Strength)".
std::string attribute_debug(std::optional<AttributeType> attribute);
// The multi-line form: "Some(\n    Strength,\n)".
std::string attribute_debug_pretty(std::optional<AttributeType> attribute);

// Lookups by the game's values; empty text for a value outside the tables.
std::string_view mount_text(std::uint8_t mount);            // 1 "Cow" .. 4 "Dragon"
std::string_view guild_rank_text(std::uint8_t rank);        // 1 "Leader" .. 4 "Invited"
std::string_view battles_joined_text(std::uint8_t joined);  // 1 "Defense", 10 "Attack", 11 "Both"

struct GuildMemberRow {
  std::string name;
  std::string guild_rank;
  std::optional<std::string> battles_joined;
  std::optional<std::chrono::local_seconds> last_online;
  std::uint16_t level = 0;
  std::uint16_t treasure_skill = 0;
  std::uint16_t instructor_skill = 0;
  std::uint16_t guild_pet_lvl = 0;
  bool portal_fought = false;
  std::uint8_t knights = 0;

  bool operator==(const GuildMemberRow&) const = default;
};

namespace detail {
// A rank or battles value as its number, whether the game state keeps it as a number, an enumeration
// or an optional enumeration (absent: 0).
template <typename T>
std::uint8_t value_of(const T& value) {
  if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return static_cast<std::uint8_t>(value);
  } else {
    return value ? static_cast<std::uint8_t>(*value) : 0;
  }
}
}  // namespace detail

// One row per member with a name, in the list's order. `Member`: the game state's guild member
// record (name, guild_rank, battles_joined, last_online, level, treasure_skill, instructor_skill,
// guild_pet_lvl, portal_fought, knights).
template <typename Members>
std::vector<GuildMemberRow> guild_member_rows(const Members& members) {
  std::vector<GuildMemberRow> rows;
  for (const auto& member : members) {
    if (member.name.empty()) continue;
    GuildMemberRow row;
    row.name = member.name;
    row.guild_rank = std::string(guild_rank_text(detail::value_of(member.guild_rank)));
    if (auto joined = detail::value_of(member.battles_joined); joined != 0) {
      row.battles_joined = std::string(battles_joined_text(joined));
    }
    if (member.last_online) row.last_online = std::chrono::local_seconds(*member.last_online);
    row.level = member.level;
    row.treasure_skill = member.treasure_skill;
    row.instructor_skill = member.instructor_skill;
    row.guild_pet_lvl = member.guild_pet_lvl;
    row.portal_fought = member.portal_fought.has_value();
    row.knights = member.knights;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tovik_sf_lib::bot::text_forms
