#pragma once
// The link server's limits: what the listener, the places and the first requests are held to. A
// header of its own, so the pieces the server is made of include it, and the server them.

#include <chrono>
#include <cstddef>

namespace tovik_sf_lib::link::http {

struct Limits {
  std::size_t max_body_bytes = 1024 * 1024;
  std::size_t max_head_bytes = 16 * 1024;
  // From the moment a request is awaited until its last body byte.
  std::chrono::milliseconds request_time{10'000};
  // How long a kept-alive connection waits for the next request's head.
  std::chrono::milliseconds keep_alive_idle{1'000};
  std::chrono::milliseconds write_time{5'000};
  // How long a connection's first request may take to bring its body once its head has come
  // before that head is the first to give way to a newcomer. Well under `request_time`: a head
  // that holds its body back holds a place that a phone needs, yet a second covers a body sent
  // apart from its head and resent twice on a lossy Wi-Fi (200 ms, then 400 ms).
  std::chrono::milliseconds first_body_grace{1'000};
  // Connections that have not proven to come from a paired peer; proven ones have a reserve of
  // their own on top, so a paired peer always finds room.
  std::size_t max_connections = 64;
  std::size_t max_connections_per_address = 8;
};

// Connections of proven peers beyond `max_connections` (and beyond the per-address limit).
inline constexpr std::size_t kProvenReserve = 16;

// Every descriptor the server holds, from its admission until libmicrohttpd has closed it: the
// connections within the limits, the proven reserve, and as many again evicted and not yet closed.
// At the cap the listener accepts nothing until one closes. Besides, up to 4 x `max_connections`
// accepted connections wait for their first request, or for a place once it came (5 x while heads
// that came fill the set and fresh ones are given time for theirs), and as many again linger after
// their refusal. libmicrohttpd's own limits lie far above and are never reached:
// 0.9.75 keeps a lock when its count meets its limit, and its thread then waits on itself for good.
inline constexpr std::size_t descriptor_cap(const Limits& limits) {
  return 2 * limits.max_connections + kProvenReserve;
}

// Accepted connections awaiting their first request or a place, at most.
inline constexpr std::size_t max_waiting(const Limits& limits) {
  return 4 * limits.max_connections;
}

// How long a connection told there is no place may wait before it tries again.
inline constexpr int kRetryAfterSeconds = 1;

}  // namespace tovik_sf_lib::link::http
