// The start-up's shell side under a display: without a tray host (as under Xvfb) there is no tray
// icon and the window stays reachable; a second start of the real program hands over to the first
// and ends; giving up the single-instance name is done before a restart's new start begins.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/context/embedded_ui.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/process_start.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/single_instance.hpp"
#include "tests/support/pump_until.hpp"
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
  // Written only for a tray that shows it.
  const auto tray_icon =
      std::filesystem::path(g_get_user_runtime_dir()) / context.config.identity.identifier / "tray-icon.png";
  std::filesystem::remove(tray_icon);
  shell.open_main_window();
  const auto setup = tovik_sf_lib::app::start_background_tasks(shell, state);
  ASSERT_TRUE(setup.has_value()) << setup.error();
  EXPECT_FALSE(shell.has_tray());
  EXPECT_FALSE(std::filesystem::exists(tray_icon)) << "a tray icon was written for a desktop without a tray";
  pump_for(200ms);
  ASSERT_NE(shell.main_window(), nullptr);
  EXPECT_TRUE(shell.main_window()->is_visible().value_or(false));
  EXPECT_EQ(*state.app->get(), &shell);
  // The fallback comes from the toolkit's own finding, not from the folder it stands in for.
  EXPECT_EQ(tovik_sf_lib::files::config_fallback(),
            std::filesystem::path(g_get_user_config_dir()) / "com.tovik.sf");
  tovik_sf_lib::app::stop_background_tasks();
  dispatcher.shutdown();
}

// The web view's databases and caches can hold a signed-in session: nothing there is readable by
// anyone but the user, even where an older start made the folders wider.
TEST(AppShell, TheWebViewsFilesAreOwnerOnly) {
  tovik_sf_test::TempDataFolder data;
  const auto webview = data.data_dir() / "webview";
  std::filesystem::create_directories(webview / "data");
  ::chmod(webview.c_str(), 0755);
  ::chmod((webview / "data").c_str(), 0755);
  const mode_t before = ::umask(022);
  tovik_sf_lib::process_start::make_files_owner_only();
  const auto context = ctx::generate_context(ctx::embedded_file_store());
  tovik_sf_lib::AppState state;
  tovik_sf_lib::dispatch::Dispatcher dispatcher(
      1, {.shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  {
    DesktopShell shell(context, dispatcher,
                       {.data_dir = data.data_dir(), .quit_on_close = false, .arguments = {}});
    shell.open_main_window();
    ASSERT_TRUE(pump_until([&] { return shell.page_ready(); })) << "the page never reported ready";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(webview)) {
      struct stat info {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 077, 0u) << entry.path();
      ++seen;
    }
    EXPECT_GE(seen, 2u);
    struct stat top {};
    ASSERT_EQ(::stat(webview.c_str(), &top), 0);
    EXPECT_EQ(top.st_mode & 0777, 0700u);
  }
  // Programs the shell starts get the user's umask back.
  EXPECT_EQ(tovik_sf_lib::process_start::user_umask(), 022u);
  ::umask(before);
  dispatcher.shutdown();
}

// Given a cache folder, the web view's cache lives there, away from the settings, and the one an
// older start left beside them goes; what the view stores stays in the data folder.
TEST(AppShell, TheWebViewsCacheLivesInTheCacheFolder) {
  tovik_sf_test::TempDataFolder data;
  const auto old_cache = data.data_dir() / "webview" / "cache";
  std::filesystem::create_directories(old_cache);
  std::ofstream(old_cache / "left-over") << "x";
  const auto cache = data.cache_home() / "tovik-sf";
  const auto context = ctx::generate_context(ctx::embedded_file_store());
  tovik_sf_lib::AppState state;
  tovik_sf_lib::dispatch::Dispatcher dispatcher(
      1, {.shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  {
    DesktopShell shell(
        context, dispatcher,
        {.data_dir = data.data_dir(), .cache_dir = cache, .quit_on_close = false, .arguments = {}});
    shell.open_main_window();
    ASSERT_TRUE(pump_until([&] { return shell.page_ready(); })) << "the page never reported ready";
    EXPECT_TRUE(std::filesystem::is_directory(cache / "webview"));
    struct stat info {};
    ASSERT_EQ(::stat((cache / "webview").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(old_cache));
    EXPECT_TRUE(std::filesystem::is_directory(data.data_dir() / "webview" / "data"));
  }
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

// The real program twice: the second start hands over and ends with 0, the first stays and shows
// that it was asked.
TEST(AppShell, ASecondStartHandsOverAndEnds) {
  const std::string program = TSF_BINARY_DIR "/main/tovik-sf";
  ASSERT_TRUE(std::filesystem::exists(program));
  ASSERT_FALSE(name_has_owner("com.tovik.sf.SingleInstance")) << "another Tovik SF runs on this bus";
  tovik_sf_test::TempDataFolder data;
  const auto start = [&](std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (auto& a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      // The GUI stack's caches at exit are not what this test checks.
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // The start-up model fetch goes to the maker's service: a closed loopback proxy keeps the
      // program from reaching past this machine.
      ::setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
      // The Twitch live check's host is a closed loopback port too.
      ::setenv("TSF_TEST_TWITCH_GQL", "https://127.0.0.1:1/gql", 1);
      ::unsetenv("NO_PROXY");
      ::unsetenv("no_proxy");
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  };
  const auto exit_code = [](pid_t pid, std::chrono::milliseconds limit) -> int {
    int status = 0;
    const bool ended =
        tovik_sf_test::wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  };
  const auto log_text = [&] {
    std::ifstream in(*tovik_sf_lib::files::log_file_path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  // A "--selbsttest" without a path is ignored: the program starts normally.
  const pid_t first = start({"--selbsttest"});
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return name_has_owner("com.tovik.sf.SingleInstance"); }, 60s));
  ASSERT_TRUE(tovik_sf_test::wait_for(
      [&] { return log_text().find("The page reported ready") != std::string::npos; }, kPumpGuard));

  const pid_t second = start({});
  EXPECT_EQ(exit_code(second, 60s), 0);
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] { return log_text().find("A second start handed over") != std::string::npos; }, 60s));
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first start ended";

  // SIGTERM takes the orderly quit: the bots stop, the last saves are written, and the exit is 0.
  ::kill(first, SIGTERM);
  EXPECT_EQ(exit_code(first, 60s), 0);
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return !name_has_owner("com.tovik.sf.SingleInstance"); }, 60s));
}

}  // namespace
}  // namespace tovik_sf_shell
