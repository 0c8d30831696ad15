#pragma once
// Marks that keep the bot modules from retrying at once: cooldowns with a window per call, the
// one-hour wait per attempted reward claim, and the refused-beer mark. Monotonic time throughout, so
// a change of the wall clock moves no window. Memory only: a program start forgets them all.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::cooldowns {

using Steady = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kPruneAge{21'600};
inline constexpr std::size_t kMaxCooldowns = 5000;
inline constexpr std::chrono::seconds kClaimWait{3'600};
inline constexpr std::chrono::seconds kRefusalWindow{600};

class Cooldowns {
 public:
  explicit Cooldowns(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Marks the key now; first drops marks 21,600 s old or older, and empties the map when 5,000 or
  // more are still left.
  void cooldown_mark(std::string_view key);
  // True when the key was marked less than `window` ago.
  bool cooldown_active(std::string_view key, std::chrono::nanoseconds window);
  // Forgets one key (the hellevator treat command does so for the treat it bought).
  void cooldown_remove(std::string_view key);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::shared_mutex mutex_;  // read by every bot each cycle
  std::unordered_map<std::string, Steady> marks_;
};

// One claimable entry of the game state (reward mail): its id and status; 0 and 1 are still to claim.
struct Claimable {
  std::int64_t id = 0;
  std::uint8_t status = 0;
};

class Claims {
 public:
  explicit Claims(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  void mark_claim_attempt(std::string_view character_key, std::int64_t id);
  // True for 3,600 whole seconds after the attempt.
  bool claim_cooldown_active(std::string_view character_key, std::int64_t id);

  // From `position` on, the id of the first entry still to claim whose wait is over; `position` ends
  // just after it (or at the end, with none).
  std::optional<std::int64_t> next_ready_claimable(std::span<const Claimable> entries, std::size_t& position,
                                                   std::string_view character_key);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::shared_mutex mutex_;  // read by every bot each cycle
  std::unordered_map<std::string, Steady> attempts_;
};

// The refused-beer mark, per character key.
class Refusals {
 public:
  explicit Refusals(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  void mark_recent(std::string_view character_key);
  // True while the mark is younger than `window` (600 s for the beer helper).
  bool recent(std::string_view character_key, std::chrono::nanoseconds window = kRefusalWindow);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::shared_mutex mutex_;  // read by every bot each cycle
  std::unordered_map<std::string, Steady> marks_;
};

// Whether the game's event tasks run now: tasks listed, start unknown or not after now, end unknown
// or after now. From the game state's event-task list and the event's start and end.
bool event_tasks_active(bool tasks_listed, std::optional<std::chrono::system_clock::time_point> start,
                        std::optional<std::chrono::system_clock::time_point> end,
                        std::chrono::system_clock::time_point now);

}  // namespace tovik_sf_lib::bot::cooldowns
