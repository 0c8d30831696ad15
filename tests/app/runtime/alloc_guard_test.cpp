#include "app/runtime/alloc_guard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/runtime/crash_report.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::alloc_guard {
namespace {

using ::testing::HasSubstr;

std::string read_crashes() {
  auto path = crash_report::crash_file_path();
  std::ifstream in(*path);
  return {std::istreambuf_iterator<char>(in), {}};
}

int count_of(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++count;
  return count;
}

class AllocGuardTest : public ::testing::Test {
 protected:
  tovik_sf_test::TempDataFolder data_;
};

TEST_F(AllocGuardTest, ThresholdIsHalfAGibibyte) {
  void* below = guarded_alloc(536'870'911, 16);
  ASSERT_NE(below, nullptr);
  std::free(below);
  EXPECT_EQ(read_crashes(), "");

  void* at = guarded_alloc(536'870'912, 16);
  ASSERT_NE(at, nullptr) << "an oversize request is still carried out";
  std::free(at);
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "ALLOCATION"), 1);
  EXPECT_THAT(
      crashes,
      ::testing::ContainsRegex(
          R"(^\[[0-9-]+ [0-9:]+\.[0-9]{3}\] ALLOCATION requested: 536870912 bytes \(0\.5 GB\) on thread 'main'\.
A number this large did not come from this program's own arithmetic\. It came from a response, a file or a cast, and was believed\.
)"));
  EXPECT_THAT(crashes, ::testing::ContainsRegex(R"(\[0x[0-9a-f]+\])")) << "the stack follows";
}

TEST_F(AllocGuardTest, SizesInGigabytesAndThreadNames) {
  append_crash_report("requested", 1'073'741'824);
  append_crash_report("requested", 1'610'612'736);
  std::thread([] {
    pthread_setname_np(pthread_self(), "worker-3");
    append_crash_report("requested", 536'870'912);
  }).join();
  std::thread([] { append_crash_report("requested", 536'870'912); }).join();
  std::string crashes = read_crashes();
  EXPECT_THAT(crashes, HasSubstr("1073741824 bytes (1.0 GB) on thread 'main'."));
  EXPECT_THAT(crashes, HasSubstr("1610612736 bytes (1.5 GB)"));
  EXPECT_THAT(crashes, HasSubstr("(0.5 GB) on thread 'worker-3'."));
  EXPECT_THAT(crashes, HasSubstr("(0.5 GB) on thread '<unnamed>'."));
}

TEST_F(AllocGuardTest, AFailedReportLeavesTheRequestAlone) {
  // The logs folder is a file: the report cannot be written.
  std::filesystem::create_directories(data_.data_dir());
  std::ofstream(data_.data_dir() / "logs") << "not a folder";
  void* block = guarded_alloc(536'870'912, 16);
  EXPECT_NE(block, nullptr);
  std::free(block);
}

TEST_F(AllocGuardTest, AlignedRequestsAreAligned) {
  for (std::size_t alignment : {32u, 64u, 4096u}) {
    void* block = guarded_alloc(100, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
    std::free(block);
  }
  void* small = guarded_alloc(8, 16);  // alignment above the size takes the aligned path
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 16, 0u);
  std::free(small);
}

// A refused request is tested in tests/alloc_guard/, whose program lets the sanitizer's allocator
// fail instead of aborting.

}  // namespace
}  // namespace tovik_sf_lib::alloc_guard
