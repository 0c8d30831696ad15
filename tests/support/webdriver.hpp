#pragma once
// A small W3C WebDriver client for the real-window tests: it starts WebKitWebDriver on a loopback
// port and speaks the few commands the tests need (a session, scripts, elements, clicks, typing,
// pointer presses and drags).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_test {

class WebDriver {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts the driver with this process's environment plus `env` (the program it starts inherits
  // it); `driver_ready()` says whether it answers.
  // `output`, when given, takes what the driver and the program it starts write to stdout and
  // stderr (appended), so a test can show why a program vanished.
  explicit WebDriver(const Environment& env = {}, const std::filesystem::path& output = {});
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  bool driver_ready() const { return ready_; }

  // A session whose browser is `program` started with `args`.
  std::expected<void, std::string> start_session(const std::string& program,
                                                 const std::vector<std::string>& args);
  // Ends the session, which ends the program.
  void end_session();

  // Runs `script` as a function body in the page; its return value.
  std::expected<nlohmann::json, std::string> execute(const std::string& script,
                                                     const nlohmann::json& args = nlohmann::json::array());
  // The first element matching `selector` (a CSS selector, or an XPath one when it begins with
  // "/"), as the driver's element id.
  std::expected<std::string, std::string> find(const std::string& selector);
  // Waits until an element matches `selector`.
  std::expected<std::string, std::string> wait_for_element(const std::string& selector,
                                                           std::chrono::milliseconds limit);
  std::expected<void, std::string> click(const std::string& element);
  std::expected<void, std::string> type(const std::string& element, const std::string& text);
  std::expected<std::string, std::string> text(const std::string& element);
  // The pointer moved onto the centre of `element`, then `presses` quick left presses there (two
  // make a double press).
  std::expected<void, std::string> press(const std::string& element, int presses = 1);
  // A mouse drag with the left button between two points of the viewport, in `steps` moves.
  std::expected<void, std::string> drag(double from_x, double from_y, double to_x, double to_y,
                                        int steps = 8);
  // The window's outer rectangle {x, y, width, height} on the screen, and a new size for it.
  std::expected<nlohmann::json, std::string> window_rect();
  std::expected<void, std::string> set_window_size(int width, int height);

 private:
  std::expected<nlohmann::json, std::string> call(const std::string& method, const std::string& path,
                                                  const nlohmann::json& body);
  std::string session_path(const std::string& rest) const;
  // Runs one W3C action sequence of the mouse and releases what it left pressed.
  std::expected<void, std::string> perform_pointer(const nlohmann::json& steps);

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool ready_ = false;
  std::string session_;
};

}  // namespace tovik_sf_test
