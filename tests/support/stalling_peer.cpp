/*
 * Listens on a loopback port and stalls its clients at the chosen step. For a stalled connect the
 * constructor fills the accept queue itself and starts no thread; otherwise a thread accepts
 * connections and holds them open. The destructor shuts the sockets down to wake that thread,
 * joins it and then closes them.
 */
#include "tests/support/stalling_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik_sf_test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

StallingPeer::StallingPeer(Stall stall) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("stalling peer: no socket");
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
  auto address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("stalling peer: no listening port");
  }
  port_ = ntohs(address.sin_port);
  if (stall == Stall::Connect) {
    // The first connection fills the queue of a backlog of 0; the second is there in case the
    // kernel keeps one more. Neither is ever accepted.
    for (int i = 0; i < 2; ++i) {
      // The first filler blocks, so its place in the queue is taken before the constructor
      // returns. The second may never connect, so it must not block and its result is ignored.
      const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (i == 0 ? 0 : SOCK_NONBLOCK), 0);
      if (filler < 0) throw std::runtime_error("stalling peer: no filler socket");
      held_.push_back(filler);
      const auto target = loopback(port_);
      if (::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && i == 0)
        throw std::runtime_error("stalling peer: the filler did not connect");
    }
    return;
  }
  thread_ = std::thread([this, stall] { serve(stall); });
}

StallingPeer::~StallingPeer() {
  // Wakes the blocked accept (and the read of a request) so the thread can end.
  ::shutdown(listener_, SHUT_RDWR);
  {
    std::lock_guard lock(mutex_);
    for (const int fd : held_)
      ::shutdown(fd, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  // The thread has ended by now, so the list needs no lock.
  for (const int fd : held_)
    ::close(fd);
  ::close(listener_);
}

int StallingPeer::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void StallingPeer::serve(Stall stall) {
  while (true) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;  // shut down
    {
      std::lock_guard lock(mutex_);
      // Kept open, since closing it would end the client's wait.
      held_.push_back(connection);
      ++accepted_;
    }
    if (stall != Stall::MidAnswer) continue;
    std::string request;
    char buffer[4096];
    // The blank line ends the request's head. The loop also ends when the client closes or the
    // destructor shuts the socket down.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The head announces 100 bytes and 19 follow, so the client keeps waiting for the other 81.
    constexpr std::string_view kPart = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe first few bytes";
    (void)::send(connection, kPart.data(), kPart.size(), MSG_NOSIGNAL);
  }
}

}  // namespace tovik_sf_test
