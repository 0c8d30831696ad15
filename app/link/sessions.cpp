#include "app/link/sessions.hpp"

#include <tuple>

namespace tovik_sf_lib::link {

bool CallWindow::accept(std::uint64_t counter) {
  if (!last_) {
    last_ = counter;
    seen_ = 1;
    return true;
  }
  if (counter > *last_) {
    const std::uint64_t shift = counter - *last_;
    // A shift of the whole width is undefined in C++; the window is then simply empty.
    seen_ = shift >= 64 ? 0 : seen_ << shift;
    seen_ |= 1;
    last_ = counter;
    return true;
  }
  const std::uint64_t d = *last_ - counter;
  if (d >= 64 || (seen_ >> d & 1) != 0) return false;
  seen_ |= std::uint64_t{1} << d;
  return true;
}

void SessionTable::purge(std::chrono::steady_clock::time_point now) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  std::erase_if(sessions_, [now](const auto& entry) {
    const auto idle = duration_cast<seconds>(now - entry.second.last_use);
    return idle >= (entry.second.confirmed ? kConfirmedIdle : kUnconfirmedIdle);
  });
}

bool SessionTable::insert(std::string sid, LinkSession session, std::chrono::steady_clock::time_point now) {
  purge(now);
  std::unordered_map<std::string, std::size_t> unconfirmed;
  for (const auto& [id, other] : sessions_)
    if (!other.confirmed) ++unconfirmed[other.peer];
  const bool peer_full = unconfirmed[session.peer] >= kMaxUnconfirmedPerPeer;
  if (peer_full || sessions_.size() >= kMaxSessions) {
    // The victim: of the newcomer's own address when that is at its limit, else of the address
    // holding the most; within it, the least recently used.
    auto victim = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      if (it->second.confirmed || (peer_full && it->second.peer != session.peer)) continue;
      if (victim == sessions_.end()) {
        victim = it;
        continue;
      }
      const std::size_t held = unconfirmed[it->second.peer];
      const std::size_t victim_held = unconfirmed[victim->second.peer];
      const auto used = std::tie(it->second.last_use, it->second.order);
      if (held > victim_held ||
          (held == victim_held && used < std::tie(victim->second.last_use, victim->second.order)))
        victim = it;
    }
    if (victim == sessions_.end()) return false;
    sessions_.erase(victim);
  }
  session.last_use = now;
  session.order = inserted_++;
  sessions_.insert_or_assign(std::move(sid), std::move(session));
  return true;
}

LinkSession* SessionTable::find(const std::string& sid) {
  const auto it = sessions_.find(sid);
  return it == sessions_.end() ? nullptr : &it->second;
}

}  // namespace tovik_sf_lib::link
