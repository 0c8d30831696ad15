// The interface's start and stop of a bot through the real engine, with modules that do nothing,
// against the loopback fake game server: overlapping starts leave one bot, which cycles until it is
// stopped and then sends nothing more.

#include <gtest/gtest.h>

#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/event_log.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/commands/bot.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace {

namespace commands = tovik_sf_lib::commands::bot;
using tovik_sf_fake::FakeWorld;
using tovik_sf_lib::bot::BotStatus;
using namespace std::chrono_literals;

// Ignores both arguments and hands the caller a new object on each call. As a plain function it
// fits the table's constructor pointers.
std::unique_ptr<tovik_sf_lib::bot::ModuleFuture> started_idle_module(const tovik_sf_lib::bot::RunContext&,
                                                                     const tovik_sf_lib::config::BotConfig&) {
  struct Idle final : tovik_sf_lib::bot::ModuleFuture {
    tovik_sf_lib::bot::ModuleResult run() override { return {}; }
  };
  return std::make_unique<Idle>();
}

tovik_sf_lib::bot::ModuleTable started_idle_table() {
  tovik_sf_lib::bot::ModuleTable table{};
  // Fills every slot, so the engine finds no null constructor and no real module whatever the
  // configuration enables. The commands the server then sees come from the engine itself.
  table.constructors.fill(&started_idle_module);
  return table;
}

TEST(BotCommandsIntegration, OverlappingStartsLeaveOneBotThatStopsForGood) {
  tovik_sf_lib::bot::event_log::reset_for_testing();
  const tovik_sf_test::TempDataFolder data;
  FakeWorld world;
  tovik_sf_test::RecordingClock clock;
  // Each sleep on this clock costs one real millisecond: the cycles follow quickly, but the bot's
  // loop does not spin.
  clock.on_sleep = [](auto) { std::this_thread::sleep_for(1ms); };
  tovik_sf_core::random::SeededRandom random(11);
  auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                            FakeWorld::kOfficialHost, {&clock, &random});
  ASSERT_TRUE(opened) << opened.error().to_string();
  tovik_sf_lib::bot::Registries regs(clock, tovik_sf_lib::files::fixed_data_folder(data.data_dir()));
  const auto modules = started_idle_table();
  // `env` holds plain pointers to `clock`, `regs` and `modules`. They are declared before `app`
  // and so outlive the bots it keeps.
  tovik_sf_lib::bot::EngineEnv env{&clock, &regs, tovik_sf_lib::files::fixed_data_folder(data.data_dir()),
                                   &modules};

  tovik_sf_lib::AppState app;
  {
    // `slots` and `infos` are parallel lists, so one entry goes into each. That makes 0 the only
    // valid index, and 1 is refused below.
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    app.sessions->list.slots.push_back(slot);
    app.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"s1.sfgame.net", "tovik", ""});
  }
  // Drops the login's requests, so that the counts below hold only what the bot sends.
  world.official().clear_requests();
  const auto config = tovik_sf_test::quiet_config();
  EXPECT_EQ(commands::start_bot(app, 1, config, env).error(), "Invalid session index");
  {
    // Leaving this block joins both threads, so both starts have returned before the bots are
    // counted. Neither start may report an error, although only one bot remains.
    std::vector<std::jthread> starts;
    for (int i = 0; i < 2; ++i)
      starts.emplace_back([&] { EXPECT_TRUE(commands::start_bot(app, 0, config, env)); });
  }
  ASSERT_EQ(app.bots->bots.size(), 1u);
  EXPECT_EQ(commands::get_bot_status(app, 0), BotStatus::running());
  // Three commands show that the bot keeps cycling and did not just send one and end.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return world.official().commands().size() >= 3; }, 10s));

  // The second stop finds no bot left and must be harmless.
  commands::stop_bot(app, 0);
  commands::stop_bot(app, 0);
  EXPECT_TRUE(app.bots->bots.empty());
  EXPECT_EQ(commands::get_bot_status(app, 0), BotStatus::stopped());
  // Counted only after the stop has returned. At one millisecond a sleep, the 50 ms that follow
  // would give a surviving bot many cycles to send something.
  const auto sent = world.official().commands().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(world.official().commands().size(), sent) << "a stopped bot sends nothing";
}

}  // namespace
