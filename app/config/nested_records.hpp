#pragma once
// The small records that live in lists inside a bot configuration.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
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

// The records' fields as both configuration readers (text and value) take them: the array form by
// position, the object form by name. `members` ties a record's fields in that order; the readers
// choose a reader for each field by its type.
template <class Record>
struct RecordTable;

template <>
struct RecordTable<ActiveWindow> {
  static constexpr std::string_view kExpected = "struct ActiveWindow";
  static constexpr std::string_view kShort = "struct ActiveWindow with 3 elements";
  static constexpr std::array<std::string_view, 3> kNames = {"start_min", "end_min", "days"};
  // Every field must be given.
  static constexpr bool kRequired = true;
  static auto members(ActiveWindow& r) { return std::tie(r.start_min, r.end_min, r.days); }
};

template <>
struct RecordTable<ScheduleWindow> {
  static constexpr std::string_view kExpected = "struct ScheduleWindow";
  static constexpr std::string_view kShort = "";
  static constexpr std::array<std::string_view, 3> kNames = {"days", "start_min", "end_min"};
  static constexpr bool kRequired = false;
  static auto members(ScheduleWindow& r) { return std::tie(r.days, r.start_min, r.end_min); }
};

template <>
struct RecordTable<IdleOrderStep> {
  static constexpr std::string_view kExpected = "struct IdleOrderStep";
  static constexpr std::string_view kShort = "struct IdleOrderStep with 2 elements";
  static constexpr std::array<std::string_view, 2> kNames = {"building", "level"};
  static constexpr bool kRequired = true;
  static auto members(IdleOrderStep& r) { return std::tie(r.building, r.level); }
};

template <class Members, class Read, std::size_t... I>
auto read_record_member(Members& members, std::size_t field, Read& read, std::index_sequence<I...>) {
  decltype(read(std::get<0>(members))) result{};
  ((I == field ? (void)(result = read(std::get<I>(members))) : (void)0), ...);
  return result;
}

// Gives `read(member)` for the record's field at `field` (a position of its table).
template <class Record, class Read>
auto read_record_field(Record& out, std::size_t field, Read&& read) {
  auto members = RecordTable<Record>::members(out);
  return read_record_member(members, field, read,
                            std::make_index_sequence<std::tuple_size_v<decltype(members)>>{});
}

}  // namespace tovik_sf_lib::config
