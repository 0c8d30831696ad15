// The main of every test program: GoogleTest and GoogleMock with the process-wide memories emptied
// before each test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/process_memories.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  tovik_sf_test::forget_process_memories_before_each_test();
  return RUN_ALL_TESTS();
}
