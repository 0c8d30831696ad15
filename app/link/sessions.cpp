#include "app/link/sessions.hpp"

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

std::unordered_map<std::string, LinkSession>::iterator SessionTable::oldest_unconfirmed(
    const std::string* peer, std::chrono::steady_clock::time_point before) {
  auto oldest = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->second.confirmed || (peer && it->second.peer != *peer) || it->second.last_use > before) continue;
    if (oldest == sessions_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
  }
  return oldest;
}

bool SessionTable::insert(std::string sid, LinkSession session, std::chrono::steady_clock::time_point now,
                          std::chrono::seconds grace) {
  purge(now);
  const auto settled = now - grace;
  std::size_t unconfirmed_of_peer = 0;
  for (const auto& [id, other] : sessions_)
    if (!other.confirmed && other.peer == session.peer) ++unconfirmed_of_peer;
  for (; unconfirmed_of_peer >= kMaxUnconfirmedPerPeer; --unconfirmed_of_peer) {
    const auto oldest = oldest_unconfirmed(&session.peer, settled);
    if (oldest == sessions_.end()) return false;
    sessions_.erase(oldest);
  }
  if (sessions_.size() >= kMaxSessions) {
    const auto oldest = oldest_unconfirmed(nullptr, settled);
    if (oldest == sessions_.end()) return false;
    sessions_.erase(oldest);
  }
  session.last_use = now;
  sessions_.insert_or_assign(std::move(sid), std::move(session));
  return true;
}

LinkSession* SessionTable::find(const std::string& sid) {
  const auto it = sessions_.find(sid);
  return it == sessions_.end() ? nullptr : &it->second;
}

}  // namespace tovik_sf_lib::link
