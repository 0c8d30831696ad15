#pragma once
// One parsed game answer for the readers' tests; a text that does not parse fails the test.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/misc.hpp"
#include "core/response.hpp"

namespace tovik_sf_test {

inline tovik_sf_core::Response answer(std::string text) {
  auto r = tovik_sf_core::Response::parse(std::move(text), tovik_sf_core::LocalDateTime{});
  EXPECT_TRUE(r);
  return std::move(*r);
}

}  // namespace tovik_sf_test
