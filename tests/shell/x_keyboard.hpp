#pragma once
// Keys pressed on an X display as a keyboard presses them (the XTEST extension), over a connection
// of the test's own: the window gets what the X server delivers, not an event the driver made up.

#include <memory>
#include <string>
#include <vector>

namespace tovik_sf_test {

class XKeyboard {
 public:
  // `display` is the display's name (":N").
  explicit XKeyboard(const std::string& display);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // Whether the display answered and offers XTEST.
  bool ready() const;
  // Gives the keyboard to the top-level window under the screen's point (x, y), the pointer moved
  // there first; false when no window lies there.
  bool focus_window_at(int x, int y);
  // A left click at the screen's point (x, y).
  bool click_at(int x, int y);
  // `key` (a keysym name: "Tab", "Escape") pressed and released while `held` (keysym names:
  // "Shift_L") are held down, released again in the opposite order; false for an unknown name.
  bool press(const std::string& key, const std::vector<std::string>& held = {});

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tovik_sf_test
