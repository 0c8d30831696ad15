// The link server against peers that do not play by HTTP's manners, over real sockets on
// 127.0.0.1 (and other loopback addresses as other machines): bodies without a declared length,
// heads that never end, and floods of hellos. The paired peer must still be served throughout.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/link/crypto.hpp"
#include "app/link/server.hpp"
#include "core/base64.hpp"
#include "core/clock.hpp"
#include "tests/app/link/link_attack.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/link_peer.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::link::server {
namespace {

namespace b64 = tovik_sf_core::base64;
using tovik_sf_test::LinkPeer;

constexpr char kCode[] = "ABCDEFGHJKMNPQRS";

dispatch::CommandResult characters(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyJson::array();
}

// One TCP connection from a chosen loopback address, written and read byte by byte as a test likes.
class RawPeer {
 public:
  RawPeer(std::uint16_t port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  void end_writing() { ::shutdown(fd_, SHUT_WR); }
  // Everything the server sends until it closes the connection. The time is a guard against a
  // hang, not what the test waits for.
  std::string read_until_closed() {
    bool closed = false;
    std::string out = read_until({}, closed);
    if (!closed) ADD_FAILURE() << "the server never closed the connection";
    return out;
  }
  // What the server sends until `marker` has come, or it closes the connection.
  std::string read_until(std::string_view marker) {
    bool closed = false;
    return read_until(marker, closed);
  }

 private:
  // Until `marker` has come (never, when empty) or the server closed the connection (`closed`).
  std::string read_until(std::string_view marker, bool& closed) {
    std::string out;
    char buffer[4096];
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((marker.empty() || out.find(marker) == std::string::npos) &&
           std::chrono::steady_clock::now() < guard) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 1000) <= 0) continue;
      const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), 0);
      if (got <= 0) {
        closed = true;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// What the server answers `request`, sent whole on a connection of its own while the answer is
// read, until the server closes the connection.
std::string answer_to(std::uint16_t port, const std::string& request) {
  RawPeer peer(port);
  EXPECT_TRUE(peer.connected());
  std::thread sender([&] { peer.send(request); });
  std::string answer = peer.read_until_closed();
  sender.join();
  return answer;
}

int status_of(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::size_t peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  return 0;
}

void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

class HostilePeers : public ::testing::Test {
 protected:
  // On the real clock when `real_time`: the waits then last as long as they say.
  void start_with(http::Limits limits, bool real_time = false) {
    StartOptions options;
    options.code = kCode;
    options.bind_address = "127.0.0.1";
    options.clock = real_time ? nullptr : &clock_;
    options.table = {{"get_characters", dispatch::CommandKind::async, characters}};
    options.limits = limits;
    auto started = start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    run_ = std::move(*started);
  }
  void SetUp() override { start_with({}); }

  std::uint16_t port() const { return run_->port(); }
  int hello_from(const std::string& from) {
    return tovik_sf_test::link_attack::hello_from(from, port()).first;
  }

  tovik_sf_test::FakeClock clock_;
  std::unique_ptr<server::Run> run_;
};

std::string hello_head(std::string_view framing) {
  return "POST /link/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         std::string(framing) + "\r\n";
}

std::string chunked(std::size_t total, std::size_t chunk) {
  std::string out;
  const std::string piece(chunk, ' ');
  char size[32];
  std::snprintf(size, sizeof(size), "%zx\r\n", chunk);
  for (std::size_t sent = 0; sent < total; sent += chunk)
    out += size + piece + "\r\n";
  return out + "0\r\n\r\n";
}

TEST_F(HostilePeers, BodiesPastOneMebibyteAre413AndChunkedOnesAreRefusedAtTheirHead) {
  const struct {
    const char* name;
    std::string request;
    int status;
    std::string_view sentence;
  } cases[] = {
      {"declared 2 MiB", hello_head("Content-Length: 2097152\r\n") + std::string(2 << 20, ' '), 413,
       "Failed to buffer the request body: "},
      {"chunked, 2 MiB", hello_head("Transfer-Encoding: chunked\r\n") + chunked(2 << 20, 64 << 10), 411,
       "Failed to read the request head: a chunked body is not taken"},
      {"one chunk declaring 1 GiB",
       hello_head("Transfer-Encoding: chunked\r\n") + "40000000\r\n" + std::string(2 << 20, ' '), 411,
       "Failed to read the request head: a chunked body is not taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = answer_to(port(), c.request);
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.sentence), std::string::npos) << answer.substr(0, 300);
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: *"), std::string::npos);
  }
  // Within the limit a chunked hello is refused all the same: its length is what a body needs.
  const std::string body = nlohmann::json{{"v", 1},
                                          {"cpub", b64::encode(crypto::KeyPair::generate().public_key())},
                                          {"cnonce", b64::encode(std::string(16, 'n'))}}
                               .dump();
  RawPeer peer(port());
  char size[32];
  std::snprintf(size, sizeof(size), "%zx\r\n", body.size());
  ASSERT_TRUE(peer.send(hello_head("Transfer-Encoding: chunked\r\nConnection: close\r\n") + size + body +
                        "\r\n0\r\n\r\n"));
  EXPECT_EQ(status_of(peer.read_until_closed()), 411);
}

TEST_F(HostilePeers, AnEndlessChunkedBodyDoesNotGrowTheProcess) {
  reset_peak_rss();
  const std::size_t before = peak_rss_kib();
  RawPeer peer(port());
  std::atomic<bool> done = false;
  std::thread sender([&] {
    const std::string head = hello_head("Transfer-Encoding: chunked\r\n");
    const std::string chunk = chunked(1 << 20, 64 << 10);
    const std::string body = chunk.substr(0, chunk.size() - 5);  // without the last chunk
    if (!peer.send(head)) return;
    // 256 MiB, or until the server stops taking them.
    for (int i = 0; i < 256 && !done; ++i)
      if (!peer.send(body)) return;
  });
  const std::string answer = peer.read_until_closed();
  done = true;
  peer.end_writing();
  sender.join();
  EXPECT_EQ(status_of(answer), 411) << answer.substr(0, 200);
  // Refused at its head: reading the body whole would have been 256 MiB.
  EXPECT_LT(peak_rss_kib(), before + 48 * 1024);
}

