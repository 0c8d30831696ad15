/*
 * Decides whether a log line may go out now, from the steady-clock time at which its key last
 * passed, so changes to the wall clock have no effect. The throttle looks under a shared lock
 * first and takes the shard alone only when the key may pass. The change gate compares the text
 * too, and a separate phrase check picks out ordinary refusals.
 */
#include "app/bot/registries/log_gate.hpp"

#include <array>

#include "core/error.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::log_gate {

namespace {

bool interval_passed(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now,
                     std::uint32_t interval_minutes) {
  auto elapsed = std::chrono::floor<std::chrono::seconds>(now - since).count();
  // Callers read `now` before they lock, so another thread may have stored a slightly later time;
  // that counts as no time passed.
  if (elapsed < 0) elapsed = 0;
  // Widened before multiplying, as 32 bits would wrap above 71582788 minutes. Whole seconds are
  // compared, so 59.9 s does not yet fill one minute.
  return elapsed >= static_cast<std::int64_t>(interval_minutes) * 60;
}

}  // namespace

bool ThrottledLogGate::would_pass(std::string_view key, std::uint32_t interval_minutes) {
  if (interval_minutes == 0) return true;
  auto& shard = passed_.of(key);
  const auto now = clock_.steady_now();
  std::shared_lock lock(shard.mutex);
  const auto it = shard.map.find(key);
  return it == shard.map.end() || interval_passed(it->second, now, interval_minutes);
}

bool ThrottledLogGate::log_throttled(std::string_view key, std::uint32_t interval_minutes) {
  if (interval_minutes == 0) return true;
  auto& shard = passed_.of(key);
  const auto now = clock_.steady_now();
  const auto passed = [&](std::chrono::steady_clock::time_point since) {
    return interval_passed(since, now, interval_minutes);
  };
  {
    std::shared_lock lock(shard.mutex);
    const auto it = shard.map.find(key);
    // Only a refusal is final under the shared lock, since passing has to store the new time.
    if (it != shard.map.end() && !passed(it->second)) return false;
  }
  std::lock_guard lock(shard.mutex);
  // Looked up again because two threads can both find the interval over: the first stores its
  // time, and the second then sees almost none elapsed and is refused. One notice goes out.
  auto it = shard.map.find(key);
  if (it != shard.map.end()) {
    if (!passed(it->second)) return false;
    it->second = now;
    return true;
  }
  shard.map.emplace(std::string(key), now);
  return true;
}

bool ThrottledLogGate::log_on_change(std::string_view key, std::string_view text) {
  constexpr auto kRepeat = std::chrono::seconds(600);
  auto& shard = changed_.of(key);
  std::lock_guard lock(shard.mutex);
  const auto now = clock_.steady_now();
  auto it = shard.map.find(key);
  // A refusal does not move the stored time, so a steady text passes again 600 s after it last
  // passed, however often it is asked. Just the last text is kept, so A, B, A passes three times.
  if (it != shard.map.end() && it->second.first == text && now - it->second.second < kRepeat) return false;
  if (it != shard.map.end())
    it->second = {std::string(text), now};
  else
    shard.map.emplace(std::string(key), std::pair{std::string(text), now});
  return true;
}

std::string error_text(const tovik_sf_core::GameError& error) {
  return error.to_string();
}

bool is_expected_refusal(std::string_view text) {
  // Phrases must be written in lower case, because only the searched text is lowered.
  static constexpr std::array<std::string_view, 7> kPhrases = {"cannot do this right now",
                                                               "need a free slot",
                                                               "once per day",
                                                               "already",
                                                               "not enough",
                                                               "too low",
                                                               "is wrong"};
  const auto lower = tovik_sf_core::wire::unicode_lower(text);
  for (const auto phrase : kPhrases)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace tovik_sf_lib::bot::log_gate
