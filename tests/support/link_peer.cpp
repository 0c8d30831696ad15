/*
 * Plays the client end of the link protocol: a hello agrees on session keys, and later calls are
 * JSON texts sealed under those keys and posted to /link/rpc. Requests travel through the httplib
 * client or through a hand-written socket exchange, which gives control over the source address
 * and the timing of the writes. A hello has to end in 200 before a call makes sense, because it
 * sets the session id, the keys and the client proof and restarts the counter at 0.
 */
#include "tests/support/link_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "core/base64.hpp"

namespace tovik_sf_test {
namespace {

namespace b64 = tovik_sf_core::base64;
namespace crypto = tovik_sf_lib::link::crypto;

// A request that got no HTTP answer becomes a reply with status 0, so callers need to compare only
// the status.
LinkReply reply_of(const httplib::Result& result) {
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

// One request on a connection of its own, written `late` after the connection is made and `gap`
// between its head and its body; the answer read by its Content-Length. At most 30 s, as the
// client's own read limit.
LinkReply exchange(std::uint16_t port, const std::string& head, const std::string& body,
                   std::chrono::milliseconds gap, std::chrono::milliseconds late = {},
                   const std::string& from = {}) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  // Binding before the connect fixes the source address the server sees; the port stays 0, so the
  // system picks a free one.
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      ::close(fd);
      return {};
    }
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  // Without this, a body written after its head could be held until the head is acknowledged,
  // which would stretch `gap`.
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
  // A send may take only part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL
  // turns a connection closed by the server into a failed send instead of a signal that ends the
  // test process.
  const auto send_all = [fd](std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  };
  LinkReply reply;
  bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof(server)) == 0;
  if (sent && late.count() > 0) std::this_thread::sleep_for(late);
  if (sent && gap.count() > 0) {
    sent = send_all(head);
    std::this_thread::sleep_for(gap);
    sent = sent && send_all(body);
  } else if (sent) {
    sent = send_all(head + body);
  }
  std::string in;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  while (sent && std::chrono::steady_clock::now() < until) {
    // Runs once, when the blank line ending the head has arrived. Lowercasing keeps the length, so
    // positions found in `lower` also hold in `in`.
    if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
      head_end += 4;
      std::string lower = in.substr(0, head_end);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      const auto at = lower.find("\r\ncontent-length:");
      // The 17 skips "\r\ncontent-length:" itself, and stoul passes over the blank after it.
      // Without the header the length is 0 and the reply is complete at the end of its head, as
      // for a 204.
      length = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
      const auto type = lower.find("\r\ncontent-type:");
      if (type != std::string::npos) {
        const auto start = in.find_first_not_of(' ', type + 15);
        reply.content_type = in.substr(start, in.find("\r\n", start) - start);
      }
    }
    if (head_end != std::string::npos && in.size() >= head_end + length) {
      // In "HTTP/1.1 204" the status digits are characters 9 to 11, hence the minimum of 12.
      if (in.starts_with("HTTP/1.1 ") && in.size() >= 12) reply.status = std::stoi(in.substr(9, 3));
      reply.body = in.substr(head_end, length);
      break;
    }
    // Waits at most 100 ms at a time so that the 30 s limit is checked again even when the server
    // stays silent. A connection that ends before the whole body came leaves the status at 0.
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    in.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return reply;
}

}  // namespace

LinkPeer::LinkPeer(std::uint16_t port, bool keep_alive) : http_("127.0.0.1", port), port_(port) {
  http_.set_keep_alive(keep_alive);
  // As a browser does: small requests go out at once.
  http_.set_tcp_nodelay(true);
  http_.set_read_timeout(30);
}

LinkReply LinkPeer::post(const std::string& path, const std::string& body, const std::string& content_type) {
  if (!from_.empty())
    return exchange(port_,
                    "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + content_type +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
                    body, std::chrono::milliseconds(0), std::chrono::milliseconds(0), from_);
  return reply_of(http_.Post(path, body, content_type));
}

