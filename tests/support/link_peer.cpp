#include "tests/support/link_peer.hpp"

#include <algorithm>

#include "core/base64.hpp"

namespace tovik_sf_test {
namespace {

namespace b64 = tovik_sf_core::base64;
namespace crypto = tovik_sf_lib::link::crypto;

LinkReply reply_of(const httplib::Result& result) {
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("Content-Type")};
}

}  // namespace

LinkPeer::LinkPeer(std::uint16_t port, bool keep_alive) : http_("127.0.0.1", port) {
  http_.set_keep_alive(keep_alive);
  // As a browser does: small requests go out at once.
  http_.set_tcp_nodelay(true);
  http_.set_read_timeout(30);
}

LinkReply LinkPeer::post(const std::string& path, const std::string& body, const std::string& content_type) {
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
  const auto shared = own.agree(spub);
  keys_ = crypto::derive_keys(*shared, crypto::normalize_code(code), cnonce, snonce);
  client_proof_ = crypto::proof(keys_.confirm, "client", own.public_key(), spub);
  server_proven_ = b64::encode(crypto::proof(keys_.confirm, "server", own.public_key(), spub)) ==
                   body["confirm"].get<std::string>();
  proof_sent_ = false;
  next_ctr_ = 0;
  return reply;
}

std::string LinkPeer::seal_request(const std::string& call_text, std::optional<std::uint64_t> ctr) {
  const std::uint64_t n = ctr ? *ctr : next_ctr_;
  next_ctr_ = std::max(next_ctr_, n + 1);
  const auto sealed = crypto::seal(keys_.c2s, n, sid_, call_text);
  return nlohmann::json{{"sid", sid_}, {"ctr", n}, {"data", b64::encode(*sealed)}}.dump();
}

LinkReply LinkPeer::send_rpc(const std::string& body) {
  answer.reset();
  answer_text.clear();
  auto reply = post("/link/rpc", body);
  if (reply.status != 200) return reply;
  const auto rpc = reply.json();
  const auto sealed = b64::decode(rpc["data"].get<std::string>(), b64::Alphabet::Standard);
  if (!sealed) return reply;
  if (auto opened = crypto::open(keys_.s2c, rpc["ctr"].get<std::uint64_t>(), sid_, *sealed)) {
    answer = nlohmann::json::parse(*opened, nullptr, false);
    answer_text = std::move(*opened);
  }
  return reply;
}

LinkReply LinkPeer::call(const std::string& cmd, const nlohmann::json& args) {
  nlohmann::ordered_json text = {{"cmd", cmd}, {"args", args}};
  if (!proof_sent_) text["confirm"] = b64::encode(client_proof_);
  auto reply = send_rpc(seal_request(text.dump()));
  if (reply.status == 200) proof_sent_ = true;
  return reply;
}

}  // namespace tovik_sf_test
