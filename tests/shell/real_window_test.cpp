// The real program's window driven as a user drives it, through WebKitWebDriver: the test build
// lets the driver's session take the main view. Each test has a session bus and data folder of its
// own; the game clients reach the fake game server, and the maker's service clients its fake,
// through the test build's address overrides.

#include <fmt/format.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/context/endpoints.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/fakes/maker_service/maker_service.hpp"
#include "tests/shell/screen_colour.hpp"
#include "tests/shell/x_keyboard.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/private_display.hpp"
#include "tests/support/process_tree.hpp"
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
        {"XDG_CACHE_HOME", data_.cache_home().string()},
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

  // The program's game clients reach the fakes by their real names, as the in-process tests' do;
  // with `maker` (made with the world's authority) the maker's web service and update feed reach
  // that fake the same way.
  void map_game_hosts(tovik_sf_fake::FakeWorld& world, tovik_sf_fake::FakeMakerService* maker = nullptr) {
    auto mapped = tovik_sf_test::loopback_client_options(
        world.official().http(), {std::string(tovik_sf_fake::FakeWorld::kOfficialHost)});
    if (maker != nullptr)
      for (auto& mapping : tovik_sf_test::loopback_client_options(
                               maker->http(), {std::string(tovik_sf_lib::context::kMakerServiceHost)})
                               .connect_to)
        mapped.connect_to.push_back(std::move(mapping));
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
    driver_ = std::make_unique<WebDriver>(env_, driver_output());
    ASSERT_TRUE(driver_->driver_ready()) << "WebKitWebDriver did not answer";
    const auto session = driver_->start_session(kProgram, {"--automation"});
    ASSERT_TRUE(session) << session.error();
    const auto shown = driver_->wait_for_element(screen, kPageLimit);
    ASSERT_TRUE(shown) << shown.error();
  }

  void stop_program() { driver_.reset(); }

  void TearDown() override {
    if (HasFailure() && driver_) {
      // What the page showed when the test gave up: its toasts and the screen's opening text.
      const auto shown = driver_->execute(
          "return {toasts: [...document.querySelectorAll('.toast')].map(t => t.textContent),"
          " screen: (document.querySelector('main') || document.body).innerText.slice(0, 600)};");
      std::cerr << "The page at the end: " << (shown ? shown->dump(1) : shown.error()) << "\n";
    }
    stop_program();
    if (!HasFailure()) return;
    // The program's stderr: a crash or a sanitizer's report lands here, not in its log.
    if (auto output = file_text(driver_output()); !output.empty())
      std::cerr << "The driver's and program's output (last 16 KiB):\n"
                << output.substr(output.size() > 16384 ? output.size() - 16384 : 0) << "\n";
    // The program's own account of what went wrong.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_.data_dir()))
      if (entry.path().extension() == ".log") std::cerr << entry.path() << ":\n" << file_text(entry.path());
  }

  nlohmann::json run(const std::string& script) {
    const auto value = driver_->execute(script);
    EXPECT_TRUE(value) << value.error() << " in: " << script.substr(0, 80);
    return value ? *value : nlohmann::json();
  }

  // A toast takes the presses on it, as a user finds: a control under one is clicked once the toast
  // has gone from over it.
  void click(const std::string& selector) {
    std::string failure;
    const bool clicked = tovik_sf_test::wait_for(
        [&] {
          const auto element = driver_->wait_for_element(selector, 30s);
          if (!element) {
            failure = element.error();
            return true;
          }
          const auto done = driver_->click(*element);
          failure = done ? std::string() : done.error();
          return done || failure.find("intercepted") == std::string::npos;
        },
        30s);
    ASSERT_TRUE(clicked && failure.empty()) << failure;
  }

  void type(const std::string& selector, const std::string& text) {
    const auto element = driver_->wait_for_element(selector, 30s);
    ASSERT_TRUE(element) << element.error();
    const auto typed = driver_->type(*element, text);
    ASSERT_TRUE(typed) << typed.error();
  }

  // The login form filled in for the fake game server's character and sent, up to the dashboard.
  void log_in_directly() {
    click("//button[@role='tab' and normalize-space()='Direct Login']");
    type(".login-form input[name='username']", std::string(tovik_sf_fake::FakeWorld::kUser));
    type(".login-form input[name='password']", std::string(tovik_sf_fake::FakeWorld::kPassword));
    type(".login-form input[name='server']", std::string(tovik_sf_fake::FakeWorld::kOfficialHost));
    click(".login-form button[type='submit']");
    const auto dashboard = driver_->wait_for_element(".dashboard", kPageLimit);
    ASSERT_TRUE(dashboard) << dashboard.error();
  }

  // The program started against the fake world and logged in through the form, on its dashboard.
  void open_dashboard(tovik_sf_fake::FakeWorld& world, tovik_sf_fake::FakeMakerService* maker = nullptr) {
    map_game_hosts(world, maker);
    start_program(".login-screen");
    ASSERT_NO_FATAL_FAILURE(log_in_directly());
  }

  // Signs in to the maker's account on the Account page, as a user does, up to the signed-in view.
  void sign_in_to_maker(const std::string& email, const std::string& password) {
    click("[data-nav='account']");
    type("[data-page='account'] input[type='email']", email);
    type("[data-page='account'] input[type='password']", password);
    click("//div[@data-page='account']//form//button[@type='submit' and normalize-space()='Sign in']");
    const auto signed_in =
        driver_->wait_for_element("//*[contains(@class,'toast') and contains(., 'Signed in.')]", kPageLimit);
    ASSERT_TRUE(signed_in) << signed_in.error();
    const auto shown = driver_->wait_for_element(
        "//div[@data-page='account']//*[contains(., 'E-mail: " + email + "')]", 60s);
    ASSERT_TRUE(shown) << shown.error();
  }

  // Whether `script` (a function body) returns true within `limit`.
  bool wait_until(const std::string& script, std::chrono::milliseconds limit = 60s) {
    return tovik_sf_test::wait_for(
        [&] {
          const auto value = driver_->execute(script);
          return value && *value == true;
        },
        limit);
  }

  // One command sent to the program over the page's bridge, as the page sends it.
  nlohmann::json program_call(const std::string& command, const nlohmann::json& args) {
    return run(
        "return window.webkit.messageHandlers.tovik.postMessage({cmd: arguments[0], args: arguments[1]});",
        command, args);
  }

  nlohmann::json run(const std::string& script, const std::string& first, const nlohmann::json& second) {
    const auto value = driver_->execute(script, nlohmann::json::array({first, second}));
    EXPECT_TRUE(value) << value.error() << " in: " << script.substr(0, 80);
    return value ? *value : nlohmann::json();
  }

  // Logs in and opens one page of the dashboard's navigation.
  void log_in_and_open(const std::string& page) {
    ASSERT_NO_FATAL_FAILURE(log_in_directly());
    click("[data-nav='" + page + "']");
    ASSERT_TRUE(driver_->wait_for_element("[data-page='" + page + "']", 60s));
  }

  // The text of every file directly in `folder` with the extension ".json".
  static std::string json_files_text(const std::filesystem::path& folder) {
    std::string text;
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".json") text += file_text(entry.path());
    return text;
  }

  // Whether the JSON files directly in `folder` come to hold `key` with the value `on`.
  static bool saved_in(const std::filesystem::path& folder, const std::string& key, bool on) {
    const std::string wanted = fmt::format("\"{}\":{}", key, on);
    return tovik_sf_test::wait_for(
        [&] {
          auto text = json_files_text(folder);
          std::erase(text, ' ');
          return text.find(wanted) != std::string::npos;
        },
        60s);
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

  // Waits until the fake game server saw `command`; answers the request's arguments, or nothing.
  std::optional<std::string> wait_for_game_command(tovik_sf_fake::FakeGameServer& game,
                                                   const std::string& command) {
    std::optional<std::string> arguments;
    tovik_sf_test::wait_for(
        [&] {
          for (const auto& request : game.requests())
            if (request.command == command) arguments = request.arguments;
          return arguments.has_value();
        },
        60s);
    return arguments;
  }

  std::filesystem::path opened_file() const { return files_.path() / "opened.txt"; }
  std::filesystem::path driver_output() const { return files_.path() / "driver-output.txt"; }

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
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));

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
  // The theme is put on the page once the kept settings are read, which can come after the frame.
  nlohmann::json kept;
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] {
        kept = run("return document.documentElement.getAttribute('data-theme');");
        return kept == theme;
      },
      30s))
      << "the page's theme stayed " << kept.dump();
}

