#include "tests/fakes/proxy_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tests/support/free_port.hpp"
#include "tests/support/wait_for.hpp"

extern char** environ;

namespace tovik_sf_fake {
namespace {

bool accepts_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

ProxyProcess::ProxyProcess(Kind kind, std::string user, std::string password) {
  const std::uint16_t port = tovik_sf_test::free_loopback_port();
  if (port == 0) return;
  if (kind == Kind::Tinyproxy) {
    const auto config = dir_.write("tinyproxy.conf", fmt::format("Port {}\n"
                                                                 "Listen 127.0.0.1\n"
                                                                 "Timeout 30\n"
                                                                 "MaxClients 20\n"
                                                                 "Allow 127.0.0.1\n"
                                                                 "LogLevel Critical\n"
                                                                 "BasicAuth {} {}\n",
                                                                 port, user, password));
    spawn({"/usr/bin/tinyproxy", "-d", "-c", config.string()});
  } else {
    spawn({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", user, "-P", password});
  }
  if (pid_ <= 0) return;
  if (tovik_sf_test::wait_for([&] { return accepts_connections(port); }, std::chrono::seconds(10)))
    port_ = port;
}

ProxyProcess::~ProxyProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string ProxyProcess::address() const {
  return fmt::format("127.0.0.1:{}", port_);
}

void ProxyProcess::spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string errors = (dir_ / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace tovik_sf_fake
