#include "app/link/admission.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace tovik_sf_lib::link::http {

bool peer_gone(int fd) {
  char byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool drain(int fd, std::size_t& drained) {
  char scratch[16 * 1024];
  while (drained < kLingerBytes) {
    const ssize_t got = ::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
    if (got > 0) {
      drained += static_cast<std::size_t>(got);
      continue;
    }
    return got == 0 || (errno != EAGAIN && errno != EINTR);
  }
  return true;
}

std::size_t Admission::held_by(const std::string& address) const {
  const auto it = held_.find(address);
  return it == held_.end() ? 0 : it->second;
}

void Admission::release_place(Conn& c) {
  if (!c.holds) return;
  c.holds = false;
  --held_total_;
  const auto it = held_.find(c.address);
  if (--it->second == 0) held_.erase(it);
  if (!c.paired) return;
  const auto of_session = paired_held_.find(c.session);
  if (--of_session->second == 0) paired_held_.erase(of_session);
}

void Admission::forget(Connections::iterator it) {
  release_place(*it->second);
  connections.erase(it);
}

void Admission::evict(Conn& c, std::vector<MHD_Connection*>& resume) {
  c.evicted = true;
  release_place(c);
  ::shutdown(c.fd, SHUT_RDWR);
  if (c.suspended && c.mhd) {
    c.suspended = false;
    resume.push_back(c.mhd);
  }
}

bool Admission::spared(const Conn& c, Steady::time_point now) {
  switch (c.phase) {
    case Phase::Idle: {
      if (!c.first) return false;
      if (now - c.admitted < kGrace) return !peer_gone(c.fd);
      // Bytes of its first request wait unread: libmicrohttpd has yet to read them.
      int unread = 0;
      return ::ioctl(c.fd, FIONREAD, &unread) == 0 && unread > 0;
    }
    case Phase::Receiving:
      return now - c.awaited < kGrace;
    case Phase::Answering:
      return now - c.answered < kGrace;
    default:
      return false;
  }
}

std::vector<Conn*> Admission::evictable(Steady::time_point now) {
  std::vector<Conn*> out;
  for (auto& [fd, c] : connections)
    if (c->holds && c->phase != Phase::Working && !c->paired && !spared(*c, now)) out.push_back(c.get());
  return out;
}

Conn* Admission::pick(const std::vector<Conn*>& candidates, const Waiting& w, bool own_only) const {
  Conn* victim = nullptr;
  const auto rank = [&](const Conn& c) {
    return std::tuple(-static_cast<long>(held_by(c.address)), static_cast<int>(c.phase), c.awaited);
  };
  const bool below = !w.paired && !w.of_paired_address;
  for (Conn* c : candidates) {
    if (!c->holds || (own_only && c->address != w.address) || (below && c->of_paired_address)) continue;
    if (!victim || rank(*c) < rank(*victim)) victim = c;
  }
  return victim;
}

Admission::Result Admission::admit(const Waiting& w, std::vector<Conn*>& candidates,
                                   std::vector<MHD_Connection*>& resume) {
  const int fd = w.fd;
  const std::string& address = w.address;
  const auto now = Steady::now();
  // A descriptor handed out again means its old connection is gone.
  if (const auto old = connections.find(fd); old != connections.end()) forget(old);
  const bool own_full = held_by(address) >= limits_.max_connections_per_address;
  const bool all_full = held_total_ >= limits_.max_connections;
  if (own_full || all_full) {
    Conn* victim = pick(candidates, w, own_full);
    if (!victim && w.paired) {
      // Every place is spared: one of them goes all the same, never another paired peer's.
      std::vector<Conn*> holders;
      for (auto& [other, c] : connections)
        if (c->holds && c->phase != Phase::Working && !c->paired) holders.push_back(c.get());
      victim = pick(holders, w, own_full);
    }
    if (!victim && !w.paired) return own_full ? Result::Refused : Result::NoRoomYet;
    if (victim) {
      if (victim->phase == Phase::Parked && tell_pushed_out) tell_pushed_out(victim->fd, own_full);
      evict(*victim, resume);
    }
  }
  auto c = std::make_shared<Conn>();
  c->fd = fd;
  c->address = address;
  c->admitted = now;
  c->awaited = now;
  c->holds = true;
  c->paired = w.paired;
  c->session = w.session;
  c->of_paired_address = w.of_paired_address;
  if (w.paired) ++paired_held_[w.session];
  ++held_[address];
  ++held_total_;
  connections[fd] = std::move(c);
  return Result::Admitted;
}

std::vector<Admission::Result> Admission::admit_ready(const std::vector<Waiting>& waiting,
                                                      std::vector<MHD_Connection*>& resume) {
  std::vector<Result> results(waiting.size(), Result::NoRoomYet);
  if (waiting.empty()) return results;
  // Past what one address may hold, a session's calls are placed as anyone's.
  std::vector<Waiting> ready = waiting;
  std::unordered_map<std::string, std::size_t> ranked = paired_held_;
  for (Waiting& w : ready)
    if (w.paired && ranked[w.session]++ >= limits_.max_connections_per_address) w.paired = false;
  std::vector<Conn*> candidates = evictable(Steady::now());
  // Paired peers first; the rest by the places their address holds, each admission counted.
  std::vector<bool> done(ready.size(), false);
  for (std::size_t i = 0; i < ready.size(); ++i) {
    if (ready[i].paired) {
      results[i] = admit(ready[i], candidates, resume);
      done[i] = true;
    } else if (peer_gone(ready[i].fd)) {
      results[i] = Result::Refused;
      done[i] = true;
    }
  }
  while (true) {
    std::size_t best = ready.size();
    for (std::size_t i = 0; i < ready.size(); ++i) {
      if (done[i]) continue;
      if (best == ready.size() || held_by(ready[i].address) < held_by(ready[best].address)) best = i;
    }
    if (best == ready.size()) break;
    done[best] = true;
    results[best] = admit(ready[best], candidates, resume);
    if (results[best] == Result::NoRoomYet) break;
  }
  return results;
}

}  // namespace tovik_sf_lib::link::http
