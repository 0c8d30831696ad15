// The link listener's places and its reading of first requests, on socket pairs: one end is the
// server's connection, the other plays the peer.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/link/admission.hpp"
#include "app/link/first_heads.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::link::http {
namespace {

using Result = Admission::Result;

// A connection: the server's end as a waiting connection, the peer's end kept here.
struct Pair {
  int server = -1;
  int peer = -1;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      server = fds[0];
      peer = fds[1];
    }
  }
  ~Pair() {
    if (peer >= 0) ::close(peer);
  }
  Waiting waiting(const std::string& address, bool paired = false) const {
    Waiting w;
    w.fd = server;
    w.address = address;
    w.since = std::chrono::steady_clock::now();
    w.paired = paired;
    return w;
  }
  // The server closed its end (or shut it down).
  bool closed_by_server() const {
    char byte;
    const ssize_t got = ::recv(peer, &byte, 1, MSG_DONTWAIT);
    // Closed with bytes unread: a reset.
    return got == 0 || (got < 0 && errno == ECONNRESET);
  }
};

Limits small() {
  Limits limits;
  limits.max_connections = 4;
  limits.max_connections_per_address = 2;
  return limits;
}

class Places : public ::testing::Test {
 protected:
  ~Places() override {
    for (auto& pair : pairs_)
      ::close(pair->server);
  }
  Result admit(const std::string& address, bool paired = false, bool of_paired_address = false) {
    pairs_.push_back(std::make_unique<Pair>());
    // Its first request waits unread, so its place is spared.
    EXPECT_EQ(::send(pairs_.back()->peer, "GET", 3, 0), 3);
    std::vector<MHD_Connection*> resume;
    Waiting w = pairs_.back()->waiting(address, paired);
    w.of_paired_address = of_paired_address;
    return places_.admit_ready({w}, resume).front();
  }
  bool evicted(std::size_t i) { return places_.connections.at(pairs_[i]->server)->evicted; }

  Admission places_{small()};
  std::vector<std::unique_ptr<Pair>> pairs_;
};

TEST_F(Places, APairedPeerGetsAPlaceWhenEveryPlaceIsSpared) {
  // Its own address full of young connections: an unproven one is refused, the paired one placed.
  ASSERT_EQ(admit("peer"), Result::Admitted);
  ASSERT_EQ(admit("peer"), Result::Admitted);
  EXPECT_EQ(admit("peer"), Result::Refused);
  EXPECT_EQ(admit("peer", true), Result::Admitted);
  EXPECT_TRUE(evicted(0) || evicted(1));
  EXPECT_EQ(places_.held_by("peer"), 2u);

  // Every place taken, one from each of other machines: a newcomer waits, the paired peer goes in.
  ASSERT_EQ(admit("b"), Result::Admitted);
  ASSERT_EQ(admit("c"), Result::Admitted);
  EXPECT_EQ(admit("d"), Result::NoRoomYet);
  EXPECT_EQ(admit("d", true), Result::Admitted);
  EXPECT_EQ(places_.held_total(), 4u);
}

// Places held by an address that holds a paired session go only to a paired peer or to one of such
// an address, however many places it holds.
TEST_F(Places, APairedAddresssPlacesAreNotTakenByAddressesHoldingNone) {
  ASSERT_EQ(admit("phone", false, true), Result::Admitted);
  ASSERT_EQ(admit("phone", false, true), Result::Admitted);
  ASSERT_EQ(admit("b"), Result::Admitted);
  ASSERT_EQ(admit("c"), Result::Admitted);
  // Answers parked for their time: none spared.
  for (auto& [fd, c] : places_.connections)
    c->phase = Phase::Parked;
  EXPECT_EQ(admit("d"), Result::Admitted);
  EXPECT_EQ(admit("e"), Result::Admitted);
  EXPECT_FALSE(evicted(0) || evicted(1));
  EXPECT_TRUE(evicted(2) && evicted(3));
  for (auto& [fd, c] : places_.connections)
    c->phase = Phase::Parked;
  EXPECT_EQ(admit("f"), Result::Admitted);  // one of d and e goes
  EXPECT_EQ(admit("g"), Result::Admitted);
  EXPECT_EQ(admit("h"), Result::NoRoomYet);
  EXPECT_FALSE(evicted(0) || evicted(1));
  // Another address holding a paired session, or a paired peer, takes one.
  EXPECT_EQ(admit("tablet", false, true), Result::Admitted);
  EXPECT_TRUE(evicted(0) || evicted(1));
}

