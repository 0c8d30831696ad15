#pragma once
// The program's default window icon: drawn when the context is built, never loaded from a file.

#include <cstddef>
#include <vector>

namespace tovik_sf_lib::context {

struct WindowIcon {
  static constexpr int kSize = 32;
  int width = kSize;
  int height = kSize;
  std::vector<unsigned char> rgba;  // width x height pixels, 8-bit RGBA, rows top to bottom
};

// A red and grey emblem on black, every pixel fully opaque.
WindowIcon default_window_icon();

}  // namespace tovik_sf_lib::context
