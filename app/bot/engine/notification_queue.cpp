#include "app/bot/engine/notification_queue.hpp"

#include <mutex>

namespace tovik_sf_lib::bot::notification_queue {

namespace {
struct Queue {
  std::mutex lock;
  std::vector<QueuedNotification> entries;
};
Queue& queue() {
  static Queue q;
  return q;
}
}  // namespace

void push(QueuedNotification notification) {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  // A character whose bot does not route for a while must not grow the queue without end.
  if (q.entries.size() >= kMaxQueued) q.entries.erase(q.entries.begin());
  q.entries.push_back(std::move(notification));
}

std::vector<QueuedNotification> take(std::string_view character_key) {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  std::vector<QueuedNotification> taken, kept;
  for (auto& entry : q.entries)
    (entry.character_key == character_key ? taken : kept).push_back(std::move(entry));
  q.entries = std::move(kept);
  return taken;
}

void forget_for_testing() {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  q.entries.clear();
}

}  // namespace tovik_sf_lib::bot::notification_queue