// A paired session was made from "phone".
class Heads : public ::testing::Test {
 protected:
  explicit Heads(const Limits& limits = small())
      : heads_(limits, FirstHeads::Hooks{[](const Request& first) -> std::optional<std::string> {
                                           if (first.body.find("paired-sid") == std::string::npos)
                                             return std::nullopt;
                                           return "paired-sid";
                                         },
                                         [this](int, const HeadFault& fault) { refusals_.push_back(fault); },
                                         [this](int, const Request& head) {
                                           answered_ += head.method == "OPTIONS";
                                           return head.method == "OPTIONS";
                                         },
                                         [](const std::string& address) { return address == "phone"; }}) {}

  Pair& connect(const std::string& address, std::string_view sent = {}) {
    pairs_.push_back(std::make_unique<Pair>());
    if (!sent.empty()) ::send(pairs_.back()->peer, sent.data(), sent.size(), 0);
    heads_.add(pairs_.back()->waiting(address));
    return *pairs_.back();
  }

  std::vector<HeadFault> refusals_;
  int answered_ = 0;
  FirstHeads heads_;
  std::vector<std::unique_ptr<Pair>> pairs_;
};

std::string rpc(const std::string& body) {
  return "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

TEST_F(Heads, ConnectionsThatSendNothingGiveWayToOneThatDoes) {
  // As many idle connections as may wait, each from a machine of its own.
  for (std::size_t i = 0; i < max_waiting(small()); ++i)
    connect("idle-" + std::to_string(i));
  EXPECT_TRUE(heads_.ready().empty());
  // The paired peer's call comes: the connection waiting longest gives way, and the call is read,
  // its body too, and known for a paired peer's.
  Pair& peer = connect("peer", rpc(R"({"sid":"paired-sid"})"));
  EXPECT_TRUE(pairs_.front()->closed_by_server());
  ASSERT_EQ(refusals_.size(), 1u);
  EXPECT_EQ(refusals_[0].status, 503);  // told so, not closed in silence
  const auto ready = heads_.ready();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].fd, peer.server);
  EXPECT_TRUE(ready[0].paired);
  EXPECT_EQ(heads_.waiting(), max_waiting(small()));
  heads_.take(peer.server);
  ::close(peer.server);
}

// A call whose head came and whose body is on its way stays however many connections that sent
// nothing come after it; they push out one another, the newest among them.
TEST_F(Heads, AHeadThatCameOutlastsEveryConnectionThatSentNothing) {
  const std::string call = rpc(R"({"ctr":0,"sid":"paired-sid"})");
  const std::size_t head = call.find("\r\n\r\n") + 4;
  Pair& split = connect("peer", call.substr(0, head));
  for (std::size_t i = 0; i < 3 * max_waiting(small()); ++i)
    connect("idle-" + std::to_string(i));
  EXPECT_EQ(heads_.waiting(), max_waiting(small()));
  EXPECT_EQ(refusals_.size(), 2 * max_waiting(small()) + 1);
  for (const HeadFault& refusal : refusals_)
    EXPECT_EQ(refusal.status, 503);
  EXPECT_FALSE(split.closed_by_server());
  ::send(split.peer, call.data() + head, call.size() - head, 0);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return heads_.ready().size() == 1;
  }));
  EXPECT_EQ(heads_.ready()[0].fd, split.server);
  EXPECT_TRUE(heads_.ready()[0].paired);
}

