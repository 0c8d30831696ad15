#pragma once
// The small per-character records of the tavern day, shared by every bot of the process: the task
// chests' bonus beer, what beer costs (kept in beer_cost.txt and belt_beer_costs.txt), the thirst
// mark an expedition passed, the quest run's hold-backs, the city guard's requests and refusals,
// the quest locations visited today and failed hourglass skips. Each map has its own mutex, held
// for one lookup or change.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/bot/registries/local_day.hpp"
#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::tavern_marks {

using local_day::Day;
using Steady = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kShiftRequestLife{7'200};
inline constexpr std::chrono::seconds kTownWatchClosedWait{21'600};
inline constexpr std::chrono::seconds kHourglassSkipWait{3'600};
inline constexpr std::chrono::seconds kHoldBack{180};

// One line of beer_cost.txt: "{day}|{character key}|free" or "...|costs".
struct BeerCostLine {
  Day day;
  std::string key;
  bool free = false;
};
// Split at the first and the last "|"; none without two of them or with an unreadable day.
std::optional<BeerCostLine> parse_beer_cost_line(std::string_view line);

class TavernMarks {
 public:
  TavernMarks(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
              const date::time_zone* zone = nullptr)
      : clock_(clock), data_folder_(std::move(data_folder)), zone_(zone) {}

  Day today() const;

  // Bonus beer of today's task chests.
  void add_task_bonus_beer(std::string_view key, std::uint32_t count);
  std::uint32_t task_bonus_beer_today(std::string_view key);

  // What beer costs: today's result per character, and the characters whose belt beer cost.
  bool beer_known_free_today(std::string_view key);
  bool beer_known_cost_today(std::string_view key);
  bool beer_cost_known_today(std::string_view key);
  bool belt_beer_known_to_cost(std::string_view key);
  void record_beer_cost(std::string_view key, std::uint32_t cost, bool belt_attempt);
  void record_belt_beer_cost(std::string_view key);
  std::optional<std::filesystem::path> beer_cost_path() const;
  std::optional<std::filesystem::path> belt_beer_costs_path() const;

  // The thirst mark (minutes) that a started expedition passes, until the run that collects it.
  void set_thirst_mark_pending(std::string_view key, std::uint32_t minutes);
  std::optional<std::uint32_t> take_thirst_mark_pending(std::string_view key);

  // The quest run's hold-backs for a free arena or dungeon fight.
  bool quest_waits_for_arena(std::string_view key, std::uint8_t fights_for_xp);
  void clear_arena_wait(std::string_view key);
  bool quest_waits_for_dungeon(std::string_view key);
  // The dungeon module calls this once it has chosen a dungeon.
  void clear_dungeon_wait(std::string_view key);

  // Why the quest run waits in this cycle; the engine takes it for the cycle's closing task text.
  void note_quest_wait(std::string_view key, std::string text);
  std::optional<std::string> take_quest_wait(std::string_view key);

  // Shifts asked for by hand (1-10 h), valid for 7200 s.
  void request_shift_by_hand(std::string_view key, std::uint8_t hours);
  std::optional<std::uint8_t> valid_shift_request(std::string_view key);
  void clear_city_guard_request(std::string_view key);
  void mark_town_watch_closed(std::string_view key);
  bool town_watch_closed_recently(std::string_view key);

  // Quest locations visited today, and failed hourglass skips.
  void mark_location_visited(std::string_view key, std::uint8_t location);
  std::set<std::uint8_t> visited_locations_today(std::string_view key);
  void mark_hourglass_skip_failed(std::string_view key);
  bool hourglass_skip_failed_recently(std::string_view key);

  // Stores the event plan's signature; true when it differs from the last one (or is the first).
  bool plan_signature_changed(std::string_view key, std::string_view signature);

 private:
  bool younger_than(const std::unordered_map<std::string, Steady>& marks, std::string_view key,
                    std::chrono::seconds age) const;
  void load_beer_costs();
  void load_belt_beer_costs();
  // The files' texts, made under their locks and written after them (every bot writes here).
  std::optional<files::LatestWrite::Due> beer_costs_due_locked(Day today);
  std::optional<files::LatestWrite::Due> belt_beer_costs_due_locked();

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  const date::time_zone* zone_;

  std::mutex bonus_mutex_;
  std::unordered_map<std::string, std::pair<Day, std::uint32_t>> bonus_beer_;

  std::mutex beer_loaded_mutex_;
  bool beer_loaded_ = false;
  std::shared_mutex beer_mutex_;                            // read by every bot each cycle
  std::map<std::string, std::pair<Day, bool>> beer_costs_;  // key -> (day, free)
  files::LatestWrite beer_writes_;
  std::mutex belt_loaded_mutex_;
  bool belt_loaded_ = false;
  std::mutex belt_mutex_;
  std::set<std::string> belt_costs_;
  files::LatestWrite belt_writes_;

  std::mutex thirst_mutex_;
  std::unordered_map<std::string, std::uint32_t> thirst_pending_;

  // What holds a character's quest back, by character in shards: every bot asks each cycle.
  struct QuestWaits {
    std::optional<std::pair<std::uint8_t, Steady>> arena;
    std::optional<Steady> dungeon;
    std::optional<std::string> note;
  };
  tovik_sf_core::KeyedShards<QuestWaits> waits_;

  std::shared_mutex guard_mutex_;  // read by every bot each cycle
  std::unordered_map<std::string, std::pair<std::uint8_t, Steady>> shift_requests_;
  std::unordered_map<std::string, Steady> town_watch_closed_;

  std::mutex visit_mutex_;
  std::unordered_map<std::string, std::pair<Day, std::set<std::uint8_t>>> visited_;
  std::unordered_map<std::string, Steady> hourglass_failed_;

  std::mutex plan_mutex_;
  std::unordered_map<std::string, std::string> plan_signatures_;
};

}  // namespace tovik_sf_lib::bot::tavern_marks

// The tavern module's own memories, shared by every bot.
namespace tovik_sf_lib::bot::tavern {

// The calendar a character last chose to leave uncollected, and the local day it did so.
struct CalendarLeft {
  std::uint64_t fingerprint = 0;
  std::int64_t day = 0;
};

// The tavern's memories of every character: servers that keep their inbox, the last gamble, the
// calendar left and the day a calendar without a next time was looked at. Each map has its mutex.
class TavernChores {
 public:
  explicit TavernChores(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  bool inbox_kept(std::string_view key) const;
  void mark_inbox_kept(std::string_view key);
  // Stamps now and passes when the key has no stamp or one more than 299 s old.
  bool gamble_gate(std::string_view key);
  // Whether gamble_gate would pass now, stamping nothing: a gamble the wait holds back uses no gate.
  bool gamble_gate_open(std::string_view key) const;
  // False when the key was already looked at on `day`; otherwise stores the day.
  bool calendar_first_check_today(std::string_view key, std::int64_t day);

  // The whole calendar decision runs under this lock, so two bots of one key cannot interleave.
  std::unique_lock<std::mutex> lock_calendar_left() { return std::unique_lock(left_mutex_); }
  // Callers hold `lock_calendar_left`.
  std::optional<CalendarLeft> calendar_left_locked(std::string_view key) const;
  void set_calendar_left_locked(std::string_view key, CalendarLeft left);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  mutable std::mutex inbox_mutex_;
  std::set<std::string, std::less<>> inbox_kept_;
  mutable std::mutex gamble_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> gamble_times_;
  // Every bot asks each cycle: sharded by character.
  tovik_sf_core::KeyedShards<std::int64_t> calendar_checked_;
  std::mutex left_mutex_;
  std::map<std::string, CalendarLeft, std::less<>> calendar_left_;
};

}  // namespace tovik_sf_lib::bot::tavern
