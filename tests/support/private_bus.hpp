#pragma once
// A dbus-daemon of the test's own, so programs a test starts meet no other test's bus names.

#include <sys/types.h>

#include <string>

namespace tovik_sf_test {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The bus address; empty when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace tovik_sf_test
