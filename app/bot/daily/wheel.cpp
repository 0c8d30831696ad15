#include "app/bot/daily/wheel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "app/bot/engine/action_watch.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/protocol/family.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::bot::wheel {
namespace {

using session_port::WheelReward;
using tovik_sf_core::command::FortunePayment;
namespace cmd = tovik_sf_core::command::cmd;

spdlog::logger& bot_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot");
  return *logger;
}

}  // namespace

bool runs_wheel_of_32(const std::string& server_url) {
  auto url = tovik_sf_core::Url::parse(server_url);
  if (!url) return true;
  return tovik_sf_core::protocol::server_family_for_url(*url).rules().wheel_of_32;
}

std::string_view reward_word(WheelReward reward) {
  switch (reward) {
    case WheelReward::Mushrooms:
      return "Mushrooms";
    case WheelReward::Stone:
      return "Stone";
    case WheelReward::Wood:
      return "Wood";
    case WheelReward::Experience:
      return "XP";
    case WheelReward::Silver:
      return "Silver";
    case WheelReward::ArcaneSplinters:
      return "Arcane Splinters";
    case WheelReward::Souls:
      return "Souls";
    case WheelReward::Item:
      return "an Item";
    case WheelReward::Fruits:
      return "Fruits";
    case WheelReward::PetItem:
      return "a Pet Item";
    case WheelReward::Unknown:
      break;
  }
  return "a reward";
}

bool WheelOfFortune::wheel_may_spin(std::optional<std::chrono::system_clock::time_point> free_turn_at,
                                    std::string_view character_key) {
  if (day_marks_.spun_out_today(character_key) || day_marks_.done_today(character_key)) return false;
  if (cooldowns_.cooldown_active(fmt::format("{}|wheel_bag_full", character_key), kBagFullWait)) return false;
  return !free_turn_at || *free_turn_at <= clock_.system_now();
}

std::expected<void, tovik_sf_core::GameError> WheelOfFortune::spin_wheel(session_port::SessionPort& session,
                                                                         FortunePayment payment,
                                                                         const std::function<void()>& line) {
  const std::string key = session.character_key();
  const std::string bag_key = key + "|wheel_bag_full";
  std::optional<session_port::WheelResult> before;
  if (session.has_game_state()) {
    if (!session.bag_has_free_slot()) {
      if (cooldowns_.cooldown_active(bag_key, kBagFullWait)) return {};
      bot_log().info("{}: the bag is full, so the wheel is not spun until a slot is free", key);
      cooldowns_.cooldown_mark(bag_key);
      return {};
    }
    before = session.wheel_result();
  }
  const bool wheel_of_32 = runs_wheel_of_32(session.server_url());
  std::expected<void, tovik_sf_core::GameError> sent;
  if (!wheel_of_32) {
    sent = module_run::send_with_line(session, cmd::SpinWheelOfFortune{payment}, line);
  } else {
    // The 32-field wheel is not spun for mushrooms.
    if (payment == FortunePayment::Mushrooms) return {};
    // The turn's line comes once the wait lets the turn out, before the wheel is entered: a refused
    // enter keeps it.
    const std::uint8_t offered = session.offered_wheel().value_or(0);
    if (module_run::port_holds(session, cmd::SpinWheel{offered, payment}))
      return std::unexpected(module_run::held_error());
    if (line) line();
    if (!session.has_game_state() || !session.wheel_layout_known(offered)) {
      if (auto entered = session.send(cmd::WheelOfFortuneEnter{true}); !entered) {
        return std::unexpected(entered.error());
      }
    }
    sent = session.send(cmd::SpinWheel{session.offered_wheel().value_or(0), payment});
  }
  if (sent) {
    // The day's free turn is taken: on either wheel, since a classic wheel's answer need not move
    // the next free turn on.
    if (payment == FortunePayment::FreeTurn) day_marks_.mark_spun_out_today(key);
    auto after = session.wheel_result();
    if (after && after != before) {
      events_.push_activity_event(key, "Spun the Wheel of Fortune: +{amount} {reward}", "success",
                                  {{"amount", fmt::format("{}", after->amount)},
                                   {"reward", std::string(reward_word(after->reward))}});
    }
    return {};
  }
  const std::string lower = tovik_sf_core::ascii_lower(sent.error().to_string());
  auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  if (has("update required")) {
    bot_log().warn("{}: the server wants a newer game client for the wheel. Not spinning again today", key);
    day_marks_.mark_spun_out_today(key);
    day_marks_.mark_done_today(key);
  } else if (has("free turn") && (has("no more") || has("no free"))) {
    bot_log().info("{}: no free wheel turns left today. Not asking again until the reset", key);
    day_marks_.mark_spun_out_today(key);
  } else if (has("no more turns")) {
    bot_log().info("{}: no wheel turns left today. Not spinning again until the reset", key);
    day_marks_.mark_spun_out_today(key);
    day_marks_.mark_done_today(key);
  } else if (has("need a free slot")) {
    bot_log().info("{}: the bag is full, so the wheel waits a quarter of an hour", key);
    cooldowns_.cooldown_mark(bag_key);
  }
  return std::unexpected(sent.error());
}

}  // namespace tovik_sf_lib::bot::wheel