// The title bar's maximise button under a window manager, on a display of the test's own (bare
// Xvfb has no window manager to honour the request): the window fills the screen and the button
// turns into Restore; pressed again, the window is back at its size.
TEST_F(RealWindow, MaximiseAndRestoreUnderAWindowManager) {
  // A screen larger than the window's first size, so that maximised is told from not.
  tovik_sf_test::PrivateDisplay display("1600x1000x24", "openbox");
  ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display of the test's own";
  env_.emplace_back("DISPLAY", display.name());
  start_program(".login-screen");
  ASSERT_TRUE(display.window_manager_running()) << "openbox (scripts/packages.txt) is not running";

  const auto size = [&] { return run("return [window.innerWidth, window.innerHeight];"); };
  const auto labelled = [&](const char* label) {
    return tovik_sf_test::wait_for(
        [&] {
          const auto found = driver_->execute(fmt::format(
              "return document.querySelector(\".title-buttons button[aria-label='{}']\") !== null;", label));
          return found && *found == true;
        },
        60s);
  };
  // Pressed from the page, as Close is: the driver's pointer events are not what this checks.
  const auto press = [&](const char* label) {
    run(fmt::format(
        "document.querySelector(\".title-buttons button[aria-label='{}']\").click(); return true;", label));
  };
  ASSERT_TRUE(labelled("Maximize"));
  const nlohmann::json before = size();
  ASSERT_TRUE(before.is_array());
  EXPECT_LT(before[0].get<int>(), 1600);

  press("Maximize");
  ASSERT_TRUE(labelled("Restore")) << "the shell never reported the window maximised";
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] {
        return size() == nlohmann::json::array({1600, 1000});
      },
      30s))
      << "the maximised window is " << size().dump();

  press("Restore");
  ASSERT_TRUE(labelled("Maximize")) << "the shell never reported the window restored";
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return size() == before; }, 30s))
      << "restored to " << size().dump() << ", was " << before.dump();
}

// Logged in, the frame fills the window and only its inner lists scroll: the bot panel and "Add
// Account" are on screen, and the driver's real click at the centre of Close ends the program (a
// scrolling document's scroll bar used to lie over the title bar's right end).
TEST_F(RealWindow, CloseAtItsCentreOnTheDashboard) {
  tovik_sf_fake::FakeWorld world;
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));
  ASSERT_TRUE(driver_->wait_for_element(".page[data-page='overview']", kPageLimit));
  EXPECT_EQ(run("const d = document.scrollingElement;"
                "return d.scrollHeight <= window.innerHeight && d.scrollWidth <= window.innerWidth;"),
            true)
      << run("return [document.scrollingElement.scrollHeight, window.innerHeight];").dump();
  EXPECT_EQ(run("return ['.bot-panel .bot-toggle', '.add-account-toggle'].every((s) => {"
                "  const r = document.querySelector(s).getBoundingClientRect();"
                "  return r.top >= 0 && r.bottom <= window.innerHeight; });"),
            true);

  ASSERT_TRUE(program_on_bus());
  const auto close_button = driver_->wait_for_element(".title-buttons button[aria-label='Close']", 30s);
  ASSERT_TRUE(close_button) << close_button.error();
  // The window may be gone before the driver's answer to the click is.
  (void)driver_->click(*close_button);
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return !program_on_bus(); }, 60s))
      << "the program stayed after a click on Close";
}

