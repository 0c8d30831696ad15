#include "app/link/server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/link/crypto.hpp"
#include "app/link/dispatch.hpp"
#include "app/link/messages.hpp"
#include "app/link/sessions.hpp"
#include "app/runtime/process_start.hpp"
#include "core/base64.hpp"
#include "core/clock.hpp"
#include "core/json/append_string.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::link::server {
namespace {

namespace b64 = tovik_sf_core::base64;

constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kNonceBytes = 16;
constexpr std::size_t kSidBytes = 16;
constexpr std::size_t kProofBytes = 32;
constexpr auto kWrongCodeWait = std::chrono::seconds(1);
constexpr std::string_view kForged = "this message did not come from the other end of this link";

struct State {
  dispatch::CommandContext context;
  std::string code;
  tovik_sf_core::clock::Clock* clock = nullptr;
  std::vector<dispatch::CommandEntry> table;
  std::mutex mutex;  // over `sessions`; a call lets it go while its command runs
  SessionTable sessions;
};

std::optional<std::string> strict_base64(std::string_view text) {
  return b64::decode(text, b64::Alphabet::Standard, b64::Padding::Required);
}

void error_answer(httplib::Response& res, int status, std::string_view message) {
  std::string body = "{\"error\":";
  tovik_sf_core::json::append_string(body, message);
  body += "}";
  res.status = status;
  res.set_content(body, "application/json");
}

void plain_answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

bool is_json_type(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.pop_back();
  std::size_t lead = 0;
  while (lead < type.size() && (type[lead] == ' ' || type[lead] == '\t'))
    ++lead;
  type = type.substr(lead);
  tovik_sf_core::ascii_lower_in_place(type);
  if (type == "application/json") return true;
  constexpr std::string_view kApplication = "application/";
  constexpr std::string_view kSuffix = "+json";
  return type.size() > kApplication.size() + kSuffix.size() && type.starts_with(kApplication) &&
         type.ends_with(kSuffix);
}

// The body rules of both POST routes: the record, or the plain-text answer already made.
template <typename Record, typename Read>
std::optional<Record> read_body(const httplib::Request& req, httplib::Response& res, Read read) {
  if (!is_json_type(req.get_header_value("Content-Type"))) {
    plain_answer(res, 415, "Expected request with `Content-Type: application/json`");
    return std::nullopt;
  }
  auto record = read(req.body);
  if (!record) {
    if (record.error().not_json) {
      plain_answer(res, 400, "Failed to parse the request body as JSON: " + record.error().text);
    } else {
      plain_answer(res, 422,
                   "Failed to deserialize the JSON body into the target type: " + record.error().text);
    }
    return std::nullopt;
  }
  return std::move(*record);
}

void hello(State& state, const httplib::Request& req, httplib::Response& res, const HelloRequest& request) {
  if (request.v != kVersion)
    return error_answer(res, 400,
                        "this client and this server speak different versions of the link; update both");
  const auto cpub = strict_base64(request.cpub);
  if (!cpub) return error_answer(res, 400, "cpub is not base64");
  const auto cnonce = strict_base64(request.cnonce);
  if (!cnonce) return error_answer(res, 400, "cnonce is not base64");
  if (cnonce->size() != kNonceBytes) return error_answer(res, 400, "cnonce must be 16 bytes");
  const auto peer_point = crypto::decode_point(*cpub);
  if (!peer_point) return error_answer(res, 400, "the client sent something that is not a public key");

  const auto own = crypto::KeyPair::generate();
  auto shared = own.agree(*peer_point);
  if (!shared) return error_answer(res, 400, "the client sent something that is not a public key");
  const std::string snonce = crypto::random_bytes(kNonceBytes);
  const crypto::Keys keys = crypto::derive_keys(*shared, crypto::normalize_code(state.code), *cnonce, snonce);
  std::fill(shared->begin(), shared->end(), '\0');

  LinkSession session;
  // The proofs cover the peer's key as it was sent, compressed or not.
  session.client_proof = crypto::proof(keys.confirm, "client", *cpub, own.public_key());
  session.server_proof = crypto::proof(keys.confirm, "server", *cpub, own.public_key());
  session.seal = keys.s2c;
  session.open = keys.c2s;
  session.peer = req.remote_addr;
  const std::string sid = b64::encode(crypto::random_bytes(kSidBytes));
  const std::string confirm = b64::encode(session.server_proof);
  {
    std::lock_guard lock(state.mutex);
    if (!state.sessions.insert(sid, std::move(session), state.clock->steady_now()))
      return error_answer(res, 429, "too many open sessions; try again in a minute");
  }
  std::string body = "{\"v\":1,\"sid\":\"" + sid + "\",\"spub\":\"" + b64::encode(own.public_key()) +
                     "\",\"snonce\":\"" + b64::encode(snonce) + "\",\"confirm\":\"" + confirm + "\"}";
  res.status = 200;
  res.set_content(body, "application/json");
}

void rpc(State& state, httplib::Response& res, const RpcRequest& request) {
  const auto sealed = strict_base64(request.data);
  if (!sealed) return error_answer(res, 400, "data is not base64");

  std::unique_lock lock(state.mutex);
  LinkSession* session = state.sessions.find(request.sid);
  if (!session) return error_answer(res, 401, "no such session; say hello again");
  const auto opened = crypto::open(session->open, request.ctr, request.sid, *sealed);
  if (!opened) return error_answer(res, 401, kForged);
  if (!session->window.accept(request.ctr)) return error_answer(res, 401, kForged);
  auto call = read_call(*opened);
  if (!call) return error_answer(res, 400, "the sealed payload is not a call");
  if (!session->confirmed) {
    const auto presented = call->confirm ? strict_base64(*call->confirm) : std::nullopt;
    if (!presented || presented->size() != kProofBytes ||
        !crypto::equal_in_constant_time(*presented, session->client_proof)) {
      state.sessions.remove(request.sid);
      lock.unlock();
      state.clock->sleep_for(kWrongCodeWait, {});
      return error_answer(res, 401, "wrong pairing code");
    }
    session->confirmed = true;
  }
  session->last_use = state.clock->steady_now();
  // The command runs without the table's lock, so a slow one holds up no other peer. The session
  // is confirmed now, which no hello evicts; it is looked up again for the answer.
  lock.unlock();

  const auto result = dispatch(state.table, state.context, call->cmd, call->args);
  nlohmann::json answer = result ? nlohmann::json{{"data", *result}, {"ok", true}}
                                 : nlohmann::json{{"error", result.error()}, {"ok", false}};
  std::string text;
  try {
    text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return error_answer(res, 500, "could not serialise the answer");
  }
  lock.lock();
  session = state.sessions.find(request.sid);
  if (!session) return error_answer(res, 401, "no such session; say hello again");
  if (session->next_ctr == UINT64_MAX)
    return error_answer(res, 500, "this link has sent as many messages as it can; reconnect");
  const std::uint64_t n = session->next_ctr++;
  const auto sealed_answer = crypto::seal(session->seal, n, request.sid, text);
  if (!sealed_answer) return error_answer(res, 500, "could not encrypt");
  res.status = 200;
  res.set_content("{\"ctr\":" + std::to_string(n) + ",\"data\":\"" + b64::encode(*sealed_answer) + "\"}",
                  "application/json");
}

void cors(httplib::Response& res, bool preflight) {
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "content-type");
  if (preflight) res.set_header("Access-Control-Max-Age", "600");
}

