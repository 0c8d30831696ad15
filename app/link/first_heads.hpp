#pragma once
// Accepted connections whose first request the link's listener reads before anything else: they
// hold no place until it has arrived, so connections that never send one take nobody's room, and
// a first request that carries a paired session's id is known before the places are given out.
// The bytes are only looked at (peeked), so libmicrohttpd reads them again once it takes the
// connection. Used by the listener thread alone: nothing here takes a lock.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/link/admission.hpp"
#include "app/link/http.hpp"

namespace tovik_sf_lib::link::http {

class FirstHeads {
 public:
  using Steady = std::chrono::steady_clock;
  // Bytes of a first request's body looked at for a session id; a longer body is not.
  static constexpr std::size_t kBodyLook = 8 * 1024;

  struct Hooks {
    // True when the whole first request (head and body) carries a paired session's id.
    std::function<bool(const Request& first)> from_paired_peer;
    // Writes a refusal of a first request to the connection.
    std::function<void(int fd, const HeadFault& fault)> refuse;
  };

  FirstHeads(const Limits& limits, Hooks hooks);
  ~FirstHeads();  // closes every connection still here
  FirstHeads(const FirstHeads&) = delete;
  FirstHeads& operator=(const FirstHeads&) = delete;

  // Ready to read when a connection here has moved; -1 when the set could not be made.
  int fd() const { return epoll_fd_; }
  std::size_t size() const { return arrivals_.size(); }

  // Takes an accepted connection in and looks at what already came. When full, one gives way: a
  // refused one, else the one waiting longest for its whole first request; else one of the
  // address with the most here, when that is more than the new one's.
  void add(Waiting accepted);
  // Looks at the connections that moved since last time.
  void read();
  // Refuses the first requests that did not arrive in time, closes connections whose peer left
  // before sending theirs, those that waited too long for a place, and refused ones done lingering.
  void sweep(Steady::time_point now);

  // The connections whose first request arrived and passed, in the order they came; with
  // `paired` set where it carries a paired session's id.
  std::vector<Waiting> ready() const;
  // The connection goes to its place: it leaves this set without being closed.
  void take(int fd);
  // The connection is refused: answered with `fault`, it lingers a moment and is closed.
  void refuse(int fd, const HeadFault& fault);

 private:
  enum class State { Awaited, Ready, Lingering };
  struct Arrival {
    Waiting waiting;
    State state = State::Awaited;
    Steady::time_point moved{};  // when it became ready, or began lingering
    std::size_t drained = 0;
    bool head_read = false;  // whole, its body still coming
  };
  void look(Arrival& a);
  void refuse(Arrival& a, const HeadFault& fault);
  void linger(Arrival& a);
  void close(std::unordered_map<int, Arrival>::iterator it);
  std::size_t here_from(const std::string& address) const;

  Limits limits_;
  Hooks hooks_;
  int epoll_fd_ = -1;
  std::unordered_map<int, Arrival> arrivals_;  // by descriptor
  std::unordered_map<std::string, std::size_t> per_address_;
  std::string scratch_;
};

}  // namespace tovik_sf_lib::link::http