// The side bar's Add Account form as a new user meets it: it fits its panel (no side scroll bar
// over its button, nothing cut), a refused try shows why, and the driver's click at the centre of
// the button then adds the character and closes the emptied form. The web view's cache is in the
// user's cache folder, not beside the settings.
TEST_F(RealWindow, AddAccountAtTheButtonsCentre) {
  tovik_sf_fake::FakeWorld world;
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));
  click(".add-account-toggle");
  ASSERT_TRUE(driver_->wait_for_element(".add-account-form", 30s));
  const nlohmann::json layout = run(
      "const panel = document.querySelector('.bot-panel').getBoundingClientRect();"
      "const p = document.querySelector('.bot-panel');"
      "const box = (s) => document.querySelector(s).getBoundingClientRect();"
      "const inside = (r) => r.left >= panel.left && r.right <= panel.right;"
      "const hint = box('.add-account-form .hint'), button = box('.add-account-form button[type=submit]');"
      "return {sideways: p.scrollWidth > p.clientWidth,"
      "  inputs: [...document.querySelectorAll('.add-account-form input')].every((i) =>"
      "    inside(i.getBoundingClientRect())),"
      "  heading: box('.bot-engine h3').top >= panel.top,"
      "  clear: button.top >= hint.bottom, button: inside(button)};");
  EXPECT_EQ(
      layout,
      nlohmann::json(
          {{"sideways", false}, {"inputs", true}, {"heading", true}, {"clear", true}, {"button", true}}));

  // A world nobody answers for: the form says why, sent with Return.
  type(".add-account-form input[name='username']", "second");
  type(".add-account-form input[name='password']", "pw");
  type(".add-account-form input[name='world']", "nowhere.invalid\uE007");
  ASSERT_TRUE(driver_->wait_for_element(".add-account-form [data-add-error]", kPageLimit));
  // Told from the test build's mapping, without asking the system's resolver.
  EXPECT_NE(run("return document.querySelector('.add-account-form [data-add-error]').textContent;")
                .get<std::string>()
                .find("no server is known under the name nowhere.invalid"),
            std::string::npos);

  // The world corrected, and the button clicked where a user clicks it.
  const auto typed =
      run("const w = document.querySelector(\".add-account-form input[name='world']\");"
          "return w.value;");
  ASSERT_EQ(typed, "nowhere.invalid");
  std::string erase;
  for (int i = 0; i < 15; ++i)
    erase += "\uE003";
  type(".add-account-form input[name='world']", erase + std::string(tovik_sf_fake::FakeWorld::kOfficialHost));
  click(".add-account-form button[type='submit']");
  const auto added = driver_->wait_for_element(
      "//div[contains(@class,'toast')]//*[normalize-space()='Account added: second']", kPageLimit);
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(wait_until("return document.querySelector('.add-account-form') === null;", 30s))
      << "the form stayed open";
  EXPECT_EQ(run("return [...document.querySelectorAll('.account-list .account-name')].map((b) => "
                "b.textContent.replace(/^\\S+\\s*/, ''));"),
            nlohmann::json::array({std::string(tovik_sf_fake::FakeWorld::kUser), "second"}));
  click(".add-account-toggle");
  EXPECT_EQ(run("return [...document.querySelectorAll('.add-account-form input')].map((i) => i.value);"),
            nlohmann::json::array({"", "", ""}));

  EXPECT_TRUE(std::filesystem::is_directory(data_.cache_home() / "tovik-sf" / "webview"));
  EXPECT_FALSE(std::filesystem::exists(data_.data_dir() / "webview" / "cache"));
}

// The title bar under the driver's pointer, with a window manager: a single press in the drag
// region has the shell start moving the window, a double press maximises it, and a press on the
// Restore button brings the window back to its size.
TEST_F(RealWindow, TheTitleBarUnderTheDriversPointer) {
  tovik_sf_test::PrivateDisplay display("1600x1000x24", "openbox");
  ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display of the test's own";
  env_.emplace_back("DISPLAY", display.name());
  start_program(".login-screen");
  ASSERT_TRUE(display.window_manager_running()) << "openbox (scripts/packages.txt) is not running";
  const auto region = driver_->wait_for_element(".title-bar [data-tovik-drag-region]", 60s);
  ASSERT_TRUE(region) << region.error();
  ASSERT_TRUE(driver_->wait_for_element(".title-buttons button[aria-label='Maximize']", 60s));

  // The presses the page sees, trusted only when they came from the pointer and not from a script;
  // and the shell's answers to the drag region's calls on their way back to the page. (Without a
  // press listener of the page's own, WebKitWebDriver reported the page crashed or hung after the
  // first press in the region.)
  run("window.__presses = [];"
      "document.addEventListener('mousedown', (e) => __presses.push([e.isTrusted, e.detail]), true);"
      "const bridge = window.webkit.messageHandlers.tovik; const post = bridge.postMessage.bind(bridge);"
      "window.__dragCalls = [];"
      "bridge.postMessage = (message) => {"
      "  const answer = post(message);"
      "  if (/^plugin:window\\|(start_dragging|internal_toggle_maximize)$/.test(message.cmd))"
      "    answer.then((v) => __dragCalls.push([message.cmd, v]), (e) => __dragCalls.push([message.cmd, "
      "String(e)]));"
      "  return answer;"
      "};"
      "return true;");
  const auto calls = [&] { return run("return window.__dragCalls;"); };
  const auto presses = [&] { return run("return window.__presses;"); };
  const auto size = [&] { return run("return [window.innerWidth, window.innerHeight];"); };
  const nlohmann::json drag = nlohmann::json::array({"plugin:window|start_dragging", nullptr});
  const nlohmann::json toggle = nlohmann::json::array({"plugin:window|internal_toggle_maximize", nullptr});
  const nlohmann::json before = size();
  ASSERT_TRUE(before.is_array());
  EXPECT_LT(before[0].get<int>(), 1600);

  const auto pressed = driver_->press(*region);
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return calls() == nlohmann::json::array({drag}); }, 30s))
      << calls().dump();
  EXPECT_EQ(presses(), nlohmann::json::parse("[[true, 1]]"));
  EXPECT_EQ(size(), before) << "a single press changed the window's size";

  // Apart from the first press, so that the next two make a double press of their own.
  std::this_thread::sleep_for(1s);
  run("window.__dragCalls = []; window.__presses = []; return true;");
  const auto doubled = driver_->press(*region, 2);
  ASSERT_TRUE(doubled) << doubled.error();
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] {
        return calls() == nlohmann::json::array({drag, toggle});
      },
      30s))
      << calls().dump();
  EXPECT_EQ(presses(), nlohmann::json::parse("[[true, 1], [true, 2]]"));
  ASSERT_TRUE(driver_->wait_for_element(".title-buttons button[aria-label='Restore']", 30s))
      << "the double press never maximised the window";
  EXPECT_TRUE(tovik_sf_test::wait_for(
      [&] {
        return size() == nlohmann::json::array({1600, 1000});
      },
      30s))
      << "the maximised window is " << size().dump();

  const auto restore = driver_->find(".title-buttons button[aria-label='Restore']");
  ASSERT_TRUE(restore) << restore.error();
  const auto restored = driver_->press(*restore);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(driver_->wait_for_element(".title-buttons button[aria-label='Maximize']", 30s))
      << "the Restore button never restored the window";
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return size() == before; }, 30s))
      << "restored to " << size().dump() << ", was " << before.dump();
}

// SIGTERM while a bot runs: the program stops the bot with its last save (the record closed, where
// the running bot's saves keep a start time), gives up its bus name and exits.
TEST_F(RealWindow, SigtermStopsTheRunningBotWithItsLastSave) {
  tovik_sf_fake::FakeWorld world;
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));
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
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return tovik_sf_test::process_ended(pid); }, 30s))
      << "the program did not exit";
  const auto saved = records();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved.front().find("\"bot_start_time\":null"), std::string::npos)
      << "the stop's save is missing: " << saved.front().substr(0, 400);
}

