#pragma once
// Savings goals: one module reserves silver for a purchase it cannot afford yet, and the other
// silver-spending modules hold back while the goal is open (held within the last 600 s).

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::savings {

inline constexpr std::chrono::seconds kGoalOpenFor{600};
inline constexpr std::string_view kEnchantGoal = "enchant";

class SavingsGoals {
 public:
  explicit SavingsGoals(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Sets (or holds again) the character's "enchant" goal; logs at INFO only when it is new. An amount
  // of 0 does nothing.
  void savings_goal_hold(std::string_view character_key, std::uint64_t amount, std::string_view label);
  // Removes the "enchant" goal; logs at DEBUG when there was one.
  void savings_goal_clear(std::string_view character_key);
  // The open goals as "{label} ({amount})" joined by ", "; none when no goal is open.
  std::optional<std::string> savings_goals_open(std::string_view character_key);
  // Removes the character's goals that are 600 s old or older and sums the rest (a goal set at a time
  // after now stays).
  std::uint64_t savings_goals_prune_and_sum(std::string_view character_key);
  // The open goals as "{label} ({amount})", the largest amount first, joined by ", "; none without one.
  std::optional<std::string> savings_goals_text(std::string_view character_key);

 private:
  struct Goal {
    std::string label;
    std::uint64_t amount = 0;
    std::chrono::steady_clock::time_point set_at;
  };

  bool goal_open(const Goal& goal) const;

  const tovik_sf_core::clock::Clock& clock_;
  // By character in shards: every bot asks each cycle.
  tovik_sf_core::KeyedShards<std::map<std::string, Goal, std::less<>>> goals_;
};

}  // namespace tovik_sf_lib::bot::savings
