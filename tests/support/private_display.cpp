#include "tests/support/private_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tovik_sf_test {

namespace {

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

void quiet_output() {
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ::dup2(null_fd, 1);
  ::dup2(null_fd, 2);
}

}  // namespace

PrivateDisplay::PrivateDisplay(const std::string& screen, const std::string& window_manager) {
  int out[2];
  if (::pipe(out) != 0) return;
  server_ = ::fork();
  if (server_ == 0) {
    // The server picks a free number itself and writes it once it accepts connections. The read
    // end may be fd 3 itself: closed first, and the write end left open nowhere else.
    ::close(out[0]);
    if (out[1] != 3) {
      ::dup2(out[1], 3);
      ::close(out[1]);
    }
    quiet_output();
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string number;
  char c = 0;
  while (server_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
    number.push_back(c);
  ::close(out[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  if (window_manager.empty()) return;
  window_manager_ = ::fork();
  if (window_manager_ == 0) {
    ::setenv("DISPLAY", name_.c_str(), 1);
    quiet_output();
    ::execlp(window_manager.c_str(), window_manager.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

bool PrivateDisplay::window_manager_running() const {
  return window_manager_ > 0 && ::waitpid(window_manager_, nullptr, WNOHANG) == 0;
}

PrivateDisplay::~PrivateDisplay() {
  stop(window_manager_);
  stop(server_);
}

}  // namespace tovik_sf_test
