#include "app/link/http.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "app/runtime/process_start.hpp"
#include "core/clock.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Steady = std::chrono::steady_clock;

// How often the listener looks at the connections' deadlines.
constexpr auto kSweepEvery = std::chrono::milliseconds(50);
// How long a connection refused in the middle of its body stays open without being read, so the
// peer reads the answer before the connection goes (a close with unread bytes sends a reset).
constexpr auto kLingerTime = std::chrono::milliseconds(1'000);
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
// An admitted connection that libmicrohttpd never took over (it failed to) is forgotten after this.
constexpr auto kTakeOverTime = std::chrono::seconds(5);
// How long a stopping server lets an answer already queued go out before it cuts the connection.
constexpr auto kStopGrace = std::chrono::milliseconds(250);
// Empty lines a peer may send before its first request line.
constexpr std::size_t kHeadSlack = 64;

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
  }
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

const char* reason(int status) {
  const char* phrase = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
  return phrase && *phrase ? phrase : "Unknown";
}

// Where a connection stands; the order is the order of eviction within an address.
enum class Phase {
  Parked,     // an answer waits for its time
  Lingering,  // refused mid-body, the answer written, closing soon
  Idle,       // waiting for a request's head
  Receiving,  // the head arrived, the body is arriving
  Answering,  // the answer is being written
  Working,    // a proven request's command runs on a worker; never evicted
};

}  // namespace

const std::string& Request::header(std::string_view lower_name) const {
  static const std::string kNone;
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return kNone;
}

std::optional<HeadFault> check_head(const Request& head, std::size_t max_head_bytes) {
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0")
    return HeadFault{505, fmt::format("this server speaks HTTP/1.1, not {}", head.version.substr(0, 16))};
  std::size_t head_bytes = head.method.size() + head.path.size() + head.version.size() + 4;
  std::vector<std::string> codings;
  bool has_coding = false;  // a Transfer-Encoding field, even an empty one
  std::optional<std::string> length;
  bool lengths_differ = false;
  bool coding_not_exact = false;
  std::size_t hosts = 0;
  for (const auto& [name, value] : head.headers) {
    head_bytes += name.size() + value.size() + 4;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); }))
      return HeadFault{400, "a header name holds a character that no header name may hold"};
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
        return HeadFault{400, "a header value holds a control character"};
    }
    if (name == "transfer-encoding") {
      has_coding = true;
      std::string_view rest = value;
      while (true) {
        const auto comma = rest.find(',');
        std::string coding(trim(rest.substr(0, comma)));
        tovik_sf_core::ascii_lower_in_place(coding);
        if (!coding.empty()) codings.push_back(std::move(coding));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      // libmicrohttpd reads a body as chunked only when the value is exactly that word.
      std::string whole = value;
      tovik_sf_core::ascii_lower_in_place(whole);
      if (whole != "chunked") coding_not_exact = true;
    } else if (name == "content-length") {
      if (length && *length != value) lengths_differ = true;
      length = value;
    } else if (name == "host") {
      ++hosts;
    }
  }
  if (head_bytes > max_head_bytes)
    return HeadFault{400, fmt::format("the request head is longer than {} bytes", max_head_bytes)};
  if (has_coding && length)
    return HeadFault{400, "the request has both a Content-Length and a Transfer-Encoding"};
  if (has_coding) {
    if (codings.empty() || codings.back() != "chunked")
      return HeadFault{400, "chunked is not the last transfer coding of the request"};
    if (codings.size() > 1)
      return HeadFault{codings.front() == "chunked" ? 400 : 501,
                       fmt::format("the transfer coding {} is not supported", codings.front().substr(0, 32))};
    if (coding_not_exact) return HeadFault{400, "the request's Transfer-Encoding is not plainly chunked"};
  }
  if (length) {
    if (lengths_differ) return HeadFault{400, "the request has two different lengths"};
    if (length->empty() ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
      return HeadFault{400, "the request's Content-Length is not a number"};
  }
  if (head.version == "HTTP/1.1" && hosts != 1)
    return HeadFault{400, hosts == 0 ? "the request has no Host" : "the request has more than one Host"};
  if (head.method == "POST" && !has_coding && !length)
    return HeadFault{411, "the request has no Content-Length"};
  return std::nullopt;
}

