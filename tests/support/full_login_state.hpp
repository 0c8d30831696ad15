#pragma once
// The game state of the synthetic full login answer (with the witch and the world boss), read at
// noon of 1 May 2024 in Berlin.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/gamestate/mod.hpp"
#include "core/misc.hpp"
#include "core/response.hpp"
#include "tests/fakes/answer_builder.hpp"

namespace tovik_sf_test {

// The full login answer with the witch's shop and a running world boss event: the records the
// answer layouts leave out. Times lie an hour after `stamp`, as in the login answer.
inline std::string full_login_answer_with_events(std::int64_t stamp) {
  const auto t = stamp + 3600;
  std::string a = full_login_answer(stamp);
  const auto add = [&](std::string_view key, const std::string& value) {
    a += fmt::format("&{}:{}", key, value);
  };
  add("witchshop", number_list(36, {{2, 40}, {3, 80}, {4, 2}, {6, 31}, {9, 91}, {34, 1}, {35, 5000}}));
  add("wbcharacter",
      number_list(
          15, {{0, 40}, {1, 12}, {2, 345}, {3, 3}, {5, t}, {6, 1000}, {7, 200}, {8, 150}, {9, 70}, {14, t}}));
  add("wbtower", "2/-9/2/1");
  add("wbupgrade", fmt::format("{}/", t) + number_list(16, {{0, 4}, {1, 3}, {2, 2}, {3, -3}}));
  add("wbupgradestore", "1/0/15/5000/20/10/3");
  add("wbammo", "2/30/12");
  add("wbammostore", "3/1/10/25/100/900");
  add("wbdailychests", "1/0/2/0");
  add("wbrankingworldmax", "5000");
  return a;
}

inline tovik_sf_core::gamestate::GameState full_login_state() {
  using namespace std::chrono_literals;
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  const tovik_sf_core::LocalDateTime received =
      std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h;
  const auto stamp = std::chrono::floor<std::chrono::seconds>(received).time_since_epoch().count() + 60;
  auto response = tovik_sf_core::Response::parse(full_login_answer_with_events(stamp),
                                                 std::chrono::floor<std::chrono::seconds>(received));
  auto created = tovik_sf_core::gamestate::GameState::create(std::move(*response));
  tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  return created ? std::move(*created) : tovik_sf_core::gamestate::GameState{};
}

}  // namespace tovik_sf_test
