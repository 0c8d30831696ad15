#pragma once
// Activity events: the interface's feed of short per-character messages (a template with named
// placeholders plus their values). Pushed from any thread, at most 100 waiting per character, handed
// out once by `drain_activity_events`.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clock.hpp"

namespace tovik_sf_lib::bot::activity_events {

using Params = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kMaxPerAccount = 100;

struct ActivityEvent {
  std::string key;  // the template, "{amount}"-style placeholders
  std::string kind;
  Params params;
  std::int64_t ts = 0;  // milliseconds since 1970, UTC
};

class ActivityEvents {
 public:
  explicit ActivityEvents(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // Never fails and never throws: an event that cannot be stored (memory) is dropped, and the
  // registry stays usable.
  void push_activity_event(std::string_view account_key, std::string_view key, std::string_view kind,
                           Params params) noexcept;

  // Every waiting event of every account as a JSON array, oldest first (a stable sort by ts), each
  // {"server_url","username","key","kind","params","ts"}; the registry is empty afterwards.
  std::string drain_activity_events();

  // Called while the lock is held, just before an event is stored (fault injection in tests).
  void set_probe_for_testing(void (*probe)()) { probe_ = probe; }

 private:
  const tovik_sf_core::clock::Clock& clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<ActivityEvent>> waiting_;
  void (*probe_)() = nullptr;
};

}  // namespace tovik_sf_lib::bot::activity_events
