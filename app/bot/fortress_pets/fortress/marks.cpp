/*
 * Remembers per character what the fortress steps have already tried or seen, so that they can
 * wait, stop or stay quiet instead of repeating themselves each cycle. UpgradeRefusals locks only
 * the shard of its key, FortressMarks guards all its containers with one mutex, and MountAttempts
 * lets readers share its lock. Each method locks for itself, so two calls in a row are not one
 * atomic step.
 */
#include "app/bot/fortress_pets/fortress/marks.hpp"

#include <algorithm>

namespace tovik_sf_lib::bot::fortress {

namespace {

// Rounds down, not toward zero: half a second backwards gives -1, which the callers' checks for a
// negative age can see.
std::int64_t marks_whole_secs(Steady from, Steady to) {
  return std::chrono::floor<std::chrono::seconds>(to - from).count();
}

std::string marks_feature_key(std::string_view character_key, std::string_view feature) {
  std::string key(character_key);
  key += '|';
  key += feature;
  return key;
}

}  // namespace

void UpgradeRefusals::mark(std::string_view key) {
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  // A repeated refusal replaces the old time and so restarts the window.
  shard.map.insert_or_assign(std::string(key), clock_.steady_now());
}

void UpgradeRefusals::clear(std::string_view key) {
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  if (auto it = shard.map.find(key); it != shard.map.end()) shard.map.erase(it);
}

bool UpgradeRefusals::refused_recently(std::string_view key) {
  auto& shard = marks_.of(key);
  std::lock_guard lock(shard.mutex);
  auto it = shard.map.find(key);
  if (it == shard.map.end()) return false;
  const auto age = marks_whole_secs(it->second, clock_.steady_now());
  // An entry is dropped at the first lookup once its age reaches the window, so the exact boundary
  // already counts as expired.
  if (age >= kUpgradeRefusalWindow.count()) {
    shard.map.erase(it);
    return false;
  }
  return true;
}

bool FortressMarks::early_finish_is_off(std::string_view character_key, std::string_view feature) {
  std::lock_guard lock(mutex_);
  return early_finish_off_.contains(marks_feature_key(character_key, feature));
}

void FortressMarks::early_finish_switch_off(std::string_view character_key, std::string_view feature) {
  std::lock_guard lock(mutex_);
  early_finish_off_.insert(marks_feature_key(character_key, feature));
}

bool FortressMarks::barracks_closed(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  return barracks_closed_.contains(std::string(character_key));
}

void FortressMarks::close_barracks(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  barracks_closed_.insert(std::string(character_key));
}

void FortressMarks::open_barracks(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  barracks_closed_.erase(std::string(character_key));
}

bool FortressMarks::hok_request_allowed(std::string_view character_key, std::uint16_t level) {
  std::lock_guard lock(mutex_);
  auto it = hok_requests_.find(std::string(character_key));
  if (it == hok_requests_.end()) return true;
  // A level above the recorded one discards the record, and the request may go out at once. An
  // equal or lower level keeps waiting.
  if (it->second.level < level) {
    hok_requests_.erase(it);
    return true;
  }
  const auto since = marks_whole_secs(it->second.at, clock_.steady_now());
  // The sign is checked before the cast, since a negative age would turn into a huge unsigned
  // number and pass.
  return since >= 0 && static_cast<std::uint64_t>(since) >= it->second.wait_secs;
}

std::pair<std::uint32_t, std::uint64_t> FortressMarks::hok_request_record(std::string_view character_key,
                                                                          std::uint16_t level) {
  std::lock_guard lock(mutex_);
  auto& entry = hok_requests_[std::string(character_key)];
  // The count goes on only for the same level; a new entry or another level starts at 1.
  const std::uint32_t count = entry.count != 0 && entry.level == level ? entry.count + 1 : 1;
  const std::uint64_t wait =
      count == 1 ? 60 : std::min<std::uint64_t>(3600ull << std::min<std::uint32_t>(count - 2, 4), 43200);
  entry = HokRequest{clock_.steady_now(), wait, count, level};
  return {count, wait};
}

std::pair<bool, std::uint32_t> FortressMarks::gem_start_attempt(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  auto it = gem_start_attempts_.find(std::string(character_key));
  if (it == gem_start_attempts_.end()) {
    gem_start_attempts_.emplace(std::string(character_key), std::pair{1u, now});
    return {true, 1};
  }
  const auto [attempts, at] = it->second;
  static constexpr std::int64_t kWaits[] = {60, 60, 300, 1800};
  // After one attempt the wait is 60 seconds, after two 300, after three 1800, and from four on
  // 3600. Stored counts start at 1, so the entry at index 0 is not used.
  const std::int64_t wait = attempts <= 3 ? kWaits[attempts] : 3600;
  const auto since = marks_whole_secs(at, now);
  // A call that comes too early leaves the stored time alone, so asking often does not prolong the
  // wait.
  if (since < 0 || since < wait) return {false, attempts};
  it->second = {attempts + 1, now};
  return {true, attempts + 1};
}

void FortressMarks::gem_start_attempts_clear(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  gem_start_attempts_.erase(std::string(character_key));
}

bool FortressMarks::gem_name_new(std::string_view character_key, std::int64_t raw) {
  std::lock_guard lock(mutex_);
  // Only the latest value is kept per character, so 34, 51, 34 counts as new three times.
  auto [it, inserted] = gem_name_log_.try_emplace(std::string(character_key), raw);
  if (inserted) return true;
  if (it->second == raw) return false;
  it->second = raw;
  return true;
}

std::set<std::int64_t> FortressMarks::countered_attacks_snapshot(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  auto it = countered_attacks_.find(std::string(character_key));
  // Returns a copy, which the caller can read without the lock; later marks do not appear in it.
  return it == countered_attacks_.end() ? std::set<std::int64_t>{} : it->second;
}

void FortressMarks::mark_attack_countered(std::string_view character_key, std::int64_t msg_id) {
  std::lock_guard lock(mutex_);
  countered_attacks_[std::string(character_key)].insert(msg_id);
}

bool FortressMarks::take_enemy_request(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  // A new counter starts at 0, so ten requests pass and the eleventh is refused until
  // reset_enemy_requests removes the entry.
  auto& count = enemy_requests_[std::string(character_key)];
  if (count >= 10) return false;
  ++count;
  return true;
}

void FortressMarks::reset_enemy_requests(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  enemy_requests_.erase(std::string(character_key));
}

void MountAttempts::mount_attempt_mark(std::string_view character_key, LocalDateTime at) {
  std::lock_guard lock(mutex_);
  // Only the latest attempt is kept, at the time the caller passes in.
  attempts_[std::string(character_key)] = at;
}

std::optional<MountAttempts::LocalDateTime> MountAttempts::last_attempt(std::string_view character_key) {
  std::shared_lock lock(mutex_);
  auto it = attempts_.find(std::string(character_key));
  if (it == attempts_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tovik_sf_lib::bot::fortress
