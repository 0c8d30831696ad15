/*
 * Starts and stops the link's HTTP server and writes some answers straight to a socket, outside
 * libmicrohttpd. The constructor wires the routes into the first-request reader and the places,
 * starts the daemon without a listening socket, then starts a waiter and a listener thread, which
 * all share one Impl. Accepted connections reach the daemon through hand_over. Shutdown runs in a
 * fixed order: stop signals, the listener ends, connections and workers drain, and only then do
 * the waiter and the daemon go.
 */
#include "app/link/http.hpp"

#include <fcntl.h>
#include <microhttpd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "app/link/http_server.hpp"
#include "app/runtime/process_start.hpp"

namespace tovik_sf_lib::link::http {
namespace {

const char* reason(int status) {
  const char* phrase = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
  return phrase && *phrase ? phrase : "Unknown";
}

}  // namespace

// The finish hook runs first because it may change the body, and Content-Length is taken from what
// it leaves. The descriptor stays open: closing it is up to the caller.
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
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE that would
    // end the process.
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      // A full send buffer is waited on for up to 100 ms each time; if no room comes, the rest of
      // the answer is dropped, so a peer that reads nothing cannot hold this thread.
      if (sent < 0 && errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 100) > 0) continue;
      }
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void Server::Impl::hand_over(int fd, const sockaddr_storage& peer, socklen_t size) {
  if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&peer), size) != MHD_YES) {
    // libmicrohttpd closed the descriptor; its record goes.
    std::lock_guard lock(mutex);
    const auto it = places.connections.find(fd);
    // A record whose mhd is set is left in place.
    if (it != places.connections.end() && !it->second->mhd) places.forget(it);
  }
}

void Server::Impl::resume_all(const std::vector<MHD_Connection*>& resume) {
  for (MHD_Connection* c : resume)
    MHD_resume_connection(c);
}

// The idle timeout handed to the daemon is rounded up to whole seconds plus one: a request time of
// 10 s and a write time of 2.5 s give 14.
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
  hooks.paired_session = impl.routes.paired_session;
  hooks.holds_paired = impl.routes.holds_paired;
  hooks.refuse = [&impl](int fd, const HeadFault& fault) {
    // A fault of the body, such as a 413 for its size, is worded by another route than one of the
    // head.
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
  // No thread runs yet, and the destructor does not run after a throw here, so what was opened is
  // released by hand.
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
    // libmicrohttpd must not be stopped while connections are suspended, so this waits until none
    // is left and no worker still uses Impl.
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
  // Only the first call writes to the eventfd, so the destructor may call this again after an
  // explicit stop.
  if (impl_->stopping.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(impl_->stop_fd, &one, sizeof(one));
}

bool Server::ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->listener_done;
}

}  // namespace tovik_sf_lib::link::http
