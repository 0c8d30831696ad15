// The real program's window driven as a user drives it, through WebKitWebDriver: the test build
// lets the driver's session take the main view. Each test has a session bus and data folder of its
// own; the game clients reach the fake game server through the test build's address overrides.

#include <fmt/format.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/game_server.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"
#include "tests/support/webdriver.hpp"

namespace {

using namespace std::chrono_literals;
using tovik_sf_test::WebDriver;

const std::string kProgram = TSF_BINARY_DIR "/main/tovik-sf";
// The page of a sanitizer build comes up slowly on a loaded machine.
constexpr auto kPageLimit = 120s;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kProgram));
    ASSERT_FALSE(bus_.address().empty()) << "no dbus-daemon for a session bus of the test's own";
    const auto launcher = files_.path() / "launcher.sh";
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << opened_file().string()
                            << "'\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    env_ = {
        {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
        {"XDG_CONFIG_HOME", data_.config_home().string()},
        {"TSF_TEST_URI_LAUNCHER", launcher.string()},
        // The GUI stack's caches at exit are not what these tests check.
        {"ASAN_OPTIONS", "detect_leaks=0"},
        // The start-up model fetch goes to the maker's service: a closed loopback proxy keeps the
        // program from reaching past this machine (the mapped game hosts take no proxy).
        {"HTTPS_PROXY", "http://127.0.0.1:1"},
        // The Twitch live check's host is a closed loopback port too.
        {"TSF_TEST_TWITCH_GQL", "https://127.0.0.1:1/gql"},
        {"NO_PROXY", ""},
        {"no_proxy", ""},
    };
  }

  // The program's game clients reach the fakes by their real names, as the in-process tests' do.
  void map_game_hosts(tovik_sf_fake::FakeWorld& world) {
    const auto mapped = tovik_sf_test::loopback_client_options(
        world.official().http(), {std::string(tovik_sf_fake::FakeWorld::kOfficialHost)});
    std::string connect_to;
    for (const auto& mapping : mapped.connect_to)
      connect_to += fmt::format("{}{}:{}:{}", connect_to.empty() ? "" : ",", mapping.host, mapping.port,
                                mapping.to_port);
    ASSERT_TRUE(mapped.extra_ca_file);
    env_.emplace_back("TSF_TEST_CONNECT_TO", connect_to);
    env_.emplace_back("TSF_TEST_CA_FILE", mapped.extra_ca_file->string());
  }

  // Starts the program under a new driver session and waits for the page's first screen.
  void start_program(const char* screen) {
    driver_ = std::make_unique<WebDriver>(env_);
    ASSERT_TRUE(driver_->driver_ready()) << "WebKitWebDriver did not answer";
    const auto session = driver_->start_session(kProgram, {"--automation"});
    ASSERT_TRUE(session) << session.error();
    const auto shown = driver_->wait_for_element(screen, kPageLimit);
    ASSERT_TRUE(shown) << shown.error();
  }

  void stop_program() { driver_.reset(); }

  void TearDown() override {
    stop_program();
    if (!HasFailure()) return;
    // The program's own account of what went wrong.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_.data_dir()))
      if (entry.path().extension() == ".log") std::cerr << entry.path() << ":\n" << file_text(entry.path());
  }

  nlohmann::json run(const std::string& script) {
    const auto value = driver_->execute(script);
    EXPECT_TRUE(value) << value.error() << " in: " << script.substr(0, 80);
    return value ? *value : nlohmann::json();
  }

  void click(const std::string& selector) {
    const auto element = driver_->wait_for_element(selector, 30s);
    ASSERT_TRUE(element) << element.error();
    const auto clicked = driver_->click(*element);
    ASSERT_TRUE(clicked) << clicked.error();
  }

  void type(const std::string& selector, const std::string& text) {
    const auto element = driver_->wait_for_element(selector, 30s);
    ASSERT_TRUE(element) << element.error();
    const auto typed = driver_->type(*element, text);
    ASSERT_TRUE(typed) << typed.error();
  }

  // The login form filled in for the fake game server's character and sent.
  void log_in_directly() {
    click("//button[@role='tab' and normalize-space()='Direct Login']");
    type(".login-form input[name='username']", std::string(tovik_sf_fake::FakeWorld::kUser));
    type(".login-form input[name='password']", std::string(tovik_sf_fake::FakeWorld::kPassword));
    type(".login-form input[name='server']", std::string(tovik_sf_fake::FakeWorld::kOfficialHost));
    click(".login-form button[type='submit']");
  }

  // The bus daemon's reply to one of its methods about the program's single-instance name.
  std::string ask_bus_about_program(const char* method) const {
    const std::string command = "dbus-send --bus='" + bus_.address() +
                                "' --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus." +
                                method + " string:com.tovik.sf.SingleInstance 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      out += buffer;
    ::pclose(pipe);
    return out;
  }

  // Whether the program holds its single-instance name on the test's bus.
  bool program_on_bus() const {
    return ask_bus_about_program("NameHasOwner").find("boolean true") != std::string::npos;
  }

  // The process that holds the single-instance name (the driver started it, so it is not our child).
  pid_t program_pid() const {
    const auto out = ask_bus_about_program("GetConnectionUnixProcessID");
    const auto at = out.find("uint32 ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(out.substr(at + 7)));
  }

  std::filesystem::path opened_file() const { return files_.path() / "opened.txt"; }

  tovik_sf_test::PrivateSessionBus bus_;
  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::TempDir files_;
  WebDriver::Environment env_;
  std::unique_ptr<WebDriver> driver_;
};

