#include "app/link/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/runtime/process_start.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxChunkLine = 1024;
// What a closing connection still reads and throws away, so the peer sees the answer instead of a
// reset for the bytes it had already sent.
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
constexpr auto kLingerTime = std::chrono::milliseconds(1'000);

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
  }
  return text;
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return std::string(text);
}

bool has_token(std::string value, std::string_view token) {
  tovik_sf_core::ascii_lower_in_place(value);
  std::string_view rest = value;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (trim(rest.substr(0, comma)) == token) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

const std::string& Request::header(std::string_view lower_name) const {
  static const std::string kNone;
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return kNone;
}

struct Server::Impl : std::enable_shared_from_this<Impl> {
  struct Connection {
    int fd = -1;
    std::string address;
    bool awaiting = true;  // no request is being answered: a candidate for eviction
    bool evicted = false;
    Clock::time_point since{};
  };

  Routes routes;
  Limits limits;
  int listen_fd = -1;
  int stop_fd = -1;
  std::atomic<bool> stopping = false;
  std::thread listener;

  mutable std::mutex mutex;
  std::condition_variable all_closed;
  std::map<std::uint64_t, Connection> connections;
  std::uint64_t next_id = 0;
  std::size_t threads = 0;
  bool listener_done = false;

  // --- admission

  // Shuts down the awaiting connection that `better` ranks first among those `may_go` lets go, if
  // any. Under the lock.
  template <typename MayGo, typename Better>
  bool evict(MayGo may_go, Better better) {
    Connection* victim = nullptr;
    for (auto& [id, c] : connections) {
      if (c.evicted || !c.awaiting || !may_go(c)) continue;
      if (!victim || better(c, *victim)) victim = &c;
    }
    if (!victim) return false;
    victim->evicted = true;
    ::shutdown(victim->fd, SHUT_RDWR);
    return true;
  }

  // Takes a new connection in, making room by evicting the longest waiting one of its own address
  // (at that address's limit) or of the busiest address (at the total limit); false when every
  // connection that could go is answering a request.
  bool admit(int fd, const std::string& address, std::uint64_t& id) {
    std::lock_guard lock(mutex);
    std::map<std::string, std::size_t> per_address;
    std::size_t total = 0;
    for (const auto& [other_id, c] : connections) {
      if (c.evicted) continue;
      ++per_address[c.address];
      ++total;
    }
    const auto older = [](const Connection& a, const Connection& b) { return a.since < b.since; };
    if (per_address[address] >= limits.max_connections_per_address) {
      if (!evict([&](const Connection& c) { return c.address == address; }, older)) return false;
    } else if (total >= limits.max_connections) {
      const auto busier = [&](const Connection& a, const Connection& b) {
        const auto ca = per_address[a.address];
        const auto cb = per_address[b.address];
        return ca != cb ? ca > cb : a.since < b.since;
      };
      if (!evict([](const Connection&) { return true; }, busier)) return false;
    }
    id = next_id++;
    connections[id] = Connection{fd, address, true, false, Clock::now()};
    ++threads;
    return true;
  }

  void set_awaiting(std::uint64_t id, bool awaiting) {
    std::lock_guard lock(mutex);
    auto& c = connections.at(id);
    c.awaiting = awaiting;
    if (awaiting) c.since = Clock::now();
  }

  void leave(std::uint64_t id, int fd) {
    {
      std::lock_guard lock(mutex);
      connections.erase(id);
    }
    // Closed only once out of the table, so no eviction can shut down a reused descriptor.
    ::close(fd);
    std::lock_guard lock(mutex);
    --threads;
    all_closed.notify_all();
  }

  void listen_loop() {
    while (!stopping) {
      pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (stopping) break;
      if ((fds[0].revents & POLLIN) == 0) continue;
      sockaddr_storage peer{};
      socklen_t size = sizeof(peer);
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors or memory: give the open connections a moment to end.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::uint64_t id = 0;
      if (!admit(fd, address_text(peer), id)) {
        ::close(fd);
        continue;
      }
      try {
        std::thread([self = shared_from_this(), id, fd, address = address_text(peer)] {
          self->serve(id, fd, address);
        }).detach();
      } catch (const std::system_error&) {
        leave(id, fd);
      }
    }
    ::close(listen_fd);
    std::lock_guard lock(mutex);
    listener_done = true;
    all_closed.notify_all();
  }

  // --- one connection

  struct Reader {
    int fd;
    int stop_fd;
    std::string buffer;
    std::size_t pos = 0;

    std::size_t available() const { return buffer.size() - pos; }
    std::string_view view() const { return std::string_view(buffer).substr(pos); }
    void consume(std::size_t n) {
      pos += n;
      if (pos == buffer.size()) {
        buffer.clear();
        pos = 0;
      } else if (pos > kReadChunk) {
        buffer.erase(0, pos);
        pos = 0;
      }
    }
    enum class Got { Data, End, Nothing };
    // Reads more before the deadline: Nothing on the deadline, an error or (with `until_stop`) a
    // stop; End at the end of the stream.
    Got fill(Clock::time_point deadline, bool until_stop = false) {
      while (true) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const int ready = ::poll(fds, until_stop ? 2 : 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Got::Nothing;
        if (until_stop && (fds[1].revents & POLLIN) != 0) return Got::Nothing;
        const std::size_t old = buffer.size();
        buffer.resize(old + kReadChunk);
        const ssize_t got = ::recv(fd, buffer.data() + old, kReadChunk, 0);
        buffer.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got > 0 ? Got::Data : got == 0 ? Got::End : Got::Nothing;
      }
    }
    bool more(Clock::time_point deadline) { return fill(deadline) == Got::Data; }
  };

  enum class Body { Ok, TooLarge, Unreadable };

  // Appends up to `n` bytes to `out`, reading as needed.
  static bool take(Reader& in, std::uint64_t n, std::string& out, Clock::time_point deadline) {
    while (n > 0) {
      if (in.available() == 0 && !in.more(deadline)) return false;
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, in.available()));
      out.append(in.view().substr(0, part));
      in.consume(part);
      n -= part;
    }
    return true;
  }

  // One line ending in CRLF (or LF), without its end; none when it is longer than `limit` or does
  // not arrive.
  static std::optional<std::string> line(Reader& in, std::size_t limit, Clock::time_point deadline) {
    std::size_t searched = 0;
    while (true) {
      const auto text = in.view();
      const auto lf = text.find('\n', searched);
      if (lf != std::string_view::npos) {
        const std::size_t length = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
        if (length > limit) return std::nullopt;
        std::string out(text.substr(0, length));
        in.consume(lf + 1);
        return out;
      }
      searched = text.size();
      if (text.size() > limit + 1 || !in.more(deadline)) return std::nullopt;
    }
  }

  Body read_chunked(Reader& in, std::string& body, Clock::time_point deadline) const {
    while (true) {
      const auto size_line = line(in, kMaxChunkLine, deadline);
      if (!size_line) return Body::Unreadable;
      const std::string digits = trim(std::string_view(*size_line).substr(0, size_line->find(';')));
      std::uint64_t size = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return Body::Unreadable;
      if (size == 0) break;
      // Refused before the chunk is read: its declared size alone may be far past the limit.
      if (size > limits.max_body_bytes - body.size()) return Body::TooLarge;
      if (!take(in, size, body, deadline)) return Body::Unreadable;
      const auto end_of_chunk = line(in, 0, deadline);
      if (!end_of_chunk || !end_of_chunk->empty()) return Body::Unreadable;
    }
    // Trailers, until the empty line.
    std::size_t trailer_bytes = 0;
    while (true) {
      const auto trailer = line(in, limits.max_head_bytes, deadline);
      if (!trailer) return Body::Unreadable;
      if (trailer->empty()) return Body::Ok;
      trailer_bytes += trailer->size();
      if (trailer_bytes > limits.max_head_bytes) return Body::Unreadable;
    }
  }

  Body read_to_end(Reader& in, std::string& body, Clock::time_point deadline) const {
    while (true) {
      if (in.available() > limits.max_body_bytes - body.size()) return Body::TooLarge;
      body.append(in.view());
      in.consume(in.available());
      const auto got = in.fill(deadline);
      if (got == Reader::Got::End) return Body::Ok;
      if (got == Reader::Got::Nothing) return Body::Unreadable;
    }
  }

  bool write_all(int fd, std::string_view data) const {
    const auto deadline = Clock::now() + limits.write_time;
    while (!data.empty()) {
      pollfd pfd{fd, POLLOUT, 0};
      const int ready = ::poll(&pfd, 1, remaining_ms(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool respond(int fd, const Request& request, Response response, bool close) const {
    if (routes.finish) routes.finish(request, response);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    if (!response.content_type.empty()) head += "Content-Type: " + response.content_type + "\r\n";
    if (response.status != 204 && response.status >= 200)
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
      head += name + ": " + value + "\r\n";
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    return write_all(fd, head + response.body);
  }

  // Lets the peer read the answer before the connection goes: no more writing, then what it still
  // sends is read and dropped for a moment.
  static void linger(Reader& in) {
    ::shutdown(in.fd, SHUT_WR);
    const auto until = Clock::now() + kLingerTime;
    std::size_t dropped = 0;
    while (dropped < kLingerBytes) {
      in.buffer.clear();
      in.pos = 0;
      if (in.fill(until) != Reader::Got::Data) break;
      dropped += in.buffer.size();
    }
  }

  // The request line and the headers; none when they are broken or do not arrive in time.
  std::optional<Request> read_head(Reader& in, Clock::time_point deadline) const {
    Request request;
    std::size_t head_bytes = 0;
    auto request_line = line(in, limits.max_head_bytes, deadline);
    // A blank line before the request is allowed (RFC 9112 2.2).
    if (request_line && request_line->empty()) request_line = line(in, limits.max_head_bytes, deadline);
    if (!request_line) return std::nullopt;
    head_bytes += request_line->size();
    const auto first_space = request_line->find(' ');
    const auto second_space = request_line->find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return std::nullopt;
    request.method = request_line->substr(0, first_space);
    std::string target = request_line->substr(first_space + 1, second_space - first_space - 1);
    const std::string version = request_line->substr(second_space + 1);
    if (request.method.empty() || target.empty() || !version.starts_with("HTTP/1.")) return std::nullopt;
    request.path = target.substr(0, target.find('?'));
    request.headers.emplace_back(":version", version);
    while (true) {
      if (head_bytes > limits.max_head_bytes) return std::nullopt;
      auto header = line(in, limits.max_head_bytes - head_bytes, deadline);
      if (!header) return std::nullopt;
      if (header->empty()) break;
      head_bytes += header->size() + 2;
      const auto colon = header->find(':');
      if (colon == std::string::npos || colon == 0) return std::nullopt;
      std::string name = header->substr(0, colon);
      tovik_sf_core::ascii_lower_in_place(name);
      request.headers.emplace_back(std::move(name), trim(std::string_view(*header).substr(colon + 1)));
    }
    return request;
  }

  // A body's length from the head: chunked, a declared length, or up to the end of the stream.
  struct Framing {
    bool chunked = false;
    std::optional<std::uint64_t> length;
    bool broken = false;
  };
  static Framing framing(const Request& request) {
    Framing f;
    std::optional<std::string> declared;
    for (const auto& [name, value] : request.headers) {
      if (name == "transfer-encoding") {
        if (has_token(value, "chunked"))
          f.chunked = true;
        else
          f.broken = true;
      } else if (name == "content-length") {
        if (declared && *declared != value) f.broken = true;
        declared = value;
      }
    }
    if (declared && !f.chunked) {
      std::uint64_t n = 0;
      const auto [end, error] = std::from_chars(declared->data(), declared->data() + declared->size(), n);
      if (declared->empty() || error != std::errc() || end != declared->data() + declared->size())
        f.broken = true;
      else
        f.length = n;
    }
    return f;
  }

  void serve(std::uint64_t id, int fd, const std::string& address) {
    Reader in{fd, stop_fd, {}, 0};
    bool first = true;
    while (true) {
      set_awaiting(id, true);
      const auto start = Clock::now();
      const auto deadline = start + limits.request_time;
      if (in.available() == 0) {
        // A kept-alive connection waits a short while for the next request; a stop ends the wait.
        const auto wait = first ? deadline : std::min(deadline, start + limits.keep_alive_idle);
        if (stopping || in.fill(wait, true) != Reader::Got::Data) break;
      }
      first = false;
      auto head = read_head(in, deadline);
      if (!head) {
        // Broken, too long or too slow: answered, and the connection goes.
        Request none;
        none.remote_address = address;
        if (respond(fd, none, routes.body_failed(BodyFault::Unreadable), true)) linger(in);
        break;
      }
      Request& request = *head;
      request.remote_address = address;
      const Framing frame = framing(request);
      const std::string& connection = request.header("connection");
      bool close = has_token(connection, "close") ||
                   (request.header(":version") == "HTTP/1.0" && !has_token(connection, "keep-alive"));
      Response response;
      if (frame.broken) {
        response = routes.body_failed(BodyFault::Unreadable);
        close = true;
      } else if (!routes.wants_body(request)) {
        response = routes.early(request);
        // Its body is not read: the connection cannot go on after it.
        if (frame.chunked || frame.length.value_or(0) > 0) close = true;
      } else {
        Body body = Body::Ok;
        if (frame.length && *frame.length > limits.max_body_bytes) {
          body = Body::TooLarge;
        } else {
          if (has_token(request.header("expect"), "100-continue"))
            write_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
          if (frame.chunked) {
            body = read_chunked(in, request.body, deadline);
          } else if (frame.length) {
            body = take(in, *frame.length, request.body, deadline) ? Body::Ok : Body::Unreadable;
          } else {
            body = read_to_end(in, request.body, deadline);
            close = true;
          }
        }
        if (body != Body::Ok) {
          request.body.clear();
          request.body.shrink_to_fit();
          response = routes.body_failed(body == Body::TooLarge ? BodyFault::TooLarge : BodyFault::Unreadable);
          close = true;
        } else {
          set_awaiting(id, false);
          response = routes.answer(request);
        }
      }
      if (stopping) close = true;
      if (!respond(fd, request, std::move(response), close)) break;
      if (close) {
        set_awaiting(id, true);
        linger(in);
        break;
      }
    }
    leave(id, fd);
  }
};

Server::Server(int listening_fd, Routes routes, Limits limits) : impl_(std::make_shared<Impl>()) {
  impl_->routes = std::move(routes);
  impl_->limits = limits;
  impl_->listen_fd = listening_fd;
  impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  impl_->listener = std::thread([impl = impl_.get()] {
    // Its own name in the log and an alternate stack, so an overflow here still leaves a report.
    process_start::prepare_thread("link-listener");
    impl->listen_loop();
  });
}

Server::~Server() {
  stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  std::unique_lock lock(impl_->mutex);
  impl_->all_closed.wait(lock, [&] { return impl_->threads == 0; });
  lock.unlock();
  ::close(impl_->stop_fd);
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(impl_->stop_fd, &one, sizeof(one));
}

bool Server::ended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->listener_done && impl_->threads == 0;
}

}  // namespace tovik_sf_lib::link::http