TEST_F(HostilePeers, SlowHeadsAreCutOffWhileThePairedPeerIsServed) {
  run_.reset();
  http::Limits limits;
  limits.request_time = std::chrono::milliseconds(1500);
  limits.max_connections = 6;
  limits.max_connections_per_address = 3;
  start_with(limits);

  LinkPeer paired(port());
  ASSERT_EQ(paired.hello(kCode).status, 200);
  ASSERT_EQ(paired.call("get_characters").status, 200);

  // Twelve connections from three other machines, each sending its head a byte at a time: more
  // than one address may hold, and more than the server holds in all.
  std::vector<std::unique_ptr<RawPeer>> slow;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 4; ++i) {
      slow.push_back(std::make_unique<RawPeer>(port(), from));
      ASSERT_TRUE(slow.back()->connected());
    }
  std::atomic<bool> stop = false;
  std::thread trickle([&] {
    const std::string head = "POST /link/rpc HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    for (std::size_t i = 0; !stop; ++i) {
      for (auto& peer : slow)
        peer->send(std::string_view(&head[i % head.size()], 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(paired.call("get_characters").status, 200) << "call " << i;
  LinkPeer newcomer(port());
  EXPECT_EQ(newcomer.hello(kCode).status, 200);
  EXPECT_EQ(newcomer.call("get_characters").status, 200);

  // Every slow head is cut off: evicted, or answered once its time is up.
  for (auto& peer : slow) {
    const std::string answer = peer->read_until_closed();
    EXPECT_TRUE(answer.empty() || status_of(answer) == 408 || status_of(answer) == 503)
        << answer.substr(0, 100);
  }
  stop = true;
  trickle.join();
  EXPECT_EQ(paired.call("get_characters").status, 200);
}

TEST_F(HostilePeers, AHelloFloodFromManyMachinesTakesItsOwnPlaces) {
  LinkPeer legit(port());
  ASSERT_EQ(legit.hello(kCode).status, 200);
  // A hundred hellos from twenty-five other machines: each is taken, giving up a half-open session
  // of the machine that holds the most, never the one of the peer that holds one.
  int accepted = 0;
  for (int machine = 2; machine < 27; ++machine)
    for (int i = 0; i < 4; ++i)
      accepted +=
          tovik_sf_test::link_attack::hello_from("127.0.0." + std::to_string(machine), port()).first == 200;
  EXPECT_EQ(accepted, 100);
  // The half-open session survived: its first call pairs.
  EXPECT_EQ(legit.call("get_characters").status, 200);
  LinkPeer later(port());
  EXPECT_EQ(later.hello(kCode).status, 200);
  EXPECT_EQ(later.call("get_characters").status, 200);
  EXPECT_EQ(legit.call("get_characters").status, 200);
}

TEST_F(HostilePeers, HelloFloodsLeaveANewcomerPairing) {
  const struct {
    const char* name;
    int machines;
    int first;  // 127.0.0.first is the first machine; 1 is the newcomer's own address
  } floods[] = {{"from 64 machines", 64, 2}, {"from the newcomer's own address", 1, 1}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    run_.reset();
    start_with({});
    int sent = 0;
    const auto hellos = [&](int count) {
      for (int i = 0; i < count; ++i, ++sent)
        hello_from("127.0.0." + std::to_string(flood.first + sent % flood.machines));
    };
    hellos(128);  // the table and the address's places are full of young half-open sessions
    int paired = 0;
    for (int i = 0; i < 10; ++i) {
      LinkPeer newcomer(port());
      const int hello_status = newcomer.hello(kCode).status;
      // Six more hellos come in before its first call: most of a second at eight a second.
      hellos(6);
      const int call_status = newcomer.call("get_characters").status;
      EXPECT_EQ(hello_status, 200);
      EXPECT_EQ(call_status, 200);
      paired += hello_status == 200 && call_status == 200;
    }
    EXPECT_EQ(paired, 10);
  }
}

TEST_F(HostilePeers, BrokenFramingIsRefusedAndTheConnectionClosed) {
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"two differing lengths", hello_head("Content-Length: 2\r\nContent-Length: 3\r\n") + "{}", 400},
      {"a chunk size that is no number",
       hello_head("Transfer-Encoding: chunked\r\n") + "zz\r\n{}\r\n0\r\n\r\n", 411},
      {"an unknown transfer coding", hello_head("Transfer-Encoding: gzip\r\n") + "{}", 400},
      {"a head past 16 KiB",
       "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(20 << 10, 'a') + "\r\n\r\n",
       431},
      {"no request line", "\r\n\r\n", 408},
      {"a chunked body on the information route",
       "POST /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(2 << 20, 64 << 10),
       411},
      {"a body on the information route",
       "POST /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65536\r\n\r\n" +
           std::string(64 << 10, ' '),
       405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = answer_to(port(), c.request);
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
  }
  LinkPeer still(port());
  EXPECT_EQ(still.hello(kCode).status, 200);
}

// A refusal a phone can show: JSON with an `error` sentence (beginning with `sentence`), the
// routes' headers, and when to try again where that helps (`retry_after` seconds; 0: nowhere).
void expect_shown_refusal(const std::string& answer, int status, int retry_after,
                          std::string_view sentence = {}) {
  SCOPED_TRACE(answer.substr(0, 400));
  EXPECT_EQ(status_of(answer), status);
  const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos);
  if (retry_after > 0) {
    EXPECT_NE(head.find("\r\nRetry-After: " + std::to_string(retry_after) + "\r\n"), std::string::npos);
  } else {
    EXPECT_EQ(head.find("\r\nRetry-After: "), std::string::npos);
  }
  const auto body = nlohmann::json::parse(answer.substr(std::min(answer.find("\r\n\r\n") + 4, answer.size())),
                                          nullptr, false);
  ASSERT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string());
  const std::string error = body["error"].get<std::string>();
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(error.starts_with(sentence)) << error;
}

