#include "app/bot/engine/notification_queue.hpp"

#include <atomic>
#include <mutex>

namespace tovik_sf_lib::bot::notification_queue {

namespace {
struct Queue {
  std::mutex lock;
  std::vector<QueuedNotification> entries;
  // The entries' number, kept under the lock: every bot takes each cycle, and the queue is nearly
  // always empty, so an empty one is seen without the lock.
  std::atomic<std::size_t> count{0};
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
  q.count.store(q.entries.size(), std::memory_order_release);
}

std::vector<QueuedNotification> take(std::string_view character_key) {
  auto& q = queue();
  if (q.count.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard lock(q.lock);
  std::vector<QueuedNotification> taken, kept;
  for (auto& entry : q.entries)
    (entry.character_key == character_key ? taken : kept).push_back(std::move(entry));
  q.entries = std::move(kept);
  q.count.store(q.entries.size(), std::memory_order_release);
  return taken;
}

void forget_for_testing() {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  q.entries.clear();
  q.count.store(0, std::memory_order_release);
}

}  // namespace tovik_sf_lib::bot::notification_queue