LinkReply LinkPeer::hello(const std::string& code) {
  const auto own = crypto::KeyPair::generate();
  const std::string cnonce = crypto::random_bytes(16);
  nlohmann::json request = {
      {"v", 1}, {"cpub", b64::encode(own.public_key())}, {"cnonce", b64::encode(cnonce)}};
  auto reply = post("/link/hello", request.dump());
  if (reply.status != 200) return reply;
  const auto body = reply.json();
  sid_ = body["sid"];
  const std::string spub = *b64::decode(body["spub"].get<std::string>(), b64::Alphabet::Standard);
  const std::string snonce = *b64::decode(body["snonce"].get<std::string>(), b64::Alphabet::Standard);
  // The code goes into the key derivation together with the shared secret and both nonces. A 200
  // therefore doesn't show that both ends used the same code; the comparison of the server's proof
  // below does.
  const auto shared = own.agree(spub);
  keys_ = crypto::derive_keys(*shared, crypto::normalize_code(code), cnonce, snonce);
  client_proof_ = crypto::proof(keys_.confirm, "client", own.public_key(), spub);
  server_proven_ = b64::encode(crypto::proof(keys_.confirm, "server", own.public_key(), spub)) ==
                   body["confirm"].get<std::string>();
  // The proof belongs to this session's keys, so the first call after each hello has to carry it
  // again.
  proof_sent_ = false;
  next_ctr_ = 0;
  return reply;
}

std::string LinkPeer::seal_request(const std::string& call_text, std::optional<std::uint64_t> ctr) {
  const std::uint64_t n = ctr ? *ctr : next_ctr_;
  // The next counter only moves up: at 3, an explicit 7 makes it 8, and a repeated 1 after that
  // leaves it at 8.
  next_ctr_ = std::max(next_ctr_, n + 1);
  const auto sealed = crypto::seal(keys_.c2s, n, sid_, call_text);
  return nlohmann::json{{"sid", sid_}, {"ctr", n}, {"data", b64::encode(*sealed)}}.dump();
}

// Clearing first means that a failed call leaves `answer` empty instead of showing the one before.
LinkReply LinkPeer::send_rpc(const std::string& body) {
  answer.reset();
  answer_text.clear();
  auto reply = post("/link/rpc", body);
  if (reply.status == 200) open_answer(reply);
  return reply;
}

void LinkPeer::open_answer(const LinkReply& reply) {
  const auto rpc = reply.json();
  if (!rpc.is_object() || !rpc.contains("data") || !rpc.contains("ctr")) return;
  const auto sealed = b64::decode(rpc["data"].get<std::string>(), b64::Alphabet::Standard);
  if (!sealed) return;
  // Opened with the counter the server put in its envelope, not the one of the request. If a field
  // is missing or the seal doesn't open, `answer` stays empty.
  if (auto opened = crypto::open(keys_.s2c, rpc["ctr"].get<std::uint64_t>(), sid_, *sealed)) {
    // Text that isn't JSON gives a discarded value here rather than an exception, and
    // `answer_text` still keeps it.
    answer = nlohmann::json::parse(*opened, nullptr, false);
    answer_text = std::move(*opened);
  }
}

LinkReply LinkPeer::call(const std::string& cmd, const nlohmann::json& args) {
  nlohmann::ordered_json text = {{"cmd", cmd}, {"args", args}};
  if (!proof_sent_) text["confirm"] = b64::encode(client_proof_);
  auto reply = send_rpc(seal_request(text.dump()));
  // Until a call ends in 200 the proof is sent along again.
  if (reply.status == 200) proof_sent_ = true;
  return reply;
}

}  // namespace tovik_sf_test

namespace tovik_sf_test {

LinkReply LinkPeer::call_shaped(const std::string& cmd, std::chrono::milliseconds gap, bool preflight,
                                std::chrono::milliseconds late) {
  answer.reset();
  answer_text.clear();
  // Comes before the sealing, so a refused preflight uses up no counter and leaves the proof still
  // to be sent.
  if (preflight) {
    const auto allowed =
        exchange(port_,
                 "OPTIONS /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
                 "Access-Control-Request-Method: POST\r\n"
                 "Access-Control-Request-Headers: content-type\r\n\r\n",
                 "", std::chrono::milliseconds(0), std::chrono::milliseconds(0), from_);
    if (allowed.status != 204) return allowed;
  }
  nlohmann::ordered_json text = {{"cmd", cmd}, {"args", nullptr}};
  if (!proof_sent_) text["confirm"] = b64::encode(client_proof_);
  const std::string body = seal_request(text.dump());
  auto reply = exchange(port_,
                        "POST /link/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n",
                        body, gap, late, from_);
  if (reply.status != 200) return reply;
  proof_sent_ = true;
  open_answer(reply);
  return reply;
}

}  // namespace tovik_sf_test