// The game pages' actions reach the game from the real window: the fortress's wood and a confirmed
// sale through the command queue, the Hall of Fame's next page through `send_command`, and "Join
// Attack" for all accounts answers one row per logged-in character.
TEST_F(RealWindow, GamePagesReachTheGameThroughTheQueueAndSendCommand) {
  tovik_sf_fake::FakeWorld world;
  auto& game = world.official();
  tovik_sf_fake::AnswerBuilder login;
  tovik_sf_fake::AnswerBuilder::Fortress fortress;
  fortress.levels[0] = 5;  // the Fortress
  fortress.levels[2] = 3;  // the Woodcutter's Hut
  tovik_sf_fake::AnswerBuilder::FortressStorage storage;
  storage.last = {100, 0, 0};
  storage.pit_limit = {1000, 1000, 1000};
  storage.store_limit = {5000, 5000};
  storage.per_hour = {50, 0, 0};
  storage.updated = std::time(nullptr);
  login.character_save(250).fortress(fortress).fortress_storage(storage).add("backpack",
                                                                             tovik_sf_test::items({{6, 1}}));
  game.set_login_state(login.text());
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));

  click("[data-nav='fortress']");
  game.clear_requests();
  click("[data-card='resource-Wood'] button");
  EXPECT_EQ(wait_for_game_command(game, "FortressGather"), "1") << "the wood never reached the game";

  click("[data-nav='inventory']");
  click("button[data-slot]");
  game.clear_requests();
  click("button[data-action='sell']");
  click("//div[@data-confirm='sell']/button[normalize-space()='Yes, do it']");
  EXPECT_TRUE(wait_for_game_command(game, "PlayerItemMove")) << "the sale never reached the game";
  // The item's dialog covers the page until the sale's answer closes it.
  ASSERT_TRUE(tovik_sf_test::wait_for(
      [&] { return run("return document.querySelector('.dialog-backdrop') === null;") == true; }, 60s))
      << "the item's dialog stayed open after the sale";

  // Opening the Hall of Fame asks for its first page; "Next" asks for the one after it.
  game.clear_requests();
  click("[data-nav='arena-manager']");
  const auto first = wait_for_game_command(game, "PlayerGetHallOfFame");
  ASSERT_TRUE(first) << "the Hall of Fame asked nothing";
  ASSERT_TRUE(driver_->wait_for_element("button[data-next]:not([disabled])", 60s));
  game.clear_requests();
  click("button[data-next]");
  const auto next = wait_for_game_command(game, "PlayerGetHallOfFame");
  ASSERT_TRUE(next) << "the next page never reached the game";
  EXPECT_NE(*next, *first);

  click("[data-nav='guild']");
  click("//div[@data-card='all-accounts']//button[normalize-space()='Join Attack']");
  const auto rows = driver_->wait_for_element("[data-card='all-accounts'] [data-result] [data-ok]", 60s);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(
      run("return document.querySelectorAll(\"[data-card='all-accounts'] [data-result] [data-ok]\").length;"),
      1);
}

// With the Hellevator running the Events page marks the treat the bot would buy, and "Buy" sends
// that purchase to the game.
TEST_F(RealWindow, EventsPageShowsTheTreatTheBotWouldBuyAndBuysIt) {
  tovik_sf_fake::FakeWorld world;
  auto& game = world.official();
  const std::int64_t now = std::time(nullptr);
  tovik_sf_fake::AnswerBuilder login;
  login.character_save(250)
      .add("gttime", fmt::format("{}/{}/0/{}", now - 3600, now + 86400, now + 90000))
      // 20 key cards on floor 5 (best 9); three treats of types 1, 2, 3 at 2, 3 and 4 cards.
      .add("gtsave", tovik_sf_test::number_list(30, {{0, 20},
                                                     {3, 5},
                                                     {7, 9},
                                                     {8, 1},
                                                     {9, 2},
                                                     {10, 3},
                                                     {14, 2},
                                                     {15, 3},
                                                     {16, 4},
                                                     {17, 5},
                                                     {18, 5},
                                                     {19, 5},
                                                     {20, 10},
                                                     {21, 20},
                                                     {22, 30}}));
  game.set_login_state(login.text());
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));
  // By default treats are bought only to save a lost climb; this climb buys one outright.
  auto config = program_call("get_bot_config", {{"index", 0}});
  ASSERT_TRUE(config.is_object()) << config.dump();
  config["hellevator_treats_after_loss"] = false;
  program_call("update_bot_config", {{"index", 0}, {"config", config}});

  click("[data-nav='events']");
  const auto chosen = driver_->wait_for_element(
      "//div[@data-event='hellevator']//div[@data-offer and contains(@class,'highlight')]", 60s);
  ASSERT_TRUE(chosen) << chosen.error();
  const nlohmann::json position =
      run("return document.querySelector('[data-event=hellevator] [data-offer].highlight').dataset.offer;");
  ASSERT_TRUE(position.is_string());
  EXPECT_EQ(run("return document.querySelectorAll('[data-event=hellevator] [data-offer].highlight').length;"),
            1);

  game.clear_requests();
  click(
      "//div[@data-event='hellevator']//div[@data-offer and "
      "contains(@class,'highlight')]//button[@data-buy]");
  const auto bought = wait_for_game_command(game, "GroupTournamentMerchantBuy");
  ASSERT_TRUE(bought) << "the purchase never reached the game";
  // The game counts the shop's slots from 1.
  EXPECT_EQ(bought->substr(0, bought->find('/')), std::to_string(std::stoi(position.get<std::string>()) + 1));
}

