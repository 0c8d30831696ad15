#pragma once
// A logged-in character on one of the fake world's game servers, for the module tests over the
// loopback fakes: its registries, data folder and configuration, and a clock whose sleeps pass at
// once.

#include <date/tz.h>
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

#include "app/bot/engine/mod.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;

// A logged-in character on one of the world's game fakes, on a clock whose sleeps pass at once.
struct TavernFakeDay {
  const date::time_zone* zone = date::locate_zone("UTC");
  FakeWorld world;
  tovik_sf_test::RecordingClock clock;
  tovik_sf_core::random::SeededRandom random{5};
  tovik_sf_test::TempDir dir;
  tovik_sf_lib::bot::Registries regs{clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone};
  std::shared_ptr<tovik_sf_lib::SessionSlot> slot = std::make_shared<tovik_sf_lib::SessionSlot>();
  tovik_sf_lib::bot::BotConfig config = tovik_sf_test::quiet_config();
  std::stop_source stop;
  // Where calls outside the game go (the coupon page, the maker's service); the built-in addresses
  // when null.
  const tovik_sf_lib::dispatch::Outbound* outbound = nullptr;

  TavernFakeDay() {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::hours(12));
    config.auto_quest = config.auto_cityguard = config.auto_do_tasks = false;
    config.mushroom_budget_enabled = false;
    config.min_mushrooms = 0;
    // This world allows one thing at a time: a free arena or dungeon fight would go first.
    config.auto_arena = config.auto_dungeon = false;
    // The world spends by the day's clock.
    for (auto* server : {&world.official(), &world.legacy(), &world.family()})
      server->set_now([this] { return now(); });
  }
  ~TavernFakeDay() { tovik_sf_core::set_local_time_zone_for_testing(nullptr); }

  AnswerBuilder::Stamp now() const {
    return std::chrono::floor<std::chrono::seconds>(clock.system_now()).time_since_epoch().count();
  }
  void login(FakeGameServer& server, std::string_view host, const AnswerBuilder& state) {
    server.set_login_state(state.text());
    auto opened = tovik_sf_core::session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                              host, {&clock, &random});
    ASSERT_TRUE(opened) << opened.error().to_string();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    server.clear_requests();
  }
  tovik_sf_lib::bot::RunContext context() {
    tovik_sf_lib::bot::RunContext c;
    c.session = slot;
    c.cancel = stop.get_token();
    c.character_name = slot->session->label();
    c.server = slot->session->server_url.text;
    c.env = tovik_sf_lib::bot::EngineEnv{&clock, &regs, tovik_sf_lib::files::fixed_data_folder(dir.path())};
    c.env.outbound = outbound;
    return c;
  }
  tovik_sf_lib::bot::ModuleResult run(tovik_sf_lib::bot::ModuleConstructor make) {
    return make(context(), config)->run();
  }
  const tovik_sf_core::gamestate::GameState& state() const { return *slot->session->game_state; }
};

}  // namespace tovik_sf_test
