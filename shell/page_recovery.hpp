#pragma once
// What the main window does when its page's web process ends (a crash, a kill, too much memory):
// the page keeps nothing of its own, so loading it again loses nothing. A page that keeps ending
// would only end again, so after a few ends in a short time the user is asked instead.

#include <chrono>
#include <cstddef>
#include <deque>

namespace tovik_sf_shell {

struct PageRecoveryLimits {
  // This many ends within `within` ask the user rather than load the page again.
  std::size_t ends = 3;
  std::chrono::steady_clock::duration within = std::chrono::minutes(1);
};

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  using Limits = PageRecoveryLimits;

  enum class Step { reload, ask };

  explicit PageRecovery(Limits limits = {}) : limits_(limits) {}

  // The page's web process ended at `now`: what to do about it.
  Step page_ended(Clock::time_point now);
  // The user asked for the page again: the ends before count no more.
  void user_chose_reload();
  // Whether the reloaded page still owes the user its notice; answers true once per end.
  bool take_notice();
  // The ends counted against the limit at the last end.
  std::size_t recent_ends() const { return ends_.size(); }

 private:
  Limits limits_;
  std::deque<Clock::time_point> ends_;
  bool notice_owed_ = false;
};

}  // namespace tovik_sf_shell
