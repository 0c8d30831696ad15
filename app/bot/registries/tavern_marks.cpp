/*
 * Holds short-lived facts about each character in maps and mirrors the two beer cost collections
 * to text files. Records expire in one of two ways: a stored local day is compared with today(),
 * or a steady-clock stamp is compared with a fixed age. Nothing sweeps out stale entries; lookups
 * ignore them and later marks overwrite them. Each cost file is read at most once, and a recorded
 * cost builds the file's whole new text under the map's lock but writes it after the lock is
 * released.
 */
#include "app/bot/registries/tavern_marks.hpp"

#include <algorithm>
#include <limits>

#include "core/log.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::bot::tavern_marks {

namespace {

std::uint32_t tavern_marks_saturating_add(std::uint32_t a, std::uint32_t b) {
  // The sum itself would wrap, so b is compared with the room left above a: for a = 4294967290 and
  // b = 10 the room is 5, and the result is 4294967295.
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max()
                                                           : a + b;
}

// The result is a view into `text`, empty when there is nothing but whitespace.
std::string_view tavern_marks_trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<BeerCostLine> parse_beer_cost_line(std::string_view line) {
  // Lines are split at '\n' alone, so a Windows line end leaves '\r' behind, and "free\r" would
  // not equal "free" below.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Searching from both ends lets the key itself hold a "|": "D|a|b|free" gives day D, key "a|b"
  // and free. "D|free" has one separator, so its head "D" fails the second search.
  const auto last = line.rfind('|');
  if (last == std::string_view::npos) return std::nullopt;
  const auto head = line.substr(0, last);
  const auto first = head.find('|');
  if (first == std::string_view::npos) return std::nullopt;
  auto day = local_day::parse_date_text(head.substr(0, first));
  if (!day) return std::nullopt;
  // Any last field other than exactly "free" counts as a cost.
  return BeerCostLine{*day, std::string(head.substr(first + 1)), line.substr(last + 1) == "free"};
}

Day TavernMarks::today() const {
  return local_day::local_date(clock_.system_now(), zone_);
}

// Takes no lock itself; the caller holds the mutex that guards `marks`. A mark exactly `age` old
// no longer counts, and changes of the wall clock have no effect.
bool TavernMarks::younger_than(const std::unordered_map<std::string, Steady>& marks, std::string_view key,
                               std::chrono::seconds age) const {
  auto it = marks.find(std::string(key));
  return it != marks.end() && clock_.steady_now() - it->second < age;
}

void TavernMarks::add_task_bonus_beer(std::string_view key, std::uint32_t count) {
  const Day day = today();
  std::lock_guard lock(bonus_mutex_);
  auto& entry = bonus_beer_[std::string(key)];
  // A new entry or one from another day starts again at `count`; only a sum from the same day
  // grows.
  if (entry.first == day)
    entry.second = tavern_marks_saturating_add(entry.second, count);
  else
    entry = {day, count};
}

std::uint32_t TavernMarks::task_bonus_beer_today(std::string_view key) {
  const Day day = today();
  std::lock_guard lock(bonus_mutex_);
  auto it = bonus_beer_.find(std::string(key));
  return it != bonus_beer_.end() && it->second.first == day ? it->second.second : 0;
}

// Without a folder there is no path, so the loader reads nothing, no write becomes due and the
// costs live in memory only.
std::optional<std::filesystem::path> TavernMarks::beer_cost_path() const {
  auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "beer_cost.txt";
}

std::optional<std::filesystem::path> TavernMarks::belt_beer_costs_path() const {
  auto folder = data_folder_ ? data_folder_() : std::nullopt;
  if (!folder) return std::nullopt;
  return *folder / "belt_beer_costs.txt";
}

void TavernMarks::load_beer_costs() {
  // Held for the whole load, so a second bot waits until the map is filled instead of seeing the
  // flag set and reading an empty map. The order is this mutex first, then beer_mutex_.
  std::lock_guard loaded(beer_loaded_mutex_);
  if (beer_loaded_) return;
  // Set before the read, so a missing folder or an unreadable file is not tried again.
  beer_loaded_ = true;
  auto path = beer_cost_path();
  if (!path) return;
  auto text = files::read(*path);
  // A file that is no UTF-8 counts as empty.
  if (!text || !tovik_sf_core::utf8::is_valid(*text)) return;
  const Day day = today();
  std::lock_guard lock(beer_mutex_);
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // Without a '\n' `end` is npos and substr takes all that is left, so a last line with no line
    // end is read too.
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    auto record = parse_beer_cost_line(line);
    // Records of other days are dropped; when a key appears twice, the later line wins.
    if (record && record->day == day) beer_costs_[record->key] = {record->day, record->free};
  }
}

void TavernMarks::load_belt_beer_costs() {
  std::lock_guard loaded(belt_loaded_mutex_);
  if (belt_loaded_) return;
  belt_loaded_ = true;
  auto path = belt_beer_costs_path();
  if (!path) return;
  auto text = files::read(*path);
  if (!text || !tovik_sf_core::utf8::is_valid(*text)) return;
  std::lock_guard lock(belt_mutex_);
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // Trimming also removes the '\r' of Windows line ends, which would otherwise become part of
    // the key.
    const auto line = tavern_marks_trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty()) belt_costs_.emplace(line);
  }
}

