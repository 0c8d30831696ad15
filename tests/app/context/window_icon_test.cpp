/*
 * Checks the raw window icon that a context built from `FileStore({}, {})` carries: its size, that
 * each pixel is opaque, and the exact set of colours.
 */
#include "app/context/window_icon.hpp"

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "app/context/app_context.hpp"
#include "app/context/file_store.hpp"

namespace tovik_sf_lib::context {
namespace {

TEST(WindowIcon, IsAnOpaqueRedAndGreyEmblemOnBlackOf32By32Pixels) {
  const WindowIcon icon = generate_context(FileStore({}, {})).window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 x 32 pixels of four bytes; the loop below relies on whole pixels.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  std::set<std::tuple<int, int, int>> colours;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    EXPECT_EQ(icon.rgba[i + 3], 0xff) << "pixel " << i / 4;
    colours.emplace(icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]);
  }
  EXPECT_EQ(colours,
            (std::set<std::tuple<int, int, int>>{{0, 0, 0}, {0x8a, 0x8a, 0x8a}, {0xe4, 0x47, 0x3c}}));
  // Black corners, red centre.
  EXPECT_EQ(icon.rgba[0], 0);
  // Row 16, column 16 is pixel 528, red byte 2112.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4], 0xe4);
}

}  // namespace
}  // namespace tovik_sf_lib::context