// The two layer choices of the settings page: "This character" lands in the character's file, "All
// characters" in the shared layer, and both read back after the page is loaded again.
TEST_F(RealWindow, SettingsSavedForThisCharacterAndForAllReadBackAfterAReload) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");
  log_in_and_open("settings");
  click(".settings-head .mode-toggle");
  ASSERT_TRUE(wait_until("return document.querySelector('.mode-toggle').dataset.mode === 'advanced';"));
  click("[data-tab='general']");
  const auto checked = [&](const std::string& key) {
    return run("return document.querySelector(\"[data-key='" + key + "'] input[type=checkbox]\").checked;");
  };
  const auto save = [&] { click("//header[@class='settings-head']//button[normalize-space()='Save']"); };
  ASSERT_TRUE(driver_->wait_for_element("[data-key='auto_arena'] input[type=checkbox]", 30s));
  const bool arena = checked("auto_arena") == true;
  const bool toilet = checked("auto_toilet") == true;

  click("[data-layer='charakter']");
  click("[data-key='auto_arena'] input[type=checkbox]");
  save();
  const auto characters = data_.data_dir() / "characters";
  ASSERT_TRUE(saved_in(characters, "auto_arena", !arena)) << json_files_text(characters);

  click("[data-layer='global']");
  click("[data-key='auto_toilet'] input[type=checkbox]");
  save();
  const auto shared = data_.data_dir() / "stufen";
  ASSERT_TRUE(saved_in(shared, "auto_toilet", !toilet)) << json_files_text(shared);
  // The layer save ends with the layers read again: the badge shows where the value comes from.
  ASSERT_TRUE(
      wait_until("const b = document.querySelector(\"[data-key='auto_toilet'] .origin-badge\");"
                 "return !!b && b.textContent === 'From all characters';"))
      << program_call("load_config_stufen", {{"index", 0}})["charakter"].dump();

  // The old page is marked so the waits below see only the new one, never elements about to go stale.
  run("window.tsfBeforeReload = true; location.reload(); return true;");
  ASSERT_TRUE(
      wait_until("return !window.tsfBeforeReload && !!document.querySelector('.dashboard');", kPageLimit));
  click("[data-nav='settings']");
  click("[data-tab='general']");
  ASSERT_TRUE(driver_->wait_for_element("[data-key='auto_toilet'] .origin-badge", 60s));
  EXPECT_TRUE(wait_until(
      "return document.querySelector(\"[data-key='auto_arena'] input[type=checkbox]\").checked === " +
      std::string(arena ? "false" : "true") + ";"));
  EXPECT_EQ(checked("auto_toilet"), !toilet);
  EXPECT_EQ(run("return document.querySelector(\"[data-key='auto_toilet'] .origin-badge\").textContent;"),
            "From all characters");
}

// A backup exported through the file-dialog hook, imported into a fresh data folder, brings back
// the configuration, the application settings and the saved profiles.
TEST_F(RealWindow, ABackupExportedAndImportedIntoAFreshDataFolderRestoresEverything) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  const auto backup = files_.path() / "my backup.json";
  env_.emplace_back("TSF_TEST_FILE_DIALOG", backup.string());
  start_program(".login-screen");
  log_in_and_open("settings");
  click(".settings-head .mode-toggle");
  ASSERT_TRUE(wait_until("return document.querySelector('.mode-toggle').dataset.mode === 'advanced';"));
  click("[data-tab='general']");
  ASSERT_TRUE(driver_->wait_for_element("[data-key='auto_toilet'] input[type=checkbox]", 30s));
  const bool toilet =
      run("return document.querySelector(\"[data-key='auto_toilet'] input\").checked;") == true;
  click("[data-key='auto_toilet'] input[type=checkbox]");
  run("localStorage.setItem('tovik_profiles', JSON.stringify({Night: {auto_quest: false}})); return true;");
  click("[data-tab='system']");
  click("//button[normalize-space()='Export Backup']");
  ASSERT_TRUE(driver_->wait_for_element(
      "//*[contains(@class,'toast') and contains(., 'Backup saved successfully')]", 60s));
  ASSERT_TRUE(std::filesystem::exists(backup));
  stop_program();

  // The same character, from a data folder that has never seen it.
  tovik_sf_test::TempDir fresh;
  for (auto& [name, value] : env_)
    if (name == "XDG_CONFIG_HOME") value = fresh.path().string();
  start_program(".login-screen");
  log_in_and_open("settings");
  click("[data-tab='system']");
  click("//button[normalize-space()='Import Backup']");
  ASSERT_TRUE(driver_->wait_for_element("//*[contains(@class,'toast') and contains(., 'imported')]", 60s));

  const auto fresh_data = fresh.path() / "tovik-sf";
  EXPECT_TRUE(saved_in(fresh_data / "characters", "auto_toilet", !toilet));
  auto settings = file_text(fresh_data / "app_settings.json");
  std::erase(settings, ' ');
  EXPECT_NE(settings.find("\"settings_mode\":\"advanced\""), std::string::npos) << settings;
  EXPECT_EQ(run("return JSON.parse(localStorage.getItem('tovik_profiles') || '{}').Night?.auto_quest;"),
            false);
}

// Rewiring on the whiteboard with a real drag: the program's configuration gets the new links and
// the cycle's order.
TEST_F(RealWindow, RewiringTheWhiteboardWritesLinksAndPriorities) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");
  log_in_and_open("flow");
  const auto config = [&] { return program_call("get_bot_config", {{"index", 0}}); };
  // The first opening wires the modules in their order.
  ASSERT_TRUE(tovik_sf_test::wait_for(
      [&] { return config().value("whiteboard_links", nlohmann::json::array()).size() > 2; }, 60s));
  const auto before = config()["module_priorities"];
  ASSERT_GE(before.size(), 3u);
  const std::string first = before[0];
  const std::string skipped = before[1];
  const std::string third = before[2];

  const auto centre = [&](const std::string& selector) {
    return run(
        "const e = document.querySelector(arguments[0]); e.scrollIntoView({block: 'center'});"
        "const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];",
        selector, nullptr);
  };
  centre("[data-module='" + third + "'] rect");
  const auto from = centre("[data-module='" + first + "'] [data-dot='out']");
  const auto to =
      run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
          "return [r.x + r.width / 2, r.y + r.height / 2];",
          "[data-module='" + third + "'] rect", nullptr);
  ASSERT_TRUE(from.is_array() && to.is_array());
  const auto dragged =
      driver_->drag(from[0].get<double>(), from[1].get<double>(), to[0].get<double>(), to[1].get<double>());
  ASSERT_TRUE(dragged) << dragged.error();

  const nlohmann::json wired = nlohmann::json::array({first, third});
  ASSERT_TRUE(tovik_sf_test::wait_for(
      [&] {
        const auto links = config().value("whiteboard_links", nlohmann::json::array());
        return std::find(links.begin(), links.end(), wired) != links.end();
      },
      30s))
      << config()["whiteboard_links"].dump();
  const auto after = config();
  for (const auto& link : after["whiteboard_links"])
    EXPECT_TRUE(link[0] != skipped && link[1] != skipped) << link.dump();
  const auto order = after["module_priorities"];
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], first);
  EXPECT_EQ(order[1], third);
  EXPECT_EQ(std::find(order.begin(), order.end(), skipped), order.end());
}

