/*
 * Runs prepare_process() in a child process, because closed descriptors and changed signal
 * handling would affect the whole test binary, and gives each check its own exit code from 10 to
 * 16.
 */
#include "app/runtime/process_start.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/support/child_process.hpp"

namespace tovik_sf_lib::process_start {
namespace {

TEST(ProcessStartTest, ClosedStandardDescriptorsAreReopenedAndSigpipeIgnored) {
  auto child = tovik_sf_test::run_in_child([] {
    ::close(0);
    ::close(2);
    prepare_process();
    struct stat null_info {
    }, info{};
    if (::stat("/dev/null", &null_info) != 0) _exit(10);
    for (int fd : {0, 2}) {
      if (::fstat(fd, &info) != 0 || info.st_rdev != null_info.st_rdev) _exit(11);
    }
    // A fresh file must not take a standard descriptor.
    int fd = ::open("/dev/null", O_RDONLY);
    // open() returns the lowest free number, so 0 or 2 here would mean that slot was still closed.
    if (fd <= 2) _exit(12);
    struct sigaction action {};
    ::sigaction(SIGPIPE, nullptr, &action);
    if (action.sa_handler != SIG_IGN) _exit(13);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) _exit(14);
    ::close(pipe_fds[0]);
    // Were SIGPIPE not ignored, writing to a pipe without a reader would kill the child before
    // EPIPE could be seen.
    if (::write(pipe_fds[1], "x", 1) != -1 || errno != EPIPE) _exit(15);
    stack_t alt{};
    if (::sigaltstack(nullptr, &alt) != 0 || (alt.ss_flags & SS_DISABLE) != 0) _exit(16);
    _exit(0);
  });
  EXPECT_TRUE(child.exited_with(0)) << "status " << child.status;
}

}  // namespace
}  // namespace tovik_sf_lib::process_start
