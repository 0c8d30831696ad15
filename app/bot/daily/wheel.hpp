#pragma once
// The Wheel of Fortune spin for the tavern and achievements modules: both kinds of wheel (classic and
// 32-field), no spin with a full bag, the server's refusals turned into day marks so nobody asks
// again until tomorrow, and every new prize in the activity feed.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "core/clock.hpp"
#include "core/command/arguments.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot::wheel {

inline constexpr std::chrono::seconds kBagFullWait{900};

// Whether the server runs the 32-field wheel (its rules' `wheel_of_32`); an address that cannot be
// read counts as one.
bool runs_wheel_of_32(const std::string& server_url);

// The activity feed's word for a prize.
std::string_view reward_word(session_port::WheelReward reward);

class WheelOfFortune {
 public:
  WheelOfFortune(const tovik_sf_core::clock::Clock& clock, day_marks::DayMarks& day_marks,
                 cooldowns::Cooldowns& cooldowns, activity_events::ActivityEvents& events)
      : clock_(clock), day_marks_(day_marks), cooldowns_(cooldowns), events_(events) {}

  // Whether a free turn is worth trying now. `free_turn_at`: the game state's time of the next free
  // turn.
  bool wheel_may_spin(std::optional<std::chrono::system_clock::time_point> free_turn_at,
                      std::string_view character_key);

  // One spin with the payment, on the locked session. A full bag is no error: nothing is sent.
  std::expected<void, tovik_sf_core::GameError> spin_wheel(session_port::SessionPort& session,
                                                           tovik_sf_core::command::FortunePayment payment);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  day_marks::DayMarks& day_marks_;
  cooldowns::Cooldowns& cooldowns_;
  activity_events::ActivityEvents& events_;
};

}  // namespace tovik_sf_lib::bot::wheel
