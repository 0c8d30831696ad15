#pragma once
// Day marks and day counters, reckoned in the machine's local calendar day. Marks ("the wheel is
// finished today") live in memory only; counters ("shop refreshes today") are kept in
// tageszaehler.json so a restart during the day does not reset them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/unread_hold.hpp"
#include "app/files/latest_write.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::day_marks {

// One registry of day marks: key -> the local date it was marked on.
class DayMarkRegistry {
 public:
  // `zone`: the time zone of "today"; the machine's when null.
  explicit DayMarkRegistry(const tovik_sf_core::clock::Clock& clock, const date::time_zone* zone = nullptr)
      : clock_(clock), zone_(zone) {}

  bool marked_today(std::string_view key);
  void mark_today(std::string_view key);
  // A mark that holds only while `note` stays what it was marked with: what the mark was made on.
  bool marked_today(std::string_view key, std::string_view note);
  void mark_today(std::string_view key, std::string_view note);

 private:
  struct Mark {
    local_day::Day day;
    std::string note;
  };
  const tovik_sf_core::clock::Clock& clock_;
  const date::time_zone* zone_;
  tovik_sf_core::KeyedShards<Mark> marks_;
};

// The two instances, keyed by the character key.
class DayMarks {
 public:
  explicit DayMarks(const tovik_sf_core::clock::Clock& clock, const date::time_zone* zone = nullptr)
      : clock_(clock), zone_(zone), done_(clock, zone), spun_out_(clock, zone), unchanged_(clock, zone) {}

  // The Wheel of Fortune is finished for today.
  bool done_today(std::string_view key) { return done_.marked_today(key); }
  void mark_done_today(std::string_view key) { done_.mark_today(key); }
  // No (free) wheel turns are left today.
  bool spun_out_today(std::string_view key) { return spun_out_.marked_today(key); }
  void mark_spun_out_today(std::string_view key) { spun_out_.mark_today(key); }
  // An action whose answer left as it was the state that made the bot send it, under
  // "{character key}|{action}" with that state written as text: the action waits while the state
  // still reads the same today.
  bool answer_left_unchanged(std::string_view key, std::string_view state) {
    return unchanged_.marked_today(key, state);
  }
  void mark_answer_left_unchanged(std::string_view key, std::string_view state) {
    unchanged_.mark_today(key, state);
  }
  // An action whose answer could not be read, under the same key: it waits (UnreadHold) while this
  // is true; a readable answer ends the hold.
  bool unreadable_held(std::string_view key);
  // Starts or lengthens the hold; gives its length.
  std::chrono::seconds hold_unreadable(std::string_view key);
  void release_unreadable(std::string_view key);

 private:
  std::chrono::days today() const;

  const tovik_sf_core::clock::Clock& clock_;
  const date::time_zone* zone_;
  DayMarkRegistry done_;
  DayMarkRegistry spun_out_;
  DayMarkRegistry unchanged_;
  tovik_sf_core::KeyedShards<UnreadHold> unreadable_;
};

// "{counter}|{character key}" -> (day "%Y-%m-%d", count).
using CounterMap = std::map<std::string, std::pair<std::string, std::uint32_t>>;

class DayCounters {
 public:
  DayCounters(const tovik_sf_core::clock::Clock& clock, files::DataFolder data_folder,
              const date::time_zone* zone = nullptr)
      : clock_(clock), data_folder_(std::move(data_folder)), zone_(zone) {}

  // Today's count; 0 when the counter has none for today.
  std::uint32_t day_counter_get(std::string_view counter, std::string_view character_key);
  // Adds to today's count (capped at 4294967295), drops every entry of another day, saves the file,
  // and gives the new count.
  std::uint32_t day_counter_increment(std::string_view counter, std::string_view character_key,
                                      std::uint32_t amount);

  std::optional<std::filesystem::path> day_counter_path() const;

 private:
  void load_once_locked();

  const tovik_sf_core::clock::Clock& clock_;
  files::DataFolder data_folder_;
  const date::time_zone* zone_;
  std::mutex mutex_;
  bool loaded_ = false;
  CounterMap counters_;
  // Every bot counts here: the file is written after the lock is released.
  files::LatestWrite writes_;
};

// The file: one object without white space, members in key order, each [day, count].
std::string serialise(const CounterMap& counters);
std::optional<CounterMap> parse(std::string_view text);

}  // namespace tovik_sf_lib::bot::day_marks
