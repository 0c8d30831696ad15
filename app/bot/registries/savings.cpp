/*
 * Keeps, for each character, the silver amounts being saved up for, so that other spending can
 * wait while a goal is fresh. Holding a goal stores it with the current steady time, and the
 * readers leave out goals whose age has reached kGoalOpenFor. An expired entry stays in the map
 * until the prune-and-sum call or a clear removes it. Access to the goals goes through
 * goals_.with, whose callback receives the map of characters.
 */
#include "app/bot/registries/savings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/log.hpp"

namespace tovik_sf_lib::bot::savings {
namespace {

spdlog::logger& savings_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::savings");
  return *logger;
}

}  // namespace

void SavingsGoals::savings_goal_hold(std::string_view character_key, std::uint64_t amount,
                                     std::string_view label) {
  if (amount == 0) return;
  goals_.with(character_key, [&](auto& characters) {
    auto& goals = characters[std::string(character_key)];
    // Holding again replaces the label and amount and restarts the 600 s: a goal set at 0 s and
    // held again at 500 s stays open until 1100 s.
    auto [it, inserted] = goals.insert_or_assign(std::string(kEnchantGoal),
                                                 Goal{std::string(label), amount, clock_.steady_now()});
    if (inserted) {
      savings_log().info("Saving up {} silver for {}: other spending is held back until then", amount, label);
    }
  });
}

void SavingsGoals::savings_goal_clear(std::string_view character_key) {
  goals_.with(character_key, [&](auto& characters) {
    auto found = characters.find(character_key);
    if (found == characters.end()) return;
    auto goal = found->second.find(kEnchantGoal);
    if (goal == found->second.end()) return;
    // The character's own map stays behind, possibly empty; the readers treat that like a
    // character without goals.
    found->second.erase(goal);
    savings_log().debug("Savings goal '{}' cleared", kEnchantGoal);
  });
}

std::optional<std::string> SavingsGoals::savings_goals_open(std::string_view character_key) {
  return goals_.with(character_key, [&](auto& characters) -> std::optional<std::string> {
    auto found = characters.find(character_key);
    if (found == characters.end()) return std::nullopt;
    const auto now = clock_.steady_now();
    std::string out;
    for (const auto& [name, goal] : found->second) {
      // A set-at time ahead of now counts as open.
      if (goal.set_at <= now && now - goal.set_at >= kGoalOpenFor) continue;
      if (!out.empty()) out += ", ";
      fmt::format_to(std::back_inserter(out), "{} ({})", goal.label, goal.amount);
    }
    if (out.empty()) return std::nullopt;
    return out;
  });
}

// The limit itself is already closed: a goal aged 599 s is open, one aged 600 s is not.
bool SavingsGoals::goal_open(const Goal& goal) const {
  const auto now = clock_.steady_now();
  return goal.set_at > now || now - goal.set_at < kGoalOpenFor;
}

std::uint64_t SavingsGoals::savings_goals_prune_and_sum(std::string_view character_key) {
  return goals_.with(character_key, [&](auto& characters) -> std::uint64_t {
    auto found = characters.find(character_key);
    if (found == characters.end()) return 0;
    std::erase_if(found->second, [&](const auto& entry) { return !goal_open(entry.second); });
    std::uint64_t sum = 0;
    // The sum stops at UINT64_MAX instead of wrapping, since a wrapped total would look like a
    // small reserve.
    for (const auto& [name, goal] : found->second)
      sum = goal.amount > UINT64_MAX - sum ? UINT64_MAX : sum + goal.amount;
    return sum;
  });
}

std::optional<std::string> SavingsGoals::savings_goals_text(std::string_view character_key) {
  return goals_.with(character_key, [&](auto& characters) -> std::optional<std::string> {
    auto found = characters.find(character_key);
    if (found == characters.end()) return std::nullopt;
    std::vector<const Goal*> open;
    for (const auto& [name, goal] : found->second)
      if (goal_open(goal)) open.push_back(&goal);
    if (open.empty()) return std::nullopt;
    // Goals of equal amount keep the map's name order. The pointers stay valid because nothing in
    // this callback changes the map.
    std::stable_sort(open.begin(), open.end(),
                     [](const Goal* a, const Goal* b) { return a->amount > b->amount; });
    std::string out;
    for (const Goal* goal : open) {
      if (!out.empty()) out += ", ";
      fmt::format_to(std::back_inserter(out), "{} ({})", goal->label, goal->amount);
    }
    return out;
  });
}

}  // namespace tovik_sf_lib::bot::savings
