/*
 * Checks the per-character spending ledger and the guard that allows or refuses purchases. Each
 * cycle hands the ledger the current balance; it books a fall since the last one as spent in the
 * current day or week and keeps the result in a JSON file. The guard weighs a price against the
 * reserve, the griffin's price and the period's limit, and adds any fall the ledger has not booked
 * yet. Refusals are logged through the throttled gate, while the purchase check answers silently.
 */
#include "app/bot/registries/mushroom_budget.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/zone_guard.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using namespace tovik_sf_lib::bot::mushroom_budget;
using tovik_sf_lib::config::BotConfig;
using tovik_sf_lib::config::MountType;

using SystemTime = tovik_sf_test::FakeClock::SystemTime;

SystemTime utc(int y, unsigned m, unsigned d, std::chrono::minutes time = 0min) {
  return SystemTime(std::chrono::sys_days(std::chrono::year{y} / m / d)) + time;
}

// The unset flag and missing time describe a character for whom the griffin counts as due now.
MushroomState bal(std::uint32_t balance) {
  return {balance, false, std::nullopt};
}

Day day(int y, unsigned m, unsigned d) {
  return Day(std::chrono::sys_days(std::chrono::year{y} / m / d));
}

// Members are built in the order written, and the ledger takes the clock and the folder, so both
// must stay above it. The start is noon on Wednesday in Tokyo, in the week that began on Monday
// 2024-01-01.
struct LedgerFixture : ::testing::Test {
  tovik_sf_test::ZoneGuard zone{"Asia/Tokyo"};
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock{utc(2024, 1, 3, 3h)};  // Wednesday
  MushroomLedger ledger{clock, files::fixed_data_folder(dir.path())};
};

TEST_F(LedgerFixture, FirstUpdateWritesTheGoldenFile) {
  ledger.mushroom_ledger_update("srv|Anna Maria", 500, MushroomBudgetPeriod::Weekly);
  // Characters unfit for a file name become an underscore and their hex code: "|" is _7C and a
  // space is _20. Different keys thus keep different files.
  ASSERT_EQ(ledger.mushroom_ledger_path("srv|Anna Maria"),
            dir.path() / "mushroom-budget" / "srv_7CAnna_20Maria.json");
  // The first balance only sets the mark to compare with; nothing is booked, as there is no
  // earlier one.
  EXPECT_EQ(dir.read("mushroom-budget/srv_7CAnna_20Maria.json"),
            R"({"period_start":"2024-01-01","spent":0,"last_balance":500})");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "mushroom-budget" / "srv_7CAnna_20Maria.json").c_str(), &info), 0);
  // Only the owner may read or write the file; the mask drops the file type bits from the mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(serialise(Ledger{}), R"({"period_start":null,"spent":0,"last_balance":null})");
}

TEST_F(LedgerFixture, AnUnchangedLedgerIsNotRewritten) {
  ledger.mushroom_ledger_update("srv|a", 100, MushroomBudgetPeriod::Daily);
  const auto file = *ledger.mushroom_ledger_path("srv|a");
  // A file the cycle would overwrite if it wrote every time.
  dir.write(std::filesystem::relative(file, dir.path()).string(), "marker");
  ledger.mushroom_ledger_update("srv|a", 100, MushroomBudgetPeriod::Daily);
  EXPECT_EQ(dir.read(std::filesystem::relative(file, dir.path()).string()), "marker");
  // The fall of 10 is worked out from the ledger in memory: the marker text is overwritten and
  // never parsed.
  ledger.mushroom_ledger_update("srv|a", 90, MushroomBudgetPeriod::Daily);
  EXPECT_EQ(dir.read(std::filesystem::relative(file, dir.path()).string()),
            R"({"period_start":"2024-01-03","spent":10,"last_balance":90})");
}