TEST_F(HostilePeers, HeadsThatCouldBeReadTwoWaysAreRefusedAtOnce) {
  // Deadlines far past the guard of read_until_closed: an answer that waits for one fails the test.
  run_.reset();
  http::Limits limits;
  limits.request_time = std::chrono::seconds(120);
  limits.keep_alive_idle = std::chrono::seconds(120);
  start_with(limits);
  const std::string call = R"({"sid":"x","ctr":0,"data":""})";
  const auto rpc_head = [](std::string_view version, std::string_view fields) {
    return "POST /link/rpc " + std::string(version) +
           "\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + std::string(fields) + "\r\n";
  };
  const std::string second = "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const struct {
    const char* name;
    std::string request;
    int status;
    std::string_view sentence = {};  // what the refusal says the request did
  } cases[] = {
      // The length says the chunked body and the request behind it are one body; a proxy may have
      // read them that way.
      {"a length and chunked, another request behind",
       rpc_head("HTTP/1.1", "Content-Length: 47\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n" + second,
       400},
      {"chunked behind another coding",
       rpc_head("HTTP/1.1", "Transfer-Encoding: gzip, chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n", 501,
       "Failed to read the request head: the transfer coding gzip is not supported"},
      {"an empty transfer coding", rpc_head("HTTP/1.1", "Transfer-Encoding: \r\n") + call, 400,
       "Failed to read the request head: the request's Transfer-Encoding names no transfer coding"},
      {"chunked twice", rpc_head("HTTP/1.1", "Transfer-Encoding: chunked, chunked\r\n") + "0\r\n\r\n", 400,
       "Failed to read the request head: the request names the transfer coding chunked more than once"},
      {"chunked on two lines",
       rpc_head("HTTP/1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n",
       400, "Failed to read the request head: the request names the transfer coding chunked more than once"},
      {"chunked before another coding",
       rpc_head("HTTP/1.1", "Transfer-Encoding: chunked, gzip\r\n") + "0\r\n\r\n", 400,
       "Failed to read the request head: chunked is not the last transfer coding of the request"},
      {"white space before the colon",
       rpc_head("HTTP/1.1", "Content-Length : " + std::to_string(call.size()) + "\r\n") + call, 400},
      {"a POST without a length", rpc_head("HTTP/1.1", "") + call, 411},
      {"HTTP/1.9", "GET /link/info HTTP/1.9\r\nHost: 127.0.0.1\r\n\r\n", 505},
      {"a CR inside a header value", "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\rb\r\n\r\n", 400},
      {"a control character inside a header value",
       "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\x01b\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer(port());
    ASSERT_TRUE(peer.send(c.request));
    const std::string answer = peer.read_until_closed();
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 300);
    if (!c.sentence.empty()) expect_shown_refusal(answer, c.status, 0, c.sentence);
    // One answer, and the connection closed after it: nothing behind the head was served.
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << answer;
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: *"), std::string::npos);
  }
  LinkPeer still(port());
  EXPECT_EQ(still.hello(kCode).status, 200);
}

TEST_F(HostilePeers, FramingFaultsGetOneRefusalWithItsReasonAndTheRouteHeaders) {
  run_.reset();
  http::Limits limits;
  limits.request_time = std::chrono::seconds(120);
  limits.keep_alive_idle = std::chrono::seconds(120);
  start_with(limits);
  const std::string call = R"({"sid":"x","ctr":0,"data":""})";
  const auto rpc_with = [&](std::string_view fields, std::string_view body) {
    return "POST /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           std::string(fields) + "\r\n" + std::string(body);
  };
  const std::string size = std::to_string(call.size());
  struct Case {
    std::string name;
    std::string request;
    std::string status_line;
  };
  std::vector<Case> cases = {
      {"chunked and a space", rpc_with("Transfer-Encoding: chunked \r\n", "0\r\n\r\n"),
       "HTTP/1.1 411 Length Required"},
      {"chunked and a tab", rpc_with("Transfer-Encoding: chunked\t\r\n", "0\r\n\r\n"),
       "HTTP/1.1 411 Length Required"},
      {"a comma before chunked", rpc_with("Transfer-Encoding: ,chunked\r\n", "0\r\n\r\n"),
       "HTTP/1.1 400 Bad Request"},
      {"a comma after chunked", rpc_with("Transfer-Encoding: chunked,\r\n", "0\r\n\r\n"),
       "HTTP/1.1 400 Bad Request"},
      {"HTTP/1.1 without a Host", "GET /link/info HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two Hosts", "GET /link/info HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a POST without a length", rpc_with("", call), "HTTP/1.1 411 Length Required"},
      {"a length with a plus", rpc_with("Content-Length: +" + size + "\r\n", call),
       "HTTP/1.1 400 Bad Request"},
      {"a length between spaces", rpc_with("Content-Length:  " + size + " \r\n", call),
       "HTTP/1.1 400 Bad Request"},
      {"a length listed twice", rpc_with("Content-Length: " + size + ", " + size + "\r\n", call),
       "HTTP/1.1 400 Bad Request"},
      {"a negative length", rpc_with("Content-Length: -" + size + "\r\n", call), "HTTP/1.1 400 Bad Request"},
      {"a length in hex", rpc_with("Content-Length: 0x1d\r\n", call), "HTTP/1.1 400 Bad Request"},
      {"a folded header line", rpc_with("X-A: a\r\n b\r\nContent-Length: " + size + "\r\n", call),
       "HTTP/1.1 400 Bad Request"},
      {"a request line of two words", "GET /link/info\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a header line without a colon", "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a length of twenty digits", rpc_with("Content-Length: 12345678901234567890\r\n", call),
       "HTTP/1.1 413 "},
      {"a request line past 16 KiB", "GET /" + std::string(20 << 10, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414 "},
      {"101 header lines",
       "GET /link/info HTTP/1.1\r\nHost: x\r\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 100; ++i)
               lines += "X-" + std::to_string(i) + ": a\r\n";
             return lines;
           }() +
           "\r\n",
       "HTTP/1.1 431 "},
      {"a version with control characters", "GET /link/info HTTP/\x01\x7f\x1b[2J\r\nHost: x\r\n\r\n",
       "HTTP/1.1 505 "},
  };
  // The library reads a later request's length before any callback of ours: the connection of a
  // peer not yet proven closes after its first answer instead.
  const std::string info = "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const std::string& length :
       {"+" + size, size + ", " + size, std::string("0x1d"), " " + size + " ", "-" + size})
    cases.push_back({"a later request's length '" + length + "'",
                     info + rpc_with("Content-Length: " + length + "\r\n", call), "HTTP/1.1 200 OK"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer(port());
    ASSERT_TRUE(peer.send(c.request));
    const std::string answer = peer.read_until_closed();
    EXPECT_TRUE(answer.starts_with(c.status_line)) << answer.substr(0, 300);
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << answer;
    if (answer.starts_with("HTTP/1.1 200")) {
      EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
      continue;
    }
    // One refusal, ours: it says what it refuses, with the routes' headers, quoting nothing unprintable.
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: *"), std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(answer.find_first_of("\x01\x7f\x1b"), std::string::npos) << answer;
    const bool of_body = answer.starts_with("HTTP/1.1 413");
    EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos) << answer;
    EXPECT_NE(
        answer.find(of_body ? "Failed to buffer the request body: " : "Failed to read the request head: "),
        std::string::npos)
        << answer.substr(0, 300);
  }

  // What is sound is served: a length behind twenty zeros, HTTP/1.0 without a Host, and the first
  // of two requests in one write, the connection closed after it as it is not yet proven.
  const struct {
    const char* name;
    std::string request;
    std::vector<std::string> status_lines;
  } served[] = {
      {"a length behind twenty zeros",
       rpc_with("Connection: close\r\nContent-Length: 00000000000000000000" + size + "\r\n", call),
       {"HTTP/1.1 401 Unauthorized"}},
      {"HTTP/1.0 without a Host", "GET /link/info HTTP/1.0\r\n\r\n", {"HTTP/1.1 200 OK"}},
      {"a GET and an OPTIONS in one write",
       "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
       "OPTIONS /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
       {"HTTP/1.1 200 OK"}},
  };
  for (const auto& c : served) {
    SCOPED_TRACE(c.name);
    RawPeer peer(port());
    ASSERT_TRUE(peer.send(c.request));
    const std::string answer = peer.read_until_closed();
    std::size_t at = 0;
    for (const std::string& line : c.status_lines) {
      at = answer.find(line + "\r\n", at);
      ASSERT_NE(at, std::string::npos) << answer;
      ++at;
    }
    EXPECT_EQ(answer.find("HTTP/1.", at), std::string::npos) << answer;
  }
}

std::string rpc_head(std::size_t length, std::string_view more = "") {
  return "POST /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         std::string(more) + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Every kind of refusal, whichever part of the server gives it (the router, the body rules, the
// body's counting and time limit, the first-request reader, the head rules), is one a phone can show.
TEST_F(HostilePeers, EveryRefusalIsJsonWithASentenceThePhoneCanShow) {
  run_.reset();
  http::Limits limits;
  limits.request_time = std::chrono::milliseconds(500);
  start_with(limits);
  const auto post = [](std::string_view path, std::string_view type, std::string_view body) {
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  const std::string hello = tovik_sf_test::link_attack::hello_body();
  constexpr std::string_view kTooLarge =
      "Failed to buffer the request body: the body is larger than 1048576 bytes";
  constexpr std::string_view kBodyLate =
      "Failed to buffer the request body: the request did not arrive in time";
  constexpr std::string_view kChunked =
      "Failed to read the request head: a chunked body is not taken; send the body with a Content-Length";
  const struct {
    const char* name;
    std::string request;
    int status;
    std::string_view sentence;
    int retry_after;
  } cases[] = {
      {"an unknown route", "GET /unknown HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, "No such route", 0},
      {"a GET on the call route", "GET /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405,
       "This route takes POST", 0},
      {"a POST with a body on the information route", post("/link/info", "application/json", "{}"), 405,
       "This route takes GET", 0},
      {"a hello that is not JSON by its type", post("/link/hello", "text/plain", hello), 415,
       "Expected request with `Content-Type: application/json`", 0},
      {"a body that is not JSON", post("/link/hello", "application/json", "{\"v\":1,"), 400,
       "Failed to parse the request body as JSON: ", 0},
      {"JSON that is no hello", post("/link/hello", "application/json", R"({"v":1,"cpub":""})"), 422,
       "Failed to deserialize the JSON body into the target type: missing field `cnonce`", 0},
      {"a declared body past the limit", hello_head("Content-Length: 2097152\r\n"), 413, kTooLarge, 0},
      // libmicrohttpd would answer a broken chunk itself, in HTML: a chunked body is refused first.
      {"a chunked body past the limit",
       hello_head("Transfer-Encoding: chunked\r\n") + chunked(2 << 20, 64 << 10), 411, kChunked, 0},
      {"a chunk size that is no number",
       hello_head("Transfer-Encoding: chunked\r\n") + "zz\r\n{}\r\n0\r\n\r\n", 411, kChunked, 0},
      {"a chunk then garbage", hello_head("Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\ngarbage\r\n\r\n",
       411, kChunked, 0},
      {"an 18-digit chunk size",
       hello_head("Transfer-Encoding: chunked\r\n") + "100000000000000000\r\n{}\r\n0\r\n\r\n", 411, kChunked,
       0},
      {"a small body that never comes", hello_head("Content-Length: 20\r\n"), 408, kBodyLate, 1},
      {"a large body that stops coming", hello_head("Content-Length: 65536\r\n") + "{\"v\":1", 408, kBodyLate,
       1},
      {"a head that never ends", "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n", 408,
       "Failed to read the request head: the request did not arrive in time", 1},
      {"a head that could be read two ways", "GET /link/info HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400,
       "Failed to read the request head: ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = answer_to(port(), c.request);
    expect_shown_refusal(answer, c.status, c.retry_after, c.sentence);
  }
}

// An address holding as many places as it may is told, like every connection without a place, when
// to try again.
TEST_F(HostilePeers, AnAddressAtItsLimitIsToldToTryAgainInAMoment) {
  run_.reset();
  http::Limits limits;
  limits.max_connections_per_address = 2;
  start_with(limits);
  std::string answer;
  // Two bodies on their way hold both places, too young to be given up, when the third comes: until
  // a try finds them so.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] {
    std::vector<std::unique_ptr<RawPeer>> holders;
    for (int i = 0; i < 2; ++i) {
      holders.push_back(std::make_unique<RawPeer>(port()));
      holders.back()->send(rpc_head(64 * 1024));
    }
    answer = answer_to(port(), "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return status_of(answer) == 503;
  }));
  expect_shown_refusal(answer, 503, 1,
                       "No place for this connection: this address already holds 2 connections, as many as "
                       "it may; try again in a moment");
}

// A clock whose sleeps last until they are stopped: a parked answer's time never comes, and a test
// sees that one is parked.
class HeldClock final : public tovik_sf_core::clock::Clock {
 public:
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  bool sleep_for(Duration, std::stop_token stop) override { return hold(stop); }
  bool sleep_until(SteadyTime, std::stop_token stop) override { return hold(stop); }
  int sleeps() const { return sleeps_; }

 private:
  bool hold(std::stop_token stop) {
    ++sleeps_;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait(lock, stop, [] { return false; });
    return false;
  }
  std::atomic<int> sleeps_ = 0;
};

// A connection whose request came and whose answer waits (a wrong code's wait) is told there is no
// place when a newcomer takes it, rather than closed unanswered.
TEST(HostilePeersParked, AParkedRequestPushedOutForANewcomerIsToldSo) {
  HeldClock clock;
  StartOptions options;
  options.code = kCode;
  options.bind_address = "127.0.0.1";
  options.clock = &clock;
  options.table = {{"get_characters", dispatch::CommandKind::async, characters}};
  options.limits.max_connections = 1;
  auto run = start(std::move(options));
  ASSERT_TRUE(run) << run.error();
  const std::uint16_t port = (*run)->port();

  LinkPeer guesser(port);
  ASSERT_EQ(guesser.hello("ZZZZZZZZZZZZZZZZ").status, 200);
  const std::string call = guesser.seal_request(R"({"cmd":"get_characters","args":null})");
  // Its place is the only one: it is placed once the hello's connection has gone.
  RawPeer parked(port, "127.0.0.2");
  ASSERT_TRUE(parked.send(rpc_head(call.size()) + call));
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return clock.sleeps() > 0; }));

  RawPeer newcomer(port, "127.0.0.3");
  ASSERT_TRUE(newcomer.send("GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  expect_shown_refusal(
      parked.read_until_closed(), 503, 1,
      "No place for this connection: every place on this link is taken; try again in a moment");
  EXPECT_EQ(status_of(newcomer.read_until("\r\n\r\n")), 200);
}

// The paired peer's call whose body comes after its head, as browsers other than Chromium and a
// resent segment deliver it, while connections that send nothing keep coming: they, not it, are
// pushed out of the set awaiting a first request, and each is told so.
TEST_F(HostilePeers, AHeadThatCameIsNeverPushedOutForConnectionsThatSentNothing) {
  run_.reset();
  http::Limits limits;
  limits.max_connections = 1;  // four connections at most await their first request
  start_with(limits);
  LinkPeer peer(port());
  ASSERT_EQ(peer.hello(kCode).status, 200);
  ASSERT_EQ(peer.call("get_characters").status, 200);

  const std::string body = peer.seal_request(R"({"cmd":"get_characters","args":null})");
  RawPeer split(port());
  ASSERT_TRUE(split.send(rpc_head(body.size())));
  std::vector<std::unique_ptr<RawPeer>> silent;
  for (int i = 0; i < 6; ++i)
    silent.push_back(std::make_unique<RawPeer>(port(), "127.0.0.2"));
  // The two longest waiting went, the head among them on its way being kept.
  for (int i = 0; i < 2; ++i)
    expect_shown_refusal(silent[static_cast<std::size_t>(i)]->read_until_closed(), 503, 1);
  ASSERT_TRUE(split.send(body));
  EXPECT_EQ(status_of(split.read_until("\r\n\r\n")), 200);
}

// Under a flood from its own address a browser's preflight needs no place: it is answered whatever
// the places are.
TEST_F(HostilePeers, APreflightIsAnsweredWhenItsAddressHoldsEveryPlace) {
  run_.reset();
  http::Limits limits;
  limits.max_connections_per_address = 2;
  start_with(limits);
  // Two bodies on their way hold both places of this address, too young to be given up.
  std::vector<std::unique_ptr<RawPeer>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<RawPeer>(port()));
    ASSERT_TRUE(holders.back()->send(rpc_head(64 * 1024)));
  }
  RawPeer preflight(port());
  ASSERT_TRUE(preflight.send(
      "OPTIONS /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
      "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n\r\n"));
  const std::string answer = preflight.read_until_closed();
  EXPECT_EQ(status_of(answer), 204) << answer;
  EXPECT_NE(answer.find("Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Access-Control-Max-Age: 600\r\n"), std::string::npos) << answer;
}

// A burst of first heads whose bodies never come, from more addresses than may wait, with
// preflights amid them: once the heads have gone the link answers again, every connection counted
// once.
TEST_F(HostilePeers, TheLinkAnswersAgainOnceABurstOfHeadsAndPreflightsHasGone) {
  namespace attack = tovik_sf_test::link_attack;
  std::vector<std::unique_ptr<RawPeer>> heads;
  const auto burst = [&](int first, int count) {
    for (int i = 0; i < count; ++i) {
      heads.push_back(std::make_unique<RawPeer>(port(), attack::machine_address(first + i).c_str()));
      ASSERT_TRUE(heads.back()->send(rpc_head(4096)));
    }
  };
  burst(2, 256);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  burst(258, 64);
  for (int i = 0; i < 30; ++i) {
    RawPeer preflight(port());
    ASSERT_TRUE(preflight.send(
        "OPTIONS /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAccess-Control-Request-Method: POST\r\n\r\n"));
    preflight.read_until_closed();
  }
  heads.clear();
  EXPECT_TRUE(tovik_sf_test::wait_for([&] {
    return status_of(answer_to(port(), "GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) == 200;
  }));
  LinkPeer peer(port());
  EXPECT_EQ(peer.hello(kCode).status, 200);
  EXPECT_EQ(peer.call("get_characters").status, 200);
}

// Heads whose bodies never come, one from each of more machines than may wait, each opened again as
// soon as it goes: one such head a machine ties every one, yet they give way to newcomers pairing,
// each from a machine never seen, and to the paired peer whatever the shape of its calls.
TEST_F(HostilePeers, HeadsWhoseBodiesNeverComeGiveWayToThePeerAndToNewcomers) {
  namespace attack = tovik_sf_test::link_attack;
  using Kind = attack::ConnectionLoad::Kind;
  const struct {
    const char* name;
    Kind kind;
    int machines;
    std::vector<std::chrono::milliseconds> gaps;  // the paired peer's, between head and body
  } cases[] = {
      {"320 machines, a byte of the body every 100 ms; calls split by 30 ms",
       Kind::SlowBody,
       320,
       {std::chrono::milliseconds(30)}},
      {"1,000 machines, nothing after the head; calls whole", Kind::Bodiless, 1000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    attack::Shapes shapes;
    shapes.gaps = c.gaps;
    shapes.newcomers_from = 100'000;
    run_.reset();
    start_with({}, true);
    LinkPeer peer(port());
    ASSERT_EQ(peer.hello(kCode).status, 200);
    ASSERT_EQ(peer.call("get_characters").status, 200);
    attack::ConnectionLoad heads(port(), c.kind, c.machines, 1, 1000);
    ASSERT_TRUE(tovik_sf_test::wait_for([&] { return heads.connections() >= c.machines + 64; },
                                        std::chrono::seconds(60)));
    const auto figures = attack::serve_during(port(), kCode, peer, std::chrono::milliseconds(2'000),
                                              std::chrono::milliseconds(0), {10, 3}, shapes);
    heads.stop();
    for (const auto& [what, count] : figures.failures)
      if (what != "call late") ADD_FAILURE() << what << ": " << count;
    EXPECT_EQ(figures.answered, figures.calls);
    EXPECT_EQ(figures.paired, figures.pairings - figures.table_full);
  }
}

// Heads whose bodies begin with the paired session's id, as anyone who saw one call on the network
// can write, and never go on (a digit every 200 ms), one connection from each of 320 machines or
// eight from each of ten, each opened again as soon as it goes: naming the session proves nothing,
// so they outrank nobody, and the paired peer, whole or as a browser, newcomers each from a machine
// never seen, and reads of the information route from new machines all get through.
TEST_F(HostilePeers, HeadsNamingThePairedSessionOutrankNobody) {
  namespace attack = tovik_sf_test::link_attack;
  const struct {
    const char* name;
    int machines;
    int per_machine;
    bool preflight;
  } cases[] = {
      {"320 machines; calls whole", 320, 1, false},
      {"320 machines; calls as a browser sends them", 320, 1, true},
      {"10 machines, 8 each; calls whole", 10, 8, false},
  };
  int machine = 200'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    attack::Shapes shapes;
    shapes.preflight = c.preflight;
    shapes.newcomers_from = machine;
    machine += 100'000;
    run_.reset();
    start_with({}, true);
    LinkPeer peer(port());
    ASSERT_EQ(peer.hello(kCode).status, 200);
    ASSERT_EQ(peer.call("get_characters").status, 200);
    const int load = c.machines * c.per_machine;
    attack::ConnectionLoad heads(port(), attack::ConnectionLoad::Kind::NamingSession, c.machines,
                                 c.per_machine, 1000, 32, peer.sid());
    ASSERT_TRUE(
        tovik_sf_test::wait_for([&] { return heads.connections() >= load + 64; }, std::chrono::seconds(60)));
    const auto figures = attack::serve_during(port(), kCode, peer, std::chrono::milliseconds(2'000),
                                              std::chrono::milliseconds(0), {10, 3}, shapes);
    for (int i = 0; i < 10; ++i) {
      RawPeer get(port(), attack::machine_address(machine + i).c_str());
      ASSERT_TRUE(get.send("GET /link/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
      EXPECT_EQ(status_of(get.read_until_closed()), 200) << i;
    }
    heads.stop();
    for (const auto& [what, count] : figures.failures)
      if (what != "call late") ADD_FAILURE() << what << ": " << count;
    EXPECT_EQ(figures.answered, figures.calls);
    EXPECT_EQ(figures.paired, figures.pairings - figures.table_full);
  }
}

// A thousand machines connecting at once, faster than the listener takes connections in: the
// system holds every one for it, so none has its first segment dropped and sent again a second
// later, as a paired peer's amid such a burst would.
TEST_F(HostilePeers, ABurstOfAThousandConnectionsIsHeldForTheListener) {
  namespace attack = tovik_sf_test::link_attack;
  std::vector<int> fds;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, attack::machine_address(1000 + i).c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port());
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server));
    ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << std::strerror(errno);
  }
  int resent = 0;
  for (const int fd : fds) {
    // Until it is connected; the time is a guard against a hang.
    pollfd pfd{fd, POLLOUT, 0};
    ::poll(&pfd, 1, 30'000);
    tcp_info info{};
    socklen_t size = sizeof(info);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    resent += info.tcpi_total_retrans > 0;
    ::close(fd);
  }
  EXPECT_EQ(resent, 0);
}

// A paired peer that makes its connection ahead of its call, or whose first segment is lost and sent
// again, amid idle connections from a thousand machines opened again as soon as they go: its
// address holds a paired session, theirs none, so theirs give way, never its.
TEST_F(HostilePeers, APairedAddresssConnectionIsNotPushedOutForIdleOnesOfAddressesHoldingNone) {
  namespace attack = tovik_sf_test::link_attack;
  run_.reset();
  start_with({}, true);
  LinkPeer peer(port());
  ASSERT_EQ(peer.hello(kCode).status, 200);
  ASSERT_EQ(peer.call("get_characters").status, 200);
  attack::ConnectionLoad idle(port(), attack::ConnectionLoad::Kind::Idle, 1000, 4, 1000);
  ASSERT_TRUE(
      tovik_sf_test::wait_for([&] { return idle.connections() >= 4000 + 256; }, std::chrono::seconds(60)));
  attack::Shapes shapes;
  shapes.late = {std::chrono::milliseconds(10), std::chrono::milliseconds(30),
                 std::chrono::milliseconds(300)};
  const auto figures = attack::serve_during(port(), kCode, peer, std::chrono::milliseconds(2'000),
                                            std::chrono::milliseconds(0), {9, 1}, shapes);
  idle.stop();
  for (const auto& [what, count] : figures.failures)
    if (what != "call late") ADD_FAILURE() << what << ": " << count;
  EXPECT_EQ(figures.answered, figures.calls);
  EXPECT_EQ(figures.by_gap.size(), 3u);  // each lateness tried
  EXPECT_EQ(figures.paired, figures.pairings - figures.table_full);
}

// A client that holds back even a small body until "100 Continue" gets it at once.
TEST_F(HostilePeers, ABodyHeldBackForContinueIsAskedFor) {
  const std::string body = tovik_sf_test::link_attack::hello_body();
  RawPeer peer(port());
  ASSERT_TRUE(
      peer.send("POST /link/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Expect: 100-continue\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n"));
  const std::string interim = peer.read_until("\r\n\r\n");
  ASSERT_TRUE(interim.starts_with("HTTP/1.1 100 ")) << interim;
  ASSERT_TRUE(peer.send(body));
  EXPECT_EQ(status_of(peer.read_until("\r\n\r\n")), 200);
}

TEST_F(HostilePeers, ConnectionsParkedInTheWrongCodeWaitLockNobodyOut) {
  run_.reset();
  start_with({}, true);
  LinkPeer peer(port());
  ASSERT_EQ(peer.hello(kCode).status, 200);
  ASSERT_EQ(peer.call("get_characters").status, 200);
  // Eight machines, each with as many kept-alive connections as one address may hold, each
  // pipelining garbage under a half-open session: every call of theirs waits a second.
  tovik_sf_test::link_attack::LockoutAttack attack(port(), 8, 8);
  const auto figures = tovik_sf_test::link_attack::serve_during(
      port(), kCode, peer, std::chrono::milliseconds(4'000), std::chrono::milliseconds(0), {5, 1});
  attack.stop();
  EXPECT_GE(attack.connections(), 64);
  EXPECT_EQ(figures.answered, figures.calls);
  EXPECT_EQ(figures.paired, figures.pairings);
  EXPECT_GE(figures.calls, 5);
}

TEST_F(HostilePeers, TheWrongCodeWaitHoldsPerAddressWhateverConnectionATryComesOn) {
  run_.reset();
  start_with({}, true);
  // Four tries of a wrong code from one machine, each on a connection of its own at the same time:
  // one is judged a second, so the last refusal comes four waits after the first try.
  constexpr int kTries = 4;
  std::vector<std::unique_ptr<LinkPeer>> guessers;
  for (int i = 0; i < kTries; ++i) {
    guessers.push_back(std::make_unique<LinkPeer>(port()));
    ASSERT_EQ(guessers.back()->hello("ZZZZZZZZZZZZZZZZ").status, 200);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> tries;
  std::atomic<int> refused = 0;
  for (auto& guesser : guessers)
    tries.emplace_back([&, peer = guesser.get()] { refused += peer->call("get_characters").status == 401; });
  for (auto& t : tries)
    t.join();
  EXPECT_EQ(refused, kTries);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTries * 1'000 - 100));
  // The right code from the guesser's own machine pairs once its wait is over.
  LinkPeer peer(port());
  ASSERT_EQ(peer.hello(kCode).status, 200);
  EXPECT_EQ(peer.call("get_characters").status, 200);
}

// Loads past every connection limit, each kept up while a paired peer calls and newcomers pair:
// nothing freezes, the server answers at once afterwards, and it stops without waiting on a peer.
TEST_F(HostilePeers, LoadsPastEveryConnectionLimitFreezeNothing) {
  namespace attack = tovik_sf_test::link_attack;
  using Kind = attack::ConnectionLoad::Kind;
  constexpr std::chrono::milliseconds kTenth{100};
  constexpr std::chrono::milliseconds kSecond{1'000};
  enum class Newcomers { kPairs, kMayFindNoRoom, kInTheFlood };
  struct Part {
    Kind kind;
    int addresses;
    int per_address;
    int first = 2;
  };
  const struct {
    const char* name;
    std::vector<Part> parts;
    int lockout_addresses = 0;  // the wrong-code wait, 8 connections per machine
    bool known_session = true;
    // Hellos never confirmed from this many machines from 127.0.0.`hello_first` on, `hello_rate`
    // a second (0: as fast as they are answered).
    int hello_machines = 0;
    int hello_first = 2;
    int hello_rate = 0;
    // Between a newcomer's hello and its first call.
    std::chrono::milliseconds pause{0};
    int hello_threads = 1;
    // What a newcomer may meet: always a place once its hello is taken; under a flood from many
    // machines, a table whose half-open places are all young; from the flood's own address, which
    // it cannot be told from, the flood's own refusals.
    Newcomers newcomers = Newcomers::kPairs;
  } cases[] = {
      {"9 machines x 8 idle", {{Kind::Idle, 9, 8}}},
      {"8 machines x 9 idle", {{Kind::Idle, 8, 9}}},
      {"200 idle, 4 per machine", {{Kind::Idle, 50, 4}}},
      {"200 machines, a GET each", {{Kind::Get, 200, 1}}},
      {"connect-and-close churn, 64 x 8", {{Kind::Churn, 64, 8}}},
      {"the wrong-code wait, 9 x 8", {}, 9},
      {"the wrong-code wait under an id never issued, 9 x 8", {}, 9, false},
      {"the wait, 32 slow heads and 32 slow bodies",
       {{Kind::SlowHead, 4, 8, 20}, {Kind::SlowBody, 4, 8, 30}},
       8},
      // Hellos as fast as answered, or 16 a second; the newcomer takes 100 ms or a second to call.
      {"hellos from 64 machines, a second", {}, 0, true, 64, 2, 0, kSecond},
      {"16 hellos/s from 64 machines, a second", {}, 0, true, 64, 2, 16, kSecond},
      {"hellos from one machine, a second", {}, 0, true, 1, 2, 0, kSecond},
      {"16 hellos/s from the newcomer's own address, 100 ms", {}, 0, true, 1, 1, 16, kTenth},
      {"16 hellos/s from the newcomer's own address, a second", {}, 0, true, 1, 1, 16, kSecond},
      // The paired peer's own address (a shared network) says hello on 8 threads at full speed.
      {"hellos at full speed from the peer's own address",
       {},
       0,
       true,
       1,
       1,
       0,
       kSecond,
       8,
       Newcomers::kInTheFlood},
      // Each of 60,000 machines says hello once in a while (an IPv6 prefix gives a host that many).
      {"hellos at full speed rotating through 60,000 machines",
       {},
       0,
       true,
       60'000,
       2,
       0,
       kSecond,
       8,
       Newcomers::kMayFindNoRoom},
      // More machines than connections wait for a place, each holding one, or three.
      {"300 machines, one idle connection each", {{Kind::Idle, 300, 1, 300}}},
      {"300 idle, 3 per machine", {{Kind::Idle, 100, 3, 300}}},
      {"everything at once",
       {{Kind::Idle, 9, 8, 20},
        {Kind::Idle, 50, 4, 40},
        {Kind::Get, 200, 1, 2},
        {Kind::Churn, 64, 8, 100},
        {Kind::SlowHead, 4, 8, 200},
        {Kind::SlowBody, 4, 8, 210},
        {Kind::Idle, 300, 1, 300}},
       8,
       true,
       64,
       2,
       0,
       kSecond,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_.reset();
    start_with({}, true);
    LinkPeer peer(port());
    ASSERT_EQ(peer.hello(kCode).status, 200);
    ASSERT_EQ(peer.call("get_characters").status, 200);
    {
      std::vector<std::unique_ptr<attack::ConnectionLoad>> loads;
      long expected = 0;
      for (const Part& part : c.parts) {
        loads.push_back(std::make_unique<attack::ConnectionLoad>(port(), part.kind, part.addresses,
                                                                 part.per_address, part.first));
        expected += part.addresses * part.per_address;
      }
      std::optional<attack::LockoutAttack> lockout;
      if (c.lockout_addresses > 0) lockout.emplace(port(), c.lockout_addresses, 8, c.known_session);
      std::optional<attack::HelloFlood> hellos;
      if (c.hello_machines > 0)
        hellos.emplace(port(), c.hello_rate, c.hello_machines, c.hello_first, c.hello_threads);
      // The load is in place: every connection of it has been opened at least once, and the hellos
      // have filled the session table.
      ASSERT_TRUE(tovik_sf_test::wait_for(
          [&] {
            long opened = 0;
            for (const auto& load : loads)
              opened += load->connections();
            return opened >= expected && (!lockout || lockout->connections() >= 8 * c.lockout_addresses) &&
                   (!hellos || hellos->accepted() >= 64);
          },
          std::chrono::seconds(60)));
      const auto figures =
          attack::serve_during(port(), kCode, peer, std::chrono::milliseconds(2'000), c.pause, {3, 1});
      SCOPED_TRACE(::testing::Message()
                   << figures.paired << " of " << figures.pairings << " paired, " << figures.all_young
                   << " found no room, " << figures.table_full << " a full table");
      // Refused or not, every request is answered.
      const bool refused_with_the_flood = c.newcomers == Newcomers::kInTheFlood;
      for (const auto& [what, count] : figures.failures)
        if (what != "call late" && !(refused_with_the_flood && !what.ends_with(" 0")))
          ADD_FAILURE() << what << ": " << count;
      EXPECT_EQ(figures.answered, figures.calls);
      if (!refused_with_the_flood) {
        EXPECT_EQ(figures.paired, figures.pairings - figures.table_full -
                                      (c.newcomers == Newcomers::kMayFindNoRoom ? figures.all_young : 0));
      }
      EXPECT_GE(figures.pairings, 1);
      EXPECT_GE(figures.calls, 3);
    }
    // Once the load has gone the server answers at once, and it stops without waiting on anybody.
    EXPECT_EQ(peer.call("get_characters").status, 200);
    // A newcomer pairs once the flood's half-open sessions are past their first moments.
    EXPECT_TRUE(tovik_sf_test::wait_for([&] {
      LinkPeer newcomer(port());
      return newcomer.hello(kCode).status == 200 && newcomer.call("get_characters").status == 200;
    }));
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
      run_.reset();
      stopped = true;
    });
    if (!tovik_sf_test::wait_for([&] { return stopped.load(); }, std::chrono::seconds(30))) {
      ADD_FAILURE() << "the server did not stop";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    stopper.join();
  }
}

}  // namespace
}  // namespace tovik_sf_lib::link::server
