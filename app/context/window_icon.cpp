#include "app/context/window_icon.hpp"

namespace tovik_sf_lib::context {

WindowIcon default_window_icon() {
  WindowIcon icon;
  icon.rgba.resize(static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4);
  // Squared distances from the centre (15.5, 15.5), in quarter pixels to stay in integers.
  constexpr int kOuter = 15 * 15 * 4;
  constexpr int kRing = 12 * 12 * 4;
  constexpr int kCore = 8 * 8 * 4;
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const int dx = 2 * x - 31;
      const int dy = 2 * y - 31;
      const int d = dx * dx + dy * dy;
      unsigned char r = 0;
      unsigned char g = 0;
      unsigned char b = 0;
      if (d <= kCore) {
        r = 0xe4, g = 0x47, b = 0x3c;  // the product's red
      } else if (d > kRing && d <= kOuter) {
        r = g = b = 0x8a;  // grey ring
      }
      unsigned char* pixel = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
      pixel[0] = r;
      pixel[1] = g;
      pixel[2] = b;
      pixel[3] = 0xff;
    }
  }
  return icon;
}

}  // namespace tovik_sf_lib::context