TEST_F(LedgerFixture, DropsAreBookedAndGainsAreNot) {
  // Pairs of balance and total spent. The gain to 95 books nothing but moves the mark, so the fall
  // to 80 books 15 and not 10: 10 + 15 = 25. The same holds after 150, where 140 adds 10.
  const std::pair<std::uint32_t, std::uint32_t> steps[] = {{100, 0}, {90, 10},  {95, 10},
                                                           {80, 25}, {150, 25}, {140, 35}};
  for (auto [balance, spent] : steps) {
    ledger.mushroom_ledger_update("srv|a", balance, MushroomBudgetPeriod::Daily);
    EXPECT_EQ(ledger.mushroom_ledger_read("srv|a").spent, spent) << balance;
  }
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|a").period_start, day(2024, 1, 3));
}

// The period follows the local date, so the week must turn at midnight in Tokyo, nine hours before
// it does in UTC.
TEST_F(LedgerFixture, TheWeekStartsOnLocalMonday) {
  // Sunday 2024-01-07, 19:00 in Tokyo.
  clock.set_system_now(utc(2024, 1, 7, 10h));
  ledger.mushroom_ledger_update("srv|a", 100, MushroomBudgetPeriod::Weekly);
  ledger.mushroom_ledger_update("srv|a", 60, MushroomBudgetPeriod::Weekly);
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|a"), (Ledger{day(2024, 1, 1), 40, 60}));
  // 00:30 on Monday in Tokyo, still Sunday in UTC: a new week, and this cycle's drop counts for it.
  clock.set_system_now(utc(2024, 1, 7, 15h + 30min));
  // The new week starts from 0 spent but keeps the last balance of 60; without it the fall to 55
  // could not be booked.
  ledger.mushroom_ledger_update("srv|a", 55, MushroomBudgetPeriod::Weekly);
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|a"), (Ledger{day(2024, 1, 8), 5, 55}));
  EXPECT_EQ(dir.read("mushroom-budget/srv_7Ca.json"),
            R"({"period_start":"2024-01-08","spent":5,"last_balance":55})");
}

TEST_F(LedgerFixture, ARestartContinuesFromTheFile) {
  ledger.mushroom_ledger_update("srv|a", 100, MushroomBudgetPeriod::Weekly);
  ledger.mushroom_ledger_update("srv|a", 70, MushroomBudgetPeriod::Weekly);
  // A second ledger on the same folder has nothing in memory, which is what a restart leaves.
  MushroomLedger after_restart(clock, files::fixed_data_folder(dir.path()));
  EXPECT_EQ(after_restart.mushroom_ledger_read("srv|a"), (Ledger{day(2024, 1, 1), 30, 70}));
  // Spent while stopped: booked at the next update as far as the balance fell.
  after_restart.mushroom_ledger_update("srv|a", 50, MushroomBudgetPeriod::Weekly);
  // The file's last balance of 70 bridges the stop: 30 spent before and 20 since make 50.
  EXPECT_EQ(after_restart.mushroom_ledger_read("srv|a").spent, 50u);
}

TEST_F(LedgerFixture, AFileUnderTheOldNameIsReadOnce) {
  dir.write("mushroom-budget/srv_Anna.json", R"({"period_start":"2024-01-01","spent":12,"last_balance":40})");
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|Anna"), (Ledger{day(2024, 1, 1), 12, 40}));
  // The fall from 40 to 30 is added to the 12 taken over, and the result goes to the file with the
  // new name.
  ledger.mushroom_ledger_update("srv|Anna", 30, MushroomBudgetPeriod::Weekly);
  EXPECT_EQ(dir.read("mushroom-budget/srv_7CAnna.json"),
            R"({"period_start":"2024-01-01","spent":22,"last_balance":30})");
  EXPECT_FALSE(std::filesystem::exists(dir / "mushroom-budget/srv_Anna.json"));
  // Another character whose old name was the same does not take that ledger too.
  MushroomLedger after_restart(clock, files::fixed_data_folder(dir.path()));
  // Under the old scheme "srv|Anna" and "srv Anna" both gave srv_Anna.json. That file is gone once
  // the first has taken it over, so the other starts empty.
  EXPECT_EQ(after_restart.mushroom_ledger_read("srv Anna"), Ledger{});
  EXPECT_EQ(after_restart.mushroom_ledger_read("srv|Anna").spent, 22u);
}

