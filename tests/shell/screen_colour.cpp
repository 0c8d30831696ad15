/*
 * Holds one X connection for the object's life; each look copies the root window into an image and
 * scans it for one colour's bounds. A failed open surfaces only later, as an empty result from the
 * search.
 */
#include "tests/shell/screen_colour.hpp"

#include <algorithm>

// Xlib's macros (None, Bool, Status...) stay in this file: it is built outside the unity batches.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovik_sf_test {

struct ScreenColour::Connection {
  Display* display = nullptr;
};

ScreenColour::ScreenColour(const std::string& display) : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(display.c_str());
}

// Defined here because unique_ptr can delete Connection only where its type is complete.
ScreenColour::~ScreenColour() {
  if (connection_->display != nullptr) XCloseDisplay(connection_->display);
}

std::optional<ScreenColour::Look> ScreenColour::find(unsigned long rgb) const {
  Display* display = connection_->display;
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, root, &attributes) == 0) return std::nullopt;
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  // The edges start inverted, so the first match sets all four and right stays -1 if nothing
  // matches.
  int left = attributes.width, top = attributes.height, right = -1, bottom = -1;
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x) {
      // Only the low 24 bits are compared, so an rgb with higher bits set never matches.
      if ((XGetPixel(image, x, y) & 0xffffffUL) != rgb) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  XDestroyImage(image);
  Look look;
  // Right and bottom are inclusive, hence the + 1: matches spanning x 10 to 14 on row 3 give {10,
  // 3, 5, 1}.
  if (right >= 0) look.box = std::array<int, 4>{left, top, right - left + 1, bottom - top + 1};
  return look;
}

}  // namespace tovik_sf_test