// Heads that came fill the set, so no connection that sent nothing may be pushed out: a fresh one,
// whose head is still on its way, is given time to send it rather than refused, and once it shows a
// paired session's id, an unproven one gives way to it.
TEST_F(Heads, AFreshConnectionAmidHeadsThatCameIsGivenTimeForItsHead) {
  const std::string held = "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n{";
  for (std::size_t i = 0; i < max_waiting(small()); ++i)
    connect("flood", held);
  ASSERT_TRUE(refusals_.empty());
  Pair& peer = connect("flood");
  EXPECT_TRUE(refusals_.empty());
  EXPECT_FALSE(peer.closed_by_server());
  const std::string call = rpc(R"({"ctr":0,"sid":"paired-sid"})");
  ::send(peer.peer, call.data(), call.size(), 0);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return !heads_.ready().empty();
  }));
  EXPECT_EQ(heads_.ready()[0].fd, peer.server);
  EXPECT_TRUE(heads_.ready()[0].paired);
  ASSERT_EQ(refusals_.size(), 1u);  // one of the flood, its head there but unproven
  EXPECT_EQ(refusals_[0].status, 503);
  EXPECT_EQ(heads_.waiting(), max_waiting(small()));

  // The grace is bounded: past it, those that sent nothing push out one another, never a head.
  refusals_.clear();
  for (std::size_t i = 0; i < 3 * head_grace(small()); ++i)
    connect("idle-" + std::to_string(i));
  EXPECT_EQ(heads_.waiting(), max_waiting(small()) + head_grace(small()));
  EXPECT_EQ(refusals_.size(), 2 * head_grace(small()));
  EXPECT_FALSE(peer.closed_by_server());
}

// Heads that came while fresh connections waited in the grace, each pushing out one still without
// a head, leave more waiting than the limit: a preflight then is answered and counted once, and once
// every connection has gone nothing is left waiting.
TEST_F(Heads, APreflightAmidMoreHeadsThanMayWaitIsCountedOnce) {
  const std::string head = "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 4096\r\n\r\n";
  for (std::size_t i = 0; i < max_waiting(small()); ++i)
    connect("head-" + std::to_string(i), head);
  std::vector<Pair*> fresh;
  for (std::size_t i = 0; i < head_grace(small()); ++i)
    fresh.push_back(&connect("fresh-" + std::to_string(i)));
  for (Pair* pair : fresh)
    ::send(pair->peer, head.data(), head.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return heads_.waiting() <= max_waiting(small()) + head_grace(small()) / 2;
  }));
  Pair& preflight = connect("preflight", "OPTIONS /link/rpc HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(answered_, 1);
  EXPECT_TRUE(preflight.closed_by_server());
  for (auto& pair : pairs_)
    if (pair.get() != &preflight) ::shutdown(pair->peer, SHUT_RDWR);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    heads_.sweep(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    return heads_.size() == 0;
  }));
  EXPECT_EQ(heads_.waiting(), 0u);
}

// One head from each of as many machines as may wait, their bodies still on their way: a newcomer's
// request that came whole is not the one to go on the tie, the head waiting longest is.
TEST_F(Heads, HeadsFromAsManyMachinesAsMayWaitLetANewcomerIn) {
  const std::string held = "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n{";
  for (std::size_t i = 0; i < max_waiting(small()); ++i)
    connect("head-" + std::to_string(i), held);
  ASSERT_TRUE(refusals_.empty());
  Pair& newcomer = connect("newcomer", "GET /link/info HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(refusals_.size(), 1u);
  EXPECT_EQ(refusals_[0].status, 503);
  EXPECT_TRUE(pairs_.front()->closed_by_server());
  EXPECT_FALSE(newcomer.closed_by_server());
  const auto ready = heads_.ready();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].fd, newcomer.server);
  heads_.take(newcomer.server);
  ::close(newcomer.server);
}