TEST(MushroomLedgerFile, ReadsTheWrittenAndTheOlderForms) {
  // Only "spent" is required; the other members may be missing and stay unset.
  EXPECT_EQ(parse(R"({"spent":7})"), (Ledger{std::nullopt, 7, std::nullopt}));
  // The array form goes by position, period start, spent and last balance, and needs exactly these
  // three.
  EXPECT_EQ(parse(R"( ["2026-03-02", 5, null] )"), (Ledger{day(2026, 3, 2), 5, std::nullopt}));
  EXPECT_EQ(parse(R"({"last_balance":3,"other":[1,{}],"spent":1,"period_start":"2026-3-2"})"),
            (Ledger{day(2026, 3, 2), 1, 3}));
  // Nothing is repaired or rounded: a date that does not exist, a missing or repeated member, a
  // negative or fractional number, 4294967296 (one above the 32-bit maximum) or trailing text
  // rejects the whole ledger.
  const char* unreadable[] = {
      R"({"period_start":"2026-02-30","spent":1})",
      R"({"period_start":null})",
      R"({"spent":1,"spent":2})",
      R"({"spent":-1})",
      R"({"spent":1.0})",
      R"({"spent":4294967296})",
      R"({"spent":1} x)",
      R"(["2026-03-02",5])",
      R"(["2026-03-02",5,null,1])",
      R"({"spent":1,"period_start":"03/02/2026"})",
  };
  for (const char* text : unreadable)
    EXPECT_FALSE(parse(text)) << text;
}

TEST_F(LedgerFixture, AnUnreadableFileGivesTheEmptyLedgerAndIsKeptAside) {
  dir.write("mushroom-budget/srv_7Ca.json", R"({"period_start":"2026-02-30","spent":9})");
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|a"), Ledger{});
  // Reading alone moves the evidence to a .bad name, so a later update cannot overwrite it.
  EXPECT_TRUE(std::filesystem::exists(dir / "mushroom-budget/srv_7Ca.json.bad"));
}

// Adds the guard on top of the ledger's fixture. Gate, guard and ledger share one clock, so
// advancing it moves the throttle and the period together.
struct GuardFixture : LedgerFixture {
  log_gate::ThrottledLogGate gate{clock};
  MushroomGuard guard{clock, gate, ledger};
  BotConfig config = BotConfig::defaults();
  // Switches off the reserve, the limit and the griffin rule, so that a test meets only the rules
  // it turns on.
  GuardFixture() {
    config.min_mushrooms = 0;
    config.mushroom_budget_enabled = false;
    config.mushrooms_hold_for_griffin = false;
  }
};