// In the window's smallest size the whiteboard, wider than the page, scrolls in a box of its own:
// the page area does not scroll sideways, and a bin brought to the page area's foot, where that
// scroll bar used to lie, takes the driver's first press there.
TEST_F(RealWindow, TheWhiteboardsBinTakesTheFirstPressAtTheWindowsSmallestSize) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");
  log_in_and_open("flow");
  ASSERT_TRUE(driver_->set_window_size(900, 600));
  ASSERT_TRUE(wait_until("return innerWidth === 900 && innerHeight === 600;"));
  click("//section[contains(@class,'board-library')]//button[normalize-space()='Save as a new board']");
  type(".board-library input", "\uE007");
  const std::string bin = "[data-board='Whiteboard'] [data-delete]";
  ASSERT_TRUE(driver_->wait_for_element(bin, 30s));
  const auto at =
      run("const area = document.querySelector('.page-area'), bin = document.querySelector(arguments[0]);"
          "const foot = area.getBoundingClientRect().bottom;"
          "area.scrollTop += bin.getBoundingClientRect().top - (foot - 10);"
          "const r = bin.getBoundingClientRect();"
          "return {x: r.left + r.width / 2, y: foot - 4, sideways: area.scrollWidth > area.clientWidth};",
          bin, nullptr);
  ASSERT_TRUE(at.is_object()) << at.dump();
  EXPECT_EQ(at["sideways"], false) << "the page area scrolls sideways";
  // A press and release in place.
  const double x = at["x"].get<double>(), y = at["y"].get<double>();
  const auto pressed = driver_->drag(x, y, x, y, 1);
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(driver_->wait_for_element("[role='dialog'][data-question][aria-label*='Whiteboard']", 30s))
      << "the first press on the bin opened no question";
}

// The log page takes lines the program logs after it opened.
TEST_F(RealWindow, TheLogPageShowsLinesLoggedAfterItOpened) {
  tovik_sf_fake::FakeWorld world;
  map_game_hosts(world);
  start_program(".login-screen");
  log_in_and_open("logs");
  ASSERT_TRUE(driver_->wait_for_element(".log-line", 60s));
  const auto newest = [&] {
    return run(
        "return Math.max(0, ...[...document.querySelectorAll('.log-line')].map((l) => "
        "Number(l.dataset.seq)));");
  };
  const auto seen = newest().get<double>();
  // Starting the bot logs its start and its first module.
  click(".bot-panel .bot-toggle");
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return newest().get<double>() > seen; }, 60s))
      << "no line after seq " << seen;
  EXPECT_EQ(run("return [...document.querySelectorAll('.log-line')].filter((l) => "
                "l.querySelector('.log-message').textContent.trim() === '').length;"),
            0);
}

// The maker-account sign-in on the Account page goes to the maker's service (its fake, under its
// real name), stores the token, and the page shows the account that the token opens.
TEST_F(RealWindow, MakerAccountSignInReachesTheMakersService) {
  tovik_sf_fake::FakeWorld world;
  tovik_sf_fake::FakeMakerService maker(world.ca());
  maker.account("ann@example.org", "secret-pw", "tok-rw");
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world, &maker));
  ASSERT_NO_FATAL_FAILURE(sign_in_to_maker("ann@example.org", "secret-pw"));

  const auto logins = maker.requests_to("POST", "/api/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  const auto sent = nlohmann::json::parse(logins[0].body, nullptr, false);
  EXPECT_EQ(sent.value("email", ""), "ann@example.org");
  EXPECT_EQ(logins[0].header("User-Agent"), "TovikSF-Desktop/1.0");
  const auto status = maker.requests_to("GET", "/api/auth/me");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back().header("Host"), "tovik-sf.app");
  EXPECT_EQ(status.back().header("Authorization"), "Bearer tok-rw");
  EXPECT_TRUE(std::filesystem::exists(data_.data_dir() / "auth.json"));
}

// Signed in, the marketplace publishes a saved configuration and saves an edit of the user's own
// entry at the maker's service, each with the account's bearer.
TEST_F(RealWindow, MarketplacePublishAndEditReachTheMakersService) {
  tovik_sf_fake::FakeWorld world;
  tovik_sf_fake::FakeMakerService maker(world.ca());
  maker.account("ann@example.org", "secret-pw", "tok-rw");
  const nlohmann::json entry = {{"id", 41},
                                {"kind", "config"},
                                {"name", "Night shift"},
                                {"description", "Quests by night"},
                                {"class", nullptr},
                                {"app_version", "1.0.0"},
                                {"uses_mushrooms", false},
                                {"mushroom_count", 0},
                                {"mushroom_features", nlohmann::json::array()},
                                {"has_whiteboard", false},
                                {"author", "Ann"},
                                {"created_at", "2026-01-01T00:00:00Z"},
                                {"downloads", 0},
                                {"upvotes", 0},
                                {"downvotes", 0},
                                {"score", 0},
                                {"my_vote", 0},
                                {"mine", true}};
  maker.answer("GET", "/api/marketplace/list", {{"entries", nlohmann::json::array({entry})}});
  maker.answer("GET", "/api/marketplace/warnings", nlohmann::json::array());
  maker.answer("POST", "/api/marketplace/publish", {{"id", 42}, {"stripped", nlohmann::json::array()}});
  maker.answer("PATCH", "/api/marketplace/config/41", {{"id", 41}, {"stripped", nlohmann::json::array()}});
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world, &maker));
  run("localStorage.setItem('tovik_profiles', JSON.stringify({Evening: {auto_quest: false}})); return true;");
  ASSERT_NO_FATAL_FAILURE(sign_in_to_maker("ann@example.org", "secret-pw"));

  click("[data-nav='marketplace']");
  click("//div[@data-page='marketplace']//button[normalize-space()='Share my settings']");
  click("//div[@data-publish='new']//button[normalize-space()='A saved configuration']");
  click("//div[@data-publish='new']//select/option[normalize-space()='Evening']");
  type("[data-publish='new'] textarea", "Quests in the evening only");
  click("//div[@data-publish='new']/button[normalize-space()='Publish']");
  ASSERT_TRUE(driver_->wait_for_element("//*[contains(@class,'toast') and contains(., 'Published.')]", 60s));
  const auto published = maker.requests_to("POST", "/api/marketplace/publish");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].header("Authorization"), "Bearer tok-rw");
  const auto body = nlohmann::json::parse(published[0].body, nullptr, false);
  EXPECT_EQ(body.value("name", ""), "Evening");
  EXPECT_EQ(body.value("description", ""), "Quests in the evening only");
  EXPECT_EQ(body["config"], nlohmann::json({{"auto_quest", false}})) << published[0].body;

  click("//article[@data-entry='41']//button[@data-edit]");
  type("[data-publish='edit'] input[maxlength='60']", " v2");
  click("//div[@data-publish='edit']/button[normalize-space()='Save']");
  ASSERT_TRUE(driver_->wait_for_element("//*[contains(@class,'toast') and contains(., 'Saved.')]", 60s));
  const auto edited = maker.requests_to("PATCH", "/api/marketplace/config/41");
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].header("Authorization"), "Bearer tok-rw");
  const auto change = nlohmann::json::parse(edited[0].body, nullptr, false);
  EXPECT_EQ(change.value("name", ""), "Night shift v2");
  EXPECT_FALSE(change.contains("config")) << "only the words were to change: " << edited[0].body;
}

