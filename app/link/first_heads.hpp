#pragma once
// Accepted connections whose first request the link's listener reads before anything else: they
// hold no place until it has arrived, so connections that never send one take nobody's room, and
// a first request that proves it comes from a paired session is known before the places are given
// out.
// The bytes are only looked at (peeked), so libmicrohttpd reads them again once it takes the
// connection. Used by the listener thread alone: nothing here takes a lock.

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/link/admission.hpp"
#include "app/link/http_head.hpp"
#include "app/link/limits.hpp"

namespace tovik_sf_lib::link::http {

// Places above `max_waiting` kept for connections that sent nothing yet while heads that came
// fill the set, so a fresh connection is given the time to send its head.
inline constexpr std::size_t head_grace(const Limits& limits) {
  return limits.max_connections;
}

class FirstHeads {
 public:
  using Steady = std::chrono::steady_clock;
  // Bytes of a first request's body looked at for a session id; a longer body is not.
  static constexpr std::size_t kBodyLook = 8 * 1024;

  struct Hooks {
    // The paired session that the first request, its body whole, proves it comes from.
    std::function<std::optional<std::string>(const Request& first)> paired_session;
    // Writes a refusal of a first request to the connection.
    std::function<void(int fd, const HeadFault& fault)> refuse;
    // Answers a first request without a body that needs no place (a preflight), writing the answer
    // to the connection; true when it did.
    std::function<bool(int fd, const Request& head)> answer_at_once;
    // True when a paired session was made from `address`.
    std::function<bool(const std::string& address)> holds_paired;
  };

  FirstHeads(const Limits& limits, Hooks hooks);
  ~FirstHeads();  // closes every connection still here
  FirstHeads(const FirstHeads&) = delete;
  FirstHeads& operator=(const FirstHeads&) = delete;

  // Ready to read when a connection here has moved; -1 when the set could not be made.
  int fd() const { return epoll_fd_; }
  std::size_t size() const { return arrivals_.size(); }
  // Those not yet answered: what `max_waiting` bounds.
  // `lingering_` counts those here whose state is Lingering, each once, so it never passes the size.
  std::size_t waiting() const { return arrivals_.size() - std::min(lingering_, arrivals_.size()); }

  // Takes an accepted connection in and looks at what already came. When full, one gives way and
  // is told so: the one waiting longest whose head has not come, the new one among them; else one
  // whose head came: the one whose body is late the longest (past `first_body_grace`), else one of
  // the address with the most here, the one waiting longest, unless the new one's address holds
  // more; never a paired peer's. A head that came is never pushed out for one that sent nothing.
  // One that sent nothing yet, coming when heads that came fill the set, waits in the heads' grace
  // instead of going at once; its head, when it comes, is judged as a newcomer's. Connections of an
  // address holding a paired session (as many as one address may hold) give way only to a paired
  // peer's or to one of such an address, and to those only once no other may.
  void add(Waiting accepted);
  // Looks at the connections that moved since last time.
  void read();
  // Refuses the first requests that did not arrive in time, closes connections whose peer left
  // before sending theirs, those that waited too long for a place, and refused ones done lingering.
  void sweep(Steady::time_point now);

  // The connections whose first request arrived and passed, in the order they came; with
  // `paired` set where it proved a paired session's, as many of one session as one address may hold.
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
    bool head_read = false;        // whole, its body still coming
    Steady::time_point head_at{};  // when its head had come, its body not
    // How many are here from its address: its entry of `per_address_`, kept as they come and go,
    // so that ranking them looks nothing up.
    std::size_t* here = nullptr;
  };
  using Arrivals = std::unordered_map<int, Arrival>;
  void look(Arrival& a);
  void make_room(int newcomer);
  // Of an address holding a paired session, and within what one address may hold.
  bool sheltered(const Arrival& a) const;
  void refuse(Arrival& a, const HeadFault& fault);
  void linger(Arrival& a);
  void close(Arrivals::iterator it);
  // Its counts go: it is closed or taken.
  void leave(const Arrival& a);

  Limits limits_;
  Hooks hooks_;
  int epoll_fd_ = -1;
  Arrivals arrivals_;  // by descriptor
  std::size_t lingering_ = 0;
  // Entries stay where they are while others come and go, so each arrival points at its own.
  std::unordered_map<std::string, std::size_t> per_address_;
  // Ready connections proven to be of a paired session, by its id.
  std::unordered_map<std::string, std::size_t> per_session_;
  std::string scratch_;
};

}  // namespace tovik_sf_lib::link::http