// False when beer costs and also when nothing is known for today, so this is not the opposite of
// beer_known_cost_today; beer_cost_known_today tells the two cases apart.
bool TavernMarks::beer_known_free_today(std::string_view key) {
  // Must come before the shared lock, because the load takes beer_mutex_ exclusively and would
  // block against this same thread.
  load_beer_costs();
  const Day day = today();
  std::shared_lock lock(beer_mutex_);
  auto it = beer_costs_.find(std::string(key));
  return it != beer_costs_.end() && it->second.first == day && it->second.second;
}

bool TavernMarks::beer_known_cost_today(std::string_view key) {
  load_beer_costs();
  const Day day = today();
  std::shared_lock lock(beer_mutex_);
  auto it = beer_costs_.find(std::string(key));
  return it != beer_costs_.end() && it->second.first == day && !it->second.second;
}

bool TavernMarks::beer_cost_known_today(std::string_view key) {
  load_beer_costs();
  const Day day = today();
  std::shared_lock lock(beer_mutex_);
  auto it = beer_costs_.find(std::string(key));
  return it != beer_costs_.end() && it->second.first == day;
}

bool TavernMarks::belt_beer_known_to_cost(std::string_view key) {
  load_belt_beer_costs();
  std::lock_guard lock(belt_mutex_);
  return belt_costs_.contains(std::string(key));
}

// The caller holds beer_mutex_. The text is rebuilt from the whole map with records of `day` only,
// so each write drops older days from the file.
std::optional<files::LatestWrite::Due> TavernMarks::beer_costs_due_locked(Day day) {
  auto path = beer_cost_path();
  if (!path) return std::nullopt;
  std::string text;
  const std::string date = local_day::date_text(day);
  for (const auto& [key, record] : beer_costs_) {
    if (record.first != day) continue;
    text += date + "|" + key + "|" + (record.second ? "free" : "costs") + "\n";
  }
  return beer_writes_.due(std::move(*path), std::move(text));
}

std::optional<files::LatestWrite::Due> TavernMarks::belt_beer_costs_due_locked() {
  auto path = belt_beer_costs_path();
  if (!path) return std::nullopt;
  std::string text;
  for (const auto& key : belt_costs_)
    text += key + "\n";  // std::set keeps byte order
  return belt_writes_.due(std::move(*path), std::move(text));
}

void TavernMarks::record_beer_cost(std::string_view key, std::uint32_t cost, bool belt_attempt) {
  const Day day = today();
  // A price of 0 means free beer only outside a belt attempt; cost 0 with `belt_attempt` set is
  // stored as not free and written as "costs".
  const bool free = cost == 0 && !belt_attempt;
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(beer_mutex_);
    beer_costs_[std::string(key)] = {day, free};
    due = beer_costs_due_locked(day);
  }
  // Written outside the lock, so bots asking for a cost do not wait for the disk.
  if (due) beer_writes_.write(std::move(*due));
  if (free)
    tovik_sf_core::log::get("tovik_sf_lib::bot")
        ->info(
            "Beer is FREE on this account (VIP pass detected). The mushroom reserve will not block beer "
            "purchases for the rest of today.");
}

void TavernMarks::record_belt_beer_cost(std::string_view key) {
  // The write below replaces the whole file, so the characters already in it must be in the set
  // first.
  load_belt_beer_costs();
  std::optional<files::LatestWrite::Due> due;
  {
    std::lock_guard lock(belt_mutex_);
    // A character already in the set causes neither a second warning nor another write.
    if (!belt_costs_.emplace(key).second) return;
    due = belt_beer_costs_due_locked();
  }
  tovik_sf_core::log::get("tovik_sf_lib::bot")
      ->warn(
          "The belt's beer cost a mushroom on this character, so it is not free here. It will not be bought "
          "past the mushroom reserve again.");
  if (due) belt_writes_.write(std::move(*due));
}

void TavernMarks::set_thirst_mark_pending(std::string_view key, std::uint32_t minutes) {
  std::lock_guard lock(thirst_mutex_);
  thirst_pending_[std::string(key)] = minutes;
}

// Reads and erases under one lock, so a mark is handed out once even if two callers ask together.
std::optional<std::uint32_t> TavernMarks::take_thirst_mark_pending(std::string_view key) {
  std::lock_guard lock(thirst_mutex_);
  auto it = thirst_pending_.find(std::string(key));
  if (it == thirst_pending_.end()) return std::nullopt;
  const auto minutes = it->second;
  thirst_pending_.erase(it);
  return minutes;
}

