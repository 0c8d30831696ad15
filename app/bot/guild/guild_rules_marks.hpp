#pragma once
// The guild module's process-wide gates and marks: the screen refresh, founding and description
// gates, the catapult's full mark and the invitation ledger.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::guild_rules {

// The gates and marks, one mutex each; a day is the caller's local calendar date.
class GuildMarks {
 public:
  enum class Gate : std::uint8_t { Founding, Description };
  explicit GuildMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Once in 300 s on the monotonic clock.
  bool screen_refresh_due(std::string_view key);
  // Once per `interval` seconds of the wall clock; a mark in the future blocks too.
  bool once_per_interval(Gate gate, std::string_view key, std::int64_t interval);
  // Takes back the mark of a gate that let through a send the wait held: nothing was tried.
  void release(Gate gate, std::string_view key);
  bool catapult_full_today(std::string_view key, std::chrono::local_days today);
  void mark_catapult_full(std::string_view key, std::chrono::local_days today);

  std::uint32_t invites_left_today(std::string_view key, std::uint32_t max, std::chrono::local_days today);
  void count_invite(std::string_view key, std::string_view name, std::chrono::local_days today);
  void uncount_invite(std::string_view key);
  bool invite_tried(std::string_view key, std::string_view name);

 private:
  struct InviteDay {
    std::chrono::local_days date{};
    std::uint32_t count = 0;
  };
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex screen_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> screen_;
  std::mutex gate_mutex_;
  std::map<std::pair<Gate, std::string>, std::int64_t, std::less<>> gates_;
  std::mutex catapult_mutex_;
  std::map<std::string, std::chrono::local_days, std::less<>> catapult_;
  std::mutex ledger_mutex_;
  std::map<std::string, InviteDay, std::less<>> ledger_;
  std::mutex tried_mutex_;
  std::set<std::string, std::less<>> tried_;
};

}  // namespace tovik_sf_lib::bot::guild_rules
