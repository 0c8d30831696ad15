#pragma once
// Which connections the link's listener keeps: a bounded number of places per peer address and in
// all, the least useful connection evicted when a newcomer needs its place, and a queue of accepted
// connections waiting for one while every place is spared. Not locked itself: the listener's lock
// is held around every call.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/link/http.hpp"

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

// The peer closed its end (or the connection failed) before sending anything more.
bool peer_gone(int fd);

// One accepted connection, from admission until libmicrohttpd has closed it.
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
  bool evicted = false;
  bool holds = false;  // counts in `held`: neither evicted nor proven
  // Ours until its first head has arrived whole and passed the head rules; libmicrohttpd's then.
  bool first_head = true;
  sockaddr_storage peer{};
  socklen_t peer_size = 0;
  Steady::time_point handed{};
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
};

class Admission {
 public:
  using Steady = std::chrono::steady_clock;
  using Connections = std::unordered_map<int, std::shared_ptr<Conn>>;

  // A connection this young awaiting its first head, or with its request under way, is spared: a
  // real peer sends its head at once, and only slow ones lose their place to a newcomer. When
  // every place is spared, a newcomer waits for one instead of taking it.
  static constexpr auto kGrace = std::chrono::milliseconds(300);
  // How long an accepted connection waits for a place before it is closed.
  static constexpr auto kWaitForPlace = std::chrono::seconds(2);

  explicit Admission(const Limits& limits) : limits_(limits) {}

  // Every connection from its admission until it is forgotten, by descriptor.
  Connections connections;

  std::size_t held_by(const std::string& address) const;
  std::size_t held_total() const { return held_total_; }
  // The connection no longer holds a place (evicted or proven).
  void release_place(Conn& c);
  void forget(Connections::iterator it);
  // Makes a connection go: a parked one is resumed (its request then ends without an answer), any
  // other is shut down, which libmicrohttpd sees as the peer's close. Resumes are returned, to be
  // made once the lock is let go.
  void evict(Conn& c, std::vector<MHD_Connection*>& resume);
  // Closes the connections evicted before libmicrohttpd took them: they are ours to close.
  void reap();

  // Puts an accepted connection in the queue for a place. A full queue gives up the newest of the
  // address holding or awaiting the most places when that is more than the new one's address
  // holds or awaits, else the new one goes.
  void wait_for_place(Waiting accepted);
  // Admits waiting connections while there is room: the one of the address holding the fewest
  // places first, so a flood from many addresses queues behind a peer holding none; then the one
  // waiting longest. The admitted ones are returned to be handed over; once `stopping`, every
  // waiting one is closed.
  std::vector<Waiting> admit_waiting(std::vector<MHD_Connection*>& resume, bool stopping);
  bool anyone_waiting() const { return !waiting_.empty(); }
  // Closes every waiting connection.
  void close_waiting();

 private:
  enum class Result { Admitted, Refused, NoRoomYet };
  static bool spared(const Conn& c, Steady::time_point now);
  // The connections that may be evicted, looked at once per admission pass: whether one is
  // spared takes a look at its socket.
  std::vector<Conn*> evictable(Steady::time_point now);
  // Takes a new connection in, making room when full by evicting one of `candidates`. At its
  // address's limit it takes the place of one of its own address, or is refused. At the total
  // limit it takes one of the address holding the most places, parked ones first, then idle ones,
  // the longest waiting first; when there is none it waits.
  Result admit(const Waiting& w, std::vector<Conn*>& candidates, std::vector<MHD_Connection*>& resume);
  std::size_t max_waiting() const { return 4 * limits_.max_connections; }
  void drop_waiting(std::vector<Waiting>::iterator it, bool close);

  Limits limits_;
  // Places held, per address and in all: connections neither evicted nor proven. Kept as they
  // change, since the listener looks at them for every connection it takes in.
  std::unordered_map<std::string, std::size_t> held_;
  std::size_t held_total_ = 0;
  std::vector<Waiting> waiting_;  // accepted, in the order they came
  std::unordered_map<std::string, std::size_t> waiting_per_address_;
};

}  // namespace tovik_sf_lib::link::http