// The login screen comes up; the policy keeps an added inline script from running; refused calls
// say why; outside links reach the launcher and file: addresses do not.
TEST_F(RealWindow, LoginScreenPolicyCallsAndLinks) {
  start_program(".login-screen");
  EXPECT_EQ(run("const s = document.createElement('script'); s.textContent = 'window.__inline = 1;';"
                "document.head.append(s);"
                "return new Promise((done) => setTimeout(() => done(window.__inline === undefined), 300));"),
            true)
      << "an inline script ran";

  const auto call = [&](const std::string& command, const std::string& args) {
    return run("return window.webkit.messageHandlers.tovik.postMessage({cmd: '" + command + "', args: " +
               args + "}).then((v) => ({ok: v}), (e) => ({error: String(e && e.message || e)}));");
  };
  EXPECT_EQ(call("plugin:image|from_path", "{path: '/etc/passwd'}"),
            nlohmann::json({{"error", "Command plugin:image|from_path not found"}}));
  EXPECT_EQ(call("plugin:shell|open", "{path: 'file:///etc/passwd'}"),
            nlohmann::json({{"error", "Not allowed to open the address file:///etc/passwd"}}));

  // Real clicks on links the page could hold: only the https one opens, outside, as one argument.
  run("for (const href of ['file:///etc/passwd', 'https://example.org/outside']) {"
      "  const a = document.createElement('a'); a.href = href; a.target = '_blank';"
      "  a.className = 'probe'; a.textContent = href; a.style.display = 'block';"
      "  document.body.prepend(a); }"
      "return true;");
  click("//a[@class='probe' and starts-with(@href, 'file:')]");
  click("//a[@class='probe' and starts-with(@href, 'https:')]");
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !file_text(opened_file()).empty(); }, 20s))
      << "the launcher never started";
  EXPECT_EQ(file_text(opened_file()), "1|https://example.org/outside\n");
}

// A direct login from the login screen to the fake game server; the bot started from the side bar
// shows its task in the header from the poll; "Buy Beer" reaches the game; Close ends the program,
// and the theme chosen stays for its next start.
TEST_F(RealWindow, DirectLoginBotTaskBeerCloseAndTheThemeKept) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");

  log_in_directly();
  const auto dashboard = driver_->wait_for_element(".dashboard", kPageLimit);
  ASSERT_TRUE(dashboard) << dashboard.error();

  click(".bot-panel .bot-toggle");
  const auto task = driver_->wait_for_element(".header .header-task", kPageLimit);
  ASSERT_TRUE(task) << task.error();
  const auto task_text = driver_->text(*task);
  ASSERT_TRUE(task_text);
  EXPECT_FALSE(task_text->empty());

  // With the bot stopped only the button sends the beer.
  click(".bot-panel .bot-toggle");
  ASSERT_TRUE(driver_->wait_for_element(
      "//span[contains(@class,'bot-state') and not(contains(@class,'running'))]", 60s));
  world.official().clear_requests();
  click("//button[normalize-space()='Buy Beer']");
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] {
        const auto commands = world.official().commands();
        return std::find(commands.begin(), commands.end(), "PlayerBeerBuy") != commands.end();
      },
      60s))
      << "the beer never reached the game";

  const nlohmann::json theme_before = run("return document.documentElement.getAttribute('data-theme');");
  click("//header[@class='header']//button[normalize-space()='Theme']");
  const nlohmann::json theme = run("return document.documentElement.getAttribute('data-theme');");
  ASSERT_TRUE(theme.is_string());
  EXPECT_NE(theme, theme_before);

  // The title bar's Close quits the program: it gives up its name on the bus. The next start
  // finds the theme chosen.
  ASSERT_TRUE(program_on_bus());
  // Pressed from the page: on a display without a window manager the driver's pointer events
  // went astray at times once the window had been asked to change state.
  // The window may be gone before the script's answer is.
  (void)driver_->execute(
      "document.querySelector(\".title-buttons button[aria-label='Close']\").click(); return true;");
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !program_on_bus(); }, 60s))
      << "the program stayed after Close";
  stop_program();
  start_program(".frame");
  EXPECT_EQ(run("return document.documentElement.getAttribute('data-theme');"), theme);
}

// SIGTERM while a bot runs: the program stops the bot with its last save (the record closed, where
// the running bot's saves keep a start time), gives up its bus name and exits.
TEST_F(RealWindow, SigtermStopsTheRunningBotWithItsLastSave) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");
  log_in_directly();
  ASSERT_TRUE(driver_->wait_for_element(".dashboard", kPageLimit));
  click(".bot-panel .bot-toggle");
  ASSERT_TRUE(driver_->wait_for_element(".header .header-task", kPageLimit));

  const auto analytics = data_.data_dir() / "analytics";
  const auto records = [&] {
    std::vector<std::string> texts;
    if (std::filesystem::exists(analytics))
      for (const auto& entry : std::filesystem::directory_iterator(analytics))
        if (entry.path().extension() == ".json") texts.push_back(file_text(entry.path()));
    return texts;
  };
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !records().empty(); }, 60s)) << "the bot saved no record";
  ASSERT_EQ(records().front().find("\"bot_start_time\":null"), std::string::npos)
      << "a running bot's record should hold its start time";

  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !program_on_bus(); }, 60s))
      << "the program kept its name after SIGTERM";
  // Gone, or a zombie its parent, the driver, has not reaped yet.
  const auto ended = [&] {
    const auto stat = file_text(fmt::format("/proc/{}/stat", pid));
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 1, 2, " Z") == 0;
  };
  EXPECT_TRUE(tovik_sf_test::wait_for(ended, 30s)) << "the program did not exit";
  const auto saved = records();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved.front().find("\"bot_start_time\":null"), std::string::npos)
      << "the stop's save is missing: " << saved.front().substr(0, 400);
}

}  // namespace
