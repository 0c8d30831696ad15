#include "app/link/first_heads.hpp"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <tuple>

#include <fmt/format.h>

#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
FirstHeads::FirstHeads(const Limits& limits, Hooks hooks)
    : limits_(limits), hooks_(std::move(hooks)), epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)) {}

FirstHeads::~FirstHeads() {
  for (const auto& [fd, a] : arrivals_)
    ::close(fd);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

void FirstHeads::close(Arrivals::iterator it) {
  leave(it->second);
  if (it->second.state == State::Lingering) --lingering_;
  // Closing takes it out of the epoll set too.
  ::close(it->first);
  arrivals_.erase(it);
}

void FirstHeads::add(Waiting accepted) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  event.data.fd = accepted.fd;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, accepted.fd, &event) != 0) {
    ::close(accepted.fd);
    return;
  }
  std::size_t& here = per_address_[accepted.address];
  ++here;
  if (hooks_.holds_paired) accepted.of_paired_address = hooks_.holds_paired(accepted.address);
  const int fd = accepted.fd;
  auto& a = arrivals_[fd];
  a.waiting = std::move(accepted);
  a.here = &here;
  look(a);
  if (a.state == State::Awaited && peer_gone(fd)) {
    close(arrivals_.find(fd));
    return;
  }
  make_room(fd);
}

bool FirstHeads::sheltered(const Arrival& a) const {
  // Past what one address may hold, a flood from the paired peer's own network is not told apart.
  return a.waiting.of_paired_address && *a.here <= limits_.max_connections_per_address;
}

void FirstHeads::make_room(int newcomer) {
  // Refused ones linger only so their peer reads the answer; past as many again, the oldest goes.
  while (lingering_ > max_waiting(limits_)) {
    auto oldest = arrivals_.end();
    for (auto it = arrivals_.begin(); it != arrivals_.end(); ++it)
      if (it->second.state == State::Lingering &&
          (oldest == arrivals_.end() || it->second.moved < oldest->second.moved))
        oldest = it;
    if (oldest == arrivals_.end()) break;
    close(oldest);
  }
  const std::size_t limit = max_waiting(limits_);
  // One answered at once (a preflight) waits for nothing: it takes no waiting place.
  const auto incoming_it = arrivals_.find(newcomer);
  if (incoming_it == arrivals_.end() || incoming_it->second.state == State::Lingering) return;
  if (waiting() <= limit) return;
  const Arrival& incoming = incoming_it->second;
  // Connections of an address holding a paired session give way only to a paired peer's or to one
  // of such an address, and to those only once no other may.
  const bool incoming_sheltered = incoming.waiting.paired || sheltered(incoming);
  // The one waiting longest for its head goes first, whatever its address: a real peer sends it at
  // once, so the newest, a paired peer's among them, are the last to go.
  auto victim = arrivals_.end();
  bool victim_sheltered = false;
  std::size_t headless = 0;
  for (auto it = arrivals_.begin(); it != arrivals_.end(); ++it) {
    const Arrival& a = it->second;
    if (a.state != State::Awaited || a.head_read) continue;
    ++headless;
    const bool is_sheltered = it->first != newcomer && sheltered(a);
    if (is_sheltered && !incoming_sheltered) continue;
    if (victim == arrivals_.end() || std::tuple(is_sheltered, a.waiting.since) <
                                         std::tuple(victim_sheltered, victim->second.waiting.since)) {
      victim = it;
      victim_sheltered = is_sheltered;
    }
  }
  if (victim != arrivals_.end()) {
    // A connection only just accepted has had no time to send its head, so one that sent nothing
    // is not judged at once when heads that came fill the set: those without a head keep a share
    // of their own above the limit, the heads' grace, and are the first to go once one comes.
    const bool incoming_headless = incoming.state == State::Awaited && !incoming.head_read;
    const std::size_t with_head = waiting() - headless;
    const std::size_t share = std::max(limit - std::min(with_head, limit), head_grace(limits_));
    if (incoming_headless && headless <= share && waiting() <= limit + head_grace(limits_)) return;
  } else {
    // Every one here has its head, or may not give way to the newcomer. A head whose body is late
    // goes first, the one late the longest: it holds a place a peer that sends its request needs.
    // Else one of the address with the most here, the one waiting longest, unless the newcomer's
    // address holds more of those that may give way to it; on a tie the older goes, so heads from
    // as many addresses as may wait cannot keep every newcomer out.
    const auto now = Steady::now();
    const auto late = [&](const Arrival& a) {
      return a.state == State::Awaited && a.head_read && now >= a.head_at + limits_.first_body_grace;
    };
    const auto rank = [&](const Arrival& a, bool is_sheltered) {
      const bool is_late = late(a);
      return std::tuple(!is_sheltered, is_late,
                        is_late ? Steady::time_point::max() - a.head_at : Steady::duration{}, *a.here,
                        Steady::time_point::max() - a.waiting.since);
    };
    std::size_t own = 1;  // the newcomer's address: the newcomer and those that may give way to it
    for (auto it = arrivals_.begin(); it != arrivals_.end(); ++it) {
      const Arrival& a = it->second;
      if (a.state == State::Lingering || a.waiting.paired || it->first == newcomer) continue;
      const bool is_sheltered = sheltered(a);
      if (is_sheltered && !incoming_sheltered) continue;
      if (a.here == incoming.here) ++own;
      if (victim == arrivals_.end() || rank(a, is_sheltered) > rank(victim->second, victim_sheltered)) {
        victim = it;
        victim_sheltered = is_sheltered;
      }
    }
    // A paired peer's goes only when every other here is one too, so the set stays bounded
    // whoever claims an id.
    if (victim == arrivals_.end() ||
        (!incoming_sheltered && !late(victim->second) && *victim->second.here < own))
      victim = incoming_it;
  }
  // Told so; one that sent nothing has nothing to drain and goes at once, so the refused do not
  // pile up behind a flood.
  const int fd = victim->first;
  int unread = 0;
  if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
    hooks_.refuse(fd, HeadFault{503, std::string(kNoPlace)});
    close(victim);
    return;
  }
  refuse(victim->second, HeadFault{503, std::string(kNoPlace)});
}