TEST_F(GuardFixture, ReserveAndGriffin) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot"});
  config.min_mushrooms = 50;
  // The reserve may be reached but not touched: 100 - 50 leaves exactly 50, while 51 would leave
  // 49.
  EXPECT_TRUE(guard.mushroom_guard(bal(100), config, "srv|a", 50));
  EXPECT_FALSE(guard.mushroom_guard(bal(100), config, "srv|a", 51));
  EXPECT_TRUE(
      logs.contains("Mushrooms: a purchase of 51 was refused. Balance 100 would drop below the reserve "
                    "of 50 (Settings, Mushrooms, \"Always Keep\"). Lower the reserve if you want this to "
                    "go ahead."));
  config.min_mushrooms = 0;
  config.mushroom_budget_enabled = true;
  config.mushroom_budget_amount = 0;
  // A limit of 0 would refuse this too, but the balance is checked first. The other character
  // matters: the gate has just passed a reserve line for "srv|a" and would swallow a second.
  EXPECT_FALSE(guard.mushroom_guard(bal(10), config, "srv|b", 20));  // the balance itself: a reserve refusal
  EXPECT_TRUE(logs.contains("purchase of 20 was refused. Balance 10"));
  config.mushroom_budget_enabled = false;

  config.mushrooms_hold_for_griffin = true;
  config.auto_mount = true;
  config.use_mushrooms_mount = true;
  config.mount_type = MountType::Dragon;
  // With the griffin at 25 and no reserve, 30 can spare 5; a price of 6 would leave 24.
  EXPECT_TRUE(guard.mushroom_guard(bal(30), config, "srv|a", 5));
  EXPECT_FALSE(guard.mushroom_guard(bal(30), config, "srv|a", 6));
  EXPECT_TRUE(logs.contains(
      "Mushrooms: a purchase of 6 was held back so the griffin (25) can be bought when it "
      "is due (Settings, Mushrooms, \"Save mushrooms for the griffin\"). Balance 30, reserve 0."));
  const auto now = clock.system_now();
  // With the flag set, the hold applies when the time given is at most 48 hours away or already
  // past. 172800 s is exactly 48 hours and still holds; half a second more does not.
  EXPECT_TRUE(guard.mushroom_guard({30, true, now + 72h}, config, "srv|a", 6));
  EXPECT_FALSE(guard.mushroom_guard({30, true, now + 24h}, config, "srv|a", 6));
  EXPECT_FALSE(guard.mushroom_guard({30, true, now + 172800s}, config, "srv|a", 6));
  EXPECT_TRUE(guard.mushroom_guard({30, true, now + 172800500ms}, config, "srv|a", 6));
  EXPECT_FALSE(guard.mushroom_guard({30, true, now - 1h}, config, "srv|a", 6));
  // With the flag set and no time known, nothing is held back.
  EXPECT_TRUE(guard.mushroom_guard({30, true, std::nullopt}, config, "srv|a", 6));
  config.mount_type = MountType::Tiger;
  // Another mount type ends the hold, though every other setting still asks for it.
  EXPECT_TRUE(guard.mushroom_guard(bal(30), config, "srv|a", 6));

  config.mount_type = MountType::Dragon;
  config.min_mushrooms = 4294967295u;
  // Price and reserve added in 32 bits would wrap to 0 and let this through; the sum must be taken
  // wider.
  EXPECT_FALSE(guard.mushroom_guard(bal(4294967295u), config, "srv|a", 1));
}

TEST_F(GuardFixture, WeeklyLimitUsesWhatThePeriodSpent) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot"});
  config.mushroom_budget_enabled = true;
  config.mushroom_budget_period = MushroomBudgetPeriod::Weekly;
  config.mushroom_budget_amount = 100;
  dir.write("mushroom-budget/srv_7Ca.json", R"({"period_start":"2024-01-01","spent":80,"last_balance":500})");
  // 80 of 100 are spent and the balance equals the last one booked, so exactly 20 are left.
  EXPECT_TRUE(guard.mushroom_guard(bal(500), config, "srv|a", 20));
  EXPECT_FALSE(guard.mushroom_guard(bal(500), config, "srv|a", 21));
  EXPECT_TRUE(
      logs.contains("Mushrooms: a purchase of 21 was refused. The spending limit has 20 left this week "
                    "(Settings, Mushrooms, \"Limit how many mushrooms may be spent\"). The balance is fine "
                    "at 500; the limit is what stopped it."));
  // A ledger of an earlier week leaves the whole amount.
  dir.write("mushroom-budget/srv_7Cb.json", R"({"period_start":"2023-12-25","spent":80,"last_balance":500})");
  EXPECT_TRUE(guard.mushroom_guard(bal(500), config, "srv|b", 100));
  EXPECT_FALSE(guard.mushroom_guard(bal(500), config, "srv|b", 101));
}

