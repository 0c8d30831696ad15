#include "app/link/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "app/link/crypto.hpp"
#include "app/link/dispatch.hpp"
#include "app/link/http.hpp"
#include "app/link/messages.hpp"
#include "app/link/sessions.hpp"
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
// When a hello refused for want of a half-open place is worth trying again: within the window in
// which the table remembers it, and past the flood's newest places.
constexpr int kRetryPairingSeconds = 3;
// Addresses whose pairing tries wait, at most; past it the ones whose wait is over go first.
constexpr std::size_t kMaxWaitingAddresses = 4096;
constexpr std::string_view kForged = "this message did not come from the other end of this link";

struct State {
  dispatch::CommandContext context;
  std::string code;
  tovik_sf_core::clock::Clock* clock = nullptr;
  std::vector<dispatch::CommandEntry> table;
  std::mutex mutex;  // over `sessions` and `tries_wait`; a call lets it go while its command runs
  SessionTable sessions;
  // Per address, until when its next pairing try waits after a wrong code, on whatever connection
  // it comes.
  std::unordered_map<std::string, tovik_sf_core::clock::Clock::SteadyTime> tries_wait;
};

std::optional<std::string> strict_base64(std::string_view text) {
  return b64::decode(text, b64::Alphabet::Standard, b64::Padding::Required);
}

using Response = http::Response;

// Every refusal the link sends: JSON whose `error` is a sentence a phone can show (its own client
// reads no other body). One a later try may pass says when: no place for the connection, or a
// request that came too slowly; `retry_after` gives another time where the caller knows better.
Response refusal(int status, std::string_view sentence, std::optional<int> retry_after = std::nullopt) {
  std::string body = "{\"error\":";
  tovik_sf_core::json::append_string(body, sentence);
  body += "}";
  Response res{status, "application/json", std::move(body), {}};
  if (!retry_after && (status == 503 || status == 408)) retry_after = http::kRetryAfterSeconds;
  if (retry_after) res.headers.emplace_back("Retry-After", std::to_string(*retry_after));
  return res;
}