// The connections of an address holding a paired session outlast those of addresses holding none,
// one that sent nothing yet among them; past what one address may hold, the oldest give way.
TEST_F(Heads, AConnectionOfAPairedAddressOutlastsThoseOfAddressesHoldingNone) {
  Pair& phone = connect("phone");
  for (std::size_t i = 0; i < 3 * max_waiting(small()); ++i)
    connect("idle-" + std::to_string(i));
  EXPECT_EQ(heads_.waiting(), max_waiting(small()));
  ASSERT_FALSE(phone.closed_by_server());
  const std::string call = rpc(R"({"ctr":0,"sid":"paired-sid"})");
  ::send(phone.peer, call.data(), call.size(), 0);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return heads_.ready().size() == 1;
  }));
  EXPECT_EQ(heads_.ready()[0].fd, phone.server);
  heads_.take(phone.server);
  ::close(phone.server);

  std::vector<Pair*> many;
  for (std::size_t i = 0; i <= small().max_connections_per_address; ++i)
    many.push_back(&connect("phone"));
  for (std::size_t i = 0; i < 2 * max_waiting(small()); ++i)
    connect("more-" + std::to_string(i));
  // The oldest of them gave way; as many as one address may hold are left.
  EXPECT_TRUE(many.front()->closed_by_server());
  for (std::size_t i = 1; i < many.size(); ++i)
    EXPECT_FALSE(many[i]->closed_by_server()) << i;
}

// As many calls proving one session rank as paired as one address may hold, in the set awaiting a
// place and among the places: the same call sent again on many connections pushes out nobody more.
TEST_F(Heads, AsManyCallsOfOneSessionAsAnAddressMayHoldRankAsPaired) {
  const std::string call = rpc(R"({"ctr":0,"sid":"paired-sid"})");
  for (std::size_t i = 0; i <= small().max_connections_per_address; ++i)
    connect("seen-" + std::to_string(i), call);
  const auto ready = heads_.ready();
  ASSERT_EQ(ready.size(), small().max_connections_per_address + 1);
  for (std::size_t i = 0; i < ready.size(); ++i) {
    EXPECT_EQ(ready[i].paired, i < small().max_connections_per_address) << i;
    if (ready[i].paired) {
      EXPECT_EQ(ready[i].session, "paired-sid");
    }
  }
  // Once one has gone to its place, the next is ranked so.
  heads_.take(ready[0].fd);
  ::close(ready[0].fd);
  connect("seen-again", call);
  EXPECT_TRUE(heads_.ready().back().paired);
}

TEST_F(Places, AsManyCallsOfOneSessionAsAnAddressMayHoldTakeAPlaceAllTheSame) {
  // Every place taken by young connections, one from each of other machines.
  for (const char* address : {"a", "b", "c", "d"})
    ASSERT_EQ(admit(address), Result::Admitted);
  std::vector<Waiting> seen;
  for (std::size_t i = 0; i <= small().max_connections_per_address; ++i) {
    pairs_.push_back(std::make_unique<Pair>());
    ::send(pairs_.back()->peer, "GET", 3, 0);
    Waiting w = pairs_.back()->waiting("seen-" + std::to_string(i), true);
    w.session = "paired-sid";
    seen.push_back(w);
  }
  std::vector<MHD_Connection*> resume;
  const auto results = places_.admit_ready(seen, resume);
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], i < small().max_connections_per_address ? Result::Admitted : Result::NoRoomYet)
        << i;
  // They took the places of unproven ones, never of one another.
  for (std::size_t i = 4; i < 4 + small().max_connections_per_address; ++i)
    EXPECT_FALSE(evicted(i)) << i;
}

// Bodies late from the moment their head came: such a head is the first to give way to a newcomer,
// before requests that came whole of an address holding many.
class LateBodies : public Heads {
 protected:
  LateBodies() : Heads(late_limits()) {}
  static Limits late_limits() {
    Limits limits = small();
    limits.first_body_grace = std::chrono::milliseconds(0);
    return limits;
  }
};

TEST_F(LateBodies, AHeadWhoseBodyIsLateIsTheFirstToGiveWay) {
  const std::string get = "GET /link/info HTTP/1.1\r\nHost: x\r\n\r\n";
  for (std::size_t i = 0; i + 1 < max_waiting(small()); ++i)
    connect("busy", get);
  Pair& late = connect("slow", "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n{");
  ASSERT_TRUE(refusals_.empty());
  Pair& newcomer = connect("newcomer", get);
  ASSERT_EQ(refusals_.size(), 1u);
  EXPECT_TRUE(late.closed_by_server());
  EXPECT_FALSE(newcomer.closed_by_server());
  EXPECT_EQ(heads_.ready().size(), max_waiting(small()));
  for (const Waiting& w : heads_.ready()) {
    heads_.take(w.fd);
    ::close(w.fd);
  }
}

