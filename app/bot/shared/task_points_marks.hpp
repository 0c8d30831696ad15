#pragma once
// The task points' shared marks: each task's progress since the server last reported it.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tovik_sf_lib::bot::task_points {

// How far the bot has got since the server last reported a task's progress (the report lags).
class TaskProgressBaselines {
 public:
  // 0 (and a new baseline) when the key is new, its progress moved or the value fell; else the
  // value's rise since the baseline.
  std::uint64_t progress_since_task_update(std::string_view key, std::uint64_t progress, std::uint64_t value);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> baselines_;
};

}  // namespace tovik_sf_lib::bot::task_points
