#include "shell/page_recovery.hpp"

namespace tovik_sf_shell {

PageRecovery::Step PageRecovery::page_ended(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= limits_.within)
    ends_.pop_front();
  ends_.push_back(now);
  notice_owed_ = true;
  return ends_.size() >= limits_.ends ? Step::ask : Step::reload;
}

void PageRecovery::user_chose_reload() {
  ends_.clear();
}

bool PageRecovery::take_notice() {
  const bool owed = notice_owed_;
  notice_owed_ = false;
  return owed;
}

}  // namespace tovik_sf_shell
