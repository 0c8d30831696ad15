// The start-up's shell side under a display: without a tray host (as under Xvfb) there is no tray
// icon and the window stays reachable; a second start of the real program hands over to the first
// and ends; giving up the single-instance name is done before a restart's new start begins; SIGTERM
// stops the real program's logged-in bots in order.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/config/methods.hpp"
#include "app/context/embedded_ui.hpp"
#include "app/credentials.hpp"
#include "app/paths.hpp"
#include "core/wire/command_keys.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/single_instance.hpp"
#include "tests/app/bot/engine_fixture.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;
namespace ctx = tovik_sf_lib::context;

bool name_has_owner(const std::string& name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE);
}

TEST(AppShell, WithoutATrayHostStartMinimisedLeavesTheWindowVisible) {
  tovik_sf_test::TempDataFolder data;
  std::filesystem::create_directories(data.data_dir());
  std::ofstream(data.data_dir() / "app_settings.json")
      << R"({"start_minimized": true, "minimize_to_tray": true})";
  const auto context = ctx::generate_context(ctx::embedded_file_store());
  tovik_sf_lib::AppState state;
  tovik_sf_lib::dispatch::Dispatcher dispatcher(
      1, {.shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  DesktopShell shell(context, dispatcher,
                     {.data_dir = data.data_dir(), .quit_on_close = false, .arguments = {}});
  shell.open_main_window();
  const auto setup = tovik_sf_lib::app::start_background_tasks(shell, state);
  ASSERT_TRUE(setup.has_value()) << setup.error();
  EXPECT_FALSE(shell.has_tray());
  pump_for(200ms);
  ASSERT_NE(shell.main_window(), nullptr);
  EXPECT_TRUE(shell.main_window()->is_visible().value_or(false));
  EXPECT_EQ(*state.app->get(), &shell);
  // The fallback comes from the toolkit's own finding, not from the folder it stands in for.
  EXPECT_EQ(tovik_sf_lib::paths::config_fallback(),
            std::filesystem::path(g_get_user_config_dir()) / "com.tovik.sf");
  tovik_sf_lib::app::stop_background_tasks();
  dispatcher.shutdown();
}

TEST(AppShell, ReleasingTheNameFreesItAtOnce) {
  const std::string identifier = "com.tovik.sftest" + std::to_string(::getpid());
  int activations = 0;
  SingleInstance first(identifier, [&] { ++activations; });
  ASSERT_EQ(first.claim(), SingleInstance::Outcome::primary);
  EXPECT_TRUE(name_has_owner(first.bus_name()));
  first.release();
  // A restart's new process starts only after this: it finds the name free and runs.
  EXPECT_FALSE(name_has_owner(first.bus_name()));
}

const std::string kProgram = TSF_BINARY_DIR "/main/tovik-sf";
constexpr const char* kSingleInstanceName = "com.tovik.sf.SingleInstance";

// Starts the real program with `args` and the test's environment plus `env`.
pid_t start_program(std::vector<std::string> args,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kProgram.c_str()));
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // The GUI stack's caches at exit are not what these tests check.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (const auto& [name, value] : env)
      ::setenv(name.c_str(), value.c_str(), 1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execv(kProgram.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code, -1 when it did not end within `limit` (it is then killed), -2 for a signal.
int exit_code(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = tovik_sf_test::wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

std::string todays_log() {
  std::ifstream in(*tovik_sf_lib::paths::log_file_path());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool log_has(std::string_view line) {
  return todays_log().find(line) != std::string::npos;
}

// The real program twice: the second start hands over and ends with 0, the first stays and shows
// that it was asked.
TEST(AppShell, ASecondStartHandsOverAndEnds) {
  ASSERT_TRUE(std::filesystem::exists(kProgram));
  ASSERT_FALSE(name_has_owner(kSingleInstanceName)) << "another Tovik SF runs on this bus";
  tovik_sf_test::TempDataFolder data;

  // A "--selbsttest" without a path is ignored: the program starts normally.
  const pid_t first = start_program({"--selbsttest"});
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return name_has_owner(kSingleInstanceName); }, 60s));
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return log_has("The page reported ready"); }, 60s));

  const pid_t second = start_program({});
  EXPECT_EQ(exit_code(second, 60s), 0);
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return log_has("A second start handed over"); }, 10s));
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first start ended";

  ::kill(first, SIGTERM);
  EXPECT_EQ(exit_code(first, 30s), 0);
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return !name_has_owner(kSingleInstanceName); }, 10s));
}

