#pragma once
// The link server's session table: one entry per handshake, keyed by its session id, with the
// keys of both directions, the call window and the idle purge.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/link/crypto.hpp"

namespace tovik_sf_lib::link {

// The last 64 request counters: each is accepted once, and a call may arrive after up to 63 later
// ones of its session.
class CallWindow {
 public:
  // True when `counter` is new and recorded now.
  bool accept(std::uint64_t counter);
  // Whether `accept` would take `counter`; records nothing.
  bool fresh(std::uint64_t counter) const;
  std::optional<std::uint64_t> last() const { return last_; }

 private:
  std::optional<std::uint64_t> last_;
  std::uint64_t seen_ = 0;  // bit d: counter last_ - d was accepted
};

struct LinkSession {
  crypto::Secret client_proof;  // whoever holds it may confirm the session
  std::string server_proof;
  crypto::Direction seal;  // server to client
  std::uint64_t next_ctr = 0;
  crypto::Direction open;  // client to server
  CallWindow window;
  bool confirmed = false;
  std::chrono::steady_clock::time_point last_use{};
  std::string peer;         // the address the hello came from
  std::uint64_t order = 0;  // of insertion: tells apart sessions of the same instant
};

class SessionTable {
 public:
  static constexpr std::size_t kMaxSessions = 64;
  static constexpr std::chrono::seconds kUnconfirmedIdle{60};
  static constexpr std::chrono::seconds kConfirmedIdle{86'400};

  // Addresses whose hello rate is remembered, at most, and over how long it fades.
  static constexpr std::size_t kMaxTrackedAddresses = 4096;
  static constexpr double kHelloRateSeconds = 60;
  // A half-open session this young is given up only when every other one is as young: a newcomer
  // takes a moment between its hello and its first call.
  static constexpr std::chrono::seconds kHalfOpenGrace{2};
  // An address refused because every half-open place was young is remembered this long, at most
  // this many: trying again, it is the one to take the place of an address that never tried
  // twice (a flood rotating through many addresses says hello once from each).
  static constexpr std::chrono::seconds kRetryWindow{10};
  static constexpr std::size_t kMaxRetrying = 16'384;

  enum class Insert {
    Added,
    AllPaired,  // the table is full of confirmed sessions
    AllYoung,   // every half-open place is too young to be taken by this address
  };

  // Purges idle sessions, then, when full, makes room among the half-open sessions, sharing them
  // fairly among the addresses holding them: an address holding its share (the half-open places
  // over the addresses holding one, the newcomer's counted) gives up its own least recently used;
  // any other takes, of the sessions past kHalfOpenGrace, the least recently used of the address
  // holding the most. A younger one goes only to an address saying hello less often than its
  // own, or to its own address while, at the rate it says hello, its places would each last
  // kHalfOpenGrace anyway: a flood cannot take the place of a newcomer on its way to its first call,
  // from another address nor from its own. An address trying again within kRetryWindow after such
  // a refusal also takes the young place of one saying hello as often that did not. Confirmed
  // sessions are never given up. Nothing is added unless `Added`.
  Insert insert(std::string sid, LinkSession session, std::chrono::steady_clock::time_point now);

  // Marks a session paired; its hello no longer counts in its address's hello rate, so an address
  // whose hellos end paired is not taken for a flood.
  void confirm(LinkSession& session, std::chrono::steady_clock::time_point now);

  LinkSession* find(const std::string& sid);
  // Whether a paired session's hello came from `peer`.
  bool holds_paired(const std::string& peer) const;
  void remove(const std::string& sid) { sessions_.erase(sid); }
  std::size_t size() const { return sessions_.size(); }

 private:
  void purge(std::chrono::steady_clock::time_point now);
  // Whether `peer` was refused for young places within kRetryWindow; `note_refused` records it.
  bool retrying(const std::string& peer, std::chrono::steady_clock::time_point now) const;
  void note_refused(const std::string& peer, std::chrono::steady_clock::time_point now);
  // Counts a hello taken from `peer` (`count` 1) or takes one back (-1): its rate, fading over
  // kHelloRateSeconds.
  void note_hello(const std::string& peer, std::chrono::steady_clock::time_point now, double count = 1);

  struct HelloRate {
    double score = 0;
    std::chrono::steady_clock::time_point last{};
  };

  std::unordered_map<std::string, LinkSession> sessions_;
  std::uint64_t inserted_ = 0;
  std::unordered_map<std::string, HelloRate> rates_;
  // The addresses refused lately, with the time of their last refusal, and in the order refused.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> refused_;
  std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> refused_order_;
};

}  // namespace tovik_sf_lib::link
