/*
 * Pins the text form of floating-point numbers: the shortest digits that read back to the same
 * value, with a float needing fewer than a double.
 */
#include "app/simulation/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovik_sf_lib::simulation {
namespace {

TEST(NumberTextTest, ShortestForms) {
  EXPECT_EQ(f32_text(5.0f / 6.0f), "0.8333333");
  EXPECT_EQ(f64_text(5.0 / 6.0), "0.8333333333333334");
  EXPECT_EQ(f64_text(1.0), "1.0");
  EXPECT_EQ(f64_text(0.0), "0.0");
  EXPECT_EQ(f64_text(-0.0), "-0.0");
  EXPECT_EQ(f64_text(-12.5), "-12.5");
  // Exponent form starts at 1e-6 on the small side and at 1e16 on the large side; between them
  // whole numbers keep a trailing ".0".
  EXPECT_EQ(f64_text(0.000001), "1e-6");
  EXPECT_EQ(f64_text(0.00001), "0.00001");
  EXPECT_EQ(f64_text(0.999999), "0.999999");
  EXPECT_EQ(f64_text(1e-7), "1e-7");
  EXPECT_EQ(f64_text(1.5e-7), "1.5e-7");
  EXPECT_EQ(f64_text(1e15), "1000000000000000.0");
  EXPECT_EQ(f64_text(1e16), "1e16");
  EXPECT_EQ(f64_text(1e17), "1e17");
  EXPECT_EQ(f64_text(123456.0), "123456.0");
  EXPECT_EQ(f32_text(3.0f), "3.0");
  EXPECT_EQ(f32_text(-1.0f), "-1.0");
  // JSON has no NaN or infinity, so these become null.
  EXPECT_EQ(f64_text(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(f64_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(f32_text(-std::numeric_limits<float>::infinity()), "null");
  // Every form reads back to the same value.
  for (double v : {0.1, 1.0 / 3.0, 2.5e-300, 1.7976931348623157e308, 4.9e-324}) {
    EXPECT_EQ(std::strtod(f64_text(v).c_str(), nullptr), v) << f64_text(v);
  }
}

}  // namespace
}  // namespace tovik_sf_lib::simulation
