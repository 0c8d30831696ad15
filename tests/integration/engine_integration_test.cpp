// A bot started through the engine against the loopback fake game server: it logs in with its first
// update, cycles, and stops as Stopped.

#include <gtest/gtest.h>

#include <thread>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/event_log.hpp"
#include "core/log.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"

namespace {

using namespace tovik_sf_lib::bot;
namespace files = tovik_sf_lib::files;
using tovik_sf_fake::FakeWorld;
using namespace std::chrono_literals;

TEST(EngineIntegration, ABotCyclesAgainstTheFakeServerAndStops) {
  event_log::reset_for_testing();  // the first cycle on a server writes a line
  FakeWorld world;
  tovik_sf_test::RecordingClock clock;
  // Each sleep reported to this hook costs one real millisecond, so the bot's waits pass quickly
  // without its thread spinning through cycles.
  clock.on_sleep = [](auto) { std::this_thread::sleep_for(1ms); };
  tovik_sf_core::random::SeededRandom random(9);
  auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                            FakeWorld::kOfficialHost, {&clock, &random});
  ASSERT_TRUE(opened) << opened.error().to_string();
  tovik_sf_test::TempDir dir;
  Registries regs(clock, files::fixed_data_folder(dir.path()));

  tovik_sf_lib::AppState app;
  {
    // Slot and info are pushed under one exclusive lock and at the same position, so index 0,
    // which start_bot gets below, means the same character in both lists.
    std::unique_lock lock(app.sessions->lock);
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    app.sessions->list.slots.push_back(slot);
    app.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"s1.sfgame.net", "tovik", ""});
  }
  // Drops the login's own requests, so the commands checked below come from the bot alone.
  world.official().clear_requests();
  auto config = tovik_sf_test::quiet_config();
  // The gear modules would spend the fake character's silver between the polls.
  config.auto_skills = config.auto_enchant = config.auto_toilet = config.wash_items = false;
  config.auto_buy_bottles = config.use_bottles = false;
  ASSERT_TRUE(
      engine::start_bot(app, 0, config, EngineEnv{&clock, &regs, files::fixed_data_folder(dir.path())}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Waits in real time for three commands. If they don't come within ten seconds the loop just
  // ends, and the size check after the stop reports the failure.
  while (world.official().commands().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  std::shared_ptr<BotHandle> handle;
  {
    // The handle is copied out before the stop, so its status can be read afterwards whatever
    // happens to the map entry. The reader lock ends with this scope and is not held during
    // stop_bot.
    std::shared_lock lock(app.bots->lock);
    handle = app.bots->bots.at(0);
  }
  engine::stop_bot(app, 0);
  EXPECT_EQ(handle->status(), BotStatus::stopped());
  const auto commands = world.official().commands();
  ASSERT_GE(commands.size(), 3u);
  for (const auto& name : commands)
    EXPECT_EQ(name, "Poll");
  // The log lands in the temporary folder because the registries and the engine environment were
  // both given that folder.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "event-log.jsonl"));
}

}  // namespace
