#pragma once
// Which connections the link's listener keeps: a bounded number of places per peer address and in
// all, the least useful connection evicted when a newcomer needs its place, and a paired peer's
// connection placed before any other. A connection asks for a place only once its first request
// has arrived (see first_heads.hpp). Not locked itself: the listener's lock is held around every
// call.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/link/limits.hpp"

struct MHD_Connection;

namespace tovik_sf_lib::link::http {

// Where a connection stands; the order is the order of eviction within an address.
enum class Phase {
  Parked,     // an answer waits for its time
  Lingering,  // refused mid-body, the answer written, closing soon
  Idle,       // waiting for a request's head
  Receiving,  // the head arrived, the body is arriving
  Answering,  // the answer is being written
  Working,    // a proven request's command runs on a worker; never evicted
};

// How long a refused connection stays open without being read, so the peer reads the answer
// before the connection goes (a close with unread bytes sends a reset), and how much it may send
// meanwhile.
inline constexpr auto kLingerTime = std::chrono::milliseconds(1'000);
inline constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
// How long a connection whose first request has come waits for a place before it is closed.
inline constexpr auto kWaitForPlace = std::chrono::seconds(2);
// Why a connection has no place, when no limit of its own address is why.
inline constexpr std::string_view kNoPlace = "every place on this link is taken; try again in a moment";

// The peer closed its end (or the connection failed) before sending anything more.
bool peer_gone(int fd);
// Reads and drops what a lingering connection sent; true once its peer is done or it sent too much.
bool drain(int fd, std::size_t& drained);

// One connection with a place, from its admission until libmicrohttpd has closed it.
struct Conn {
  using Steady = std::chrono::steady_clock;
  int fd = -1;
  std::string address;
  MHD_Connection* mhd = nullptr;  // once libmicrohttpd took it over
  Phase phase = Phase::Idle;
  Steady::time_point admitted{};
  Steady::time_point awaited{};  // since when a request is awaited (or, parked, since when)
  Steady::time_point answered{};
  bool first = true;
  bool proven = false;
  // Its first request proved a paired session's: only another such one takes its place.
  bool paired = false;
  std::string session{};  // the id of that session
  // Its address holds a paired session: an address that holds none does not take its place.
  bool of_paired_address = false;
  bool evicted = false;
  bool holds = false;  // counts in `held`: neither evicted nor proven
  bool suspended = false;
  std::size_t drained = 0;  // bytes read and dropped while lingering
};

// An accepted connection waiting for a place.
struct Waiting {
  int fd = -1;
  std::string address;
  sockaddr_storage peer{};
  socklen_t size = 0;
  std::chrono::steady_clock::time_point since{};
  // Its first request, its body whole, proved it comes from a paired session: `session`.
  bool paired = false;
  std::string session{};
  // Its address holds a paired session: it is not pushed out for connections of addresses that
  // hold none.
  bool of_paired_address = false;
};

class Admission {
 public:
  using Steady = std::chrono::steady_clock;
  using Connections = std::unordered_map<int, std::shared_ptr<Conn>>;
  enum class Result { Admitted, Refused, NoRoomYet };

  // A connection this young with its first request unread, or with its request under way, is
  // spared: only slow ones lose their place to a newcomer. When every place is spared, a newcomer
  // waits for one instead of taking it; a paired peer's connection takes one anyway.
  static constexpr auto kGrace = std::chrono::milliseconds(300);

  explicit Admission(const Limits& limits) : limits_(limits) {}

  // Every connection from its admission until it is forgotten, by descriptor.
  Connections connections;
  // Tells the peer of a parked connection pushed out for a newcomer, its request come and its
  // answer not yet given, that there was no place (at its address's limit when `own_address`),
  // before the connection goes. libmicrohttpd leaves a parked connection alone, so this may write
  // to it. Called under the listener's lock.
  std::function<void(int fd, bool own_address)> tell_pushed_out;

  std::size_t held_by(const std::string& address) const;
  std::size_t held_total() const { return held_total_; }
  // The connection no longer holds a place (evicted or proven).
  void release_place(Conn& c);
  void forget(Connections::iterator it);
  // Makes a connection go: a parked one is resumed (its request then ends without an answer), any
  // other is shut down, which libmicrohttpd sees as the peer's close. Resumes are returned, to be
  // made once the lock is let go.
  void evict(Conn& c, std::vector<MHD_Connection*>& resume);

  // Gives places to connections whose first request has come, `waiting` in the order they came,
  // and says for each what became of it. Paired peers' connections go first and always get one
  // (as many of one session as one address may hold; the rest are placed as anyone's): at a
  // limit, an unproven connection goes instead, spared or not. Then the others, of the
  // address holding the fewest places first, so a flood from many addresses queues behind a peer
  // holding none: at its address's limit one takes the place of one of its own address or is
  // refused; at the total limit it takes one of the address holding the most places, parked ones
  // first, then idle ones, the longest waiting first, or waits when none may go. A connection of an
  // address holding a paired session gives way only to a paired peer's or to one of such an
  // address. A parked one pushed out is told so; an idle one has no request to answer.
  std::vector<Result> admit_ready(const std::vector<Waiting>& waiting, std::vector<MHD_Connection*>& resume);

 private:
  static bool spared(const Conn& c, Steady::time_point now);
  // The connections that may be evicted, looked at once per admission pass: whether one is
  // spared takes a look at its socket.
  std::vector<Conn*> evictable(Steady::time_point now);
  Result admit(const Waiting& w, std::vector<Conn*>& candidates, std::vector<MHD_Connection*>& resume);
  // The connection of `candidates` to go for `w`: of its address only when `own_only`, else of
  // the address holding the most places; parked ones first, then idle ones; one of an address
  // holding a paired session only for a paired peer or one of such an address.
  Conn* pick(const std::vector<Conn*>& candidates, const Waiting& w, bool own_only) const;

  Limits limits_;
  // Places held, per address and in all: connections neither evicted nor proven. Kept as they
  // change, since the listener looks at them for every connection it takes in.
  std::unordered_map<std::string, std::size_t> held_;
  std::size_t held_total_ = 0;
  // Places held by proven connections of a paired session, by its id: as many count as paired as
  // one address may hold, so a call seen on the network and sent again cannot push out everyone.
  std::unordered_map<std::string, std::size_t> paired_held_;
};

}  // namespace tovik_sf_lib::link::http
