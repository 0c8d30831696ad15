/*
 * Starts a WebKitWebDriver process and steers a program through it over HTTP on the loopback
 * address. The constructor launches the driver and waits until it answers; after that a session
 * must be started before elements can be found, clicked or read. Each operation builds a JSON body
 * and goes through one request function, which turns failures into error texts. Elements are
 * passed around as the ids the driver hands out. The destructor ends the session, stops the driver
 * and sees to the programs left below it.
 */
#include "tests/support/webdriver.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <httplib.h>

#include "tests/support/free_port.hpp"
#include "tests/support/process_tree.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_test {
namespace {

using namespace std::chrono_literals;

// The key under which W3C drivers name an element in a reply.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
// The program's window and page come up slowly under a sanitizer build on a loaded machine.
constexpr auto kCallTimeout = 120s;

}  // namespace

WebDriver::WebDriver(const Environment& env, const std::filesystem::path& output) {
  port_ = free_loopback_port();
  if (port_ == 0) return;
  const std::string port_argument = "--port=" + std::to_string(port_);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Set in the child, so the test's own environment stays as it is while the driver and what it
    // starts inherit these values.
    for (const auto& [name, value] : env)
      ::setenv(name.c_str(), value.c_str(), 1);
    // Opened for appending, so output already in the file is kept.
    const int out_fd = output.empty() ? ::open("/dev/null", O_WRONLY)
                                      : ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out_fd, 1);
    ::dup2(out_fd, 2);
    ::execlp("WebKitWebDriver", "WebKitWebDriver", port_argument.c_str(), "--host=127.0.0.1",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) return;
  // The driver refuses connections until it listens, so a failed request just means another try.
  // If the program could not be run, the child exits with 127 and this wait runs out after 20
  // seconds.
  ready_ = wait_for(
      [&] {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(1s);
        const auto answer = client.Get("/status");
        return answer && answer->status == 200;
      },
      20s);
}

WebDriver::~WebDriver() {
  // Must come before the driver is stopped, since the driver itself answers this request.
  end_session();
  if (pid_ <= 0) return;
  // The driver ends the program when it drops the session, but may not have got to it before
  // it is stopped; a program left running would take the next start's single-instance hand-over.
  const auto started = processes_below(pid_);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // The set was taken while the driver still ran: once it is gone its children get another parent,
  // and a walk from its pid would miss them. Zombies count as ended, and an empty set is done at
  // once.
  const auto all_gone = [&] { return std::all_of(started.begin(), started.end(), process_ended); };
  if (wait_for(all_gone, 10s)) return;
  // Whatever outlasted the 10 seconds is killed outright.
  for (const pid_t pid : started)
    if (!process_ended(pid)) ::kill(pid, SIGKILL);
  (void)wait_for(all_gone, 10s);
}

// Sends one command and returns the "value" member that a WebDriver reply wraps its result in. The
// error text starts with the method and path, so a failing test shows which command it was.
std::expected<nlohmann::json, std::string> WebDriver::call(const std::string& method, const std::string& path,
                                                           const nlohmann::json& body) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(kCallTimeout);
  client.set_write_timeout(kCallTimeout);
  // The body goes out with POST alone; for GET and DELETE it is ignored.
  httplib::Result answer = method == "GET"      ? client.Get(path)
                           : method == "DELETE" ? client.Delete(path)
                                                : client.Post(path, body.dump(), "application/json");
  if (!answer) return std::unexpected(method + " " + path + ": " + httplib::to_string(answer.error()));
  // Parsing without exceptions gives a discarded value for bad JSON, which the next check turns
  // into an error.
  nlohmann::json reply = nlohmann::json::parse(answer->body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object() || !reply.contains("value"))
    return std::unexpected(method + " " + path + ": not a WebDriver reply: " + answer->body);
  // On an error status the value holds the error's code and message instead of a result.
  if (answer->status != 200) {
    const nlohmann::json& value = reply["value"];
    return std::unexpected(method + " " + path + ": " + value.value("error", std::string("error")) + ": " +
                           value.value("message", std::string()));
  }
  return reply["value"];
}

// With session "abc", "/element" becomes "/session/abc/element"; an empty rest addresses the
// session itself.
std::string WebDriver::session_path(const std::string& rest) const {
  return "/session/" + session_ + rest;
}

std::expected<void, std::string> WebDriver::start_session(const std::string& program,
                                                          const std::vector<std::string>& args) {
  if (!ready_) return std::unexpected("WebKitWebDriver did not start");
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         // The program loads its own page; a click never waits for a navigation the page refuses.
         {{"pageLoadStrategy", "none"},
          {"webkitgtk:browserOptions", {{"binary", program}, {"args", args}}}}}}}};
  auto value = call("POST", "/session", capabilities);
  if (!value) return std::unexpected(value.error());
  // From here on session_path() builds its paths with this id.
  session_ = value->value("sessionId", std::string());
  if (session_.empty()) return std::unexpected("the new session has no id");
  return {};
}

// Clearing the id makes a second call do nothing, so a test may end the session itself before the
// destructor does.
void WebDriver::end_session() {
  if (session_.empty()) return;
  (void)call("DELETE", session_path(""), nullptr);
  session_.clear();
}

// The script runs as a function body: it reads args as `arguments` and must use return to hand a
// value back.
std::expected<nlohmann::json, std::string> WebDriver::execute(const std::string& script,
                                                              const nlohmann::json& args) {
  return call("POST", session_path("/execute/sync"), {{"script", script}, {"args", args}});
}