// httplib's own listener sets SO_REUSEPORT (a second server could share the port unnoticed) and a
// backlog of 5, both compiled into the library: the run binds its socket itself and hands it over.
class Listener : public httplib::Server {
 public:
  void adopt(int fd) { svr_sock_ = fd; }
};

std::string errno_text(int error) {
  return std::strerror(error);
}

class ServerRun final : public Run {
 public:
  ServerRun(std::shared_ptr<State> state, int fd, std::uint16_t port)
      : state_(std::move(state)), port_(port) {
    routes();
    server_.adopt(fd);
    thread_ = std::thread([this] {
      // Its own name in the log and an alternate stack, so an overflow here still leaves a report.
      process_start::prepare_thread("link-listener");
      server_.listen_after_bind();
      ended_ = true;
    });
  }
  ~ServerRun() override {
    stop();
    if (thread_.joinable()) thread_.join();
  }

  std::uint16_t port() const override { return port_; }
  bool ended() const override { return ended_; }
  void stop() override {
    // The serving loop may not have marked itself running yet; stop() is a no-op until it has.
    while (!ended_ && !server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
  }

 private:
  void routes() {
    server_.set_payload_max_length(kMaxBodyBytes);
    server_.set_keep_alive_timeout(1);
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    });
    server_.set_post_routing_handler(
        [](const httplib::Request& req, httplib::Response& res) { cors(res, req.method == "OPTIONS"); });
    // Both of httplib's handler kinds take this lambda: name the one meant.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          if (res.status == 413) {
            plain_answer(res, 413,
                         fmt::format("Failed to buffer the request body: the body is larger than {} bytes",
                                     kMaxBodyBytes));
          } else if (res.status == 400) {
            plain_answer(res, 400, "Failed to buffer the request body: the request could not be read");
          }
          return httplib::Server::HandlerResponse::Handled;
        }));

    server_.Get("/link/info", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"app":"tovik-sf","link":1})", "application/json");
    });
    auto state = state_;
    server_.Post("/link/hello", [state](const httplib::Request& req, httplib::Response& res) {
      if (auto request = read_body<HelloRequest>(req, res, read_hello)) hello(*state, req, res, *request);
    });
    server_.Post("/link/rpc", [state](const httplib::Request& req, httplib::Response& res) {
      if (auto request = read_body<RpcRequest>(req, res, read_rpc)) rpc(*state, res, *request);
    });
    const auto not_allowed = [](const httplib::Request&, httplib::Response& res) { res.status = 405; };
    server_.Post("/link/info", not_allowed);
    for (const char* path : {"/link/hello", "/link/rpc"})
      server_.Get(path, not_allowed);
    for (const char* path : {"/link/info", "/link/hello", "/link/rpc"}) {
      server_.Put(path, not_allowed);
      server_.Delete(path, not_allowed);
      server_.Patch(path, not_allowed);
    }
  }

  std::shared_ptr<State> state_;
  std::uint16_t port_;
  Listener server_;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<Run>, std::string> start(StartOptions options) {
  auto state = std::make_shared<State>();
  state->context = options.context;
  state->code = std::move(options.code);
  state->clock = options.clock ? options.clock : &tovik_sf_core::clock::system_clock();
  state->table = options.table.empty() ? dispatch::builtin_commands() : std::move(options.table);

  const auto bind_failed = [&](int error) {
    return std::unexpected(fmt::format("could not listen on port {}: {}", options.port, errno_text(error)));
  };
  sockaddr_storage address{};
  socklen_t size = 0;
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, options.bind_address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(options.port);
    size = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, options.bind_address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(options.port);
    size = sizeof(sockaddr_in6);
  } else {
    return bind_failed(EINVAL);
  }
  // Blocking: httplib's loop waits for readiness itself and ends the run on a failed accept.
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return bind_failed(errno);
  const int yes = 1;
  // Accepted sockets inherit TCP_NODELAY: a sealed answer is one small write, which Nagle's rule
  // would hold back until the peer's delayed acknowledgement, some 40 ms per call.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes)) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, kListenBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    return bind_failed(error);
  }
  sockaddr_storage local{};
  socklen_t local_size = sizeof(local);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(fmt::format("the listener has no address: {}", errno_text(error)));
  }
  const std::uint16_t port =
      ntohs(local.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                       : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  return std::make_unique<ServerRun>(std::move(state), fd, port);
}

}  // namespace tovik_sf_lib::link::server