// The update check asks the maker's feed (its fake) and the prompt shows the offered release's notes.
TEST_F(RealWindow, TheUpdatePromptShowsTheFeedsReleaseNotes) {
  tovik_sf_fake::FakeWorld world;
  tovik_sf_fake::FakeMakerService maker(world.ca());
  maker.release_feed("99.0.0", "Faster fights and a calmer tavern.");
  map_game_hosts(world, &maker);
  start_program(".login-screen");
  const auto notes = driver_->wait_for_element(".update-prompt .update-notes", kPageLimit);
  ASSERT_TRUE(notes) << notes.error();
  const auto text = driver_->text(*notes);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Faster fights and a calmer tavern.");
  EXPECT_TRUE(wait_until("return document.querySelector('.update-prompt').textContent.includes('99.0.0');"));
  EXPECT_FALSE(maker.requests_to("GET", "/update/bin.json").empty());
}

// Shift+Tab pressed on the keyboard (through the X server, as WebKitGTK gets it from a real one,
// where it names no key) keeps the focus inside every kind of dialog the page has: the update
// prompt, Send Report, a question and an item's dialog in the shared frame. Escape, also from the
// keyboard, closes each.
TEST_F(RealWindow, ShiftTabFromTheKeyboardStaysInsideEveryDialog) {
  tovik_sf_test::PrivateDisplay display("1280x800x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display of the test's own";
  env_.emplace_back("DISPLAY", display.name());
  tovik_sf_test::XKeyboard keyboard(display.name());
  ASSERT_TRUE(keyboard.ready()) << "the display offers no XTEST";
  tovik_sf_fake::FakeWorld world;
  tovik_sf_fake::AnswerBuilder login;
  login.character_save(250).add("backpack", tovik_sf_test::items({{6, 1}}));
  world.official().set_login_state(login.text());
  tovik_sf_fake::FakeMakerService maker(world.ca());
  maker.release_feed("99.0.0", "Faster fights and a calmer tavern.");
  map_game_hosts(world, &maker);
  start_program(".login-screen");

  // A bare X server has no window manager to hand out the keyboard: the window under the pointer
  // is given it.
  const auto window = driver_->window_rect();
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(keyboard.focus_window_at((*window)["x"].get<int>() + (*window)["width"].get<int>() / 2,
                                       (*window)["y"].get<int>() + (*window)["height"].get<int>() / 2));
  ASSERT_TRUE(wait_until("return document.hasFocus();", 30s)) << "the page never had the keyboard";

  // Every key event the page sees, before any handler of its own can stop it.
  run("window.__keys = [];"
      "for (const type of ['keydown', 'keyup']) window.addEventListener(type, (e) => __keys.push({type,"
      " key: e.key, code: e.code, keyCode: e.keyCode, shiftKey: e.shiftKey}), true);"
      "return true;");
  const auto inside = [&](const std::string& dialog) {
    return run("const d = document.querySelector(arguments[0]); return !!d && "
               "d.contains(document.activeElement);",
               dialog, nullptr) == true;
  };
  // What WebKitGTK makes of the keys is written out once, for whoever reads the log.
  bool logged = false;
  // More presses than the dialog has controls, so the focus comes round past both ends.
  const auto shift_tab_stays_in = [&](const std::string& dialog) {
    SCOPED_TRACE(dialog);
    ASSERT_TRUE(driver_->wait_for_element(dialog, kPageLimit));
    ASSERT_TRUE(tovik_sf_test::wait_for([&] { return inside(dialog); }, 30s))
        << "the dialog never took the focus";
    run("__keys.length = 0; return true;");
    const int controls =
        run("return document.querySelector(arguments[0]).querySelectorAll('button, input, textarea, select, "
            "a[href]').length;",
            dialog, nullptr)
            .get<int>();
    for (int press = 1; press <= controls + 2; ++press) {
      ASSERT_TRUE(keyboard.press("Tab", {"Shift_L"}));
      // Both keys' releases come after the press's own handling.
      ASSERT_TRUE(wait_until(
          fmt::format("return __keys.filter((k) => k.type === 'keyup').length >= {};", 2 * press), 30s))
          << "the page saw " << run("return __keys;").dump();
      if (!inside(dialog)) {
        // Closed below all the same, so the next dialog is tried.
        ADD_FAILURE()
            << "press " << press << " of Shift+Tab took the focus to "
            << run("const a = document.activeElement; return a && a.outerHTML.slice(0, 160);").dump();
        break;
      }
    }
    if (!logged)
      std::cout << "Shift+Tab as the page saw it: " << run("return __keys.slice(0, 4);").dump() << "\n";
    logged = true;
    ASSERT_TRUE(keyboard.press("Escape"));
    EXPECT_TRUE(tovik_sf_test::wait_for(
        [&] { return run("return document.querySelector(arguments[0]) === null;", dialog, nullptr) == true; },
        30s))
        << "Escape left the dialog open";
  };

  ASSERT_NO_FATAL_FAILURE(shift_tab_stays_in(".update-prompt"));
  ASSERT_NO_FATAL_FAILURE(log_in_directly());

  click("[data-nav='logs']");
  click("//button[normalize-space()='Send Report']");
  ASSERT_NO_FATAL_FAILURE(shift_tab_stays_in(".report-dialog"));

  // A question: the one a saved board's bin asks.
  click("[data-nav='flow']");
  click("//section[contains(@class,'board-library')]//button[normalize-space()='Save as a new board']");
  type(".board-library input", "\uE007");
  click("[data-board='Whiteboard'] [data-delete]");
  ASSERT_NO_FATAL_FAILURE(shift_tab_stays_in("[role='dialog'][data-question]"));
  EXPECT_TRUE(driver_->wait_for_element("[data-board='Whiteboard']", 30s)) << "Escape deleted the board";

  click("[data-nav='inventory']");
  click("button[data-slot]");
  ASSERT_NO_FATAL_FAILURE(shift_tab_stays_in(".dialog-backdrop > [role='dialog']"));
}

// Where the embedded Twitch viewer is really drawn, read from the screen: its page is one colour
// on a display of the test's own. At either size, at rest and scrolled to the end, the colour
// covers exactly the part of the Watch tab's frame that the page area shows (a view whose
// rectangle ran past the window's foot used to be drawn lower than its frame, or not at all; one
// whose frame scrolled up lay over the header), and at the smallest size the frame fits the
// window whole.
TEST_F(RealWindow, TheTwitchViewerLiesOnTheVisiblePartOfItsFrame) {
  tovik_sf_test::PrivateDisplay display("1400x900x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb gave no display of the test's own";
  env_.emplace_back("DISPLAY", display.name());
  tovik_sf_test::LoopbackServer twitch;
  twitch.on("GET", "/.*", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<!doctype html><title>Twitch</title><body style='margin:0;background:#ff00ff'>",
                  "text/html");
  });
  env_.emplace_back("TSF_TEST_TWITCH_SITE", fmt::format("http://127.0.0.1:{}", twitch.port()));
  tovik_sf_fake::FakeWorld world;
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));
  click("[data-nav='twitch']");
  click("//div[@class='twitch-buttons']/button[normalize-space()='Open the viewer']");

  // The viewer's colour on the screen, as {x, y, width, height} in the window's own pixels.
  const tovik_sf_test::ScreenColour screen(display.name());
  const auto drawn = [&]() -> nlohmann::json {
    const auto look = screen.find(0xff00ff);
    if (!look) return nullptr;
    const auto window = driver_->window_rect();
    if (!window) return nullptr;
    if (!look->box) return nlohmann::json::array();
    const auto [x, y, width, height] = *look->box;
    return {x - (*window)["x"].get<int>(), y - (*window)["y"].get<int>(), width, height};
  };
  // The frame's part inside the scrolling page area (which lies inside the window), and whether
  // that is all of it.
  const char* visible =
      "const f = document.querySelector('.twitch-viewer-area').getBoundingClientRect();"
      "const a = document.querySelector('.page-area'), r = a.getBoundingClientRect();"
      "const inLeft = r.left + a.clientLeft, inTop = r.top + a.clientTop;"
      "const top = Math.max(f.top, inTop), bottom = Math.min(f.bottom, inTop + a.clientHeight);"
      "const left = Math.max(f.left, inLeft), right = Math.min(f.right, inLeft + a.clientWidth);"
      "const box = [left, top, right - left, bottom - top].map(Math.round);"
      "return {box, whole: box.join() === [f.left, f.top, f.width, f.height].map(Math.round).join()};";

  struct Place {
    int width, height;
    bool to_the_end;
  };
  for (const Place place :
       {Place{1280, 800, false}, Place{1280, 800, true}, Place{900, 600, false}, Place{900, 600, true}}) {
    SCOPED_TRACE(
        fmt::format("{}x{}{}", place.width, place.height, place.to_the_end ? ", scrolled to the end" : ""));
    ASSERT_TRUE(driver_->set_window_size(place.width, place.height));
    ASSERT_TRUE(wait_until(
        fmt::format("return innerWidth === {} && innerHeight === {};", place.width, place.height)));
    run(fmt::format("const a = document.querySelector('.page-area'); a.scrollTop = {}; return true;",
                    place.to_the_end ? "a.scrollHeight" : "0"));
    nlohmann::json frame, seen;
    const bool lies_on = tovik_sf_test::wait_for(
        [&] {
          frame = run(visible);
          seen = drawn();
          if (!frame.is_object()) return false;
          // A part in sight under 40 x 40 px shows no viewer at all.
          const auto& box = frame["box"];
          const bool shown = box[2].get<int>() >= 40 && box[3].get<int>() >= 40;
          return seen == (shown ? box : nlohmann::json::array());
        },
        60s);
    EXPECT_TRUE(lies_on) << "the frame's visible part is " << frame.dump() << ", the viewer is drawn at "
                         << seen.dump();
    if (place.to_the_end && place.height == 600) {
      EXPECT_EQ(frame["whole"], true) << frame.dump();
    }
  }
}

