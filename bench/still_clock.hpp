#pragma once
// A clock that stands still and takes no lock: sleeps pass at once (a stop still ends them) and
// time never moves, so every mark a benchmark sets stays as it was set.

#include <stop_token>

#include "core/clock.hpp"

namespace tsf_bench {

class StillClock final : public tovik_sf_core::clock::Clock {
 public:
  StillClock(SystemTime system, SteadyTime steady) : system_(system), steady_(steady) {}
  SystemTime system_now() const override { return system_; }
  SteadyTime steady_now() const override { return steady_; }
  bool sleep_for(Duration, std::stop_token stop) override { return !stop.stop_requested(); }
  bool sleep_until(SteadyTime, std::stop_token stop) override { return !stop.stop_requested(); }

 private:
  SystemTime system_;
  SteadyTime steady_;
};

}  // namespace tsf_bench
