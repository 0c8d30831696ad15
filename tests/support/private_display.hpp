#pragma once
// An Xvfb server of the test's own, optionally with a window manager on it, so a test that needs
// one changes nothing on the display other tests share.

#include <sys/types.h>

#include <string>

namespace tovik_sf_test {

class PrivateDisplay {
 public:
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; `window_manager` a program started on the display once
  // it accepts connections, empty for none.
  explicit PrivateDisplay(const std::string& screen = "1280x800x24", const std::string& window_manager = {});
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The display's name (":N"); empty when the server did not start.
  const std::string& name() const { return name_; }
  // Whether the window manager is still running (it exits at once when it cannot take the screen).
  bool window_manager_running() const;

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string name_;
};

}  // namespace tovik_sf_test
