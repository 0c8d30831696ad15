#include "app/link/http.hpp"

#include "app/link/admission.hpp"
#include "app/link/first_heads.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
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

#include <fmt/format.h>

#include "app/runtime/process_start.hpp"
#include "core/clock.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Steady = std::chrono::steady_clock;

// How often the listener looks at the connections' deadlines.
constexpr auto kSweepEvery = std::chrono::milliseconds(50);
// An admitted connection that libmicrohttpd never took over (it failed to) is forgotten after this.
constexpr auto kTakeOverTime = std::chrono::seconds(5);
// How long a stopping server lets an answer already queued go out before it cuts the connection.
constexpr auto kStopGrace = std::chrono::milliseconds(250);
// Connections accepted in one go before the deadlines are looked at again.
constexpr int kAcceptBurst = 64;

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
  }
  return text;
}

const char* reason(int status) {
  const char* phrase = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
  return phrase && *phrase ? phrase : "Unknown";
}

// An answer written straight to the socket, where libmicrohttpd cannot queue one: to a first request
// before the connection has a place, and in the middle of a body.
void write_answer(int fd, const Routes& routes, const Request& request, Response response) {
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

}  // namespace

struct Server::Impl {
  Impl(Routes r, const Limits& l) : routes(std::move(r)), limits(l), places(l) {}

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
  Admission places;  // the connections and their places
  std::multimap<tovik_sf_core::clock::Clock::SteadyTime, std::shared_ptr<Conn>> waits;  // by time
  // What the wait loop sleeps until, and how to wake it for a sooner one.
  tovik_sf_core::clock::Clock::SteadyTime sleeping_until = tovik_sf_core::clock::Clock::SteadyTime::max();
  std::stop_source sooner;
  std::size_t workers = 0;
  bool listener_done = false;

  // Hands the connection to libmicrohttpd once its first head has passed; it reads the head
  // again, which was only looked at.
  void hand_over(int fd, const sockaddr_storage& peer, socklen_t size) {
    if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&peer), size) != MHD_YES) {
      // libmicrohttpd closed the descriptor; its record goes.
      std::lock_guard lock(mutex);
      const auto it = places.connections.find(fd);
      if (it != places.connections.end() && !it->second->mhd) places.forget(it);
    }
  }

  // Connections awaiting their first request, or a place once it came; the listener's alone.
  std::optional<FirstHeads> heads;

  static void resume_all(const std::vector<MHD_Connection*>& resume) {
    for (MHD_Connection* c : resume)
      MHD_resume_connection(c);
  }

  // Shuts down what is past its time; under the lock.
  void sweep(std::vector<MHD_Connection*>& resume) {
    const auto now = Steady::now();
    for (auto it = places.connections.begin(); it != places.connections.end();) {
      const auto next = std::next(it);
      const Conn& c = *it->second;
      if (!c.mhd && now - c.admitted > kTakeOverTime) places.forget(it);
      it = next;
    }
    for (auto& [fd, c] : places.connections) {
      if (c->evicted || !c->mhd) continue;
      // A stopping server waits only for commands already running and, briefly, for answers
      // already queued; everything else goes at once, so a stop never waits on a peer.
      if (stopping && c->phase != Phase::Working &&
          (c->phase != Phase::Answering || now >= c->answered + kStopGrace)) {
        places.evict(*c, resume);
        continue;
      }
      switch (c->phase) {
        case Phase::Idle:
          if (now >= c->awaited + (c->first ? limits.request_time : limits.keep_alive_idle)) {
            // A first head that did not arrive in time is answered; a kept-alive connection just
            // goes, since its peer may be sending the next request right now.
            if (c->first)
              write_answer(c->fd, routes, Request{},
                           routes.refused_head(408, "the request did not arrive in time"));
            places.evict(*c, resume);
          }
          break;
        case Phase::Receiving:
          if (now >= c->awaited + limits.request_time) {
            write_answer(c->fd, routes, Request{}, routes.refused(408, "the request did not arrive in time"));
            places.evict(*c, resume);
          }
          break;
        case Phase::Answering:
          if (now >= c->answered + limits.write_time) places.evict(*c, resume);
          break;
        case Phase::Lingering:
          if (drain(c->fd, c->drained) || now >= c->awaited + kLingerTime) places.evict(*c, resume);
          break;
        case Phase::Parked:
        case Phase::Working:
          break;
      }
    }
  }

  // Gives places to the connections whose first request came, and hands those placed over.
  void place_ready(std::vector<MHD_Connection*>& resume) {
    const std::vector<Waiting> ready = heads->ready();
    if (ready.empty()) return;
    std::vector<Admission::Result> results;
    {
      std::lock_guard lock(mutex);
      results = places.admit_ready(ready, resume);
    }
    for (std::size_t i = 0; i < ready.size(); ++i) {
      if (results[i] == Admission::Result::Refused) heads->refuse(ready[i].fd, no_place(true));
      if (results[i] != Admission::Result::Admitted) continue;
      heads->take(ready[i].fd);
      hand_over(ready[i].fd, ready[i].peer, ready[i].size);
    }
  }

  void listen_loop() {
    while (true) {
      bool room = false;
      {
        std::lock_guard lock(mutex);
        room = places.connections.size() < descriptor_cap(limits);
        waiting_for_room = !room || (heads && heads->size() > 0);
      }
      // Once stopping, only the connections' deadlines are looked at until the last one has gone.
      // At the descriptor cap new peers wait in the backlog until a connection closes.
      pollfd fds[4] = {{stopping || !room ? -1 : listen_fd, POLLIN, 0},
                       {stopping ? -1 : stop_fd, POLLIN, 0},
                       {wake_fd, POLLIN, 0},
                       {heads ? heads->fd() : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 4, static_cast<int>(kSweepEvery.count()));
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_fd, &count, sizeof(count));
      }
      // A stopping server takes no first request any more.
      if (stopping) heads.reset();
      std::vector<MHD_Connection*> resume;
      if (heads) {
        heads->read();
        heads->sweep(Steady::now());
      }
      {
        std::lock_guard lock(mutex);
        sweep(resume);
        if (stopping && places.connections.empty() && workers == 0) break;
      }
      if (heads) place_ready(resume);
      // Each is resumed once: a resumed connection may be gone by the next call.
      resume_all(std::exchange(resume, {}));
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
        // A connection its peer closed already is not kept.
        if (peer_gone(fd)) {
          ::close(fd);
          continue;
        }
        heads->add(Waiting{fd, address_text(peer), peer, size, Steady::now()});
      }
      // The heads that came meanwhile are read before the burst's connections ask for places, so
      // a peer's first request is known before more connections can push it out.
      heads->read();
      place_ready(resume);
      resume_all(std::exchange(resume, {}));
    }
    if (listen_fd >= 0) ::close(listen_fd);
    listen_fd = -1;
    heads.reset();
    std::lock_guard lock(mutex);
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
    const auto it = self.places.connections.find(fd);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      if (it == self.places.connections.end()) {
        // Not admitted by the listener (it cannot be): it goes at once.
        ::shutdown(fd, SHUT_RDWR);
        *socket_context = nullptr;
        return;
      }
      it->second->mhd = connection;
      *socket_context = it->second.get();
    } else if (it != self.places.connections.end() && it->second->mhd == connection) {
      self.places.forget(it);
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
    const auto it = places.connections.find(raw->fd);
    return it != places.connections.end() && it->second.get() == raw ? it->second : nullptr;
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
        return refuse(connection, *call, routes.refused_head(fault->status, fault->cause));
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
    write_answer(call.conn->fd, routes, call.request, std::move(response));
    ::shutdown(call.conn->fd, SHUT_WR);
    call.drop = true;
    return park(connection, *call.conn, Phase::Lingering, [] {});
  }

  // Why a connection has no place: its address holds as many as it may, or every place is taken.
  HeadFault no_place(bool own_address) const {
    if (!own_address) return HeadFault{503, std::string(kNoPlace)};
    return HeadFault{503, fmt::format("this address already holds {} connections, as many as it may; try "
                                      "again in a moment",
                                      limits.max_connections_per_address)};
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
      places.release_place(conn);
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
          places.release_place(conn);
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
    bool proven = false;
    {
      std::lock_guard lock(mutex);
      proven = call.conn->proven;
      call.conn->phase = Phase::Answering;
      call.conn->answered = Steady::now();
    }
    // libmicrohttpd answers a later request's bad length itself, its head written twice, before
    // any callback of ours: a connection that has not proven its peer gets no later request.
    if (close || stopping || !proven) MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
    MHD_destroy_response(answer);
    return queued;
  }
};

