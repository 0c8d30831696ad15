#pragma once
// Where one colour lies on an X display's screen, read over a connection of the test's own: a look
// costs one image request, not a screenshot program started and its file read back.

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace tovik_sf_test {

class ScreenColour {
 public:
  // `display` is the display's name (":N").
  explicit ScreenColour(const std::string& display);
  ~ScreenColour();
  ScreenColour(const ScreenColour&) = delete;
  ScreenColour& operator=(const ScreenColour&) = delete;

  struct Look {
    // The smallest {x, y, width, height} holding every pixel of the colour; none when none has it.
    std::optional<std::array<int, 4>> box;
  };
  // The whole screen's pixels of `rgb` (0xRRGGBB); nothing when the screen could not be read.
  std::optional<Look> find(unsigned long rgb) const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tovik_sf_test
