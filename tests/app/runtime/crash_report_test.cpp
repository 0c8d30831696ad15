#include "app/runtime/crash_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/files/paths.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/process_start.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::crash_report {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using tovik_sf_test::run_in_child;

std::string read_crashes() {
  std::ifstream in(*crash_file_path());
  return {std::istreambuf_iterator<char>(in), {}};
}

int count_of(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++count;
  return count;
}

// A stack trace follows the report line: glibc's lines carry the frame's address in brackets.
constexpr char kStackFrame[] = R"(\[0x[0-9a-f]+\])";

// Called through a volatile pointer, so the compiler can neither see nor flatten the recursion.
int (*volatile g_down)(int) = nullptr;
int down(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  return g_down(depth + 1) + pad[0];
}

// The fault ends the child: by the signal itself, or by the handler that was in force before ours
// (the sanitizer's, in the sanitizer build), which reports and exits.
bool ended_by_fault(const tovik_sf_test::ChildResult& child) {
  return child.killed_by(SIGSEGV) ||
         (child.finished && WIFEXITED(child.status) && WEXITSTATUS(child.status) != 0);
}

void crash_report_earlier_handler(int, siginfo_t*, void*) {
  ::_exit(42);
}

class CrashReportTest : public ::testing::Test {
 protected:
  static void prepare() {
    process_start::prepare_process();
    logging::install_logger();
  }
  tovik_sf_test::TempDataFolder data_;
};

TEST_F(CrashReportTest, ThrowInsideTheLoggerWhileItHoldsTheFileLock) {
  auto child = run_in_child([] {
    prepare();
    logging::testing::set_file_probe([] { throw std::runtime_error("sink broke"); });
    logging::Record record;
    record.target = "tovik_sf_lib::app";
    record.message = "this line triggers the probe";
    logging::log(record);
  });
  ASSERT_TRUE(child.finished) << "the crash path hung on the logger's lock";
  EXPECT_TRUE(child.killed_by(SIGABRT));
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "PANIC on thread"), 1) << crashes;
  EXPECT_THAT(crashes,
              ContainsRegex(R"(^\[[0-9-]+ [0-9:.]+\] PANIC on thread 'main' at std::terminate: sink broke)"));
  EXPECT_THAT(crashes, ContainsRegex(kStackFrame));
}

TEST_F(CrashReportTest, SegfaultOnAWorkerThread) {
  auto child = run_in_child([] {
    prepare();
    std::thread worker([] {
      pthread_setname_np(pthread_self(), "worker-3");
      process_start::install_alternate_signal_stack();
      // An unmapped page rather than null: the undefined-behaviour checker would stop a null store first.
      void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile int*>(page) = 1;
    });
    worker.join();
  });
  ASSERT_TRUE(child.finished);
  EXPECT_TRUE(ended_by_fault(child));
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "PANIC on thread"), 1) << crashes;
  EXPECT_THAT(
      crashes,
      ContainsRegex("PANIC on thread 'worker-3' at address 0x[0-9a-f]+: fatal signal SIGSEGV \\(11\\)"));
  EXPECT_THAT(crashes, ContainsRegex(kStackFrame));
}

TEST_F(CrashReportTest, StackOverflowOnTheMainThreadIsReported) {
  auto child = run_in_child([] {
    prepare();
    g_down = &down;
    g_down(0);
  });
  ASSERT_TRUE(child.finished);
  EXPECT_TRUE(ended_by_fault(child));
  EXPECT_THAT(read_crashes(), HasSubstr("PANIC on thread 'main' at address"));
}

TEST_F(CrashReportTest, StackOverflowOnAPreparedThreadIsReportedUnderItsName) {
  auto child = run_in_child([] {
    prepare();
    std::thread bot([] {
      process_start::prepare_thread("bot");
      stack_t current{};
      ::sigaltstack(nullptr, &current);
      // Ours, or the sanitizer's when it gave the thread one first.
      if ((current.ss_flags & SS_DISABLE) != 0 || current.ss_size == 0) ::_exit(3);
      g_down = &down;
      g_down(0);
    });
    bot.join();
  });
  ASSERT_TRUE(child.finished);
  EXPECT_FALSE(child.exited_with(3)) << "the thread had no alternate stack";
  EXPECT_TRUE(ended_by_fault(child));
  EXPECT_THAT(read_crashes(), HasSubstr("PANIC on thread 'bot' at address"));
}

TEST_F(CrashReportTest, TheHandlerInForceBeforeGetsTheSignalAfterTheReport) {
  auto child = run_in_child([] {
    struct sigaction earlier {};
    earlier.sa_sigaction = &crash_report_earlier_handler;
    earlier.sa_flags = SA_SIGINFO;
    ::sigemptyset(&earlier.sa_mask);
    ::sigaction(SIGSEGV, &earlier, nullptr);
    prepare();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  });
  ASSERT_TRUE(child.finished);
  EXPECT_TRUE(child.exited_with(42)) << "the earlier handler was not called";
  EXPECT_THAT(read_crashes(), HasSubstr("fatal signal SIGSEGV"));
}

TEST_F(CrashReportTest, TerminateWritesOneReport) {
  auto child = run_in_child([] {
    prepare();
    std::terminate();
  });
  ASSERT_TRUE(child.finished);
  EXPECT_TRUE(child.killed_by(SIGABRT));
  std::string crashes = read_crashes();
  EXPECT_EQ(count_of(crashes, "PANIC on thread"), 1) << "abort after the report must not report again";
  EXPECT_THAT(crashes, HasSubstr("at std::terminate: std::terminate called without an active exception"));
  EXPECT_THAT(crashes, ContainsRegex(kStackFrame));
}

TEST_F(CrashReportTest, EscapedExceptionIsReportedAndTheProcessGoesOn) {
  logging::install_logger();
  logging::testing::reset_ring();
  std::thread pool([] {
    pthread_setname_np(pthread_self(), "pool-1");
    try {
      throw std::runtime_error("module failed");
    } catch (...) {
      report_current_exception();
    }
    try {
      throw 7;
    } catch (...) {
      report_current_exception();
    }
  });
  pool.join();
  std::string crashes = read_crashes();
  EXPECT_THAT(
      crashes,
      ContainsRegex(R"(PANIC on thread 'pool-1' at .*crash_report_test.cpp:[0-9]+:[0-9]+: module failed)"));
  EXPECT_THAT(crashes, HasSubstr(": <non-string panic payload>"));
  EXPECT_THAT(crashes, ContainsRegex(kStackFrame));
  auto entries = logging::ring_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, "ERROR");
  EXPECT_EQ(entries[0].target, "tovik_sf_lib::logging");
  EXPECT_THAT(entries[0].message, HasSubstr("PANIC on thread 'pool-1'"));
}

}  // namespace
}  // namespace tovik_sf_lib::crash_report
