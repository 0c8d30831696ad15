#include "app/link/admission.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <tuple>

namespace tovik_sf_lib::link::http {

bool peer_gone(int fd) {
  char byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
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

void Admission::reap() {
  for (auto it = connections.begin(); it != connections.end();) {
    const auto next = std::next(it);
    if (it->second->first_head && it->second->evicted) {
      const int fd = it->second->fd;
      forget(it);
      ::close(fd);
    }
    it = next;
  }
}

bool Admission::spared(const Conn& c, Steady::time_point now) {
  switch (c.phase) {
    case Phase::Idle: {
      if (!c.first) return false;
      if (now - c.admitted < kGrace) return !peer_gone(c.fd);
      // Still ours: its head has not all arrived in time.
      if (c.first_head) return false;
      // Bytes of its head wait unread: the peer sent it, and libmicrohttpd has yet to read it.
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
    if (c->holds && c->phase != Phase::Working && !spared(*c, now)) out.push_back(c.get());
  return out;
}

Admission::Result Admission::admit(const Waiting& w, std::vector<Conn*>& candidates,
                                   std::vector<MHD_Connection*>& resume) {
  const int fd = w.fd;
  const std::string& address = w.address;
  const auto now = Steady::now();
  // A descriptor handed out again means its old connection is gone.
  if (const auto old = connections.find(fd); old != connections.end()) forget(old);
  const auto pick = [&](bool own_only) -> Conn* {
    Conn* victim = nullptr;
    const auto rank = [&](const Conn& c) {
      return std::tuple(-static_cast<long>(held_by(c.address)), static_cast<int>(c.phase), c.awaited);
    };
    for (Conn* c : candidates) {
      if (!c->holds || (own_only && c->address != address)) continue;
      if (!victim || rank(*c) < rank(*victim)) victim = c;
    }
    return victim;
  };
  Conn* victim = nullptr;
  if (held_by(address) >= limits_.max_connections_per_address) {
    victim = pick(true);
    if (!victim) return Result::Refused;
  } else if (held_total_ >= limits_.max_connections) {
    victim = pick(false);
    if (!victim) return Result::NoRoomYet;
  }
  if (victim) evict(*victim, resume);
  auto c = std::make_shared<Conn>();
  c->fd = fd;
  c->address = address;
  c->admitted = now;
  c->awaited = now;
  c->holds = true;
  c->peer = w.peer;
  c->peer_size = w.size;
  ++held_[address];
  ++held_total_;
  connections[fd] = std::move(c);
  return Result::Admitted;
}

void Admission::drop_waiting(std::vector<Waiting>::iterator it, bool close) {
  const auto count = waiting_per_address_.find(it->address);
  if (--count->second == 0) waiting_per_address_.erase(count);
  if (close) ::close(it->fd);
  waiting_.erase(it);
}

void Admission::wait_for_place(Waiting accepted) {
  if (waiting_.size() >= max_waiting()) {
    const auto load = [&](const std::string& a) {
      const auto it = waiting_per_address_.find(a);
      return held_by(a) + (it == waiting_per_address_.end() ? 0 : it->second);
    };
    auto worst = waiting_.begin();
    std::size_t worst_load = load(worst->address);
    for (auto it = std::next(waiting_.begin()); it != waiting_.end(); ++it) {
      const std::size_t l = load(it->address);
      if (std::tuple(l, it->since) > std::tuple(worst_load, worst->since)) {
        worst = it;
        worst_load = l;
      }
    }
    if (worst_load <= load(accepted.address)) {
      ::close(accepted.fd);
      return;
    }
    drop_waiting(worst, true);
  }
  ++waiting_per_address_[accepted.address];
  waiting_.push_back(std::move(accepted));
}

std::vector<Waiting> Admission::admit_waiting(std::vector<MHD_Connection*>& resume, bool stopping) {
  std::vector<Waiting> admitted;
  const auto now = Steady::now();
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (now - it->since < kWaitForPlace && !stopping) {
      ++it;
      continue;
    }
    const auto at = it - waiting_.begin();
    drop_waiting(it, true);
    it = waiting_.begin() + at;
  }
  if (waiting_.empty()) return admitted;
  std::vector<Conn*> candidates = evictable(now);
  while (!waiting_.empty()) {
    auto best = waiting_.begin();
    std::size_t best_held = held_by(best->address);
    for (auto it = std::next(waiting_.begin()); it != waiting_.end(); ++it) {
      const std::size_t h = held_by(it->address);
      if (std::tuple(h, it->since) < std::tuple(best_held, best->since)) {
        best = it;
        best_held = h;
      }
    }
    if (peer_gone(best->fd)) {
      drop_waiting(best, true);
      continue;
    }
    const Result result = admit(*best, candidates, resume);
    if (result == Result::NoRoomYet) break;
    if (result == Result::Admitted) admitted.push_back(*best);
    drop_waiting(best, result != Result::Admitted);
  }
  return admitted;
}

void Admission::close_waiting() {
  for (const Waiting& w : waiting_)
    ::close(w.fd);
  waiting_.clear();
  waiting_per_address_.clear();
}

}  // namespace tovik_sf_lib::link::http