std::expected<std::string, std::string> WebDriver::find(const std::string& selector) {
  // "//button" is sent as XPath, "#ok" as a CSS selector.
  const char* using_ = selector.starts_with("/") ? "xpath" : "css selector";
  auto value = call("POST", session_path("/element"), {{"using", using_}, {"value", selector}});
  if (!value) return std::unexpected(value.error());
  if (!value->is_object() || !value->contains(kElementKey))
    return std::unexpected("no element id for " + selector);
  return (*value)[kElementKey].get<std::string>();
}

std::expected<std::string, std::string> WebDriver::wait_for_element(const std::string& selector,
                                                                    std::chrono::milliseconds limit) {
  // A placeholder: wait_for runs the condition at least once, so the result is that of the latest
  // search, either an id or its error.
  std::expected<std::string, std::string> found = std::unexpected("not looked for");
  wait_for(
      [&] {
        found = find(selector);
        if (!found) std::this_thread::sleep_for(100ms);
        return found.has_value();
      },
      limit);
  return found;
}

std::expected<void, std::string> WebDriver::click(const std::string& element) {
  // The driver scrolls the element into view and presses its centre at once; a panel still
  // growing above it moves the element away in between and the press lands on nothing. So the
  // element is brought into view here and pressed only once it has held still.
  const nlohmann::json args = nlohmann::json::array({{{kElementKey, element}}});
  std::string last;
  int still = 0;
  wait_for(
      [&] {
        const auto place = execute(
            "const e = arguments[0]; e.scrollIntoView({block: 'nearest', inline: 'nearest'});"
            "const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(',');",
            args);
        if (!place) return true;  // the press below reports what is wrong
        const std::string now = place->dump();
        // Two repeats mean three equal readings in a row. If the top edge reads 20, 40, 40, 40,
        // the count goes 0, 0, 1, 2 and the wait ends.
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 2) return true;
        std::this_thread::sleep_for(100ms);
        return false;
      },
      5s);
  // Pressed even when the element was still moving after 5 seconds.
  auto value = call("POST", session_path("/element/" + element + "/click"), nlohmann::json::object());
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<void, std::string> WebDriver::type(const std::string& element, const std::string& text) {
  auto value = call("POST", session_path("/element/" + element + "/value"), {{"text", text}});
  if (!value) return std::unexpected(value.error());
  return {};
}

std::expected<std::string, std::string> WebDriver::text(const std::string& element) {
  auto value = call("GET", session_path("/element/" + element + "/text"), nullptr);
  if (!value) return std::unexpected(value.error());
  return value->is_string() ? value->get<std::string>() : std::string();
}

// Offset 0,0 from an element is its centre. Two presses give five steps in one request: move,
// down, up, down, up. Unlike click(), this does not scroll or wait for the element to hold still.
std::expected<void, std::string> WebDriver::press(const std::string& element, int presses) {
  auto steps = nlohmann::json::array(
      {{{"type", "pointerMove"}, {"origin", {{kElementKey, element}}}, {"x", 0}, {"y", 0}, {"duration", 0}}});
  for (int i = 0; i < presses; ++i) {
    steps.push_back({{"type", "pointerDown"}, {"button", 0}});
    steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  }
  return perform_pointer(steps);
}

// Coordinates are relative to the viewport and cut to whole pixels. Going from 0 to 100 in 4 steps
// visits 25, 50, 75 and 100, taking 20 ms for each. With steps at 0 the button goes down and up at
// the start point.
std::expected<void, std::string> WebDriver::drag(double from_x, double from_y, double to_x, double to_y,
                                                 int steps) {
  const auto move = [](double x, double y, int duration_ms) {
    return nlohmann::json{{"type", "pointerMove"},
                          {"origin", "viewport"},
                          {"x", static_cast<int>(x)},
                          {"y", static_cast<int>(y)},
                          {"duration", duration_ms}};
  };
  auto moves = nlohmann::json::array({move(from_x, from_y, 0), {{"type", "pointerDown"}, {"button", 0}}});
  for (int step = 1; step <= steps; ++step)
    moves.push_back(
        move(from_x + (to_x - from_x) * step / steps, from_y + (to_y - from_y) * step / steps, 20));
  moves.push_back({{"type", "pointerUp"}, {"button", 0}});
  return perform_pointer(moves);
}

std::expected<nlohmann::json, std::string> WebDriver::window_rect() {
  return call("GET", session_path("/window/rect"), nullptr);
}

std::expected<void, std::string> WebDriver::set_window_size(int width, int height) {
  // No x or y is sent, so just the size is asked for.
  auto done = call("POST", session_path("/window/rect"), {{"width", width}, {"height", height}});
  if (!done) return std::unexpected(done.error());
  return {};
}

// Wraps the steps as the actions of a single mouse. The DELETE afterwards releases the driver's
// input state, so the next sequence does not start from this one's.
std::expected<void, std::string> WebDriver::perform_pointer(const nlohmann::json& steps) {
  const nlohmann::json body = {{"actions", nlohmann::json::array({{{"type", "pointer"},
                                                                   {"id", "mouse"},
                                                                   {"parameters", {{"pointerType", "mouse"}}},
                                                                   {"actions", steps}}})}};
  auto value = call("POST", session_path("/actions"), body);
  if (!value) return std::unexpected(value.error());
  (void)call("DELETE", session_path("/actions"), nlohmann::json::object());
  return {};
}

}  // namespace tovik_sf_test
