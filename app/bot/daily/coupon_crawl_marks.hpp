#pragma once
// The coupon crawl's memories shared by every bot.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::coupon_crawl {

// The crawl's memories shared by every bot: the gathered codes, the pages that refused us, and the
// proxy the crawl's client goes through (none unless set).
class CouponCrawlState {
 public:
  explicit CouponCrawlState(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  std::vector<std::string> candidates() const;
  void set_candidates(std::vector<std::string> codes);
  bool page_refused_recently(std::string_view address) const;
  void mark_page_refused(std::string_view address);
  std::optional<std::string> proxy() const;
  void set_proxy(std::optional<std::string> proxy);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  // Read by every bot each cycle, set by one crawl an hour.
  mutable std::shared_mutex candidates_mutex_;
  std::optional<std::vector<std::string>> candidates_;
  mutable std::mutex refusals_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> refusals_;
  mutable std::mutex proxy_mutex_;
  std::optional<std::string> proxy_;
};

}  // namespace tovik_sf_lib::bot::coupon_crawl
