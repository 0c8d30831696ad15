#pragma once
// The Wheel of Fortune spin for the tavern and achievements modules: both kinds of wheel (classic and
// 32-field), no spin with a full bag, the server's refusals turned into day marks so nobody asks
// again until tomorrow, and every new prize in the activity feed.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot/daily/wheel_marks.hpp"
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

}  // namespace tovik_sf_lib::bot::wheel