// The first call starts a hold of 180 s, and a changed `fights_for_xp` starts it anew. With 3
// fights at second 0 the answer is true up to second 179 and false from 180; with 4 fights at
// second 200 it is true again until 380. Once run out, it stays false until the number changes or
// clear_arena_wait is called.
bool TavernMarks::quest_waits_for_arena(std::string_view key, std::uint8_t fights_for_xp) {
  const auto now = clock_.steady_now();
  return waits_.with(key, [&](auto& waits) {
    auto& arena = waits[std::string(key)].arena;
    if (!arena || arena->first != fights_for_xp) {
      arena = std::pair{fights_for_xp, now};
      return true;
    }
    return now - arena->second < kHoldBack;
  });
}

void TavernMarks::clear_arena_wait(std::string_view key) {
  waits_.with(key, [&](auto& waits) {
    if (const auto it = waits.find(key); it != waits.end()) it->second.arena.reset();
  });
}

// Nothing but clear_dungeon_wait starts this hold again: after 180 s the answer stays false until
// then.
bool TavernMarks::quest_waits_for_dungeon(std::string_view key) {
  const auto now = clock_.steady_now();
  return waits_.with(key, [&](auto& waits) {
    auto& dungeon = waits[std::string(key)].dungeon;
    if (!dungeon) dungeon = now;
    return now - *dungeon < kHoldBack;
  });
}

void TavernMarks::clear_dungeon_wait(std::string_view key) {
  waits_.with(key, [&](auto& waits) {
    if (const auto it = waits.find(key); it != waits.end()) it->second.dungeon.reset();
  });
}

void TavernMarks::note_quest_wait(std::string_view key, std::string text) {
  waits_.with(key, [&](auto& waits) { waits[std::string(key)].note = std::move(text); });
}

std::optional<std::string> TavernMarks::take_quest_wait(std::string_view key) {
  return waits_.with(key, [&](auto& waits) {
    const auto it = waits.find(key);
    if (it == waits.end()) return std::optional<std::string>{};
    // Empties the note but keeps the entry, which also carries the arena and dungeon holds.
    return std::exchange(it->second.note, std::nullopt);
  });
}

void TavernMarks::request_shift_by_hand(std::string_view key, std::uint8_t hours) {
  // A request for 0 hours becomes 1, one for 24 becomes 10.
  hours = std::clamp<std::uint8_t>(hours, 1, 10);
  {
    std::lock_guard lock(guard_mutex_);
    shift_requests_[std::string(key)] = {hours, clock_.steady_now()};
  }
  tovik_sf_core::log::get("tovik_sf_lib::bot::cityguard")
      ->info("CityGuard: {} asked for a {}h shift by hand", key, hours);
}

// Reading does not use the request up; it stays valid until it is cleared, replaced or 7200 s old.
std::optional<std::uint8_t> TavernMarks::valid_shift_request(std::string_view key) {
  std::shared_lock lock(guard_mutex_);
  auto it = shift_requests_.find(std::string(key));
  if (it == shift_requests_.end() || clock_.steady_now() - it->second.second >= kShiftRequestLife)
    return std::nullopt;
  return it->second.first;
}

void TavernMarks::clear_city_guard_request(std::string_view key) {
  std::lock_guard lock(guard_mutex_);
  shift_requests_.erase(std::string(key));
}

void TavernMarks::mark_town_watch_closed(std::string_view key) {
  std::lock_guard lock(guard_mutex_);
  town_watch_closed_[std::string(key)] = clock_.steady_now();
}

bool TavernMarks::town_watch_closed_recently(std::string_view key) {
  // younger_than reads the map unguarded, so the lock must span the call.
  std::shared_lock lock(guard_mutex_);
  return younger_than(town_watch_closed_, key, kTownWatchClosedWait);
}

void TavernMarks::mark_location_visited(std::string_view key, std::uint8_t location) {
  const Day day = today();
  std::lock_guard lock(visit_mutex_);
  auto& entry = visited_[std::string(key)];
  // The first visit of a new day throws away the earlier day's locations.
  if (entry.first != day) entry = {day, {}};
  entry.second.insert(location);
}

// Returns a copy, so the caller can walk the set without the lock.
std::set<std::uint8_t> TavernMarks::visited_locations_today(std::string_view key) {
  const Day day = today();
  std::lock_guard lock(visit_mutex_);
  auto it = visited_.find(std::string(key));
  if (it == visited_.end() || it->second.first != day) return {};
  return it->second.second;
}

void TavernMarks::mark_hourglass_skip_failed(std::string_view key) {
  // This map shares visit_mutex_ with the visited locations.
  std::lock_guard lock(visit_mutex_);
  hourglass_failed_[std::string(key)] = clock_.steady_now();
}

bool TavernMarks::hourglass_skip_failed_recently(std::string_view key) {
  std::lock_guard lock(visit_mutex_);
  return younger_than(hourglass_failed_, key, kHourglassSkipWait);
}

bool TavernMarks::plan_signature_changed(std::string_view key, std::string_view signature) {
  std::lock_guard lock(plan_mutex_);
  // try_emplace leaves a stored signature untouched, which keeps the old one for the comparison
  // below.
  auto [it, inserted] = plan_signatures_.try_emplace(std::string(key), signature);
  if (inserted) return true;
  if (it->second == signature) return false;
  it->second = std::string(signature);
  return true;
}

}  // namespace tovik_sf_lib::bot::tavern_marks
