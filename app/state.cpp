/*
 * Implements the latched wake-up signal and the lookups that copy shared session handles out of
 * the list.
 */
#include "app/state.hpp"

namespace tovik_sf_lib {

void WakeSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

bool WakeSignal::wait(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The wait returns the predicate's value, so a signal already pending is still consumed and
  // reported after a stop request.
  if (!cv_.wait(lock, stop, [this] { return signalled_; })) return false;
  // Several notify() calls before this point merge into one wake-up.
  signalled_ = false;
  return true;
}

std::shared_ptr<SessionSlot> session_at(SharedSessions& sessions, std::size_t index) {
  std::shared_lock lock(sessions.lock);
  if (index >= sessions.list.slots.size()) return nullptr;
  auto slot = sessions.list.slots[index];
  return slot;  // null for an emptied slot
}

std::vector<std::shared_ptr<SessionSlot>> live_sessions(const SessionList& list) {
  std::vector<std::shared_ptr<SessionSlot>> live;
  for (const auto& slot : list.slots)
    if (slot) live.push_back(slot);
  return live;
}

}  // namespace tovik_sf_lib
