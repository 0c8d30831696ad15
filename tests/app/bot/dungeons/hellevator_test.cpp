// The Hellevator module's run while the character climbs: what a held claim or treat purchase leaves
// for the rest of the run.

#include "app/bot/dungeons/hellevator.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>

#include "app/bot/engine/module_run.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/hellevator_treat.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::HellevatorTreat;

// A climbing character with both daily rewards to claim, one treat on offer and cards for a fight.
// On the port a module really sends through, with its wait for a changed world.
struct HvDay : tovik_sf_test::PortDay {
  HvDay() {
    config.hellevator_treats_after_loss = false;
    auto& s = state();
    s.character.level = 20;
    s.guild.emplace();
    const auto now = std::chrono::floor<std::chrono::seconds>(context().now());
    s.hellevator.start = now - std::chrono::hours(1);
    s.hellevator.end = now + std::chrono::hours(24);
    auto& a = s.hellevator.active.emplace();
    a.current_floor = 4;
    a.key_cards = 10;
    a.rewards_yesterday.emplace().gold_chests = 1;
    a.rewards_today.emplace().gold_chests = 1;
    a.shop_items[0] = tovik_sf_test::hellevator_treat(4, 2, 2);
  }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return tovik_sf_lib::bot::hellevator::run_hellevator(day);
  }
};

TEST(HellevatorModule, AHeldClaimOrTreatSaysNothingSpendsNoCooldownAndTheRunGoesOn) {
  const auto treat = tovik_sf_core::command::name_of(HellevatorTreat::ChillIceCream);
  const struct {
    CommandKind held;  // its last answer left the world as it is
    const char* label;
    std::string cooldown_key;
  } cases[] = {
      {CommandKind::HellevatorClaimDailyYesterday, "yesterday's reward", "|hellevator-claim-yesterday"},
      {CommandKind::HellevatorClaimDaily, "today's reward", "|hellevator-claim-today"},
      {CommandKind::HellevatorBuy, "treat purchase", fmt::format("|hellevator-buy|0|{}|4", treat)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HvDay day;
    namespace cmd = tovik_sf_core::command::cmd;
    const auto& offer = day.state().hellevator.active->shop_items[0];
    const tovik_sf_core::command::Command held =
        c.held == CommandKind::HellevatorClaimDailyYesterday
            ? tovik_sf_core::command::Command(cmd::HellevatorClaimDailyYesterday{})
        : c.held == CommandKind::HellevatorClaimDaily
            ? tovik_sf_core::command::Command(cmd::HellevatorClaimDaily{})
            : cmd::HellevatorBuy{0, offer.typ, offer.price, false};
    day.session.hold(held);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::hellevator"});
    ASSERT_TRUE(day.run());
    // Every other step was tried once, and the fight still went out.
    for (const auto kind : {CommandKind::HellevatorClaimDailyYesterday, CommandKind::HellevatorClaimDaily,
                            CommandKind::HellevatorBuy, CommandKind::HellevatorFight})
      EXPECT_EQ(day.session.count(kind), kind == c.held ? 0u : 1u);
    EXPECT_FALSE(logs.contains(c.label));
    EXPECT_EQ(logs.contains("Hellevator: buying treat"), c.held != CommandKind::HellevatorBuy);
    EXPECT_FALSE(day.regs.cooldowns.cooldown_active(day.key + c.cooldown_key, std::chrono::hours(1)));
  }
}

}  // namespace
