/*
 * Carries a request from libmicrohttpd's callbacks to its answer. handle runs several times per
 * request: with the head, with pieces of the body, with nothing left to read, and again after a
 * resume; a Call in the request context holds the state between these runs. deliver queues an
 * answer at once or parks the connection for a worker or the wait loop, while refuse writes to the
 * socket itself. The connection's phase and its suspended and evicted flags are shared with other
 * threads and change under mutex. Whoever clears suspended under that lock also does the resume,
 * after letting go of it, so that a connection is not resumed twice.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/link/http_server.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Steady = std::chrono::steady_clock;

}  // namespace

void Server::Impl::on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                                 MHD_ConnectionNotificationCode code) {
  auto& self = *static_cast<Impl*>(cls);
  const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  const int fd = info->connect_fd;
  std::lock_guard lock(self.mutex);
  // The entry is made when the connection gets its place, before it is handed to libmicrohttpd, so
  // the start notice should find it by descriptor. The entry keeps ownership; the socket context
  // gets a plain pointer to it.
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
    // Reached only if the entry still belongs to this connection, since the kernel reuses
    // descriptor numbers and the same number may name another one.
    self.places.forget(it);
    self.changed.notify_all();
    if (self.waiting_for_room) {
      // Cleared so that several closings cause one write; listen_loop sets it again on its next
      // round if it still waits for room or has heads waiting.
      self.waiting_for_room = false;
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(self.wake_fd, &one, sizeof(one));
    }
  }
}

void Server::Impl::on_completed(void* cls, MHD_Connection*, void** request_context,
                                MHD_RequestTerminationCode) {
  auto& self = *static_cast<Impl*>(cls);
  auto* call = static_cast<Call*>(*request_context);
  // Null when the request ended before handle made a Call, for instance because conn_of found
  // nothing.
  if (!call) return;
  {
    std::lock_guard lock(self.mutex);
    Conn& c = *call->conn;
    c.phase = Phase::Idle;
    // Restarts the time from which the idle connection is judged, now that it waits for its next
    // request.
    c.awaited = Steady::now();
    c.first = false;
  }
  // Pairs with the new in handle. The Call's shared pointer kept the Conn alive until here, even
  // if its entry in places is already gone.
  delete call;
  *request_context = nullptr;
}

MHD_Result Server::Impl::on_request(void* cls, MHD_Connection* connection, const char* url,
                                    const char* method, const char* version, const char* upload_data,
                                    std::size_t* upload_size, void** request_context) {
  auto& self = *static_cast<Impl*>(cls);
  // No exception crosses into libmicrohttpd: a request that throws ends without an answer.
  try {
    return self.handle(connection, url, method, version, upload_data, upload_size, request_context);
  } catch (...) {
    // MHD_NO makes libmicrohttpd close the connection.
    return MHD_NO;
  }
}

std::shared_ptr<Conn> Server::Impl::conn_of(MHD_Connection* connection) {
  const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (!info || !info->socket_context) return nullptr;
  const auto* raw = static_cast<Conn*>(info->socket_context);
  std::lock_guard lock(mutex);
  const auto it = places.connections.find(raw->fd);
  // Turns the plain pointer into a shared one. The pointer comparison rules out another
  // connection's entry under the same descriptor.
  return it != places.connections.end() && it->second.get() == raw ? it->second : nullptr;
}

template <typename Then>
MHD_Result Server::Impl::park(MHD_Connection* connection, Conn& conn, Phase phase, Then then) {
  // Suspended before anyone else can learn of the parking, so that a resume cannot come ahead of
  // the suspension. The mutex is held while `then` runs, so `then` must not lock it; a worker
  // started there blocks at its first lock until the flags are set.
  MHD_suspend_connection(connection);
  bool resume_now = false;
  {
    std::lock_guard lock(mutex);
    conn.phase = phase;
    conn.awaited = Steady::now();
    conn.suspended = true;
    // Evicted before it was parked: nobody else would resume it.
    if (!conn.evicted) then();
    // Either the connection was evicted, or `then` cleared suspended because nobody will come to
    // resume it. In both cases it is resumed here, and the next run of handle finds out why.
    if (conn.evicted || !conn.suspended) {
      conn.suspended = false;
      resume_now = true;
    }
  }
  if (resume_now) MHD_resume_connection(connection);
  return MHD_YES;
}

MHD_Result Server::Impl::handle(MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* upload_data, std::size_t* upload_size,
                                void** request_context) {
  auto* call = static_cast<Call*>(*request_context);
  if (!call) {
    auto conn = conn_of(connection);
    if (!conn) return MHD_NO;
    // Stored in the request context at once, so that on_completed frees it on each way out, an
    // exception included.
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
          // Request::header and check_head compare names in lower case.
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
    // The first head was checked before the hand-over, but later requests on a kept connection
    // meet these rules here for the first time.
    if (auto fault = check_head(req, limits.max_head_bytes))
      return refuse(connection, *call, routes.refused_head(fault->status, fault->cause));
    const std::string& length = req.header("content-length");
    // A length of "000" or none at all finds no other digit and means no body; "0010" finds the 1
    // and means there is one.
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
    // "0042" leaves 42 and "000" leaves nothing. Up to 18 digits fit an unsigned long long, so
    // stoull cannot overflow; longer numbers are refused without being converted.
    if (!digits.empty() && (digits.size() > 18 || std::stoull(std::string(digits)) > limits.max_body_bytes))
      return refuse(connection, *call, too_large());
    return MHD_YES;
  }
  Conn& conn = *call->conn;
  {
    std::lock_guard lock(mutex);
    // Checked on each later run too, as the connection may have been evicted between two pieces of
    // the body or while parked.
    if (conn.evicted) return MHD_NO;
  }
  if (call->drop) return MHD_NO;
  if (*upload_size > 0) {
    // Tested before the append, so the stored body does not grow past the limit. Setting the size
    // to 0 tells libmicrohttpd that the piece was consumed.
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
    // Emptied before going on, since an after_delay answer passes through deliver again and may
    // fill ready anew.
    call->ready.reset();
    if (ready.after_delay) {
      const auto next = std::move(ready.after_delay);
      return deliver(connection, *call, next());
    }
    return queue(connection, *call, std::move(ready), false);
  }
  return deliver(connection, *call, routes.answer(call->request));
}

MHD_Result Server::Impl::refuse(MHD_Connection* connection, Call& call, Response response) {
  if (response.no_answer) return MHD_NO;
  // The answer goes out before the sending side is shut, and the receiving side stays open for
  // what the peer still sends. Once resumed, handle sees drop and closes without queuing a second
  // answer.
  write_answer(call.conn->fd, routes, call.request, std::move(response));
  ::shutdown(call.conn->fd, SHUT_WR);
  call.drop = true;
  return park(connection, *call.conn, Phase::Lingering, [] {});
}

HeadFault Server::Impl::no_place(bool own_address) const {
  if (!own_address) return HeadFault{503, std::string(kNoPlace)};
  return HeadFault{503, fmt::format("this address already holds {} connections, as many as it may; try "
                                    "again in a moment",
                                    limits.max_connections_per_address)};
}

Response Server::Impl::too_large() const {
  return routes.refused(413, fmt::format("the body is larger than {} bytes", limits.max_body_bytes));
}

MHD_Result Server::Impl::deliver(MHD_Connection* connection, Call& call, Response response) {
  if (response.no_answer) return MHD_NO;
  Conn& conn = *call.conn;
  // proven stays set for the connection's later requests; queue reads it to decide whether the
  // connection may be kept open.
  if (response.proven) {
    std::lock_guard lock(mutex);
    conn.proven = true;
    places.release_place(conn);
  }
  if (response.later) {
    auto later = std::move(response.later);
    return park(connection, conn, Phase::Working, [&] {
      // Counted before the thread starts and under the lock, so a stopping listen_loop cannot see
      // zero workers while one is about to run. The worker gets `call` by reference, so the
      // request must stay parked until work has stored its answer.
      ++workers;
      try {
        std::thread([this, &call, later = std::move(later)] { work(call, later); }).detach();
      } catch (const std::system_error&) {
        // No thread could be started: the count is undone and suspended cleared, so park resumes
        // the connection itself and handle then ends it with MHD_NO.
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
    // Stored before parking, so the answer is in place however soon the wait loop resumes the
    // connection.
    call.ready = std::move(response);
    return park(connection, conn, Phase::Parked, [&] {
      waits.emplace(until, call.conn);
      // With the loop asleep until second 10 and this answer due at second 4, the sleep is cut
      // short. The notify below covers the other case, a loop waiting because waits was empty.
      if (until < sleeping_until) sooner.request_stop();
      waits_changed.notify_all();
    });
  }
  return queue(connection, call, std::move(response), false);
}

void Server::Impl::work(Call& call, const std::function<Response()>& later) {
  Response answer;
  try {
    // Runs without the lock, so a slow command does not hold up other connections. An exception
    // becomes a closing without an answer, as it must not leave the detached thread.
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
      // Cleared so that handle queues this answer directly after the resume and does not park the
      // request again.
      answer.later = nullptr;
      answer.after_delay = nullptr;
      answer.delay = {};
      call.ready = std::move(answer);
    }
    Conn& conn = *call.conn;
    // False if someone else has already unparked the connection or it is gone; then there is
    // nothing to resume here.
    if (conn.suspended && conn.mhd) {
      conn.suspended = false;
      to_resume = conn.mhd;
    }
    --workers;
    changed.notify_all();
  }
  if (to_resume) MHD_resume_connection(to_resume);
}

MHD_Result Server::Impl::queue(MHD_Connection* connection, Call& call, Response response, bool close) {
  if (response.no_answer) return MHD_NO;
  if (routes.finish) routes.finish(call.request, response);
  // Copied, because response is destroyed when this function returns, while libmicrohttpd may send
  // the body later.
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
    // Read under the lock into a local, so that the choice about keeping the connection open can
    // be made after it is released.
    proven = call.conn->proven;
    call.conn->phase = Phase::Answering;
    call.conn->answered = Steady::now();
  }
  // libmicrohttpd answers a later request's bad length itself, its head written twice, before
  // any callback of ours: a connection that has not proven its peer gets no later request.
  if (close || stopping || !proven) MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), answer);
  // Gives up this function's own reference; a queued response is kept by libmicrohttpd until it
  // has been sent.
  MHD_destroy_response(answer);
  return queued;
}

}  // namespace tovik_sf_lib::link::http
