/*
 * Keeps two process-wide stores that modules fill and a bot empties: outcomes grouped by
 * character, and notices in one common list. Each store has its own mutex, and taking hands
 * entries over by removing them, so each is delivered once. Order of arrival is kept within a
 * character.
 */
#include "app/bot/engine/neighbours.hpp"

#include <array>
#include <map>
#include <mutex>
#include <set>

#include "core/log.hpp"

namespace tovik_sf_lib::bot {

namespace session_tally {
namespace {
struct Tally {
  std::mutex lock;
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::less<>> lists;
};
Tally& tally() {
  static Tally t;
  return t;
}
}  // namespace

void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  t.lists[std::string(character_key)].emplace_back(kind, amount);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key) {
  auto& t = tally();
  std::lock_guard lock(t.lock);
  // The map's transparent comparison lets the string_view be looked up without building a string.
  auto it = t.lists.find(character_key);
  if (it == t.lists.end()) return {};
  auto taken = std::move(it->second);
  t.lists.erase(it);
  return taken;
}
}  // namespace session_tally

namespace notification_queue {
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
  q.entries.push_back(std::move(notification));
}

std::vector<QueuedNotification> take(std::string_view character_key) {
  auto& q = queue();
  std::lock_guard lock(q.lock);
  std::vector<QueuedNotification> taken, kept;
  // Splits the list in one pass; the entries of other characters go back in their old order.
  for (auto& entry : q.entries)
    (entry.character_key == character_key ? taken : kept).push_back(std::move(entry));
  q.entries = std::move(kept);
  return taken;
}
}  // namespace notification_queue

void forget_neighbour_memories_for_testing() {
  account_handover::forget_for_testing();
  {
    // This block frees the tally's lock before the queue's is taken, so the two are never held
    // together.
    auto& t = session_tally::tally();
    std::lock_guard lock(t.lock);
    t.lists.clear();
  }
  auto& q = notification_queue::queue();
  std::lock_guard lock(q.lock);
  q.entries.clear();
}

}  // namespace tovik_sf_lib::bot
