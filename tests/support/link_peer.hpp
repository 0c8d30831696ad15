#pragma once
// A link peer for tests and benchmarks: says hello to a link server on 127.0.0.1 and sends sealed
// calls, with every piece of the request open to change so tests can play a hostile peer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/link/crypto.hpp"

namespace tovik_sf_test {

struct LinkReply {
  int status = 0;
  std::string body;
  std::string content_type;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class LinkPeer {
 public:
  // Without keep-alive each request has a connection of its own, so many peers at once do not hold
  // the connections the server allows one address.
  explicit LinkPeer(std::uint16_t port, bool keep_alive = false);

  // Its requests come from `address` (a loopback address other than 127.0.0.1: another machine),
  // each on a connection of its own.
  void send_from(std::string address) { from_ = std::move(address); }

  // POST `body` to `path` as JSON (or the given content type).
  LinkReply post(const std::string& path, const std::string& body,
                 const std::string& content_type = "application/json");

  // A hello with a fresh key and nonce; on 200 the session keys are derived from `code`.
  LinkReply hello(const std::string& code);
  // The server's proof matched the one derived from the code.
  bool server_proven() const { return server_proven_; }
  const std::string& sid() const { return sid_; }
  const std::string& client_proof() const { return client_proof_; }

  // The sealed request body of `call_text` at `ctr` (the next counter when none).
  std::string seal_request(const std::string& call_text, std::optional<std::uint64_t> ctr = std::nullopt);
  // Sends a call; `confirm` goes with the first one only. On 200 the answer is opened into `answer`.
  LinkReply call(const std::string& cmd, const nlohmann::json& args = nullptr);
  LinkReply send_rpc(const std::string& body);
  // A call as clients other than this one send it, on a connection of its own: the
  // head first and the body `gap` later (none: both in one write); with `preflight`, after a
  // browser's preflight on a connection of its own, whose failure is the reply then; its first
  // bytes written `late` after its connection was made (a client that connects ahead, or a first
  // segment lost and sent again).
  LinkReply call_shaped(const std::string& cmd, std::chrono::milliseconds gap, bool preflight = false,
                        std::chrono::milliseconds late = {});
  std::optional<nlohmann::json> answer;  // the opened CallAnswer of the last 200
  std::string answer_text;               // and its text as the server wrote it

  httplib::Client& http() { return http_; }

 private:
  // Opens a 200's sealed answer into `answer`.
  void open_answer(const LinkReply& reply);

  httplib::Client http_;
  std::uint16_t port_ = 0;
  std::string from_;
  std::string sid_;
  tovik_sf_lib::link::crypto::Keys keys_;
  std::string client_proof_;
  bool server_proven_ = false;
  bool proof_sent_ = false;
  std::uint64_t next_ctr_ = 0;
};

}  // namespace tovik_sf_test
