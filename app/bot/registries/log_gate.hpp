#pragma once
// The throttled log gate: whether a repeated, purely informative notice may be written now. A notice
// passes once per interval per exact key; callers put a reason into the key so a new reason passes
// at once.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/keyed_shards.hpp"

namespace tovik_sf_lib::bot::log_gate {

class ThrottledLogGate {
 public:
  explicit ThrottledLogGate(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // True when the notice may be emitted now. An interval of 0 always passes and records nothing; a
  // refusal leaves the time the key last passed unchanged.
  bool log_throttled(std::string_view key, std::uint32_t interval_minutes);
  // Whether log_throttled would let the key through now; records nothing.
  bool would_pass(std::string_view key, std::uint32_t interval_minutes);
  // True when the key's text changed or was last let through 600 s ago or more; then `text` is
  // remembered with the time. A status line repeats only when it says something new.
  bool log_on_change(std::string_view key, std::string_view text);

 private:
  const tovik_sf_core::clock::Clock& clock_;
  // Never pruned: the keys are bounded by the characters and the notices of the program.
  // Read under a shared lock first: some keys (a crawl's) are one for every bot.
  tovik_sf_core::KeyedShards<std::chrono::steady_clock::time_point, 64, std::shared_mutex> passed_;
  tovik_sf_core::KeyedShards<std::pair<std::string, std::chrono::steady_clock::time_point>> changed_;
};

}  // namespace tovik_sf_lib::bot::log_gate

namespace tovik_sf_core {
class GameError;
}

namespace tovik_sf_lib::bot::log_gate {

// The error as log lines and refusal checks quote it ("Server responded with error: ...").
std::string error_text(const tovik_sf_core::GameError& error);
// True for the refusals the game gives in normal play ("not enough", "already", "once per day" ...),
// matched after full Unicode lower-casing.
bool is_expected_refusal(std::string_view text);

}  // namespace tovik_sf_lib::bot::log_gate