void FirstHeads::look(Arrival& a) {
  const int fd = a.waiting.fd;
  scratch_.resize(limits_.max_head_bytes + kHeadSlack + kBodyLook);
  const ssize_t got = ::recv(fd, scratch_.data(), scratch_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (got <= 0) return;
  const std::string_view arrived(scratch_.data(), static_cast<std::size_t>(got));
  auto head = read_first_head(arrived, limits_.max_head_bytes);
  if (!head) return;
  std::optional<HeadFault> fault = std::move(head->fault);
  Request& request = head->request;
  if (!fault) {
    // The head rules let through digits alone; leading zeros count for nothing.
    const std::string& length = request.header("content-length");
    const std::string_view digits =
        std::string_view(length).substr(std::min(length.find_first_not_of('0'), length.size()));
    std::size_t declared = 0;
    if (digits.size() > 18 ||
        std::from_chars(digits.data(), digits.data() + digits.size(), declared).ec != std::errc{} ||
        declared > limits_.max_body_bytes) {
      if (!digits.empty())
        fault = HeadFault{413, fmt::format("the body is larger than {} bytes", limits_.max_body_bytes), true};
    }
    if (!fault && declared == 0 && request.header("transfer-encoding").empty() && hooks_.answer_at_once &&
        hooks_.answer_at_once(fd, request)) {
      linger(a);
      return;
    }
    // A peer that waits for "100 Continue" sends no body before it: libmicrohttpd sends the 100.
    const bool holds_body_back = tovik_sf_core::ascii_lower(request.header("expect")) == "100-continue";
    if (!fault && declared > 0 && !holds_body_back) {
      // A small body is waited for, so that its call can prove its session; what came of it so far
      // proves nothing, a session id least of all: it travels in clear.
      const std::size_t body_here = std::min(arrived.size() - head->length, declared);
      if (body_here < declared && declared <= kBodyLook) {
        if (!a.head_read) a.head_at = Steady::now();
        a.head_read = true;
        return;
      }
      if (body_here == declared) request.body = std::string(arrived.substr(head->length, body_here));
    }
  }
  if (fault) {
    refuse(a, *fault);
    return;
  }
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  a.moved = Steady::now();
  a.state = State::Ready;
  if (request.body.empty() || !hooks_.paired_session) return;
  auto session = hooks_.paired_session(request);
  // As many of one session rank as paired as one address may hold: a call seen on the network and
  // sent again on many connections before its own is read cannot push out everyone.
  if (!session || per_session_[*session] >= limits_.max_connections_per_address) return;
  ++per_session_[*session];
  a.waiting.paired = true;
  a.waiting.session = std::move(*session);
}

void FirstHeads::leave(const Arrival& a) {
  if (--*a.here == 0) per_address_.erase(a.waiting.address);
  if (!a.waiting.paired) return;
  const auto of_session = per_session_.find(a.waiting.session);
  if (--of_session->second == 0) per_session_.erase(of_session);
}

void FirstHeads::read() {
  epoll_event events[64];
  while (true) {
    const int count = ::epoll_wait(epoll_fd_, events, 64, 0);
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
      const auto it = arrivals_.find(events[i].data.fd);
      if (it == arrivals_.end() || it->second.state != State::Awaited) continue;
      const bool had_head = it->second.head_read;
      look(it->second);
      // The peer left, or shut its side, before its first request had all come.
      if (it->second.state == State::Awaited &&
          (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
        close(it);
        continue;
      }
      // Its head came while it waited in the heads' grace: it now counts as one whose head came.
      const bool now_head = it->second.state == State::Ready || it->second.head_read;
      if (now_head && !had_head) make_room(events[i].data.fd);
    }
    if (count < 64) return;
  }
}

void FirstHeads::sweep(Steady::time_point now) {
  for (auto it = arrivals_.begin(); it != arrivals_.end();) {
    const auto next = std::next(it);
    Arrival& a = it->second;
    switch (a.state) {
      case State::Awaited:
        if (now >= a.waiting.since + limits_.request_time)
          refuse(a, HeadFault{408, "the request did not arrive in time", a.head_read});
        break;
      case State::Ready:
        if (now >= a.moved + kWaitForPlace) refuse(a, HeadFault{503, std::string(kNoPlace)});
        break;
      case State::Lingering:
        if (drain(a.waiting.fd, a.drained) || now >= a.moved + kLingerTime) close(it);
        break;
    }
    it = next;
  }
}

std::vector<Waiting> FirstHeads::ready() const {
  std::vector<Waiting> out;
  for (const auto& [fd, a] : arrivals_)
    if (a.state == State::Ready) out.push_back(a.waiting);
  std::sort(out.begin(), out.end(), [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
  return out;
}

void FirstHeads::take(int fd) {
  const auto it = arrivals_.find(fd);
  if (it == arrivals_.end()) return;
  leave(it->second);
  arrivals_.erase(it);
}

void FirstHeads::refuse(int fd, const HeadFault& fault) {
  const auto it = arrivals_.find(fd);
  if (it != arrivals_.end() && it->second.state != State::Lingering) refuse(it->second, fault);
}

void FirstHeads::refuse(Arrival& a, const HeadFault& fault) {
  hooks_.refuse(a.waiting.fd, fault);
  linger(a);
}

void FirstHeads::linger(Arrival& a) {
  // Counted once, however often it is refused.
  if (a.state == State::Lingering) return;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, a.waiting.fd, nullptr);
  ::shutdown(a.waiting.fd, SHUT_WR);
  a.state = State::Lingering;
  a.moved = Steady::now();
  ++lingering_;
}

}  // namespace tovik_sf_lib::link::http