std::optional<FirstHead> read_first_head(std::string_view arrived, std::size_t max_head_bytes) {
  const auto too_long = [&] {
    return FirstHead{HeadFault{400, fmt::format("the request head is longer than {} bytes", max_head_bytes)}};
  };
  const auto not_http = [](const char* cause) { return FirstHead{HeadFault{400, cause}}; };
  // Empty lines before the request line are passed over, as RFC 9112 allows.
  std::size_t at = 0;
  while (at < arrived.size() && (arrived[at] == '\r' || arrived[at] == '\n') && at < kHeadSlack)
    ++at;
  const std::size_t start = at;
  Request head;
  bool request_line = true;
  while (true) {
    const auto end = arrived.find('\n', at);
    if (end == std::string_view::npos) {
      if (arrived.size() - start > max_head_bytes) return too_long();
      return std::nullopt;
    }
    if (end - start > max_head_bytes) return too_long();
    std::string_view line = arrived.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (request_line) {
      request_line = false;
      const auto a = line.find(' ');
      const auto b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      if (b == std::string_view::npos || a == 0 || b == a + 1 ||
          line.find(' ', b + 1) != std::string_view::npos)
        return not_http("the request line is not a method, a target and a version");
      head.method = line.substr(0, a);
      if (!std::all_of(head.method.begin(), head.method.end(), [](char c) { return is_token_char(c); }))
        return not_http("the request's method is not a word");
      const std::string_view target = line.substr(a + 1, b - a - 1);
      if (std::any_of(target.begin(), target.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return not_http("the request's target holds a control character");
      head.path = target.substr(0, target.find('?'));
      head.version = line.substr(b + 1);
      if (!head.version.starts_with("HTTP/"))
        return not_http("the request line is not a method, a target and a version");
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return not_http("a header line is folded");
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return not_http("a header line has no colon");
    std::string name(line.substr(0, colon));
    tovik_sf_core::ascii_lower_in_place(name);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    // libmicrohttpd takes a length with white space behind it for no number: so do we, in time.
    if (name != "content-length") value = trim(value);
    head.headers.emplace_back(std::move(name), std::string(value));
  }
  return FirstHead{check_head(head, max_head_bytes)};
}

struct Server::Impl {
  struct Call;

  // One accepted connection, from admission until libmicrohttpd has closed it.
  struct Conn {
    int fd = -1;
    std::string address;
    MHD_Connection* mhd = nullptr;  // once libmicrohttpd took it over
    Phase phase = Phase::Idle;
    Steady::time_point admitted{};
    Steady::time_point awaited{};  // since when a request is awaited (or, parked, since when)
    Steady::time_point answered{};
    bool first = true;
    bool proven = false;
    bool evicted = false;
    bool holds = false;  // counts in `held`: neither evicted nor proven
    // Ours until its first head has arrived whole and passed the head rules; libmicrohttpd's then.
    bool first_head = true;
    sockaddr_storage peer{};
    socklen_t peer_size = 0;
    Steady::time_point handed{};
    bool suspended = false;
    std::size_t drained = 0;  // bytes read and dropped while lingering
  };

  // One request, libmicrohttpd's per-request context.
  struct Call {
    std::shared_ptr<Conn> conn;
    Request request;
    std::optional<Response> ready;  // the answer to give once resumed
    bool drop = false;              // once resumed: close without an answer
  };

  Routes routes;
  Limits limits;
  tovik_sf_core::clock::Clock* clock = nullptr;
  int listen_fd = -1;
  int stop_fd = -1;
  // Written when a connection closes while the listener waits for room under the descriptor cap.
  int wake_fd = -1;
  bool waiting_for_room = false;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> stopping = false;
  std::thread listener;
  std::jthread waiter;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable_any waits_changed;
  std::unordered_map<int, std::shared_ptr<Conn>> connections;                           // by descriptor
  std::multimap<tovik_sf_core::clock::Clock::SteadyTime, std::shared_ptr<Conn>> waits;  // by time
  // What the wait loop sleeps until, and how to wake it for a sooner one.
  tovik_sf_core::clock::Clock::SteadyTime sleeping_until = tovik_sf_core::clock::Clock::SteadyTime::max();
  std::stop_source sooner;
  std::size_t workers = 0;
  bool listener_done = false;

  // --- admission, under the lock

  // Places held, per address and in all: connections neither evicted nor proven. Kept as they
  // change, since the listener looks at them for every connection it takes in.
  std::unordered_map<std::string, std::size_t> held;
  std::size_t held_total = 0;

  std::size_t held_by(const std::string& address) const {
    const auto it = held.find(address);
    return it == held.end() ? 0 : it->second;
  }
  void release_place(Conn& c) {
    if (!c.holds) return;
    c.holds = false;
    --held_total;
    const auto it = held.find(c.address);
    if (--it->second == 0) held.erase(it);
  }
  void forget(std::unordered_map<int, std::shared_ptr<Conn>>::iterator it) {
    release_place(*it->second);
    connections.erase(it);
  }

  // Makes a connection go: a parked one is resumed (its request then ends without an answer), any
  // other is shut down, which libmicrohttpd sees as the peer's close. Resumes are returned, to be
  // made once the lock is let go.
  void evict(Conn& c, std::vector<MHD_Connection*>& resume) {
    c.evicted = true;
    release_place(c);
    ::shutdown(c.fd, SHUT_RDWR);
    if (c.suspended && c.mhd) {
      c.suspended = false;
      resume.push_back(c.mhd);
    }
  }

  // A connection this young awaiting its first head, or with its request under way, is spared: a
  // real peer sends its head at once, and only slow ones lose their place to a newcomer. When
  // every place is spared, a newcomer waits for one instead of taking it.
  static constexpr auto kGrace = std::chrono::milliseconds(300);

  enum class Admission { Admitted, Refused, NoRoomYet };

  // The peer closed its end (or the connection failed) before sending anything more.
  static bool peer_gone(int fd) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  static bool spared(const Conn& c, Steady::time_point now) {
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

  // The connections that may be evicted, looked at once per admission pass: whether one is
  // spared takes a look at its socket.
  std::vector<Conn*> evictable(Steady::time_point now) {
    std::vector<Conn*> out;
    for (auto& [fd, c] : connections)
      if (c->holds && c->phase != Phase::Working && !spared(*c, now)) out.push_back(c.get());
    return out;
  }

  // An accepted connection waiting for a place.
  struct Waiting {
    int fd = -1;
    std::string address;
    sockaddr_storage peer{};
    socklen_t size = 0;
    Steady::time_point since{};
  };
  // Takes a new connection in, making room when full by evicting one of `candidates`. At its
  // address's limit it takes the place of one of its own address, or is refused. At the total
  // limit it takes one of the address holding the most places, parked ones first, then idle ones,
  // the longest waiting first; when there is none it waits.
  Admission admit(const Waiting& w, std::vector<Conn*>& candidates, std::vector<MHD_Connection*>& resume) {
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
    if (held_by(address) >= limits.max_connections_per_address) {
      victim = pick(true);
      if (!victim) return Admission::Refused;
    } else if (held_total >= limits.max_connections) {
      victim = pick(false);
      if (!victim) return Admission::NoRoomYet;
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
    ++held[address];
    ++held_total;
    connections[fd] = std::move(c);
    return Admission::Admitted;
  }

  // Connections accepted in one go before the deadlines are looked at again.
  static constexpr int kAcceptBurst = 64;
  // How long an accepted connection waits for a place before it is closed.
  static constexpr auto kWaitForPlace = std::chrono::seconds(2);
  std::size_t max_waiting() const { return 4 * limits.max_connections; }
  std::vector<Waiting> waiting;  // accepted, in the order they came
  std::unordered_map<std::string, std::size_t> waiting_per_address;

  void drop_waiting(std::vector<Waiting>::iterator it, bool close) {
    const auto count = waiting_per_address.find(it->address);
    if (--count->second == 0) waiting_per_address.erase(count);
    if (close) ::close(it->fd);
    waiting.erase(it);
  }

  // Hands the connection to libmicrohttpd once its first head has passed; it reads the head
  // again, which was only looked at.
  void hand_over(int fd, const sockaddr_storage& peer, socklen_t size) {
    if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&peer), size) != MHD_YES) {
      // libmicrohttpd closed the descriptor; its record goes.
      std::lock_guard lock(mutex);
      const auto it = connections.find(fd);
      if (it != connections.end() && !it->second->mhd) forget(it);
    }
  }

  // --- the first head, ours

  // Connections whose first head is awaited, edge-triggered: a head is only looked at, so its
  // bytes stay readable until libmicrohttpd reads them.
  int heads_fd = -1;

  // Starts awaiting the first head of an admitted connection; under the lock.
  void await_head(Conn& c) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = c.fd;
    if (::epoll_ctl(heads_fd, EPOLL_CTL_ADD, c.fd, &event) != 0) {
      std::vector<MHD_Connection*> none;
      evict(c, none);
    }
  }

  // What became of a first head once looked at.
  struct HeadNews {
    int fd = -1;
    std::optional<HeadFault> fault;  // refused, with the answer written here
    sockaddr_storage peer{};
    socklen_t size = 0;
  };

  // Looks at what has arrived of a connection's first head; under the lock. A whole head that
  // passes is handed over, a refused one is answered, and the connection lingers so the peer
  // reads the answer; a connection whose peer has gone goes.
  std::optional<HeadNews> look_at_head(int fd, std::string& scratch) {
    const auto it = connections.find(fd);
    if (it == connections.end()) return std::nullopt;
    Conn& c = *it->second;
    if (!c.first_head || c.evicted || c.phase != Phase::Idle) return std::nullopt;
    scratch.resize(limits.max_head_bytes + kHeadSlack);
    const ssize_t got = ::recv(fd, scratch.data(), scratch.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return std::nullopt;
    if (got <= 0) {
      // Nothing of it is libmicrohttpd's, so nothing is to be resumed.
      std::vector<MHD_Connection*> none;
      evict(c, none);
      return std::nullopt;
    }
    const auto head = read_first_head(std::string_view(scratch.data(), static_cast<std::size_t>(got)),
                                      limits.max_head_bytes);
    if (!head) return std::nullopt;
    ::epoll_ctl(heads_fd, EPOLL_CTL_DEL, fd, nullptr);
    HeadNews news{fd, head->fault, c.peer, c.peer_size};
    if (news.fault) {
      c.phase = Phase::Lingering;
      c.awaited = Steady::now();
    } else {
      c.first_head = false;
      c.handed = Steady::now();
    }
    return news;
  }

  // Acts on what `look_at_head` found, without the lock.
  void act_on(const HeadNews& news) {
    if (!news.fault) {
      hand_over(news.fd, news.peer, news.size);
      return;
    }
    write_now(news.fd, Request{}, routes.refused(news.fault->status, news.fault->cause));
    ::shutdown(news.fd, SHUT_WR);
  }

  // Closes the connections evicted before libmicrohttpd took them: they are ours to close.
  // Under the lock.
  void reap() {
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
  // Puts an accepted connection in the queue for a place. A full queue gives up the newest of the
  // address holding or awaiting the most places when that is more than the new one's address
  // holds or awaits, else the new one goes. Under the lock.
  void wait_for_place(Waiting accepted) {
    if (waiting.size() >= max_waiting()) {
      const auto load = [&](const std::string& a) {
        const auto it = waiting_per_address.find(a);
        return held_by(a) + (it == waiting_per_address.end() ? 0 : it->second);
      };
      auto worst = waiting.begin();
      std::size_t worst_load = load(worst->address);
      for (auto it = std::next(waiting.begin()); it != waiting.end(); ++it) {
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
    ++waiting_per_address[accepted.address];
    waiting.push_back(std::move(accepted));
  }

  // Admits waiting connections while there is room: the one of the address holding the fewest
  // places first, so a flood from many addresses queues behind a peer holding none; then the one
  // waiting longest. Under the lock; the admitted ones are returned to be handed over.
  std::vector<Waiting> admit_waiting(std::vector<MHD_Connection*>& resume) {
    std::vector<Waiting> admitted;
    const auto now = Steady::now();
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (now - it->since < kWaitForPlace && !stopping) {
        ++it;
        continue;
      }
      const auto at = it - waiting.begin();
      drop_waiting(it, true);
      it = waiting.begin() + at;
    }
    if (waiting.empty()) return admitted;
    std::vector<Conn*> candidates = evictable(now);
    while (!waiting.empty()) {
      auto best = waiting.begin();
      std::size_t best_held = held_by(best->address);
      for (auto it = std::next(waiting.begin()); it != waiting.end(); ++it) {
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
      const Admission result = admit(*best, candidates, resume);
      if (result == Admission::NoRoomYet) break;
      if (result == Admission::Admitted) admitted.push_back(*best);
      drop_waiting(best, result != Admission::Admitted);
    }
    return admitted;
  }

  static void resume_all(const std::vector<MHD_Connection*>& resume) {
    for (MHD_Connection* c : resume)
      MHD_resume_connection(c);
  }

  // Shuts down what is past its time; under the lock.
  void sweep(std::vector<MHD_Connection*>& resume) {
    const auto now = Steady::now();
    for (auto it = connections.begin(); it != connections.end();) {
      const auto next = std::next(it);
      const Conn& c = *it->second;
      if (!c.first_head && !c.mhd && now - c.handed > kTakeOverTime) forget(it);
      it = next;
    }
    for (auto& [fd, c] : connections) {
      if (c->evicted || (!c->mhd && !c->first_head)) continue;
      // A stopping server waits only for commands already running and, briefly, for answers
      // already queued; everything else goes at once, so a stop never waits on a peer.
      if (stopping && c->phase != Phase::Working &&
          (c->phase != Phase::Answering || now >= c->answered + kStopGrace)) {
        evict(*c, resume);
        continue;
      }
      switch (c->phase) {
        case Phase::Idle:
          if (now >= c->awaited + (c->first ? limits.request_time : limits.keep_alive_idle)) {
            // A first head that did not arrive in time is answered; a kept-alive connection just
            // goes, since its peer may be sending the next request right now.
            if (c->first)
              write_now(c->fd, Request{}, routes.refused(408, "the request did not arrive in time"));
            evict(*c, resume);
          }
          break;
        case Phase::Receiving:
          if (now >= c->awaited + limits.request_time) {
            write_now(c->fd, Request{}, routes.refused(408, "the request did not arrive in time"));
            evict(*c, resume);
          }
          break;
        case Phase::Answering:
          if (now >= c->answered + limits.write_time) evict(*c, resume);
          break;
        case Phase::Lingering: {
          bool peer_done = false;
          char scratch[16 * 1024];
          while (c->drained < kLingerBytes) {
            const ssize_t got = ::recv(c->fd, scratch, sizeof(scratch), MSG_DONTWAIT);
            if (got > 0) {
              c->drained += static_cast<std::size_t>(got);
              continue;
            }
            peer_done = got == 0 || (errno != EAGAIN && errno != EINTR);
            break;
          }
          if (peer_done || c->drained >= kLingerBytes || now >= c->awaited + kLingerTime) evict(*c, resume);
          break;
        }
        case Phase::Parked:
        case Phase::Working:
          break;
      }
    }
  }

  // Starts awaiting the first heads of admitted connections, and looks at what already came.
  void start_heads(const std::vector<Waiting>& admitted, std::string& scratch) {
    if (admitted.empty()) return;
    std::vector<HeadNews> news;
    {
      std::lock_guard lock(mutex);
      for (const Waiting& w : admitted) {
        const auto it = connections.find(w.fd);
        if (it == connections.end()) continue;
        await_head(*it->second);
        if (auto found = look_at_head(w.fd, scratch)) news.push_back(std::move(*found));
      }
      reap();
    }
    for (const HeadNews& n : news)
      act_on(n);
  }

  // Looks at the first heads that moved since last time.
  void read_heads(std::string& scratch) {
    epoll_event events[64];
    std::vector<HeadNews> news;
    while (true) {
      const int count = ::epoll_wait(heads_fd, events, 64, 0);
      if (count <= 0) break;
      {
        std::lock_guard lock(mutex);
        for (int i = 0; i < count; ++i)
          if (auto found = look_at_head(events[i].data.fd, scratch)) news.push_back(std::move(*found));
        reap();
      }
      for (const HeadNews& n : std::exchange(news, {}))
        act_on(n);
      if (count < 64) break;
    }
  }

  void listen_loop() {
    std::string scratch;
    while (true) {
      bool room = false;
      {
        std::lock_guard lock(mutex);
        room = connections.size() < descriptor_cap(limits);
        waiting_for_room = !room || !waiting.empty();
      }
      // Once stopping, only the connections' deadlines are looked at until the last one has gone.
      // At the descriptor cap new peers wait in the backlog until a connection closes.
      pollfd fds[4] = {{stopping || !room ? -1 : listen_fd, POLLIN, 0},
                       {stopping ? -1 : stop_fd, POLLIN, 0},
                       {wake_fd, POLLIN, 0},
                       {heads_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 4, static_cast<int>(kSweepEvery.count()));
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_fd, &count, sizeof(count));
      }
      if (ready > 0 && (fds[3].revents & POLLIN) != 0) read_heads(scratch);
      std::vector<MHD_Connection*> resume;
      std::vector<Waiting> admitted;
      {
        std::lock_guard lock(mutex);
        reap();
        sweep(resume);
        admitted = admit_waiting(resume);
        if (stopping && connections.empty() && workers == 0) break;
      }
      // Each is resumed once: a resumed connection may be gone by the next call.
      resume_all(std::exchange(resume, {}));
      start_heads(std::exchange(admitted, {}), scratch);
      if (stopping && listen_fd >= 0) {
        ::close(listen_fd);
        listen_fd = -1;
      }
      if (ready <= 0 || stopping || (fds[0].revents & POLLIN) == 0) continue;
      // A burst at a time, so connect-and-close churn cannot fill the backlog ahead of a peer.
      for (int burst = 0; burst < kAcceptBurst; ++burst) {
        sockaddr_storage peer{};
        socklen_t size = sizeof(peer);
        const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors or memory: give the open connections a moment to end.
          if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
        }
        // A connection its peer closed already takes no place.
        if (peer_gone(fd)) {
          ::close(fd);
          continue;
        }
        std::lock_guard lock(mutex);
        wait_for_place(Waiting{fd, address_text(peer), peer, size, Steady::now()});
      }
      // The burst's connections are admitted in one pass, which looks at the places once.
      {
        std::lock_guard lock(mutex);
        admitted = admit_waiting(resume);
        reap();
      }
      resume_all(std::exchange(resume, {}));
      start_heads(std::exchange(admitted, {}), scratch);
    }
    if (listen_fd >= 0) ::close(listen_fd);
    listen_fd = -1;
    std::lock_guard lock(mutex);
    for (const Waiting& w : waiting)
      ::close(w.fd);
    waiting.clear();
    waiting_per_address.clear();
    listener_done = true;
    changed.notify_all();
  }

  // Resumes parked answers once their time has come, the soonest first.
  void wait_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      tovik_sf_core::clock::Clock::SteadyTime until;
      std::stop_source wake;
      {
        std::unique_lock lock(mutex);
        if (!waits_changed.wait(lock, stop, [&] { return !waits.empty(); })) return;
        until = waits.begin()->first;
        sleeping_until = until;
        sooner = wake;
      }
      {
        // A sooner wait parked meanwhile ends this sleep early.
        std::stop_callback forward(stop, [&] { wake.request_stop(); });
        clock->sleep_until(until, wake.get_token());
      }
      if (stop.stop_requested()) return;
      std::vector<MHD_Connection*> to_resume;
      {
        std::lock_guard lock(mutex);
        const auto now = clock->steady_now();
        while (!waits.empty() && waits.begin()->first <= now) {
          const std::shared_ptr<Conn> conn = std::move(waits.begin()->second);
          waits.erase(waits.begin());
          if (conn->suspended && conn->mhd) {
            conn->suspended = false;
            to_resume.push_back(conn->mhd);
          }
        }
      }
      resume_all(to_resume);
    }
  }

  // --- libmicrohttpd's callbacks, on its thread

  static void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                            MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<Impl*>(cls);
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    const int fd = info->connect_fd;
    std::lock_guard lock(self.mutex);
    const auto it = self.connections.find(fd);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      if (it == self.connections.end()) {
        // Not admitted by the listener (it cannot be): it goes at once.
        ::shutdown(fd, SHUT_RDWR);
        *socket_context = nullptr;
        return;
      }
      it->second->mhd = connection;
      *socket_context = it->second.get();
    } else if (it != self.connections.end() && it->second->mhd == connection) {
      self.forget(it);
      self.changed.notify_all();
      if (self.waiting_for_room) {
        self.waiting_for_room = false;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(self.wake_fd, &one, sizeof(one));
      }
    }
  }

  static void on_completed(void* cls, MHD_Connection*, void** request_context, MHD_RequestTerminationCode) {
    auto& self = *static_cast<Impl*>(cls);
    auto* call = static_cast<Call*>(*request_context);
    if (!call) return;
    {
      std::lock_guard lock(self.mutex);
      Conn& c = *call->conn;
      c.phase = Phase::Idle;
      c.awaited = Steady::now();
      c.first = false;
    }
    delete call;
    *request_context = nullptr;
  }

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char* version, const char* upload_data, std::size_t* upload_size,
                               void** request_context) {
    auto& self = *static_cast<Impl*>(cls);
    // No exception crosses into libmicrohttpd: a request that throws ends without an answer.
    try {
      return self.handle(connection, url, method, version, upload_data, upload_size, request_context);
    } catch (...) {
      return MHD_NO;
    }
  }

  std::shared_ptr<Conn> conn_of(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context) return nullptr;
    const auto* raw = static_cast<Conn*>(info->socket_context);
    std::lock_guard lock(mutex);
    const auto it = connections.find(raw->fd);
    return it != connections.end() && it->second.get() == raw ? it->second : nullptr;
  }

  MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
                    const char* upload_data, std::size_t* upload_size, void** request_context) {
    auto* call = static_cast<Call*>(*request_context);
    if (!call) {
      auto conn = conn_of(connection);
      if (!conn) return MHD_NO;
      call = new Call;
      *request_context = call;
      call->conn = conn;
      Request& req = call->request;
      req.method = method;
      req.path = url;
      req.version = version;
      req.remote_address = conn->address;
      MHD_get_connection_values_n(
          connection, MHD_HEADER_KIND,
          [](void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
             std::size_t value_size) -> MHD_Result {
            std::string name(key, key_size);
            tovik_sf_core::ascii_lower_in_place(name);
            static_cast<Request*>(cls)->headers.emplace_back(std::move(name),
                                                             std::string(value ? value : "", value_size));
            return MHD_YES;
          },
          &req);
      {
        std::lock_guard lock(mutex);
        if (conn->evicted) return MHD_NO;
        conn->phase = Phase::Receiving;
      }
      if (auto fault = check_head(req, limits.max_head_bytes))
        return refuse(connection, *call, routes.refused(fault->status, fault->cause));
      const std::string& length = req.header("content-length");
      const bool has_body =
          !req.header("transfer-encoding").empty() || length.find_first_not_of('0') != std::string::npos;
      if (!routes.wants_body(req)) {
        // A body that is not read ends the connection after the answer.
        if (has_body) return refuse(connection, *call, routes.early(req));
        // Answered on the next call, once libmicrohttpd holds the request as whole: an answer
        // queued with the head alone makes it close the connection, dropping a pipelined request.
        call->ready = routes.early(req);
        return MHD_YES;
      }
      // The head check let through digits alone; leading zeros count for nothing.
      const std::string_view digits =
          std::string_view(length).substr(std::min(length.find_first_not_of('0'), length.size()));
      if (!digits.empty() && (digits.size() > 18 || std::stoull(std::string(digits)) > limits.max_body_bytes))
        return refuse(connection, *call, too_large());
      return MHD_YES;
    }
    Conn& conn = *call->conn;
    {
      std::lock_guard lock(mutex);
      if (conn.evicted) return MHD_NO;
    }
    if (call->drop) return MHD_NO;
    if (*upload_size > 0) {
      if (call->request.body.size() + *upload_size > limits.max_body_bytes) {
        *upload_size = 0;
        return refuse(connection, *call, too_large());
      }
      call->request.body.append(upload_data, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    if (call->ready) {
      Response ready = std::move(*call->ready);
      call->ready.reset();
      if (ready.after_delay) {
        const auto next = std::move(ready.after_delay);
        return deliver(connection, *call, next());
      }
      return queue(connection, *call, std::move(ready), false);
    }
    return deliver(connection, *call, routes.answer(call->request));
  }

  // The answer to a request whose body is not read (or not all of it): written here, since
  // libmicrohttpd takes no answer in the middle of a body; then the connection lingers, what the
  // peer still sends read and dropped, so that it reads the answer instead of a reset.
  MHD_Result refuse(MHD_Connection* connection, Call& call, Response response) {
    if (response.no_answer) return MHD_NO;
    write_now(call.conn->fd, call.request, std::move(response));
    ::shutdown(call.conn->fd, SHUT_WR);
    call.drop = true;
    return park(connection, *call.conn, Phase::Lingering, [] {});
  }

  Response too_large() const {
    return routes.refused(413, fmt::format("the body is larger than {} bytes", limits.max_body_bytes));
  }

  // Parks the connection: libmicrohttpd stops serving it until it is resumed. `then` runs under the
  // lock once it is marked parked, to hand it to whoever resumes it (or to unpark it again).
  template <typename Then>
  MHD_Result park(MHD_Connection* connection, Conn& conn, Phase phase, Then then) {
    MHD_suspend_connection(connection);
    bool resume_now = false;
    {
      std::lock_guard lock(mutex);
      conn.phase = phase;
      conn.awaited = Steady::now();
      conn.suspended = true;
      // Evicted before it was parked: nobody else would resume it.
      if (!conn.evicted) then();
      if (conn.evicted || !conn.suspended) {
        conn.suspended = false;
        resume_now = true;
      }
    }
    if (resume_now) MHD_resume_connection(connection);
    return MHD_YES;
  }

  MHD_Result deliver(MHD_Connection* connection, Call& call, Response response) {
    if (response.no_answer) return MHD_NO;
    Conn& conn = *call.conn;
    if (response.proven) {
      std::lock_guard lock(mutex);
      conn.proven = true;
      release_place(conn);
    }
    if (response.later) {
      auto later = std::move(response.later);
      return park(connection, conn, Phase::Working, [&] {
        ++workers;
        try {
          std::thread([this, &call, later = std::move(later)] { work(call, later); }).detach();
        } catch (const std::system_error&) {
          --workers;
          call.drop = true;
          conn.suspended = false;
          conn.evicted = true;
          release_place(conn);
        }
      });
    }
    if (response.delay > std::chrono::steady_clock::duration::zero()) {
      const auto until = clock->steady_now() + response.delay;
      response.delay = {};
      call.ready = std::move(response);
      return park(connection, conn, Phase::Parked, [&] {
        waits.emplace(until, call.conn);
        if (until < sleeping_until) sooner.request_stop();
        waits_changed.notify_all();
      });
    }
    return queue(connection, call, std::move(response), false);
  }

  // A parked request's command, on a worker of its own; its answer is given once resumed.
  void work(Call& call, const std::function<Response()>& later) {
    Response answer;
    try {
      answer = later();
    } catch (...) {
      answer = Response{};
      answer.no_answer = true;
    }
    MHD_Connection* to_resume = nullptr;
    {
      std::lock_guard lock(mutex);
      if (answer.no_answer) {
        call.drop = true;
      } else {
        answer.later = nullptr;
        answer.after_delay = nullptr;
        answer.delay = {};
        call.ready = std::move(answer);
      }
      Conn& conn = *call.conn;
      if (conn.suspended && conn.mhd) {
        conn.suspended = false;
        to_resume = conn.mhd;
      }
      --workers;
      changed.notify_all();
    }
    if (to_resume) MHD_resume_connection(to_resume);
  }

  MHD_Result queue(MHD_Connection* connection, Call& call, Response response, bool close) {
    if (response.no_answer) return MHD_NO;
    if (routes.finish) routes.finish(call.request, response);
    MHD_Response* answer =
        MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!answer) return MHD_NO;
    if (!response.content_type.empty())
      MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, response.content_type.c_str());
    for (const auto& [name, value] : response.headers)
      MHD_add_response_header(answer, name.c_str(), value.c_str());
    if (close || stopping) MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
    {
      std::lock_guard lock(mutex);
      call.conn->phase = Phase::Answering;
      call.conn->answered = Steady::now();
    }
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
    MHD_destroy_response(answer);
    return queued;
  }

  // An answer written straight to the socket, for the one case libmicrohttpd cannot queue one.
  void write_now(int fd, const Request& request, Response response) const {
    if (routes.finish) routes.finish(request, response);
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason(response.status));
    if (!response.content_type.empty()) text += "Content-Type: " + response.content_type + "\r\n";
    text += fmt::format("Content-Length: {}\r\n", response.body.size());
    for (const auto& [name, value] : response.headers)
      text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n" + response.body;
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent <= 0) {
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
          pollfd pfd{fd, POLLOUT, 0};
          if (::poll(&pfd, 1, 100) > 0) continue;
        }
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
};

