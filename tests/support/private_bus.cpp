/*
 * Runs a dbus-daemon child for the object's lifetime and reads the address it prints through a
 * pipe.
 */
#include "tests/support/private_bus.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovik_sf_test {

PrivateSessionBus::PrivateSessionBus() {
  int out[2];
  if (::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The write end is closed above so that a failed exec ends this loop with end-of-file, leaving
  // the address empty.
  char c = 0;
  while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
    address_.push_back(c);
  ::close(out[0]);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace tovik_sf_test
