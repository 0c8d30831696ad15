#pragma once
// Hostile loads on a link server over loopback, shared by the hostile-peer tests and the link's
// lock-out benchmark: machines on the local network are played by source addresses 127.0.0.2 and up.
//   - `LockoutAttack`: from each address, kept-alive connections up to the per-address limit, each
//     pipelining sealed garbage under a half-open session of its own, so every call sits in the
//     wrong-code wait; a closed connection is opened again at once.
//   - `HelloFlood`: hellos at a steady rate, spread over addresses, never confirmed.
// Both run on threads of their own until stopped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/link/crypto.hpp"
#include "core/base64.hpp"
#include "tests/support/link_peer.hpp"

namespace tovik_sf_test::link_attack {

// The loopback address of machine `n` (1 is 127.0.0.1): the whole of 127.0.0.0/8 is loopback, so
// up to some sixteen million machines, as an IPv6 prefix gives one host.
inline std::string machine_address(int n) {
  return "127." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "." +
         std::to_string(n & 255);
}

// A connected TCP socket from `from` to 127.0.0.1:port, or -1.
inline int connect_from(const std::string& from, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Until one of `fds` has something to read or was closed, at most `guard` long.
inline void wait_for_any(const std::vector<int>& fds, std::chrono::milliseconds guard) {
  std::vector<pollfd> polled;
  for (const int fd : fds)
    if (fd >= 0) polled.push_back({fd, POLLIN | POLLRDHUP, 0});
  if (polled.size() < fds.size()) return;
  ::poll(polled.data(), polled.size(), static_cast<int>(guard.count()));
}

inline bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Everything until the server closes, at most `guard` long.
inline std::string read_until_closed(int fd, std::chrono::milliseconds guard = std::chrono::seconds(10)) {
  std::string out;
  char buffer[4096];
  const auto until = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < until) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

inline std::string post(std::string_view path, const std::string& body, bool keep_alive) {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         (keep_alive ? "" : "Connection: close\r\n") + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A hello body with a fresh key: the handshake is real, the session is never confirmed.
inline std::string hello_body() {
  namespace b64 = tovik_sf_core::base64;
  return nlohmann::json{{"v", 1},
                        {"cpub", b64::encode(tovik_sf_lib::link::crypto::KeyPair::generate().public_key())},
                        {"cnonce", b64::encode(std::string(16, 'n'))}}
      .dump();
}

// One hello from `from` on a connection of its own: the HTTP status and the session id on 200.
inline std::pair<int, std::string> hello_from(const std::string& from, std::uint16_t port) {
  const int fd = connect_from(from, port);
  if (fd < 0) return {0, ""};
  send_all(fd, post("/link/hello", hello_body(), false));
  const std::string answer = read_until_closed(fd);
  ::close(fd);
  const int status =
      answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : 0;
  if (status != 200) return {status, ""};
  const auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  return {status, body.is_object() && body.contains("sid") ? body["sid"].get<std::string>() : ""};
}

// One thread a machine (machine `first` ...), each running `run(from)` until stopped; or, with
// `start_shared`, at most `threads` threads, each running `run(froms)` for its share of them.
class MachineThreads {
 public:
  ~MachineThreads() { stop(); }
  template <typename Run>
  void start(int addresses, int first, Run run) {
    for (int a = 0; a < addresses; ++a)
      threads_.emplace_back([run, from = machine_address(first + a)] { run(from); });
  }
  template <typename Run>
  void start_shared(int addresses, int first, int threads, Run run) {
    threads = std::max(1, std::min(threads, addresses));
    for (int t = 0; t < threads; ++t) {
      std::vector<std::string> froms;
      for (int a = t; a < addresses; a += threads)
        froms.push_back(machine_address(first + a));
      threads_.emplace_back([run, froms = std::move(froms)] { run(froms); });
    }
  }
  void stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  bool stopping() const { return stop_; }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> threads_;
};

class LockoutAttack {
 public:
  // `addresses` machines (127.0.0.2 ...) with `per_address` connections each, under a session of
  // their own or, when not `known_session`, under an id the server never issued.
  LockoutAttack(std::uint16_t port, int addresses, int per_address, bool known_session = true) {
    machines_.start(addresses, 2, [this, port, per_address, known_session](const std::string& from) {
      run(port, from, per_address, known_session);
    });
  }
  ~LockoutAttack() { stop(); }
  void stop() { machines_.stop(); }
  // Connections the attack opened, and the garbage calls it sent.
  long connections() const { return connections_; }
  long calls() const { return calls_; }

 private:
  void run(std::uint16_t port, const std::string& from, int per_address, bool known_session) {
    namespace b64 = tovik_sf_core::base64;
    std::string sid = known_session ? "" : b64::encode(std::string(16, 'x'));
    std::vector<int> fds(static_cast<std::size_t>(per_address), -1);
    while (!machines_.stopping()) {
      if (sid.empty()) sid = hello_from(from, port).second;
      for (int& fd : fds) {
        if (fd >= 0) {
          // Answers are read and dropped; a closed connection is opened again.
          char buffer[8192];
          ssize_t got = 0;
          while ((got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) {
          }
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ::close(fd);
            fd = -1;
          }
        }
        if (fd < 0 && !machines_.stopping()) {
          fd = connect_from(from, port);
          if (fd < 0) continue;
          ++connections_;
          // Sixty-four bytes that open under no key, several calls deep in the pipe.
          std::string pipelined;
          for (int i = 0; i < 8; ++i) {
            const std::string data = b64::encode(std::string(64, static_cast<char>('a' + i)));
            pipelined +=
                post("/link/rpc", nlohmann::json{{"sid", sid}, {"ctr", i}, {"data", data}}.dump(), true);
          }
          if (!send_all(fd, pipelined)) {
            ::close(fd);
            fd = -1;
            continue;
          }
          calls_ += 8;
        }
      }
      // Until the server answers or closes one; a closed one is opened again at once.
      wait_for_any(fds, std::chrono::milliseconds(100));
    }
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }

  std::atomic<long> connections_ = 0;
  std::atomic<long> calls_ = 0;
  MachineThreads machines_;  // last: its threads stop before the members they use go
};

// Connections from `addresses` machines (machine `first` ...), `per_address` each, doing one thing
// over and over at full speed; a connection the server closes is opened again at once. The
// machines share up to `threads` threads.
//   - Idle: connect and send nothing.
//   - Get: one kept-alive GET /link/info, then nothing more.
//   - Churn: connect and close at once.
//   - SlowHead / SlowBody: a head, or a rpc body declared 4 KiB, one byte every 100 ms.
//   - Bodiless: a rpc head declaring a body of 4 KiB, and nothing more.
//   - NamingSession: a rpc head declaring 4 KiB and the start of a body naming `sid` (a paired
//     session's, seen on the network), `{"sid":"<sid>","ctr":`, then a digit every 200 ms.
class ConnectionLoad {
 public:
  enum class Kind { Idle, Get, Churn, SlowHead, SlowBody, Bodiless, NamingSession };
  ConnectionLoad(std::uint16_t port, Kind kind, int addresses, int per_address, int first_address = 2,
                 int threads = 32, std::string sid = {}) {
    machines_.start_shared(addresses, first_address, threads,
                           [this, port, kind, per_address, sid](const std::vector<std::string>& froms) {
                             run(port, kind, froms, per_address, sid);
                           });
  }
  ~ConnectionLoad() { stop(); }
  void stop() { machines_.stop(); }
  long connections() const { return connections_; }

 private:
  void run(std::uint16_t port, Kind kind, const std::vector<std::string>& froms, int per_address,
           const std::string& sid) {
    const std::string get = "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string head =
        "POST /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string body_head = head + "Content-Length: 4096\r\n\r\n";
    struct Slot {
      std::string from;
      int fd = -1;
      std::size_t sent = 0;
    };
    std::vector<Slot> slots;
    for (const std::string& from : froms)
      for (int i = 0; i < per_address; ++i)
        slots.push_back({from});
    const std::string naming = body_head + R"({"sid":")" + sid + R"(","ctr":)";
    const auto trickle_every = std::chrono::milliseconds(kind == Kind::NamingSession ? 200 : 100);
    auto next_trickle = std::chrono::steady_clock::now() + trickle_every;
    std::vector<pollfd> polled;
    while (!machines_.stopping()) {
      for (Slot& slot : slots) {
        if (slot.fd >= 0 || machines_.stopping()) continue;
        slot.fd = connect_from(slot.from, port);
        if (slot.fd < 0) continue;
        ++connections_;
        slot.sent = 0;
        if (kind == Kind::Get) send_all(slot.fd, get);
        if (kind == Kind::SlowBody || kind == Kind::Bodiless) send_all(slot.fd, body_head);
        if (kind == Kind::NamingSession) send_all(slot.fd, naming);
        if (kind == Kind::Churn) {
          ::close(slot.fd);
          slot.fd = -1;
        }
      }
      if (kind == Kind::Churn) continue;
      // Until the server answers or closes one, or the next byte of a slow one is due.
      polled.clear();
      for (const Slot& slot : slots)
        polled.push_back({slot.fd, POLLIN | POLLRDHUP, 0});
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          next_trickle - std::chrono::steady_clock::now());
      ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(0, wait.count())));
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (polled[i].fd < 0 || polled[i].revents == 0) continue;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(slots[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) {
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          ::close(slots[i].fd);
          slots[i].fd = -1;
        }
      }
      if (std::chrono::steady_clock::now() < next_trickle) continue;
      next_trickle += trickle_every;
      for (Slot& slot : slots) {
        if (slot.fd < 0) continue;
        if (kind == Kind::SlowHead) {
          const char byte = head[slot.sent++ % head.size()];
          ::send(slot.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (kind == Kind::SlowBody && slot.sent++ < 4000)
          ::send(slot.fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (kind == Kind::NamingSession && slot.sent++ < 4000)
          ::send(slot.fd, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    for (const Slot& slot : slots)
      if (slot.fd >= 0) ::close(slot.fd);
  }

  std::atomic<long> connections_ = 0;
  MachineThreads machines_;  // last: its threads stop before the members they use go
};

class HelloFlood {
 public:
  // `per_second` hellos a second (0: as fast as the server answers) on each of `threads` threads,
  // from `addresses` machines in turn, starting at machine `first_address`.
  HelloFlood(std::uint16_t port, int per_second, int addresses, int first_address = 2, int threads = 1) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([this, port, per_second, addresses, first_address] {
        const auto step = std::chrono::microseconds(per_second > 0 ? 1'000'000 / per_second : 0);
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
          const int i = next_++;
          const auto [status, sid] = hello_from(machine_address(first_address + i % addresses), port);
          ++(status == 200 ? accepted_ : refused_);
          if (per_second == 0) continue;
          next += step;
          std::this_thread::sleep_until(next);
        }
      });
  }
  ~HelloFlood() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  long accepted() const { return accepted_; }
  long refused() const { return refused_; }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<int> next_ = 0;
  std::atomic<long> accepted_ = 0;
  std::atomic<long> refused_ = 0;
  std::vector<std::thread> threads_;
};

// What a paired peer and newcomers got while a load ran.
struct PeerFigures {
  long calls = 0;
  long answered = 0;          // with 200
  long answered_in_time = 0;  // with 200 within a second
  long pairings = 0;
  long paired = 0;  // hello and first call both 200
  // Hellos refused 429: past 64 pairings the table is full of paired sessions, which never give way.
  long table_full = 0;
  // Hellos refused 429 because every half-open place was younger than its grace.
  long all_young = 0;
  // What went wrong, by step and status (0: no answer at all), and the slowest call.
  std::map<std::string, long> failures;
  // The refusals among them, by step, status and the `error` sentence the server gave.
  std::map<std::string, long> refusals;
  std::chrono::milliseconds slowest{0};
  // Calls and those answered in time (within a second plus the gap), by the gap in milliseconds:
  // between head and body, or between the connection and the call's first bytes.
  std::map<long, std::pair<long, long>> by_gap;
};

// How the paired peer sends its calls and how many devices pair together.
struct Shapes {
  // The head first and the body this much later, call after call in turn; none: as one write.
  std::vector<std::chrono::milliseconds> gaps;
  // Instead: the whole call written this much after its connection was made, call after call in turn.
  std::vector<std::chrono::milliseconds> late;
  // A browser's preflight on a connection of its own before each call.
  bool preflight = false;
  // Devices that pair from the newcomers' address at once, each hello before any first call.
  int devices = 1;
  // Each newcomer from a machine of its own never seen before, machine `newcomers_from` on; 0:
  // every one from 127.0.0.1.
  int newcomers_from = 0;
};

// How many calls and pairings a test needs to judge: they go on past the length until made, since
// a loaded machine fits fewer into it.
struct AtLeast {
  long calls = 0;
  long pairings = 0;
};

// For `length`: `peer` (paired already) calls "get_characters" every 200 ms, and a new peer with
// `code` pairs once a second, taking `newcomer_pause` between its hello and its first call (a phone
// on a slow network). Connections of their own each time, from 127.0.0.1.
inline PeerFigures serve_during(std::uint16_t port, const std::string& code, LinkPeer& peer,
                                std::chrono::milliseconds length,
                                std::chrono::milliseconds newcomer_pause = std::chrono::milliseconds(0),
                                AtLeast at_least = {}, const Shapes& shapes = {}) {
  PeerFigures figures;
  // Both the newcomers' thread and this one count.
  std::mutex refusals_mutex;
  const auto fail = [&](const std::string& what) {
    std::lock_guard lock(refusals_mutex);
    ++figures.failures[what];
  };
  const auto refused = [&](const std::string& step, const LinkReply& reply) {
    if (reply.status == 0 || reply.status == 200) return;
    const auto body = reply.json();
    std::lock_guard lock(refusals_mutex);
    ++figures.refusals[step + " " + std::to_string(reply.status) + ": " +
                       (body.is_object() && body.contains("error") && body["error"].is_string()
                            ? body["error"].get<std::string>()
                            : std::string("(no sentence)"))];
  };
  const auto end = std::chrono::steady_clock::now() + length;
  std::thread newcomers([&] {
    auto next = std::chrono::steady_clock::now();
    int machine = shapes.newcomers_from;
    while (std::chrono::steady_clock::now() < end || figures.pairings < at_least.pairings) {
      std::vector<std::unique_ptr<LinkPeer>> said_hello;
      if (shapes.newcomers_from > 0) ++machine;
      for (int device = 0; device < std::max(1, shapes.devices); ++device) {
        auto newcomer = std::make_unique<LinkPeer>(port);
        if (shapes.newcomers_from > 0) newcomer->send_from(machine_address(machine));
        ++figures.pairings;
        const auto said = newcomer->hello(code);
        const int hello = said.status;
        const bool all_paired = said.body.find("paired device") != std::string::npos;
        figures.table_full += hello == 429 && all_paired;
        figures.all_young += hello == 429 && !all_paired;
        if (hello == 200)
          said_hello.push_back(std::move(newcomer));
        else if (hello != 429)
          fail("hello " + std::to_string(hello));
        if (hello != 429) refused("hello", said);
      }
      if (!said_hello.empty()) std::this_thread::sleep_for(newcomer_pause);
      for (const auto& newcomer : said_hello) {
        const auto first_reply = newcomer->call("get_characters");
        refused("first call", first_reply);
        const int first = first_reply.status;
        if (first == 200)
          ++figures.paired;
        else
          fail("first call " + std::to_string(first));
      }
      next += std::chrono::seconds(1);
      // A pause of a second or more puts the next one right behind.
      next = std::max(next, std::chrono::steady_clock::now());
      std::this_thread::sleep_until(next);
    }
  });
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end || figures.calls < at_least.calls) {
    const auto turn = [&](const std::vector<std::chrono::milliseconds>& in_turn) {
      return in_turn.empty() ? std::chrono::milliseconds(0)
                             : in_turn[static_cast<std::size_t>(figures.calls) % in_turn.size()];
    };
    const auto late = turn(shapes.late);
    const auto gap = shapes.late.empty() ? turn(shapes.gaps) : late;
    const auto start = std::chrono::steady_clock::now();
    const auto reply =
        shapes.gaps.empty() && shapes.late.empty() && !shapes.preflight
            ? peer.call("get_characters")
            : peer.call_shaped("get_characters", shapes.late.empty() ? gap : std::chrono::milliseconds(0),
                               shapes.preflight, late);
    refused("call", reply);
    const int status = reply.status;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const bool ok = status == 200;
    const bool in_time = ok && took <= std::chrono::seconds(1) + gap;
    auto& of_gap = figures.by_gap[gap.count()];
    ++of_gap.first;
    of_gap.second += in_time;
    if (!in_time) fail(ok ? "call late" : "call " + std::to_string(status));
    figures.slowest = std::max(figures.slowest, took);
    ++figures.calls;
    figures.answered += ok;
    figures.answered_in_time += in_time;
    next += std::chrono::milliseconds(200);
    std::this_thread::sleep_until(next);
  }
  newcomers.join();
  return figures;
}

}  // namespace tovik_sf_test::link_attack
