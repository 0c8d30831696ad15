#pragma once
// The notices modules raise for a character, queued until its bot routes them at the end of the
// cycle.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/notifications/kinds.hpp"

namespace tovik_sf_lib::bot {

using notifications::NotifyEvent;

// Notices modules raise for a character, routed by its bot at the end of the cycle.
struct QueuedNotification {
  std::string character_key;
  std::string title;
  std::string body;
  NotifyEvent event = NotifyEvent::Error;
};
namespace notification_queue {
// A full queue drops its oldest entry for the new one.
inline constexpr std::size_t kMaxQueued = 200;
void push(QueuedNotification notification);
std::vector<QueuedNotification> take(std::string_view character_key);
// Empties the queue.
void forget_for_testing();
}  // namespace notification_queue

}  // namespace tovik_sf_lib::bot
