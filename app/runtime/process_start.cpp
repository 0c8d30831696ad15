#include "app/runtime/process_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "app/runtime/crash_report.hpp"

namespace tovik_sf_lib::process_start {
namespace {

void reopen_if_closed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  int opened = ::open("/dev/null", O_RDWR);
  if (opened < 0) return;
  // The lowest free descriptor is `fd` itself when the ones below are open, which they are by now.
  if (opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

std::size_t alternate_stack_bytes() {
  return std::max<std::size_t>(static_cast<std::size_t>(SIGSTKSZ), 64 * 1024);
}

namespace {

// Gives the thread's alternate stack back when the thread ends, so short-lived threads (logins,
// guards) do not leave their stacks behind.
struct AltStackRelease {
  void* block = nullptr;
  std::size_t bytes = 0;
  ~AltStackRelease() {
    if (block == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (::sigaltstack(&off, nullptr) == 0) ::munmap(block, bytes);
  }
};

}  // namespace

bool install_alternate_signal_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      current.ss_sp != nullptr) {
    return true;
  }
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t size = alternate_stack_bytes();
  // One guard page below the stack, so an overflow of the handler itself faults instead of
  // overwriting memory.
  void* block =
      ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return false;
  ::mprotect(block, page, PROT_NONE);
  stack_t fresh{};
  fresh.ss_sp = static_cast<char*>(block) + page;
  fresh.ss_size = size;
  fresh.ss_flags = 0;
  if (::sigaltstack(&fresh, nullptr) != 0) {
    ::munmap(block, size + page);
    return false;
  }
  thread_local AltStackRelease release;
  release.block = block;
  release.bytes = size + page;
  return true;
}

void prepare_thread(std::string_view name) {
  install_alternate_signal_stack();
  // The kernel keeps 15 bytes of a thread's name; log lines show it.
  char buffer[16] = {};
  name.copy(buffer, sizeof buffer - 1);
  ::prctl(PR_SET_NAME, buffer, 0, 0, 0);
}

namespace {

std::atomic<int> g_user_umask{-1};

}  // namespace

void make_files_owner_only() {
  const mode_t before = ::umask(077);
  int expected = -1;
  g_user_umask.compare_exchange_strong(expected, static_cast<int>(before));
}

mode_t user_umask() {
  const int saved = g_user_umask.load();
  if (saved >= 0) return static_cast<mode_t>(saved);
  // Reading the umask means setting it: put it straight back.
  const mode_t current = ::umask(077);
  ::umask(current);
  return current;
}

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd)
    reopen_if_closed(fd);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  install_alternate_signal_stack();
  crash_report::prime_backtrace();
  crash_report::install_panic_hook();
}

}  // namespace tovik_sf_lib::process_start
