/*
 * Keeps per-key facts that are good for one local calendar day. A mark stores the date it was made
 * on and a query compares that with the current date, so marks lapse at local midnight without any
 * clean-up. Counters work the same way with the date as text; they are loaded from their file at
 * first use, and each increment saves them again when there is a data folder. Marks and holds are
 * locked by shard, the counters by one mutex that is released before the file is written.
 */
#include "app/bot/registries/day_marks.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/files/json_write.hpp"
#include "app/files/strict_read.hpp"
#include "core/json/append_string.hpp"

namespace tovik_sf_lib::bot::day_marks {
namespace json = tovik_sf_core::json;

bool DayMarkRegistry::marked_today(std::string_view key) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  auto it = shard.map.find(key);
  // The note is not compared here, so a mark made with a note counts as well.
  return it != shard.map.end() && it->second.day == today;
}

void DayMarkRegistry::mark_today(std::string_view key) {
  // A key has one mark, so this also replaces a note set earlier: a later query with that note
  // then gives false.
  mark_today(key, {});
}

bool DayMarkRegistry::marked_today(std::string_view key, std::string_view note) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  auto it = shard.map.find(key);
  return it != shard.map.end() && it->second.day == today && it->second.note == note;
}

void DayMarkRegistry::mark_today(std::string_view key, std::string_view note) {
  const auto today = local_day::local_date(clock_.system_now(), zone_);
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  shard.map.insert_or_assign(std::string(key), Mark{today, std::string(note)});
}

std::chrono::days DayMarks::today() const {
  return local_day::local_date(clock_.system_now(), zone_).time_since_epoch();
}

bool DayMarks::unreadable_held(std::string_view key) {
  const auto day = today();
  auto& shard = unreadable_.of(key);
  std::lock_guard lock(shard.mutex);
  // A plain find, so asking about a key that was never held adds no entry to the map.
  const auto it = shard.map.find(key);
  return it != shard.map.end() && it->second.holds(day, clock_.steady_now());
}

std::chrono::seconds DayMarks::hold_unreadable(std::string_view key) {
  const auto day = today();
  auto& shard = unreadable_.of(key);
  std::lock_guard lock(shard.mutex);
  // try_emplace leaves an existing hold in place, so renew builds on its earlier state; a key
  // without one starts from a default-made hold.
  auto [it, _] = shard.map.try_emplace(std::string(key));
  return it->second.renew(day, clock_.steady_now());
}

void DayMarks::release_unreadable(std::string_view key) {
  auto& shard = unreadable_.of(key);
  std::lock_guard lock(shard.mutex);
  // The whole entry goes, not just its end time, so the next hold_unreadable for this key starts
  // afresh instead of lengthening the old hold.
  if (const auto it = shard.map.find(key); it != shard.map.end()) shard.map.erase(it);
}

std::string serialise(const CounterMap& counters) {
  std::string out;
  files::write_string_map(out, counters,
                          [](std::string& text, const std::pair<std::string, std::uint32_t>& entry) {
                            text += '[';
                            json::append_string(text, entry.first);
                            fmt::format_to(std::back_inserter(text), ",{}]", entry.second);
                          });
  return out;
}

std::optional<CounterMap> parse(std::string_view text) {
  json::Reader reader(text);
  auto counters = files::string_map(
      reader, [](json::Reader& entry) -> std::optional<std::pair<std::string, std::uint32_t>> {
        auto open = entry.peek_ws();
        if (!open || *open != '[') return std::nullopt;
        entry.bump();
        // One flag serves both seq_has_next calls, so the reader can tell the first element from
        // the second.
        bool first_element = true;
        auto has_day = entry.seq_has_next(first_element);
        if (!has_day || !*has_day) return std::nullopt;
        auto day = files::string(entry);
        if (!day) return std::nullopt;
        auto has_count = entry.seq_has_next(first_element);
        if (!has_count || !*has_count) return std::nullopt;
        // The upper bound makes the narrowing cast below lossless.
        auto count = files::unsigned_at_most(entry, std::numeric_limits<std::uint32_t>::max());
        if (!count || !entry.end_seq()) return std::nullopt;
        return std::pair{std::move(*day), static_cast<std::uint32_t>(*count)};
      });
  if (!counters || !reader.finish()) return std::nullopt;
  return counters;
}

void DayCounters::load_once_locked() {
  if (loaded_) return;
  // Set before the attempt, so a missing or unreadable file is tried just once and the counters
  // then start empty. Must run before counters_ is changed, as a successful load replaces the
  // whole map.
  loaded_ = true;
  if (auto parsed = files::load(day_counter_path(), parse)) counters_ = std::move(*parsed);
}

std::uint32_t DayCounters::day_counter_get(std::string_view counter, std::string_view character_key) {
  const auto today = local_day::date_text(local_day::local_date(clock_.system_now(), zone_));
  std::lock_guard lock(mutex_);
  load_once_locked();
  auto it = counters_.find(fmt::format("{}|{}", counter, character_key));
  // An entry of another day reads as 0 but stays in the map; the next increment of any counter
  // removes it.
  if (it == counters_.end() || it->second.first != today) return 0;
  return it->second.second;
}

std::uint32_t DayCounters::day_counter_increment(std::string_view counter, std::string_view character_key,
                                                 std::uint32_t amount) {
  const auto today = local_day::date_text(local_day::local_date(clock_.system_now(), zone_));
  std::optional<files::LatestWrite::Due> due;
  std::uint32_t result = 0;
  {
    std::lock_guard lock(mutex_);
    load_once_locked();
    // A new key gets an entry with an empty day, which never equals today's text, so it takes the
    // same branch as a counter left from yesterday.
    auto& entry = counters_[fmt::format("{}|{}", counter, character_key)];
    if (entry.first == today) {
      constexpr auto max = std::numeric_limits<std::uint32_t>::max();
      // Compared with max - amount because the sum itself could wrap. At 4294967290 with amount 10
      // the limit is 4294967285, so the count becomes 4294967295 instead of 4.
      entry.second = entry.second > max - amount ? max : entry.second + amount;
    } else {
      entry = {today, amount};
    }
    // Copied while the lock is held, as `entry` refers into the map. The sweep below keeps this
    // entry, since its day is today.
    result = entry.second;
    std::erase_if(counters_, [&](const auto& item) { return item.second.first != today; });
    // Text and ticket are made under the same lock, so a later ticket belongs to a later state of
    // the counters. Without a data folder the counts live in memory only.
    if (auto path = day_counter_path()) due = writes_.due(std::move(*path), serialise(counters_));
  }
  if (due) writes_.write(std::move(*due));
  return result;
}

std::optional<std::filesystem::path> DayCounters::day_counter_path() const {
  auto folder = data_folder_();
  if (!folder) return std::nullopt;
  return *folder / "tageszaehler.json";
}

}  // namespace tovik_sf_lib::bot::day_marks
