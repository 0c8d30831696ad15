// The main of every test program: GoogleTest and GoogleMock with the process-wide memories emptied
// before each test, in a data folder of the program's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/process_memories.hpp"
#include "tests/support/temp_dir.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  tovik_sf_test::forget_process_memories_before_each_test();
  // What a test leaves process-wide (the daily log file, opened again at a new day) writes here,
  // never into the user's folder, also when all tests run in one process.
  const tovik_sf_test::TempDataFolder program_data;
  return RUN_ALL_TESTS();
}
