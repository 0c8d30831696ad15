// SIGTERM while bots run against the loopback game server: the event loop ends like Quit, every
// bot stops within one grace with its last saves, and the exit code is 0.

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/analytics/analytics.hpp"
#include "app/app.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/bot/registries/activity_events.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/context/embedded_ui.hpp"
#include "shell/desktop_shell.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;
using tovik_sf_fake::FakeWorld;

// Sends SIGTERM from inside the running loop, so the loop's own handler is in place.
gboolean orderly_stop_send_term(gpointer) {
  ::kill(::getpid(), SIGTERM);
  return G_SOURCE_REMOVE;
}

TEST(OrderlyStop, SigtermStopsEveryLoggedInBotWithinOneGraceAndExitsWithZero) {
  FakeWorld world;
  tovik_sf_test::TempDataFolder data;
  const auto context = tovik_sf_lib::context::generate_context(tovik_sf_lib::context::embedded_file_store());
  tovik_sf_lib::AppState state;
  tovik_sf_lib::dispatch::Dispatcher dispatcher(
      1, {.shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  DesktopShell shell(context, dispatcher,
                     {.data_dir = data.data_dir(), .quit_on_close = false, .arguments = {}});
  shell.open_main_window();

  const std::vector<std::string> names = {"tovik", "anna", "bruno"};
  std::vector<std::string> servers;  // as the bots name their records
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto opened = tovik_sf_core::session::open_direct_session({}, names[i], FakeWorld::kPassword,
                                                              FakeWorld::kOfficialHost);
    ASSERT_TRUE(opened) << opened.error().to_string();
    auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
    slot->session = std::make_shared<tovik_sf_core::session::Session>(std::move(*opened));
    servers.push_back(slot->session->server_url.text);
    std::unique_lock lock(state.sessions->lock);
    state.sessions->list.slots.push_back(slot);
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"s1.sfgame.net", names[i], ""});
  }
  world.official().clear_requests();
  tovik_sf_test::LogCapture engine_log({"tovik_sf_lib::bot::engine"});
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(tovik_sf_lib::bot::engine::start_bot(state, i, tovik_sf_test::quiet_config()));
  // Every bot's first update is answered: a bot logs its diagnostics line from that answer just
  // before it takes its start snapshot, which its session report at the stop needs. A count of
  // requests would also be met by a bot still waiting for its answer.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return engine_log.count("Diagnostics v") >= names.size(); }, 60s))
      << engine_log.count("Diagnostics v") << " of " << names.size() << " first updates answered";

  std::vector<std::shared_ptr<tovik_sf_lib::bot::BotHandle>> handles;
  {
    std::shared_lock lock(state.bots->lock);
    for (std::size_t i = 0; i < names.size(); ++i)
      handles.push_back(state.bots->bots.at(i));
  }
  g_timeout_add(50, &orderly_stop_send_term, nullptr);
  const int code = shell.run_event_loop();
  const auto stop_began = std::chrono::steady_clock::now();
  tovik_sf_lib::app::orderly_stop(state, dispatcher);
  const auto stop_took = std::chrono::steady_clock::now() - stop_began;

  EXPECT_EQ(code, 0);
  EXPECT_LT(stop_took, tovik_sf_lib::bot::EngineEnv{}.stop_grace);
  for (const auto& handle : handles) {
    EXPECT_EQ(handle->status(), tovik_sf_lib::bot::BotStatus::stopped()) << handle->label;
    std::lock_guard lock(handle->task_end->lock);
    EXPECT_TRUE(handle->task_end->ended) << handle->label << " was let go instead of stopped";
  }
  {
    std::shared_lock lock(state.bots->lock);
    EXPECT_TRUE(state.bots->bots.empty());
  }

  // The last saves: each bot's stop path wrote its record with the run closed (the start's save
  // still holds a start time) and left its session report.
  const auto events =
      nlohmann::json::parse(tovik_sf_lib::bot::process_registries().activity_events.drain_activity_events());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& name = names[i];
    const auto saved = tovik_sf_lib::analytics::load(data.data_dir() / "analytics", servers[i], name);
    EXPECT_FALSE(saved.snapshots.empty()) << name << "'s record was never saved";
    EXPECT_FALSE(saved.bot_start_time.has_value()) << name << "'s record was not saved at the stop";
    std::size_t reports = 0;
    for (const auto& event : events)
      if (event.at("username") == name && event.at("key").get<std::string>().starts_with("Session report"))
        ++reports;
    EXPECT_EQ(reports, 1u) << name << ": " << events.dump();
  }
}

}  // namespace
}  // namespace tovik_sf_shell