// A first request is ready for a place as soon as what places it has come: its body, or the head
// of a body held back for "100 Continue"; a session id ahead of the rest of the body proves
// nothing, so it waits for the rest. A preflight is answered without a place.
TEST_F(Heads, AFirstRequestIsPlacedAsSoonAsWhatPlacesItHasCome) {
  const std::string head = "POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n";
  const struct {
    const char* name;
    std::string sent;
    bool ready;
    bool paired;
    int answered;
  } cases[] = {
      {"the id ahead of the rest", head + "\r\n" + R"({"sid":"paired-sid","ctr":0,"data":"AAAA)", false,
       false, 0},
      {"the rest still ahead of the id", head + "\r\n" + R"({"ctr":0,"data":"AAAA)", false, false, 0},
      {"a body held back", head + "Expect: 100-continue\r\n\r\n", true, false, 0},
      {"a preflight", "OPTIONS /link/rpc HTTP/1.1\r\nHost: x\r\n\r\n", false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answered_ = 0;
    Pair& pair = connect("a", c.sent);
    const auto ready = heads_.ready();
    const bool here = !ready.empty() && ready.back().fd == pair.server;
    EXPECT_EQ(here, c.ready);
    if (here) {
      EXPECT_EQ(ready.back().paired, c.paired);
    }
    EXPECT_EQ(answered_, c.answered);
    EXPECT_EQ(pair.closed_by_server(), c.answered > 0);
    if (here) {
      heads_.take(pair.server);
      ::close(pair.server);
    }
  }
}

TEST_F(Heads, ARequestIsReadAsItArrivesAndAPeerThatLeftGoesAtOnce) {
  const std::string call = rpc(R"({"sid":"other"})");
  Pair& slow = connect("a", call.substr(0, 20));
  heads_.read();
  EXPECT_TRUE(heads_.ready().empty());
  ::send(slow.peer, call.data() + 20, call.size() - 20 - 3, 0);
  heads_.read();
  EXPECT_TRUE(heads_.ready().empty());  // its body is not all there
  ::send(slow.peer, call.data() + call.size() - 3, 3, 0);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return heads_.ready().size() == 1;
  }));
  EXPECT_FALSE(heads_.ready()[0].paired);

  // A sender that closed halfway through its head, bytes unread, is closed at once.
  Pair& gone = connect("b", "GET /link/info HT");
  ::shutdown(gone.peer, SHUT_WR);
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    heads_.read();
    return heads_.size() == 1;
  }));
  EXPECT_TRUE(gone.closed_by_server());
}

TEST_F(Heads, ARefusedHeadIsAnsweredOnceWithWhatItRefuses) {
  const struct {
    std::string sent;
    int status;
    bool of_body;
  } cases[] = {
      {"GET /" + std::string(40 << 10, 'a'), 414, false},
      {"GET / HTTP/1.1\r\nX: " + std::string(20 << 10, 'a'), 431, false},
      {"POST /link/rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 12345678901234567890\r\n\r\n", 413, true},
      {"GET / HTTP/9\r\nHost: x\r\n\r\n", 505, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    refusals_.clear();
    Pair& pair = connect("a");
    // Written from another thread: a long head fills the socket's buffer.
    std::thread writer([&] { ::send(pair.peer, c.sent.data(), c.sent.size(), MSG_NOSIGNAL); });
    ASSERT_TRUE(tovik_sf_test::wait_for([&] {
      heads_.read();
      return !refusals_.empty();
    }));
    ::shutdown(pair.peer, SHUT_RDWR);
    writer.join();
    ASSERT_EQ(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0].status, c.status);
    EXPECT_EQ(refusals_[0].of_body, c.of_body);
  }
}

}  // namespace
}  // namespace tovik_sf_lib::link::http
