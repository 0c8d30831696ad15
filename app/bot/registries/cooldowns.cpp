/*
 * Remembers when something last happened under a string key and answers whether that is still
 * recent. The three registries share one pattern: marking takes the lock exclusively, asking takes
 * it shared, and an unknown key is not recent. No timer ends a wait; age is compared at each
 * question. Marking a key again restarts its wait.
 */
#include "app/bot/registries/cooldowns.hpp"

#include <fmt/format.h>

namespace tovik_sf_lib::bot::cooldowns {
namespace {

// A mark ahead of now (not expected of a monotonic clock) counts as just made.
std::chrono::nanoseconds elapsed_since(Steady mark, Steady now) {
  return now > mark ? std::chrono::nanoseconds(now - mark) : std::chrono::nanoseconds(0);
}

// Character "abc" and id 7 give "abc|7", so each claim of each character waits on its own.
std::string claim_key(std::string_view character_key, std::int64_t id) {
  return fmt::format("{}|{}", character_key, id);
}

}  // namespace

void Cooldowns::cooldown_mark(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.steady_now();
  std::erase_if(marks_, [&](const auto& entry) { return elapsed_since(entry.second, now) >= kPruneAge; });
  // Old marks are pruned first, so the full clear happens only when 5,000 younger ones remain. The
  // new mark is written afterwards and survives it.
  if (marks_.size() >= kMaxCooldowns) marks_.clear();
  marks_[std::string(key)] = now;
}

bool Cooldowns::cooldown_active(std::string_view key, std::chrono::nanoseconds window) {
  std::shared_lock lock(mutex_);
  auto it = marks_.find(std::string(key));
  if (it == marks_.end()) return false;
  // The comparison is strict: a mark exactly `window` old is no longer active, and a window of
  // zero never is.
  return elapsed_since(it->second, clock_.steady_now()) < window;
}

void Cooldowns::cooldown_remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  marks_.erase(std::string(key));
}

void Claims::mark_claim_attempt(std::string_view character_key, std::int64_t id) {
  auto key = claim_key(character_key, id);
  std::lock_guard lock(mutex_);
  attempts_[std::move(key)] = clock_.steady_now();
}

bool Claims::claim_cooldown_active(std::string_view character_key, std::int64_t id) {
  auto key = claim_key(character_key, id);
  std::shared_lock lock(mutex_);
  auto it = attempts_.find(key);
  if (it == attempts_.end()) return false;
  // Rounding down makes 3,599.9 s count as 3,599, which still waits; the wait ends at 3,600.
  auto whole = std::chrono::floor<std::chrono::seconds>(elapsed_since(it->second, clock_.steady_now()));
  return whole < kClaimWait;
}

std::optional<std::int64_t> Claims::next_ready_claimable(std::span<const Claimable> entries,
                                                         std::size_t& position,
                                                         std::string_view character_key) {
  // The caller keeps `position` between calls, so passed entries are not looked at again. With
  // statuses 2 and 0 and no waits, a start at 0 returns the second id and leaves 2. Nothing is
  // marked here; that takes mark_claim_attempt. The lock is taken per entry, so it must not be
  // held already.
  while (position < entries.size()) {
    const Claimable& entry = entries[position++];
    if (entry.status < 2 && !claim_cooldown_active(character_key, entry.id)) return entry.id;
  }
  return std::nullopt;
}

void Refusals::mark_recent(std::string_view character_key) {
  std::lock_guard lock(mutex_);
  marks_[std::string(character_key)] = clock_.steady_now();
}

bool Refusals::recent(std::string_view character_key, std::chrono::nanoseconds window) {
  std::shared_lock lock(mutex_);
  auto it = marks_.find(std::string(character_key));
  if (it == marks_.end()) return false;
  return elapsed_since(it->second, clock_.steady_now()) < window;
}

bool event_tasks_active(bool tasks_listed, std::optional<std::chrono::system_clock::time_point> start,
                        std::optional<std::chrono::system_clock::time_point> end,
                        std::chrono::system_clock::time_point now) {
  if (!tasks_listed) return false;
  // The start is inclusive and the end exclusive: tasks run when now equals the start, not when it
  // equals the end.
  if (start && *start > now) return false;
  return !end || *end > now;
}

}  // namespace tovik_sf_lib::bot::cooldowns
