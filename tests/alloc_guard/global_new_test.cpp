// The program-wide operator new: every C++ heap request of the program passes the guard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include "app/runtime/alloc_guard.hpp"
#include "app/runtime/crash_report.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

// Under AddressSanitizer a request the allocator cannot serve aborts the program unless it may fail:
// the guard's refusal path is what these tests are about. (This program only.)
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

using tovik_sf_test::run_in_child;

std::string read_crashes() {
  std::ifstream in(*tovik_sf_lib::crash_report::crash_file_path());
  return {std::istreambuf_iterator<char>(in), {}};
}

int count_of(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++count;
  return count;
}

// Keeps the compiler from dropping a new/delete pair.
char* volatile g_keep = nullptr;

TEST(GlobalNewTest, AnOversizeNewIsReportedExactlyOnce) {
  tovik_sf_test::TempDataFolder data;
  auto child = run_in_child([] {
    volatile std::size_t size = 536'870'912;
    g_keep = new char[size];
    delete[] g_keep;
    volatile std::size_t small = 64;
    g_keep = new char[small];
    delete[] g_keep;
  });
  ASSERT_TRUE(child.exited_with(0)) << child.status;
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "ALLOCATION"), 1) << crashes;
  EXPECT_THAT(crashes,
              ::testing::HasSubstr("ALLOCATION requested: 536870912 bytes (0.5 GB) on thread 'main'."));
}

TEST(AllocGuardTest, ARefusedRequestIsReportedAfterItsOversizeReport) {
  tovik_sf_test::TempDataFolder data;
  void* block = tovik_sf_lib::alloc_guard::guarded_alloc(std::size_t{1} << 62, 16);
  EXPECT_EQ(block, nullptr);
  std::string crashes = read_crashes();
  auto requested = crashes.find("ALLOCATION requested: 4611686018427387904 bytes");
  auto refused = crashes.find("ALLOCATION refused: 4611686018427387904 bytes");
  ASSERT_NE(requested, std::string::npos);
  ASSERT_NE(refused, std::string::npos);
  EXPECT_LT(requested, refused);
}

TEST(GlobalNewTest, ARefusedNewIsReportedAndThrows) {
  tovik_sf_test::TempDataFolder data;
  auto child = run_in_child([] {
    volatile std::size_t size = std::size_t{1} << 62;
    try {
      g_keep = new char[size];
      _exit(3);
    } catch (const std::bad_alloc&) {
    }
    g_keep = new (std::nothrow) char[size];
    _exit(g_keep == nullptr ? 0 : 4);
  });
  ASSERT_TRUE(child.exited_with(0)) << child.status;
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "ALLOCATION requested: 4611686018427387904 bytes"), 2);
  EXPECT_EQ(count_of(crashes, "ALLOCATION refused: 4611686018427387904 bytes"), 2);
}

}  // namespace
