#pragma once
// Stored texts under tests/fixtures that a test's output must match byte for byte.
// TSF_UPDATE_GOLDEN=1 stores the new output instead, for a change meant to alter it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tovik_sf_test {

// `fixture` is the path below tests/fixtures, e.g. "views/full_login.json".
inline void expect_golden(std::string_view fixture, const std::string& text) {
  const auto path = std::string(TSF_SOURCE_DIR) + "/tests/fixtures/" + std::string(fixture);
  if (const char* update = std::getenv("TSF_UPDATE_GOLDEN"); update != nullptr && *update == '1')
    std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << fixture;
}

}  // namespace tovik_sf_test
