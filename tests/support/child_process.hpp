#pragma once
// Runs a piece of a test in a forked child, so crashes and process-wide handlers stay out of the
// test program. The parent waits for the child with a time-out and kills it when it hangs.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tovik_sf_test {

struct ChildResult {
  bool finished = false;  // false: it hung and was killed
  int status = 0;         // as waitpid gives it

  bool exited_with(int code) const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed_by(int sig) const { return finished && WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

inline ChildResult run_in_child(const std::function<void()>& body,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  ChildResult result;
  if (pid < 0) return result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = waitpid(pid, &result.status, WNOHANG);
    if (done == pid) {
      result.finished = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &result.status, 0);
  return result;
}

}  // namespace tovik_sf_test
