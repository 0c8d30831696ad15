#pragma once
// What the fortress and the underworld remember between cycles, process-wide and in memory only:
// refused upgrades, switched-off early finishes, closed barracks, Hall of Knights requests, gem
// start attempts and names, answered attacks and opponent requests. Monotonic time throughout.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <unordered_set>
#include <utility>
#include "core/keyed_shards.hpp"

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::fortress {

using Steady = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kUpgradeRefusalWindow{1800};

// Upgrades the server refused, per "{character key}|{building}": the building is passed over for
// 1800 s. The fortress and the underworld keep one each.
class UpgradeRefusals {
 public:
  explicit UpgradeRefusals(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}
  void mark(std::string_view key);
  void clear(std::string_view key);
  // True for a mark younger than 1800 whole seconds; an older one is removed.
  bool refused_recently(std::string_view key);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  tovik_sf_core::KeyedShards<Steady> marks_;
};

struct HokRequest {
  Steady at{};
  std::uint64_t wait_secs = 0;
  std::uint32_t count = 0;
  std::uint16_t level = 0;
};

class FortressMarks {
 public:
  explicit FortressMarks(const tovik_sf_core::clock::Clock& clock)
      : upgrade_refusals(clock), underworld_refusals(clock), clock_(clock) {}

  UpgradeRefusals upgrade_refusals;
  UpgradeRefusals underworld_refusals;

  // "{character key}|{feature}": finishing early with mushrooms stays off until the program ends.
  bool early_finish_is_off(std::string_view character_key, std::string_view feature);
  void early_finish_switch_off(std::string_view character_key, std::string_view feature);

  bool barracks_closed(std::string_view character_key);
  void close_barracks(std::string_view character_key);
  void open_barracks(std::string_view character_key);

  bool hok_request_allowed(std::string_view character_key, std::uint16_t level);
  // The request's number at this level and the wait before the next one.
  std::pair<std::uint32_t, std::uint64_t> hok_request_record(std::string_view character_key,
                                                             std::uint16_t level);

  // Whether a gem search may be asked for now, and the attempt's number.
  std::pair<bool, std::uint32_t> gem_start_attempt(std::string_view character_key);
  void gem_start_attempts_clear(std::string_view character_key);
  // True the first time a raw gem value is seen for the character (then it is remembered).
  bool gem_name_new(std::string_view character_key, std::int64_t raw);

  std::set<std::int64_t> countered_attacks_snapshot(std::string_view character_key);
  void mark_attack_countered(std::string_view character_key, std::int64_t msg_id);

  // Counts one free-reroll request; false once ten were made since an opponent was last booked.
  bool take_enemy_request(std::string_view character_key);
  void reset_enemy_requests(std::string_view character_key);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex mutex_;
  std::unordered_set<std::string> early_finish_off_;
  std::unordered_set<std::string> barracks_closed_;
  std::unordered_map<std::string, HokRequest> hok_requests_;
  std::unordered_map<std::string, std::pair<std::uint32_t, Steady>> gem_start_attempts_;
  std::unordered_map<std::string, std::int64_t> gem_name_log_;
  std::unordered_map<std::string, std::set<std::int64_t>> countered_attacks_;
  std::unordered_map<std::string, std::uint32_t> enemy_requests_;
};

// The Mount module's last purchase attempt per character, as local time.
class MountAttempts {
 public:
  using LocalDateTime = std::chrono::local_time<std::chrono::nanoseconds>;
  void mount_attempt_mark(std::string_view character_key, LocalDateTime at);
  std::optional<LocalDateTime> last_attempt(std::string_view character_key);

 private:
  // Read by every bot's mount run; written once per attempt.
  std::shared_mutex mutex_;
  std::unordered_map<std::string, LocalDateTime> attempts_;
};

}  // namespace tovik_sf_lib::bot::fortress