Response no_answer() {
  Response res;
  res.no_answer = true;
  return res;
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

// The body rules of both POST routes, once the body has arrived: the record, or the refusal. The content type was checked before the body was read.
template <typename Record, typename Read>
std::expected<Record, Response> read_body(const http::Request& req, Read read) {
  auto record = read(req.body);
  if (!record) {
    if (record.error().not_json)
      return std::unexpected(
          refusal(400, "Failed to parse the request body as JSON: " + record.error().text));
    return std::unexpected(
        refusal(422, "Failed to deserialize the JSON body into the target type: " + record.error().text));
  }
  return std::move(*record);
}

Response hello(State& state, const http::Request& req, const HelloRequest& request) {
  if (request.v != kVersion)
    return refusal(400, "this client and this server speak different versions of the link; update both");
  const auto cpub = strict_base64(request.cpub);
  if (!cpub) return refusal(400, "cpub is not base64");
  const auto cnonce = strict_base64(request.cnonce);
  if (!cnonce) return refusal(400, "cnonce is not base64");
  if (cnonce->size() != kNonceBytes) return refusal(400, "cnonce must be 16 bytes");
  const auto peer_point = crypto::decode_point(*cpub);
  if (!peer_point) return refusal(400, "the client sent something that is not a public key");

  // A failing random source ends the request without an answer; every secret drawn so far wipes
  // itself on the way out.
  const auto own = crypto::KeyPair::try_generate();
  if (!own) return no_answer();
  const auto shared = own->agree(*peer_point);
  if (!shared) return refusal(400, "the client sent something that is not a public key");
  const auto snonce = crypto::try_random_bytes(kNonceBytes);
  if (!snonce) return no_answer();
  const crypto::Keys keys =
      crypto::derive_keys(*shared, crypto::normalize_code(state.code), *cnonce, *snonce);

  LinkSession session;
  // The proofs cover the peer's key as it was sent, compressed or not.
  session.client_proof = crypto::proof(keys.confirm, "client", *cpub, own->public_key());
  session.server_proof = crypto::proof(keys.confirm, "server", *cpub, own->public_key()).str();
  session.seal = keys.s2c;
  session.open = keys.c2s;
  session.peer = req.remote_address;
  const auto sid_bytes = crypto::try_random_bytes(kSidBytes);
  if (!sid_bytes) return no_answer();
  const std::string sid = b64::encode(*sid_bytes);
  const std::string confirm = b64::encode(session.server_proof);
  {
    std::lock_guard lock(state.mutex);
    switch (state.sessions.insert(sid, std::move(session), state.clock->steady_now())) {
      case SessionTable::Insert::Added:
        break;
      case SessionTable::Insert::AllPaired:
        return refusal(429,
                       "every place on this link is taken by a paired device; stopping and starting the "
                       "link on the other installation unpairs them all");
      case SessionTable::Insert::AllYoung: {
        // Every half-open place is held by a device that has only just said hello, a flood most
        // likely: a device trying again soon is the one to take such a place.
        return refusal(429,
                       "too many open sessions: devices on this network keep saying hello without pairing; "
                       "try again in a few seconds",
                       kRetryPairingSeconds);
      }
    }
  }
  std::string body = "{\"v\":1,\"sid\":\"" + sid + "\",\"spub\":\"" + b64::encode(own->public_key()) +
                     "\",\"snonce\":\"" + b64::encode(*snonce) + "\",\"confirm\":\"" + confirm + "\"}";
  return {200, "application/json", std::move(body), {}};
}

// The rest of a verified call, on a worker: the command, then the sealed answer.
Response answer_call(State& state, const std::string& sid, const Call& call) {
  auto result = dispatch(state.table, state.context, call.cmd, call.args);
  // {"data":...,"ok":true} or {"error":...,"ok":false}: the keys in byte order, as everywhere in an
  // answer. The data goes in as its text, so a pre-written view is never read again.
  std::string text;
  try {
    if (result) {
      text.reserve(result->size_hint() + 16);
      text += "{\"data\":";
      result->append_to(text);
      *result = Answer(nullptr);  // the view's own text goes before sealing copies the answer
      text += ",\"ok\":true}";
    } else {
      text = nlohmann::json{{"error", result.error()}, {"ok", false}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  } catch (const std::exception&) {
    return refusal(500, "could not serialise the answer");
  }
  std::lock_guard lock(state.mutex);
  LinkSession* session = state.sessions.find(sid);
  if (!session) return refusal(401, "no such session; say hello again");
  if (session->next_ctr == UINT64_MAX)
    return refusal(500, "this link has sent as many messages as it can; reconnect");
  const std::uint64_t n = session->next_ctr++;
  const auto sealed_answer = crypto::seal(session->seal, n, sid, text);
  if (!sealed_answer) return refusal(500, "could not encrypt");
  return {200,
          "application/json",
          "{\"ctr\":" + std::to_string(n) + ",\"data\":\"" + b64::encode(*sealed_answer) + "\"}",
          {}};
}

// A refusal that waits first, so codes cannot be tried at speed; the wait holds neither a thread
// nor a connection that a paired peer needs.
Response after_the_wait(Response refusal) {
  refusal.delay = kWrongCodeWait;
  return refusal;
}

// A wrong code from `from`: its next try waits, under the lock.
void note_wrong_code(State& state, const std::string& from) {
  const auto now = state.clock->steady_now();
  if (state.tries_wait.size() >= kMaxWaitingAddresses)
    std::erase_if(state.tries_wait, [&](const auto& entry) { return entry.second <= now; });
  if (state.tries_wait.size() >= kMaxWaitingAddresses) state.tries_wait.erase(state.tries_wait.begin());
  state.tries_wait[from] = now + kWrongCodeWait;
}

Response rpc(const std::shared_ptr<State>& shared, const RpcRequest& request, const std::string& from) {
  State& state = *shared;
  const auto sealed = strict_base64(request.data);
  if (!sealed) return refusal(400, "data is not base64");

  std::unique_lock lock(state.mutex);
  LinkSession* session = state.sessions.find(request.sid);
  if (!session) return refusal(401, "no such session; say hello again");
  if (!session->confirmed) {
    // After a wrong code an address's next try is judged only once its wait is over, so a guesser
    // gains nothing from more connections. The wait holds no thread: the connection is parked.
    const auto now = state.clock->steady_now();
    const auto waiting = state.tries_wait.find(from);
    if (waiting != state.tries_wait.end() && now < waiting->second) {
      Response deferred;
      deferred.delay = waiting->second - now;
      deferred.after_delay = [shared, request, from] { return rpc(shared, request, from); };
      return deferred;
    }
  }
  const auto opened = crypto::open(session->open, request.ctr, request.sid, *sealed);
  if (!opened) {
    // Before its first call a session's messages fail to open when the peer typed another code:
    // that refusal waits like the one of a wrong proof. The session itself is left as it was.
    if (!session->confirmed) {
      note_wrong_code(state, from);
      return after_the_wait(refusal(401, kForged));
    }
    return refusal(401, kForged);
  }
  if (!session->window.accept(request.ctr)) return refusal(401, kForged);
  auto call = read_call(*opened);
  if (!call) return refusal(400, "the sealed payload is not a call");
  if (!session->confirmed) {
    const auto presented = call->confirm ? strict_base64(*call->confirm) : std::nullopt;
    if (!presented || presented->size() != kProofBytes ||
        !crypto::equal_in_constant_time(*presented, session->client_proof)) {
      state.sessions.remove(request.sid);
      note_wrong_code(state, from);
      return after_the_wait(refusal(401, "wrong pairing code"));
    }
    state.sessions.confirm(*session, state.clock->steady_now());
  }
  session->last_use = state.clock->steady_now();
  // The command runs on a worker without the table's lock, so a slow one holds up no other peer.
  // The session is confirmed now, which no hello evicts; it is looked up again for the answer.
  lock.unlock();
  Response verified;
  verified.proven = true;
  verified.later = [shared, sid = request.sid, call = std::move(*call)] {
    return answer_call(*shared, sid, call);
  };
  return verified;
}

void cors(Response& res, bool preflight) {
  const auto set = [&](std::string name, std::string value) {
    std::erase_if(res.headers, [&](const auto& header) {
      return tovik_sf_core::ascii_lower(header.first) == tovik_sf_core::ascii_lower(name);
    });
    res.headers.emplace_back(std::move(name), std::move(value));
  };
  set("Access-Control-Allow-Origin", "*");
  set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  set("Access-Control-Allow-Headers", "content-type");
  // A page may read a header beyond the few CORS lets through only when told: the phone's client
  // waits as long as a refusal's Retry-After says.
  set("Access-Control-Expose-Headers", "Retry-After");
  if (preflight) set("Access-Control-Max-Age", "600");
}

bool known_path(const std::string& path) {
  return path == "/link/info" || path == "/link/hello" || path == "/link/rpc";
}

bool takes_json(const http::Request& req) {
  return req.method == "POST" && (req.path == "/link/hello" || req.path == "/link/rpc") &&
         is_json_type(req.header("content-type"));
}

http::Routes routes(std::shared_ptr<State> state) {
  http::Routes r;
  r.wants_body = takes_json;
  r.early = [](const http::Request& req) -> Response {
    if (req.method == "OPTIONS") return {204, "", "", {}};
    if (req.method == "GET" && req.path == "/link/info")
      return {200, "application/json", R"({"app":"tovik-sf","link":1})", {}};
    const bool takes_post = req.path == "/link/hello" || req.path == "/link/rpc";
    if (req.method == "POST" && takes_post)
      return refusal(415, "Expected request with `Content-Type: application/json`");
    if (known_path(req.path))
      return refusal(405, takes_post ? "This route takes POST" : "This route takes GET");
    return refusal(404, "No such route");
  };
  r.answer = [state](const http::Request& req) -> Response {
    if (req.path == "/link/hello") {
      auto request = read_body<HelloRequest>(req, read_hello);
      return request ? hello(*state, req, *request) : std::move(request.error());
    }
    auto request = read_body<RpcRequest>(req, read_rpc);
    return request ? rpc(state, *request, req.remote_address) : std::move(request.error());
  };
  r.refused = [](int status, const std::string& cause) {
    return refusal(status, "Failed to buffer the request body: " + cause);
  };
  r.refused_head = [](int status, const std::string& cause) {
    return refusal(
        status,
        (status == 503 ? "No place for this connection: " : "Failed to read the request head: ") + cause);
  };
  r.stateless = [](const http::Request& head) { return head.method == "OPTIONS"; };
  // The listener places a paired peer's connection first once its call proves it: it opens under a
  // paired session's key at a counter not used yet. The id alone proves nothing: anyone who saw
  // one call on the network has it.
  r.paired_session = [state](const http::Request& first) -> std::optional<std::string> {
    if (first.method != "POST" || first.path != "/link/rpc" || first.body.empty()) return std::nullopt;
    const auto request = read_rpc(first.body);
    if (!request) return std::nullopt;
    const auto sealed = strict_base64(request->data);
    if (!sealed) return std::nullopt;
    std::lock_guard lock(state->mutex);
    const LinkSession* session = state->sessions.find(request->sid);
    if (!session || !session->confirmed || !session->window.fresh(request->ctr) ||
        !crypto::open(session->open, request->ctr, request->sid, *sealed))
      return std::nullopt;
    return request->sid;
  };
  r.holds_paired = [state](const std::string& address) {
    std::lock_guard lock(state->mutex);
    return state->sessions.holds_paired(address);
  };
  r.finish = [](const http::Request& req, Response& res) {
    cors(res, req.method == "OPTIONS" && res.status == 204);
  };
  return r;
}

std::string errno_text(int error) {
  return std::strerror(error);
}

class ServerRun final : public Run {
 public:
  ServerRun(std::shared_ptr<State> state, int fd, std::uint16_t port, const http::Limits& limits)
      : port_(port), server_(fd, routes(state), limits, *state->clock) {}
  ~ServerRun() override = default;

  std::uint16_t port() const override { return port_; }
  bool ended() const override { return server_.ended(); }
  void stop() override { server_.stop(); }

 private:
  std::uint16_t port_;
  http::Server server_;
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
  // Blocking: the serving loop waits for readiness itself.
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
  http::Limits limits = options.limits;
  limits.max_body_bytes = kMaxBodyBytes;
  try {
    return std::make_unique<ServerRun>(std::move(state), fd, port, limits);
  } catch (const std::exception& e) {
    ::close(fd);
    return std::unexpected(fmt::format("could not listen on port {}: {}", options.port, e.what()));
  }
}

}  // namespace tovik_sf_lib::link::server