Server::Server(int listening_fd, Routes routes, Limits limits, tovik_sf_core::clock::Clock& clock)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.routes = std::move(routes);
  impl.limits = limits;
  impl.clock = &clock;
  impl.listen_fd = listening_fd;
  // Accepts come in bursts until none is left, so the listener must not block on one.
  ::fcntl(listening_fd, F_SETFL, ::fcntl(listening_fd, F_GETFL) | O_NONBLOCK);
  impl.stop_fd = ::eventfd(0, EFD_CLOEXEC);
  impl.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl.heads_fd = ::epoll_create1(EPOLL_CLOEXEC);
  // Its own idle limit only backs up ours, which come first.
  const auto timeout = static_cast<unsigned>(
      std::chrono::ceil<std::chrono::seconds>(limits.request_time + limits.write_time).count() + 1);
  // Ours are the only limits: the library's connection limit lies far above the descriptor cap, and
  // it keeps no count per address.
  impl.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                                     MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC,
                                 0, nullptr, nullptr, &Impl::on_request, &impl, MHD_OPTION_CONNECTION_LIMIT,
                                 static_cast<unsigned>(4 * descriptor_cap(limits)),
                                 MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u, MHD_OPTION_CONNECTION_TIMEOUT,
                                 timeout, MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_completed, &impl,
                                 MHD_OPTION_NOTIFY_CONNECTION, &Impl::on_connection, &impl, MHD_OPTION_END);
  if (!impl.daemon || impl.heads_fd < 0) {
    if (impl.daemon) MHD_stop_daemon(impl.daemon);
    if (impl.heads_fd >= 0) ::close(impl.heads_fd);
    ::close(impl.stop_fd);
    ::close(impl.wake_fd);
    throw std::runtime_error("the HTTP server did not start");
  }
  impl.waiter = std::jthread([&impl](std::stop_token stop) {
    process_start::prepare_thread("link-waits");
    impl.wait_loop(stop);
  });
  impl.listener = std::thread([&impl] {
    // Its own name in the log and an alternate stack, so an overflow here still leaves a report.
    process_start::prepare_thread("link-listener");
    impl.listen_loop();
  });
}

Server::~Server() {
  stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [&] { return impl_->connections.empty() && impl_->workers == 0; });
  }
  impl_->waiter.request_stop();
  if (impl_->waiter.joinable()) impl_->waiter.join();
  if (impl_->daemon) MHD_stop_daemon(impl_->daemon);
  ::close(impl_->stop_fd);
  ::close(impl_->wake_fd);
  ::close(impl_->heads_fd);
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(impl_->stop_fd, &one, sizeof(one));
}

bool Server::ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->listener_done;
}

}  // namespace tovik_sf_lib::link::http
