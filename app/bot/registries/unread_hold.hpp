#pragma once
// How long an action waits after an answer to it could not be read: asked again at once it would go
// out every cycle against the same garbage.

#include <algorithm>
#include <chrono>

namespace tovik_sf_lib::bot {

// One action's hold: 5 minutes, twice as long after each further such answer the same day, at most
// 2 hours; another day starts at 5 minutes again.
struct UnreadHold {
  static constexpr std::chrono::seconds kFirst{300};
  static constexpr std::chrono::seconds kLongest{7200};

  std::chrono::days day{};  // the local day of the last unreadable answer
  std::chrono::steady_clock::time_point at{};
  std::chrono::seconds window{};

  // Another unreadable answer on `today` at `now`: the hold's new length.
  std::chrono::seconds renew(std::chrono::days today, std::chrono::steady_clock::time_point now) {
    window = day == today && window.count() > 0 ? std::min(window * 2, kLongest) : kFirst;
    day = today;
    at = now;
    return window;
  }
  bool holds(std::chrono::days today, std::chrono::steady_clock::time_point now) const {
    return day == today && window.count() > 0 &&
           (at > now || std::chrono::floor<std::chrono::seconds>(now - at) < window);
  }
};

}  // namespace tovik_sf_lib::bot
