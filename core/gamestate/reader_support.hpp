#pragma once
// Small helpers shared by the answer readers of the game state (not part of its interface).

#include <cstddef>
#include <expected>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"

// Returns the error of an expected-valued expression from the enclosing reader, else names its value.
#define TSF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())

namespace tovik_sf_core::gamestate::detail {

// The pieces of `text` between each `sep`; an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char sep);

// A reader's success.
inline std::expected<void, GameError> ok() {
  return {};
}

// Values from answers that are reported once per process. Bounded: once full, nothing more is
// reported rather than the set growing or lines repeating without end.
template <typename T>
class ReportedOnce {
 public:
  explicit ReportedOnce(std::size_t limit) : limit_(limit) {}
  // True the first time `value` comes while the set has room.
  bool first_time(const T& value) {
    std::lock_guard guard(mutex_);
    if (values_.contains(value) || values_.size() >= limit_) return false;
    values_.insert(value);
    return true;
  }
  void forget() {
    std::lock_guard guard(mutex_);
    values_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_set<T> values_;
  std::size_t limit_;
};

}  // namespace tovik_sf_core::gamestate::detail
