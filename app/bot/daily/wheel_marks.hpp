#pragma once
// The Wheel of Fortune as the registries hold it: the spin gate over the day marks, the
// cooldowns and the activity feed, shared by every bot.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/cooldowns.hpp"
#include "app/bot/registries/day_marks.hpp"
#include "core/clock.hpp"
#include "core/command/arguments.hpp"
#include "core/error.hpp"

namespace tovik_sf_lib::bot::wheel {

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
  // `line`, the caller's line that the spin happens, is written just before the spin goes out, and
  // never for a spin the wait holds.
  std::expected<void, tovik_sf_core::GameError> spin_wheel(session_port::SessionPort& session,
                                                           tovik_sf_core::command::FortunePayment payment,
                                                           const std::function<void()>& line = {});

 private:
  const tovik_sf_core::clock::Clock& clock_;
  day_marks::DayMarks& day_marks_;
  cooldowns::Cooldowns& cooldowns_;
  activity_events::ActivityEvents& events_;
};

}  // namespace tovik_sf_lib::bot::wheel
