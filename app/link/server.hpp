#pragma once
// The link server: GET /link/info, POST /link/hello and POST /link/rpc on one listener, CORS headers
// on every answer, bodies of at most 1 MiB, and the connection limits of link/http.hpp.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_context.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/link/http.hpp"
#include "app/link/sessions.hpp"

namespace tovik_sf_core::clock {
class Clock;
}

namespace tovik_sf_lib::link::server {

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Connections the system holds for the listener before it takes them: a burst from a thousand
// machines at once fits, so a paired peer's connection is not dropped and retried a second later.
// The system cuts it to its own most (net.core.somaxconn).
inline constexpr int kListenBacklog = 4096;

struct StartOptions {
  dispatch::CommandContext context;  // what the calls run with
  std::string code;                  // as stored; normalised at every handshake
  std::uint16_t port = 0;            // 0: the system picks one
  std::string bind_address = "0.0.0.0";
  tovik_sf_core::clock::Clock* clock = nullptr;  // the system's when null
  std::vector<dispatch::CommandEntry> table;     // the built-in commands when empty
  http::Limits limits;                           // its body limit is always kMaxBodyBytes
};

// One server run. Dropping it stops the run and waits for it to end.
class Run {
 public:
  virtual ~Run() = default;
  virtual std::uint16_t port() const = 0;
  // Closes the listener and returns at once; open connections finish their request.
  virtual void stop() = 0;
  // Whether the run has ended (after stop, once its connections closed).
  virtual bool ended() const = 0;
};

// Binds the listener (SO_REUSEADDR, backlog kListenBacklog) and starts serving, or "could not listen on port
// {}: {}" / "the listener has no address: {}".
std::expected<std::unique_ptr<Run>, std::string> start(StartOptions options);

}  // namespace tovik_sf_lib::link::server