// The real program with a saved login: at start the page logs the character in to the game fake and
// starts its bot. SIGTERM then stops the bot through the engine's stop within its grace, with its
// session report and last analytics save, gives up the single-instance name and exits with 0.
TEST(AppShell, SigtermStopsALoggedInBotWithItsLastSavesAndExitsWithZero) {
  ASSERT_TRUE(std::filesystem::exists(kProgram));
  ASSERT_FALSE(name_has_owner(kSingleInstanceName)) << "another Tovik SF runs on this bus";
  tovik_sf_fake::FakeWorld world;
  tovik_sf_test::TempDataFolder data;
  ASSERT_TRUE(tovik_sf_lib::paths::make_private_dirs(data.data_dir()));
  const std::string official = fmt::format("https://{}/", tovik_sf_fake::FakeWorld::kOfficialHost);
  ASSERT_TRUE(tovik_sf_lib::credentials::store_login(
      tovik_sf_fake::FakeWorld::kUser, tovik_sf_fake::FakeWorld::kPassword, std::nullopt, official));
  std::ofstream(data.data_dir() / "app_settings.json")
      << R"({"auto_login_on_startup": true, "auto_start_bot_on_startup": true})";
  ASSERT_TRUE(tovik_sf_lib::config::methods::save_bot_config(
      {data.data_dir(), [](std::string_view server) { return tovik_sf_core::wire::server_key(server); }},
      tovik_sf_test::quiet_config()));
  // The program's game clients reach the fakes by their real names, as the in-process tests' do.
  const auto mapped = tovik_sf_test::loopback_client_options(
      world.official().http(), {std::string(tovik_sf_fake::FakeWorld::kOfficialHost)});
  std::string connect_to;
  for (const auto& mapping : mapped.connect_to)
    connect_to +=
        fmt::format("{}{}:{}:{}", connect_to.empty() ? "" : ",", mapping.host, mapping.port, mapping.to_port);
  ASSERT_TRUE(mapped.extra_ca_file);

  const pid_t program = start_program(
      {}, {{"TSF_TEST_CONNECT_TO", connect_to}, {"TSF_TEST_CA_FILE", mapped.extra_ca_file->string()}});
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return log_has("Bot loop started"); }, 90s)) << todays_log();
  // The bot has been through a cycle with the character's state: its mushroom ledger is written.
  const auto ledgers = data.data_dir() / "mushroom-budget";
  ASSERT_TRUE(tovik_sf_test::wait_for(
      [&] { return std::filesystem::exists(ledgers) && !std::filesystem::is_empty(ledgers); }, 60s))
      << todays_log();
  const auto analytics_folder = data.data_dir() / "analytics";
  ASSERT_TRUE(std::filesystem::exists(analytics_folder));
  const auto before_stop = std::filesystem::file_time_type::clock::now();

  ::kill(program, SIGTERM);
  EXPECT_EQ(exit_code(program, 30s), 0);
  EXPECT_FALSE(name_has_owner(kSingleInstanceName));
  const std::string log = todays_log();
  EXPECT_NE(log.find("Session Report for"), std::string::npos) << log;
  EXPECT_NE(log.find("Bot loop stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not stop within"), std::string::npos) << log;
  std::size_t saved_at_stop = 0;
  for (const auto& entry : std::filesystem::directory_iterator(analytics_folder))
    if (entry.last_write_time() >= before_stop) ++saved_at_stop;
  EXPECT_EQ(saved_at_stop, 1u) << "the stop's analytics save";
}

}  // namespace
}  // namespace tovik_sf_shell