// "Add an account" on the Twitch page's Accounts tab opens an extra viewer over its card, once the
// card's area is in sight: it loads the channel's page from the Twitch site (a loopback fake), the
// card stops waiting once the program lists the viewer, and the card's "Log in to Twitch" takes
// that viewer to the sign-in page.
TEST_F(RealWindow, TwitchAccountsTabOpensAnExtraViewerAndSignsItIn) {
  tovik_sf_test::LoopbackServer twitch;
  twitch.on("GET", "/.*", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<!doctype html><title>Twitch</title><p>the stream</p>", "text/html");
  });
  env_.emplace_back("TSF_TEST_TWITCH_SITE", fmt::format("http://127.0.0.1:{}", twitch.port()));
  const auto asked_for = [&](const std::function<bool(const std::string&)>& wanted) {
    return tovik_sf_test::wait_for(
        [&] {
          for (const auto& request : twitch.requests())
            if (wanted(request.path)) return true;
          return false;
        },
        60s);
  };
  tovik_sf_fake::FakeWorld world;
  ASSERT_NO_FATAL_FAILURE(open_dashboard(world));

  click("[data-nav='twitch']");
  click("//nav[@class='twitch-tabs']/button[normalize-space()='Accounts']");
  click("//div[@class='twitch-accounts']/button[normalize-space()='Add an account']");
  // A viewer opens over the part of its card's area in sight: the area is brought into sight.
  ASSERT_TRUE(
      wait_until("const area = document.querySelector(\"[data-slot-area='0']\");"
                 "if (area) area.scrollIntoView({block: 'end'}); return !!area;"));
  EXPECT_TRUE(asked_for([](const std::string& path) { return path != "/login" && path.size() > 1; }))
      << "the viewer never asked for the channel's page";
  EXPECT_TRUE(wait_until(
      "const card = document.querySelector(\"[data-slot='0']\");"
      "return !!card && !!card.querySelector('.badge') && !card.querySelector('.twitch-slot-area p');"))
      << "the card kept waiting for its viewer";

  click("//div[@data-slot='0']/button[normalize-space()='Log in to Twitch']");
  EXPECT_TRUE(asked_for([](const std::string& path) { return path == "/login"; }))
      << "the viewer never went to the sign-in page";
  EXPECT_EQ(run("return [...document.querySelectorAll('.toast')].filter((t) => "
                "t.textContent.includes('Could not')).length;"),
            0);
}

}  // namespace
