/*
 * Drives the pointer and keyboard of an X display with XTEST requests sent over one connection
 * that lives as long as the object. Each action first asks ready(), sends its fake events and ends
 * with XSync, so the server has processed them by the time the call returns. Fake key events name
 * no window: they go wherever the input focus is, so a test sets the focus with focus_window_at
 * before it calls press.
 */
#include "tests/shell/x_keyboard.hpp"

// Xlib's macros (None, Bool, Status...) stay in this file: it is built outside the unity batches.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tovik_sf_test {

struct XKeyboard::Connection {
  Display* display = nullptr;
  bool xtest = false;
};

XKeyboard::XKeyboard(const std::string& display) : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(display.c_str());
  // xtest stays false here, so ready() answers false and the destructor has nothing to close.
  if (connection_->display == nullptr) return;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  connection_->xtest =
      XTestQueryExtension(connection_->display, &event_base, &error_base, &major, &minor) != 0;
}

XKeyboard::~XKeyboard() {
  if (connection_->display != nullptr) XCloseDisplay(connection_->display);
}

bool XKeyboard::ready() const {
  return connection_->display != nullptr && connection_->xtest;
}

bool XKeyboard::focus_window_at(int x, int y) {
  if (!ready()) return false;
  Display* display = connection_->display;
  // Screen -1 means the screen the pointer is already on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
  unsigned mask = 0;
  // A result of 0 means the pointer is not on the default screen; child is None when only the root
  // window lies under it.
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x,
                    &window_y, &mask) == 0 ||
      child == None)
    return false;
  XSetInputFocus(display, child, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  return true;
}

bool XKeyboard::click_at(int x, int y) {
  if (!ready()) return false;
  Display* display = connection_->display;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  return true;
}

bool XKeyboard::press(const std::string& key, const std::vector<std::string>& held) {
  if (!ready()) return false;
  Display* display = connection_->display;
  const auto code_of = [&](const std::string& name) -> KeyCode {
    const KeySym symbol = XStringToKeysym(name.c_str());
    // X keycodes start at 8, so 0 can stand for both an unknown name and a symbol no key produces.
    return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  };
  std::vector<KeyCode> modifiers;
  // Every name is resolved before the first event is sent, so an unknown one returns without
  // leaving a modifier held down.
  for (const auto& name : held) {
    const KeyCode code = code_of(name);
    if (code == 0) return false;
    modifiers.push_back(code);
  }
  const KeyCode code = code_of(key);
  if (code == 0) return false;
  for (const KeyCode modifier : modifiers)
    XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  // With held {"Control_L", "Shift_L"} and key "Tab" the server sees Control down, Shift down, Tab
  // down, Tab up, Shift up, Control up.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace tovik_sf_test
