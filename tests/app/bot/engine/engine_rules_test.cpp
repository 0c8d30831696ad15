// The engine's rules as tables: update failures and their waits, module back-offs, pauses, the
// playing schedule and active hours, and the module order.

#include <gtest/gtest.h>

#include "app/bot/engine/mod.hpp"
#include "app/bot/engine/notification_queue.hpp"
#include "app/bot/engine/pacing.hpp"
#include "app/bot/engine/zustand_dump.hpp"
#include "app/bot/models/schedule.hpp"
#include "app/bot/registries/level_gates.hpp"

namespace {

using namespace tovik_sf_lib::bot;
using std::chrono::milliseconds;
using std::chrono::seconds;
using tovik_sf_lib::config::ActiveWindow;
using tovik_sf_lib::config::BotConfig;
using tovik_sf_lib::config::ModuleId;
using tovik_sf_lib::config::ScheduleWindow;
using tovik_sf_lib::config::WhiteboardLink;

// The marker is found inside a longer message, so "server error: Login Required" counts with its
// prefix, while a plain connection error must not end the session.
TEST(BotEngineRules, SessionHealthWaits) {
  EXPECT_TRUE(pacing::is_session_end("SessionID invalid"));
  EXPECT_TRUE(pacing::is_session_end("server error: Login Required"));
  EXPECT_FALSE(pacing::is_session_end("connection error"));
  // The count starts at one, not zero. The wait doubles from 2 up to 32 seconds, and the sixth
  // value, which would be 64, is cut to 60 and stays there.
  const std::vector<int> relogin = {2, 4, 8, 16, 32, 60, 60};
  for (std::uint32_t n = 1; n <= relogin.size(); ++n)
    EXPECT_EQ(pacing::relogin_delay(n), seconds(relogin[n - 1])) << n;
  // The largest possible count must still give the cap. A plain doubling or shift by this count
  // would wrap or be undefined, so the limit has to take hold before the count is used as an
  // exponent.
  EXPECT_EQ(pacing::relogin_delay(4'294'967'295u), seconds(60));
  // Same doubling, from a start of 10 seconds: the fourth wait would be 80 and is cut to 60.
  const std::vector<int> errors = {10, 20, 40, 60, 60};
  for (std::uint32_t n = 1; n <= errors.size(); ++n)
    EXPECT_EQ(pacing::update_error_delay(n), seconds(errors[n - 1])) << n;
}

// Two functions are checked on the same text because their answers are independent: the length of
// the back-off does not tell whether the refusal is about level.
TEST(BotEngineRules, BackOffByRefusalClassAndLevelGateOnlyForLevelTexts) {
  struct Case {
    const char* text;
    std::uint32_t backoff;
    bool level;
  };
  // "level too low" and "silver too low" share a back-off of 3,600, yet only the first is a level
  // text. "need higher level" and "need higher rank" differ in the same way at 300. "Level" and
  // "LOCKED" show that letter case does not matter for the level check.
  const Case cases[] = {
      {"server error: Unknown action", 86'400, false},
      {"server error: you can only fight once", 3'600, false},
      {"server error: level too low", 3'600, true},
      {"server error: silver too low", 3'600, false},
      {"server error: character Level too low for this", 3'600, true},
      {"server error: feature LOCKED", 3'600, true},
      {"server error: need higher level", 300, true},
      {"server error: need higher rank", 300, false},
      {"server error: not enough silver", 300, false},
      {"connection error", 60, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pacing::backoff_secs(c.text), c.backoff) << c.text;
    EXPECT_EQ(level_gates::level_refusal(c.text), c.level) << c.text;
  }
}

TEST(BotEngineRules, CycleSleep) {
  BotConfig config;
  // Without jitter the result is exact. An interval of 0 is raised to 5 seconds, and speedrun
  // lowers that floor to 1 second.
  config.humanize_enabled = false;
  config.poll_interval_secs = 0;
  EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), seconds(5));
  config.speedrun_enabled = true;
  EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), seconds(1));
  config.speedrun_enabled = false;

  config.humanize_enabled = true;
  config.humanize_poll_jitter_pct = 10;
  config.poll_interval_secs = 60;
  // Ten percent of 60,000 ms is 6,000, so each sleep must lie from 54,000 to 66,000. The random
  // numbers cover both ends, the middle and a value far beyond the span, which must still be
  // reduced into it.
  for (std::uint64_t r : {0ull, 1ull, 6'000ull, 12'000ull, 999'999'937ull * 2'654'435'761ull}) {
    const auto sleep = pacing::cycle_sleep(config, std::nullopt, r);
    EXPECT_GE(sleep, milliseconds(54'000));
    EXPECT_LE(sleep, milliseconds(66'000));
  }
  // A random number of 0 picks the low end of the span, which lets the later checks expect exact
  // values.
  EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), milliseconds(54'000));

  // The floor is applied after the jitter: half of 1,000 ms is taken off first. Checking the floor
  // only before the jitter would let the sleep drop below a second.
  config.speedrun_enabled = true;
  config.poll_interval_secs = 1;
  config.humanize_poll_jitter_pct = 50;
  EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), milliseconds(1'000));  // 500 raised to 1000

  config = BotConfig{};
  config.humanize_enabled = false;
  config.fast_poll_ms = 100;
  // fast_poll_ms counts only when the second argument holds a value. Here 100 is raised to 500,
  // while the next call, without that value, ignores it and gives 5 seconds.
  EXPECT_EQ(pacing::cycle_sleep(config, 500u, 0), milliseconds(500));
  EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), seconds(5));
  config.fast_poll_ms = 600;
  config.humanize_enabled = true;
  config.humanize_poll_jitter_pct = 50;
  // Fifty percent of 600 is 300, so the jitter spans 300 to 900. Random 0 gives 300, which is
  // raised to 500; random 600 reaches the top, 900.
  EXPECT_EQ(pacing::cycle_sleep(config, 500u, 0), milliseconds(500));
  EXPECT_EQ(pacing::cycle_sleep(config, 500u, 600), milliseconds(900));

  // Seconds that would overflow a duration are capped before they are converted.
  const std::uint64_t huge[] = {10'000'000'000ull, 10'000'000'000'000'000ull,
                                std::numeric_limits<std::uint64_t>::max()};
  // Ten billion seconds overflow a signed 64-bit count of nanoseconds, the second value overflows
  // milliseconds, and the third does not even fit as signed seconds. In the jittered pass random 0
  // takes the low end, so equality also shows that jitter does not shorten the capped sleep.
  for (const bool jittered : {false, true}) {
    config = BotConfig{};
    config.humanize_enabled = jittered;
    config.humanize_poll_jitter_pct = 10;
    // Inside this loop the name seconds is the integer and hides the chrono type.
    for (const auto seconds : huge) {
      config.poll_interval_secs = seconds;
      EXPECT_EQ(pacing::cycle_sleep(config, std::nullopt, 0), pacing::kLongestSleep) << seconds;
      EXPECT_EQ(pacing::seconds_sleep(seconds), pacing::kLongestSleep) << seconds;
    }
  }
  EXPECT_EQ(pacing::seconds_sleep(30), seconds(30));

  config = BotConfig{};
  // Equal limits leave a span of one value, so the random number must not matter. Reducing it by
  // max minus min alone would divide by zero.
  config.humanize_action_delay_min_ms = 500;
  config.humanize_action_delay_max_ms = 500;
  EXPECT_EQ(pacing::humanised_pause(config, 12345), milliseconds(500));
  config.humanize_action_delay_min_ms = 0;
  config.humanize_action_delay_max_ms = 0;
  EXPECT_EQ(pacing::humanised_pause(config, 12345), milliseconds(0));
}

TEST(BotEngineRules, ScheduleAndActiveHours) {
  using schedule::LocalMinute;
  // Days count from Monday as 0 and times are minutes after midnight, so this is Friday 22:00 to
  // 02:00. The day listed is the one on which the window starts.
  const std::vector<ScheduleWindow> friday_night = {{{4}, 1320, 120}};
  EXPECT_TRUE(schedule::in_schedule(friday_night, {22 * 60 + 30, 4}));
  // Saturday 01:30 still belongs to Friday's window. The end is exclusive, so 02:00 is already
  // outside.
  EXPECT_TRUE(schedule::in_schedule(friday_night, {90, 5}));
  EXPECT_FALSE(schedule::in_schedule(friday_night, {120, 5}));
  // Friday 01:30 could only belong to a window that started on Thursday, and none is listed.
  EXPECT_FALSE(schedule::in_schedule(friday_night, {90, 4}));
  const std::vector<ScheduleWindow> monday = {{{0}, 0, 0}};
  EXPECT_TRUE(schedule::in_schedule(monday, {0, 0}));
  EXPECT_TRUE(schedule::in_schedule(monday, {1439, 0}));
  EXPECT_FALSE(schedule::in_schedule(monday, {600, 1}));
  // An empty schedule matches no time; it does not mean "no limit".
  EXPECT_FALSE(schedule::in_schedule({}, {600, 1}));
  // Equal ends hold a whole day from the start, into the next day.
  const std::vector<ScheduleWindow> wednesday_ten = {{{2}, 600, 600}};
  EXPECT_TRUE(schedule::in_schedule(wednesday_ten, {600, 2}));
  EXPECT_TRUE(schedule::in_schedule(wednesday_ten, {599, 3}));
  EXPECT_FALSE(schedule::in_schedule(wednesday_ten, {600, 3}));

  // The third field is a bit mask of days: 16 is 1 << 4, Friday. Unlike in_schedule, the mask is
  // checked against the current day even after midnight, so Saturday 01:00 is out and Friday 01:00
  // is in.
  const std::vector<ActiveWindow> friday = {{1320, 120, 16}};
  EXPECT_TRUE(schedule::in_active_hours(friday, {23 * 60, 4}));
  EXPECT_FALSE(schedule::in_active_hours(friday, {60, 5}));
  EXPECT_TRUE(schedule::in_active_hours(friday, {60, 4}));
  // Equal ends hold nothing here, while in_schedule reads them as a whole day. A mask of 0, as in
  // the next check, sets no limit on the day.
  EXPECT_FALSE(schedule::in_active_hours({{600, 600, 0}}, {600, 2}));
  EXPECT_TRUE(schedule::in_active_hours({{600, 700, 0}}, {650, 6}));

  // 2024-01-02 is a Tuesday.
  const auto tuesday = std::chrono::sys_days(std::chrono::year{2024} / 1 / 2) + std::chrono::hours(7) +
                       std::chrono::minutes(5);
  const auto at = schedule::local_minute(tuesday, date::locate_zone("UTC"));
  EXPECT_EQ(at.weekday, 1);
  EXPECT_EQ(at.minute, 7 * 60 + 5);
  EXPECT_STREQ(schedule::weekday_name(at.weekday), "Tue");
}

TEST(BotEngineRules, ModuleOrder) {
  using M = ModuleId;
  BotConfig config;
  // Priorities are ignored while the whiteboard is off, and an empty list falls back to the
  // default order even when it is on.
  config.module_priorities = {M::Quest, M::Tavern};
  EXPECT_EQ(module_run_order(config), default_module_order());  // whiteboard off
  config.whiteboard_enabled = true;
  EXPECT_EQ(module_run_order(config), (std::vector{M::Quest, M::Tavern}));
  config.module_priorities.clear();
  EXPECT_EQ(module_run_order(config), default_module_order());

  struct Case {
    std::vector<WhiteboardLink> links;
    std::vector<ModuleId> order;
  };
  // The first row follows a chain. In the second, a loop, each module runs once, and Quest leads
  // although the first link leaves Tavern. In the third, two links leave Quest and only the first
  // is followed, so Dungeon is dropped.
  const Case cases[] = {
      {{{M::Quest, M::Tavern}, {M::Tavern, M::Dungeon}}, {M::Quest, M::Tavern, M::Dungeon}},
      {{{M::Tavern, M::Quest}, {M::Quest, M::Tavern}}, {M::Quest, M::Tavern}},
      {{{M::Quest, M::Tavern}, {M::Quest, M::Dungeon}}, {M::Quest, M::Tavern}},
  };
  for (const auto& c : cases) {
    // The priorities stay cleared from above, so the order comes from the links alone.
    config.whiteboard_links = c.links;
    EXPECT_EQ(module_run_order(config), c.order);
  }
  // The event modules are put in front even though the given list names none of them, and the
  // given order follows unchanged.
  EXPECT_EQ(with_event_modules_first({M::Quest, M::Tavern}),
            (std::vector{M::Hellevator, M::LegendaryDungeon, M::WorldBoss, M::Combat, M::Quest, M::Tavern}));
  EXPECT_EQ(default_module_order().size(), 29u);
}

TEST(BotEngineRules, ModuleTableNamesAndGroups) {
  // The two name functions give different texts for the same module, so one cannot stand in for
  // the other.
  EXPECT_EQ(module_name(ModuleId::Combat), "Combat");
  EXPECT_EQ(tovik_sf_lib::config::module_serde_name(ModuleId::Combat), "Arena");
  EXPECT_EQ(module_name(ModuleId::CityGuard), "City Guard");
  EXPECT_EQ(module_group(ModuleId::Guild), 6);
  EXPECT_EQ(module_group(ModuleId::BlackMarket), 4);
  RunContext context;
  BotConfig config;
  // The index serves both as enum value and as position in the constructor table, so the table
  // must keep the order of the enum.
  for (std::size_t i = 0; i < tovik_sf_lib::config::kModuleCount; ++i) {
    if (static_cast<ModuleId>(i) != ModuleId::Scrapbook && static_cast<ModuleId>(i) != ModuleId::ClassWorld)
      continue;
    auto run = module_table().constructors[i](context, config);
    EXPECT_TRUE(run->run().has_value());
  }
}

TEST(BotEngineRules, StateDumpSwitchAndFileName) {
  EXPECT_FALSE(zustand_dump::state_dump_switch_init(nullptr));
  EXPECT_FALSE(zustand_dump::state_dump_switch_init(""));
  EXPECT_EQ(*zustand_dump::state_dump_switch_init("/tmp/d"), std::filesystem::path("/tmp/d"));
  // The key holds slashes and a bar that do not suit a file name. The result has a fixed form of
  // 16 characters plus ".json", stays the same for the same key and changes when one letter does.
  const auto name = zustand_dump::dump_file_name("https://s1.sfgame.net/|Anna");
  EXPECT_EQ(name.size(), 21u);
  EXPECT_EQ(name.substr(16), ".json");
  EXPECT_EQ(name, zustand_dump::dump_file_name("https://s1.sfgame.net/|Anna"));
  EXPECT_NE(name, zustand_dump::dump_file_name("https://s1.sfgame.net/|Anne"));
}

}  // namespace

#include "app/bot/engine/locked_session.hpp"
#include "tests/support/engine_fixture.hpp"

namespace {

TEST(BotLockedSession, ReadsTheGameStateAndFailsEverySendOnceStopped) {
  tovik_sf_test::TempDir dir;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path())};
  const auto slot = tovik_sf_test::make_slot();
  auto& session = *slot->session;
  // The port is built without a game state, so its first reads must answer "nothing" instead of
  // dereferencing an empty optional.
  session.game_state.reset();
  auto context = tovik_sf_test::anna_run_context(slot, clock, regs, dir.path());
  std::stop_source stop;
  context.cancel = stop.get_token();
  tovik_sf_lib::bot::LockedSession port(session, context);
  EXPECT_FALSE(port.has_game_state());
  EXPECT_FALSE(port.wheel_result());
  EXPECT_EQ(port.character_key(), "https://s1.sfgame.net/|Anna");
  // The state is filled after the port was made, so the reads below pass only if the port looks at
  // the session on each call and keeps no copy.
  auto& state = session.game_state.emplace();
  state.character.mushrooms = 12;
  // One slot is taken and one is empty, which is enough for a free slot.
  state.character.backpack = {tovik_sf_core::gamestate::Item{}, std::nullopt};
  // The XL form of the reward is reported as plain Stone, and the amount of 5 passes through
  // unchanged.
  state.specials.wheel.result =
      tovik_sf_core::gamestate::WheelReward{tovik_sf_core::gamestate::WheelRewardType::StoneXL, {}, 5};
  state.specials.wheel.active = {{3, 0, 0, std::nullopt}};
  state.specials.wheel.layouts = {{3, 0, 0, 0, {}}};
  EXPECT_EQ(port.mushrooms(), 12u);
  EXPECT_TRUE(port.bag_has_free_slot());
  const auto result = port.wheel_result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->reward, tovik_sf_lib::bot::session_port::WheelReward::Stone);
  EXPECT_EQ(result->amount, 5);
  EXPECT_EQ(port.offered_wheel(), 3);
  EXPECT_TRUE(port.wheel_layout_known(3));
  EXPECT_FALSE(port.wheel_layout_known(4));
  stop.request_stop();
  // The stop is asked for after the port was built, so it must arrive through the token. The kind
  // lets a caller tell a stop from a refusal.
  EXPECT_EQ(port.send(tovik_sf_core::command::Command{}).error().kind(),
            tovik_sf_core::GameError::Kind::Cancelled);
}

TEST(NotificationQueue, HoldsTwoHundredAndDropsTheOldest) {
  // The queue is shared by the whole process, so entries left by other tests are cleared first.
  notification_queue::forget_for_testing();
  for (int i = 0; i < 205; ++i)
    notification_queue::push({"srv|Queued", std::to_string(i), "", NotifyEvent::Error});
  // Of 205 entries, 0 to 4 are dropped and 5 to 204 remain, oldest first. The size is asserted
  // because front and back need a non-empty result.
  const auto taken = notification_queue::take("srv|Queued");
  ASSERT_EQ(taken.size(), 200u);
  EXPECT_EQ(taken.front().title, "5");
  EXPECT_EQ(taken.back().title, "204");
}

}  // namespace
