#pragma once
// Real proxies from the system's packages, started on 127.0.0.1 for one test and stopped with it:
// tinyproxy (HTTP, basic auth) and microsocks (SOCKS5, user and password). Each gets its own
// configuration in a temporary folder.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_fake {

class ProxyProcess {
 public:
  enum class Kind { Tinyproxy, Microsocks };

  ProxyProcess(Kind kind, std::string user, std::string password);
  ~ProxyProcess();
  ProxyProcess(const ProxyProcess&) = delete;
  ProxyProcess& operator=(const ProxyProcess&) = delete;

  // False when the program is missing or did not start listening.
  bool running() const { return pid_ > 0 && port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const;

 private:
  void spawn(const std::vector<std::string>& argv);

  tovik_sf_test::TempDir dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tovik_sf_fake