// The ledger is updated once per cycle, but several modules may buy in between. The guard closes
// that gap by counting the fall since the last booked balance.
TEST_F(GuardFixture, TwoModulesBuyingInOneCycleShareTheLimit) {
  config.mushroom_budget_enabled = true;
  config.mushroom_budget_period = MushroomBudgetPeriod::Weekly;
  config.mushroom_budget_amount = 100;
  ledger.mushroom_ledger_update("srv|a", 300, MushroomBudgetPeriod::Weekly);
  ledger.mushroom_ledger_update("srv|a", 240, MushroomBudgetPeriod::Weekly);  // cycle start: 60 spent
  // The first module buys for 30; the game state now says 210.
  ASSERT_TRUE(guard.mushroom_guard(bal(240), config, "srv|a", 30));
  // 60 are booked, and the fall from 240 to 210 adds 30 without changing the ledger.
  EXPECT_EQ(spent_this_period(ledger.mushroom_ledger_read("srv|a"), day(2024, 1, 1), 210), 90u);
  // The second module of the same cycle sees those 30 although the ledger books them next cycle.
  EXPECT_FALSE(guard.mushroom_guard(bal(210), config, "srv|a", 11));
  EXPECT_TRUE(guard.mushroom_guard(bal(210), config, "srv|a", 10));
  // Returns a check for a balance and day fixed now, to be asked about several prices; it must
  // agree with the guard on the limit.
  auto allowed = guard.mushroom_purchase_allowed(210, config, "srv|a", ledger.today());
  EXPECT_TRUE(allowed(10));
  EXPECT_FALSE(allowed(11));
  // The next cycle books them; the answer stays the same.
  ledger.mushroom_ledger_update("srv|a", 210, MushroomBudgetPeriod::Weekly);
  // Booking moves the 30 from the unbooked fall into the total and sets the last balance to 210,
  // so they are not counted twice.
  EXPECT_EQ(ledger.mushroom_ledger_read("srv|a").spent, 90u);
  EXPECT_FALSE(guard.mushroom_guard(bal(210), config, "srv|a", 11));
}

TEST_F(GuardFixture, PurchaseCheckSkipsTheGriffinAndLogsNothing) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot"});
  config.mushrooms_hold_for_griffin = true;
  config.auto_mount = true;
  config.use_mushrooms_mount = true;
  config.mount_type = MountType::Dragon;
  config.min_mushrooms = 5;
  auto allowed = guard.mushroom_purchase_allowed(30, config, "srv|a", ledger.today());
  // 25 leaves exactly the reserve of 5. The guard itself would refuse this price, since the
  // griffin rule is on.
  EXPECT_TRUE(allowed(25));
  EXPECT_FALSE(allowed(26));
  config.mushroom_budget_enabled = true;
  config.mushroom_budget_period = MushroomBudgetPeriod::Daily;
  config.mushroom_budget_amount = 3;
  auto limited = guard.mushroom_purchase_allowed(30, config, "srv|a", ledger.today());
  // No ledger exists yet, so nothing is spent and the whole 3 are left, well below what the
  // reserve would allow.
  EXPECT_TRUE(limited(3));
  EXPECT_FALSE(limited(4));
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(GuardFixture, RefusalLinesAreThrottledPerReason) {
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot"});
  config.min_mushrooms = 50;
  config.mushroom_budget_enabled = true;
  config.mushroom_budget_amount = 0;
  EXPECT_FALSE(guard.mushroom_guard(bal(60), config, "srv|a", 20));
  // Refused again but not logged again: the throttle affects the line and never the answer.
  EXPECT_FALSE(guard.mushroom_guard(bal(60), config, "srv|a", 20));
  EXPECT_EQ(logs.lines().size(), 1u);
  // A price of 5 leaves 55, above the reserve, so now the limit of 0 refuses. That reason has its
  // own throttle key and is logged at once.
  EXPECT_FALSE(guard.mushroom_guard(bal(60), config, "srv|a", 5));  // the limit: another reason
  EXPECT_EQ(logs.lines().size(), 2u);
  clock.advance(10min);
  EXPECT_FALSE(guard.mushroom_guard(bal(60), config, "srv|a", 20));
  EXPECT_EQ(logs.lines().size(), 3u);
}

}  // namespace
