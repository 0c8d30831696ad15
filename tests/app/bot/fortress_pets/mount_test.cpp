// The Mount module against a scripted session: which mount is bought for the silver and mushrooms
// at hand, the reserves, the weekly budget, the six-hour pause and the spend-intent line.

#include "app/bot/fortress_pets/mount.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/bot/registries/local_day.hpp"
#include "app/bot/registries/mushroom_budget.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/bot_day.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"

namespace {

namespace mountmod = tovik_sf_lib::bot::mount;
using tovik_sf_core::command::Mount;

// Adds the silver and mushrooms at hand to the shared bot day; the tests set the rest on the
// session and the config.
struct MountDay : tovik_sf_test::KindBotDay {
  explicit MountDay(std::uint64_t silver = 0, std::uint32_t mushrooms = 0) {
    session.state->character.silver = silver;
    session.state->character.mushrooms = mushrooms;
  }
  // Gives the fake clock's time, moved by s, in whole seconds. The clock's count is read as local
  // time without any zone shift.
  tovik_sf_core::LocalTime in(std::chrono::seconds s) {
    return std::chrono::floor<std::chrono::seconds>(
               tovik_sf_core::LocalDateTime{clock.system_now().time_since_epoch()}) +
           s;
  }
  // Runs the module once, expects it to succeed and returns what it sent. The list is cleared
  // afterwards, so a second run on the same day object shows just its own requests.
  std::vector<std::string> run() {
    auto day = context();
    EXPECT_TRUE(mountmod::run_mount(day));
    auto sent = session.requests();
    session.sent.clear();
    return sent;
  }
};

using Bought = std::vector<std::string>;

TEST(MountModule, WhatTheSilverAndMushroomsBuy) {
  // With no mount chosen in the config the module works downwards to what the silver pays for: 600
  // reaches mount 2, 300 only mount 1, and 50 none.
  EXPECT_EQ(MountDay(600).run(), Bought{"PlayerMountBuy:2"});
  EXPECT_EQ(MountDay(300).run(), Bought{"PlayerMountBuy:1"});
  EXPECT_EQ(MountDay(50).run(), Bought{});

  // The reserve of 25 may be reached but not cut into: 50 - 25 leaves exactly the 25 mushrooms
  // mount 4 costs, while 49 - 25 = 24 falls one short and mount 3 is bought for 1.
  for (auto [mushrooms, bought] : {std::pair{50u, "PlayerMountBuy:4"}, {49u, "PlayerMountBuy:3"}}) {
    MountDay d(5000, mushrooms);
    d.config.use_mushrooms_mount = true;
    d.config.min_mushrooms = 25;
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
    EXPECT_EQ(d.run(), Bought{bought});
    EXPECT_TRUE(
        logs.contains(fmt::format("[SPEND mushrooms] module=mount amount={} balance={}->? reserve=25 "
                                  "reason=buy_mount (intent)",
                                  mushrooms == 50 ? 25 : 1, mushrooms)));
  }
  // There are 50 mushrooms here, but spending them on mounts has not been turned on, so silver
  // alone decides.
  MountDay horse(600, 50);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
  EXPECT_EQ(horse.run(), Bought{"PlayerMountBuy:2"});
  EXPECT_TRUE(logs.lines().empty());  // no intent line without mushrooms

  // Holding back 10 gold (1000 silver) leaves 400 of the 1400, too little for mount 2, which the
  // full sum would have bought.
  MountDay saved(1400);
  saved.config.save_money = true;
  saved.config.min_gold = 10;
  EXPECT_EQ(saved.run(), Bought{"PlayerMountBuy:1"});

  MountDay only(300);
  // Without permission to buy lower, the wanted mount is bought or nothing is, even though 300
  // silver would pay for mount 1.
  only.config.auto_mount_buy_lower = false;
  EXPECT_EQ(only.run(), Bought{});
  only.session.state->character.silver = 100000;
  only.session.state->character.mushrooms = 100;
  only.config.use_mushrooms_mount = true;
  EXPECT_EQ(only.run(), Bought{"PlayerMountBuy:4"});  // nothing was recorded: no pause
}

TEST(MountModule, DueMountsAndThePause) {
  // Silver is plentiful and the Tiger's time is over, so the refusal to step down is the one thing
  // left to stop a purchase.
  MountDay tiger(100000);
  tiger.session.state->character.mount = Mount::Tiger;
  tiger.session.state->character.mount_end = tiger.in(-std::chrono::seconds(10));
  tiger.config.mount_type = tovik_sf_lib::config::MountType::Horse;
  EXPECT_EQ(tiger.run(), Bought{});  // both candidates lie below the Tiger

  MountDay due(600);
  due.session.state->character.mount = Mount::Horse;
  EXPECT_EQ(due.run(), Bought{});  // no end time: never replaced
  // An end time of exactly now already counts as run out.
  due.session.state->character.mount_end = due.in(std::chrono::seconds(0));
  EXPECT_EQ(due.run(), Bought{"PlayerMountBuy:2"});
  // The pause is six hours, 21600 s, counted from the purchase. The mount is made due again, so at
  // 21599 s the pause alone holds the module back, and one second later it buys.
  due.clock.advance(std::chrono::seconds(21599));
  due.session.state->character.mount_end = due.in(-std::chrono::seconds(1));
  EXPECT_EQ(due.run(), Bought{});
  due.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(due.run(), Bought{"PlayerMountBuy:2"});
}

TEST(MountModule, AHeldPurchaseStartsNoPauseAndWritesNoIntent) {
  tovik_sf_test::PortDay d;
  d.state().character.silver = 5000;
  d.state().character.mushrooms = 100;
  d.config.use_mushrooms_mount = true;
  const tovik_sf_core::command::Command dragon = tovik_sf_core::command::cmd::BuyMount{Mount::Dragon};
  // The silver and mushrooms would pay for the Dragon and also for cheaper mounts, so an empty
  // request list shows that the run ended at the hold and did not fall back.
  d.session.hold(dragon);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::diag"});
  auto day = d.context();
  const auto ended = mountmod::run_mount(day);
  ASSERT_FALSE(ended);
  // The error must be recognisable as a hold, so that a caller can tell it from a failed purchase.
  EXPECT_TRUE(tovik_sf_lib::bot::module_run::held(ended.error()));
  EXPECT_TRUE(d.session.sent.empty());  // no cheaper mount goes instead
  EXPECT_TRUE(logs.lines().empty());
  // Nothing was tried, so nothing pauses the run once the day turns; the intent comes before the buy.
  d.clock.advance(std::chrono::hours(24));
  bool said_before = false;
  // The check runs inside the purchase itself: a line logged after the command would leave
  // said_before false.
  d.session.on[tovik_sf_core::command::CommandKind::BuyMount] =
      [&](tovik_sf_core::gamestate::GameState&,
          const auto&) -> std::expected<void, tovik_sf_core::GameError> {
    said_before = logs.count("[SPEND mushrooms] module=mount amount=25") == 1;
    return {};
  };
  EXPECT_TRUE(mountmod::run_mount(day));
  EXPECT_EQ(d.session.requests(), Bought{"PlayerMountBuy:4"});
  EXPECT_TRUE(said_before);
}

TEST(MountModule, WeeklyBudgetOnASunday) {
  namespace budget = tovik_sf_lib::bot::mushroom_budget;
  // The clock starts on a Monday, so six days later is the Sunday of that same week. A ledger
  // begun 6 days earlier belongs to this week, one begun 13 days earlier to the week before.
  for (auto [start_days_ago, bought] : {std::pair{6, false}, {13, true}}) {
    MountDay d(5000, 100);
    d.clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::days(6) +
                           std::chrono::hours(12));
    d.config.use_mushrooms_mount = true;
    d.config.mushroom_budget_enabled = true;
    d.config.mushroom_budget_amount = 30;
    d.config.mushroom_budget_period = tovik_sf_lib::config::MushroomBudgetPeriod::Weekly;
    const auto sunday = tovik_sf_lib::bot::local_day::local_date(d.clock.system_now(), d.zone);
    // 10 mushrooms are already spent in this ledger: 30 - 10 gives the 20 left.
    const budget::Ledger ledger{sunday - std::chrono::days(start_days_ago), 10, 100};
    // The ledger must be on disk under this character's key before the run, which takes the
    // earlier spending from there.
    ASSERT_TRUE(tovik_sf_lib::files::write(*d.regs.mushroom_ledger.mushroom_ledger_path(d.key),
                                           budget::serialise(ledger)));
    // This week has 20 left, short of the Dragon's 25; a ledger of last week leaves all 30.
    EXPECT_EQ(d.run(), bought ? Bought{"PlayerMountBuy:4"} : Bought{"PlayerMountBuy:3"}) << start_days_ago;
  }
}

}  // namespace
