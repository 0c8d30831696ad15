#pragma once
// Polls a condition instead of sleeping a fixed time: a test waits exactly as long as it must,
// and the time-out only guards against a hang.

#include <chrono>
#include <thread>

namespace tovik_sf_test {

template <typename Predicate>
bool wait_for(Predicate&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tovik_sf_test