Server::Server(int listening_fd, Routes routes, Limits limits, tovik_sf_core::clock::Clock& clock)
    : impl_(std::make_unique<Impl>(std::move(routes), limits)) {
  Impl& impl = *impl_;
  impl.clock = &clock;
  impl.listen_fd = listening_fd;
  // Accepts come in bursts until none is left, so the listener must not block on one.
  ::fcntl(listening_fd, F_SETFL, ::fcntl(listening_fd, F_GETFL) | O_NONBLOCK);
  impl.stop_fd = ::eventfd(0, EFD_CLOEXEC);
  impl.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  FirstHeads::Hooks hooks;
  hooks.from_paired_peer = impl.routes.from_paired_peer;
  hooks.holds_paired = impl.routes.holds_paired;
  hooks.refuse = [&impl](int fd, const HeadFault& fault) {
    const auto& refused = fault.of_body ? impl.routes.refused : impl.routes.refused_head;
    write_answer(fd, impl.routes, Request{}, refused(fault.status, fault.cause));
  };
  hooks.answer_at_once = [&impl](int fd, const Request& head) {
    if (!impl.routes.stateless || !impl.routes.stateless(head)) return false;
    write_answer(fd, impl.routes, head, impl.routes.early(head));
    return true;
  };
  impl.heads.emplace(limits, std::move(hooks));
  impl.places.tell_pushed_out = [&impl](int fd, bool own_address) {
    const HeadFault why = impl.no_place(own_address);
    write_answer(fd, impl.routes, Request{}, impl.routes.refused_head(why.status, why.cause));
  };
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
  if (!impl.daemon || impl.heads->fd() < 0) {
    if (impl.daemon) MHD_stop_daemon(impl.daemon);
    impl.heads.reset();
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
    impl_->changed.wait(lock, [&] { return impl_->places.connections.empty() && impl_->workers == 0; });
  }
  impl_->waiter.request_stop();
  if (impl_->waiter.joinable()) impl_->waiter.join();
  if (impl_->daemon) MHD_stop_daemon(impl_->daemon);
  ::close(impl_->stop_fd);
  ::close(impl_->wake_fd);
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
