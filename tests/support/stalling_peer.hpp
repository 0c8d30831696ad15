#pragma once
// A TCP peer on 127.0.0.1 that leaves a client hanging at one step of a request, for the time-out
// tests: a connect that never completes, a handshake that is never answered, an answer that stops
// half-way.

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tovik_sf_test {

class StallingPeer {
 public:
  enum class Stall {
    // Its one-place accept queue is kept full and nothing accepts: a client's SYN is dropped.
    Connect,
    // Accepts and never says a word, so a TLS client waits for the server's hello.
    Handshake,
    // Reads the request, sends a head and part of the body it announced, then falls silent.
    MidAnswer,
  };

  explicit StallingPeer(Stall stall);
  ~StallingPeer();
  StallingPeer(const StallingPeer&) = delete;
  StallingPeer& operator=(const StallingPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Connections accepted so far (none for `Stall::Connect`).
  int accepted() const;

 private:
  void serve(Stall stall);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<int> held_;  // filler and accepted sockets, closed at the end
  int accepted_ = 0;
  std::thread thread_;
};

}  // namespace tovik_sf_test
