/*
 * Turns game commands into HTTP requests, the answers into Responses, and those into the
 * character's game state. The outer layer, send_command, holds back commands, logs in when there
 * is no state, and judges from a failure whether the session is lost. The inner layer,
 * send_command_request, also serves login; it writes the session id, player id and crypto values
 * of an answer back into the Session, where the next request reads them. Dropping game_state is
 * the signal between calls: the next send_command then logs in before it sends.
 */
#include "core/session.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <limits>

#include "core/http/curl_address.hpp"
#include "core/http/game_client.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/password.hpp"
#include "core/redact.hpp"
#include "core/utf8.hpp"
#include "core/wire/command_keys.hpp"
#include "core/wire/journal.hpp"

namespace tovik_sf_core::session {
namespace {

using command::Command;

constexpr std::size_t kBodyLogPrefix = 500;
constexpr std::size_t kDryRunLimit = 200;
// Number of loss-like failures in a row after which send_command logs in again, even for a command
// that was already refused right after a fresh login.
constexpr std::uint32_t kLossStreakBound = 60;
constexpr std::string_view kHeldBack = "held back: this command charged mushrooms without being asked";
constexpr std::string_view kDryRunFull = "trockenlauf: zu viele Befehle";

// Lower-case fragments searched for inside the lowered error text, so an entry also matches a
// longer sentence. A match merely lowers the log level of the failure from warn to debug; the loss
// handling does not read this list.
constexpr std::array<std::string_view, 22> kRefusalTexts = {"cannot roll yet",
                                                            "cannot roll for free yet",
                                                            "once per day",
                                                            "once a day",
                                                            "no more dungeon fights today",
                                                            "already fought",
                                                            "chest already claimed",
                                                            "level too low",
                                                            "need higher building",
                                                            "blacksmith not available",
                                                            "event not active",
                                                            "feature is not unlocked",
                                                            "player not found",
                                                            "cannot do this right now",
                                                            "tournament join first",
                                                            "player not interested",
                                                            "maxed out",
                                                            "move not allowed",
                                                            "need more gold",
                                                            "need more silver",
                                                            "need more mushrooms",
                                                            "not enough"};

// Server texts that count as a lost session in send_command. They must be lower case, since they
// are compared with lowered text.
constexpr std::array<std::string_view, 4> kSessionLossTexts = {"sessionid invalid", "session invalid",
                                                               "not logged in", "login required"};

// Counts HTTP attempts, not commands: a command that gets 404 from one flavour and goes on to the
// next adds two. Relaxed order is enough because no other data is published through it.
std::atomic<std::uint64_t> g_requests_sent = 0;

const std::shared_ptr<spdlog::logger>& session_log() {
  static const auto logger = log::get("tovik_sf_core::session");
  return logger;
}

bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// Tab passes, and so do bytes from 128 up; the other bytes below 32 and byte 127 are reported.
bool session_has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
  });
}

// Stays at the maximum instead of wrapping to 0, because send_command gives meaning to a zero
// worked_since_login and to logins growing.
std::uint32_t saturating_increment(std::uint32_t value) {
  return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

// The variant name: the debug text up to the first white space, "(" or "{".
std::string_view variant_name(const Command& command) {
  return command::command_name(command);
}

// At most `limit` bytes, cut back to the start of a character.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  // text[cut] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut would
  // split a character. For "aé" (3 bytes) and limit 2, text[2] is a continuation byte, so cut
  // drops to 1 and "a" remains.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return text.substr(0, cut);
}

// The second "/"-separated field of "ownplayersave", when it is a plain unsigned 32-bit number.
std::optional<std::uint32_t> player_id_of_save(std::string_view value) {
  const auto first = value.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view field = value.substr(first + 1);
  if (const auto second = field.find('/'); second != std::string_view::npos) field = field.substr(0, second);
  // One leading '+' is accepted, so "x/+12/y" gives 12, while a lone "+" fails the empty test that
  // follows.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested at each digit, so the 64-bit sum cannot wrap on a long field; 4294967295 is accepted
    // and 4294967296 is not.
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

// Whether the answer came from the host and port the request was made to: a redirect elsewhere is
// not the game's answer, whatever it holds.
bool answered_by_host_asked(const std::string& asked, const http::HttpResponse& answer) {
  // An answer that reports no final address is taken as coming from the address asked.
  if (answer.effective_url.empty() || answer.effective_url == asked) return true;
  const auto from = Url::parse(asked);
  const auto to = Url::parse(answer.effective_url);
  if (!from || !to || !from->host || !to->host) return false;
  const auto port = [](const Url& url) -> std::uint16_t {
    if (url.port) return *url.port;
    return url.scheme == "https" ? 443 : 80;
  };
  return ascii_lower(*from->host) == ascii_lower(*to->host) && port(*from) == port(*to) &&
         from->scheme == to->scheme;
}

// Why a redirect the client did not follow is refused, in the words of the log line: game requests
// stay on their host and on https once there.
std::optional<std::string> redirect_left_unfollowed(const std::string& asked,
                                                    const http::HttpResponse& answer) {
  const int status = answer.status;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return std::nullopt;
  const auto location = http::find_header(answer.headers, "location");
  // A redirect status without a location header gives no reason here; send_command_request still
  // turns it into a connection error, because the status lies outside 200 to 299.
  if (!location) return std::nullopt;
  const auto target = Url::parse(*location);
  if (!target || !target->host) return "to another host (an address that cannot be read)";
  const auto from = Url::parse(asked);
  if (from && from->host && ascii_lower(*from->host) == ascii_lower(*target->host)) {
    if (from->scheme == "https" && target->scheme == "http")
      return fmt::format("from https down to plain http on the same host ({})", *target->host);
    return fmt::format("to another port or scheme on the same host ({})", *target->host);
  }
  return fmt::format("to another host ({})", *target->host);
}

// The entry is built after both tests pass, so a command the journal does not want costs no
// formatting. Outgoing entries have no body; errors and answers do.
void journal(std::string_view label, std::string_view dir, std::string_view what,
             std::optional<std::string_view> body) {
  if (!wire::journal_enabled() || !wire::journal_wants(what)) return;
  wire::append_journal_line(wire::write_journal_entry(label, dir, what, body));
}

bool is_loopback_host(const Url& url) {
  if (!url.host) return false;
  const std::string& host = *url.host;
  return host == "localhost" || host.starts_with("127.") || host == "[::1]" || host == "::1";
}

// The dispatchers see every distinct key once, at the place of its last occurrence.
std::vector<gamestate::AnswerKey> answer_keys(const Response& response) {
  std::vector<gamestate::AnswerKey> keys;
  keys.reserve(response.size());
  response.for_each([&](std::string_view key, const ResponseVal& val) {
    keys.push_back({key, val.value, val.sub_key});
  });
  return keys;
}

// Says whether a drop in mushrooms after this command would be no surprise. The command's own
// classification settles most of it; of those that depend on state, guild skill upgrades and shop
// checkouts are looked up, and others count as not expected.
bool expects_mushroom_charge(const Command& command, const std::optional<gamestate::GameState>& state,
                             const Url& server_url) {
  switch (command::expected_mushroom_charge(command)) {
    case command::MushroomCharge::Yes:
      return true;
    case command::MushroomCharge::No:
      return false;
    case command::MushroomCharge::DependsOnState:
      break;
  }
  if (const auto* skill = command.get_if<command::cmd::GuildIncreaseSkill>()) {
    if (state && state->guild) {
      const auto index = static_cast<std::size_t>(skill->skill);
      // The index is checked against the price list first. When no guild is known, the index is
      // out of range or the price shows no mushrooms, the server's own rule decides.
      if (index < state->guild->upgrade_price.size() && state->guild->upgrade_price[index].mushrooms != 0)
        return true;
    }
    return wire::server_rules_for_url(server_url.text).guild_upgrade_cost ==
           protocol::GuildUpgradeCost::AlwaysMushrooms;
  }
  // ShopCheckout: an offer of the black market read earlier that costs mushrooms ("COINS").
  if (const auto* checkout = command.get_if<command::cmd::ShopCheckout>()) {
    // Without offers read earlier there is nothing to show a mushroom price, so a charge then
    // counts as unasked and send_command records it.
    if (!state || !state->black_market) return false;
    for (const auto& offer : state->black_market->offers) {
      if (offer.identifier != checkout->product_id) continue;
      for (const auto& price : offer.cost) {
        if (price.currency.kind == gamestate::BlackMarketCurrency::Kind::Mushrooms && price.amount != 0)
          return true;
      }
    }
  }
  return false;
}

}  // namespace

// The returned reference points into login_data, so it is good only while that object lives and
// keeps the same alternative.
const std::string& account_label(const LoginData& login_data) {
  if (const auto* direct = std::get_if<DirectLogin>(&login_data)) return direct->username;
  return std::get<SSOLogin>(login_data).character_name;
}

// Each session gets its own request counter and decoder memory. Both are shared pointers that
// send_command_request uses without a null test, so a Session has to be set up here, or the same
// way, before it sends. No game state is set.
Session new_session_state(Url server_url, LoginData login_data, std::shared_ptr<http::HttpClient> client,
                          LoginOptions options) {
  Session session;
  session.server_url = std::move(server_url);
  session.session_id = std::string(kDefaultSessionId);
  session.crypto_id = std::string(kDefaultCryptoId);
  session.crypto_key = protocol::default_legacy_record()->key;
  session.login_data = std::move(login_data);
  session.options = std::move(options);
  session.request_counter = std::make_shared<std::atomic<std::uint32_t>>(0);
  session.decode_state = std::make_shared<DecodeState>();
  session.http_client = std::move(client);
  session.player_id = 0;
  session.login_count = 1;
  return session;
}

std::uint64_t requests_sent() {
  return g_requests_sent.load(std::memory_order_relaxed);
}

std::expected<std::uint32_t, GameError> parse_server_version(std::string_view value) {
  return into_u32(value, "server version");
}

// Tries the server's flavours in order until one does not answer 404, then decodes and parses the
// body and stores the connection values it carries. Errors found before that storing leave the
// session id, player id and crypto values as they were. It does not touch game_state; the callers
// do that.
std::expected<Response, GameError> send_command_request(Session& session, const Command& command,
                                                        std::stop_token stop) {
  const auto& lg = session_log();
  const std::string& label = session.label();
  // For these commands the request text is withheld from the log, and the flag is handed to the
  // address redaction too.
  const bool credential = command::is_credential_command(command.kind());
  lg->info("[{}] Sending command: {}", label, variant_name(command));
  if (lg->should_log(spdlog::level::trace))
    lg->trace("Sending a {} command", wire::command_log_text(command));

  auto request_text = command.request_text();
  if (!request_text) return std::unexpected(std::move(request_text.error()));
  if (credential) {
    lg->trace("Command string withheld: it carries a credential");
  } else if (lg->should_log(spdlog::level::trace)) {
    lg->trace("Command string: {}", redact::text(*request_text));
  }

  const auto flavours = protocol::flavours_for_url(session.server_url);
  std::optional<http::HttpResponse> taken;
  const protocol::ProtocolFlavour* taken_flavour = nullptr;
  for (std::size_t attempt = 0; attempt < flavours.size(); ++attempt) {
    const auto& flavour = *flavours[attempt];
    // fetch_add gives the old value, so the first request of a new session has counter 1. A second
    // flavour tried for the same command takes the next number.
    const std::uint32_t counter = session.request_counter->fetch_add(1, std::memory_order_relaxed) + 1;
    auto address = flavour.request_url({session.server_url.text, *request_text, session.session_id,
                                        session.crypto_id, session.crypto_key, counter});
    if (!address) return std::unexpected(std::move(address.error()));
    if (lg->should_log(spdlog::level::trace))
      lg->trace("Full request url: {}", redact::url(*address, credential));
    // Tested before sending, so the redirect checks further down can rely on the asked address
    // being readable.
    if (!Url::parse(*address))
      return std::unexpected(GameError::invalid_request("Could not parse command url"));
    // A control character would break the header; nothing has been sent yet.
    if (session_has_control_character(session.session_id))
      return std::unexpected(GameError::invalid_request("Invalid session id"));

    http::HttpRequest request;
    request.method = http::Method::Get;
    request.url = std::move(*address);
    request.headers.push_back({"referer", session.server_url.text});
    if (const auto* sso_login = std::get_if<SSOLogin>(&session.login_data)) {
      request.headers.push_back({"authorization", "Bearer " + sso_login->bearer_token});
    }
    // An empty id or one made of zeros alone, such as the default before a login, sends no
    // pg-session header.
    if (session.session_id.find_first_not_of('0') != std::string::npos) {
      request.headers.push_back({"pg-session", session.session_id});
    }
    request.headers.push_back({"pg-player", std::to_string(session.player_id)});
    // Asks the client to stay on the host while following redirects. The two checks after the
    // answer cover both outcomes: a redirect that was left alone, and an answer that came from
    // elsewhere.
    request.same_host_redirects_only = true;

    // Counted and noted before the send, so a request that fails in transport is included.
    g_requests_sent.fetch_add(1, std::memory_order_relaxed);
    wire::note_request_sent_at(session.server_url.text, label, session.env.clock->steady_now());

    const std::string asked = request.url;
    auto answer = session.http_client->send(request, stop);
    if (!answer) return std::unexpected(http::transport_failure(answer.error(), *session.http_client));
    if (const auto elsewhere = redirect_left_unfollowed(asked, *answer)) {
      lg->warn("[{}] The server redirected the request {}; the redirect is not followed", label, *elsewhere);
      return std::unexpected(GameError::connection_error());
    }
    if (!answered_by_host_asked(asked, *answer)) {
      lg->warn("[{}] The server sent the request to another host; that answer is not used", label);
      return std::unexpected(GameError::connection_error());
    }
    // A 404 moves on to the next flavour while one is left. From the last flavour it falls through
    // and becomes a connection error at the status test after the loop.
    if (answer->status == 404 && attempt + 1 < flavours.size()) continue;
    protocol::learn_endpoint(session.server_url, flavour.endpoint());
    taken = std::move(*answer);
    taken_flavour = &flavour;
    break;
  }
  if (!taken || taken_flavour == nullptr) return std::unexpected(GameError::connection_error());
  if (taken->status < 200 || taken->status > 299) return std::unexpected(GameError::connection_error());

  // A valid answer (the usual case) is taken without a copy.
  std::string body = utf8::is_valid(taken->body) ? std::move(taken->body) : utf8::lossy_utf8(taken->body);
  if (body.empty()) {
    lg->warn("[{}] Received empty response from server", label);
    return std::unexpected(GameError::empty_response());
  }
  lg->info("[{}] Received response: {} bytes", label, body.size());
  if (lg->should_log(spdlog::level::debug)) {
    lg->debug("[{}] Response body: {}", label, redact::answer(utf8_prefix(body, kBodyLogPrefix)));
  }

  std::string text;
  {
    // Copies of the connection values can share this memory, so the lock keeps two answers from
    // being decoded against it at the same time.
    std::lock_guard lock(session.decode_state->mutex);
    text = taken_flavour->decode_response(std::move(body), session.decode_state->memory);
  }
  auto response = Response::parse(std::move(text));
  if (!response) return std::unexpected(std::move(response.error()));

  if (const auto version_value = response->get("serverversion")) {
    // A version that cannot be read fails the whole request, unlike a bad login count or player
    // id.
    auto version = parse_server_version(version_value->value);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version > session.options.expected_server_version) {
      lg->warn("Untested S&F Server version: {}", *version);
      // A version above the expected one gives a warning, and an error when the option asks for
      // it. That return comes before the new session values are stored. Lower versions pass
      // without a word.
      if (session.options.error_on_unsupported_version) {
        return std::unexpected(GameError::unsupported_server_version(*version));
      }
    }
  }

  if (const auto value = response->get("login count")) {
    const auto count = into_u32(value->value, "login count");
    // An unreadable count becomes 0 and does not fail the answer; a missing one keeps the old
    // value.
    session.login_count = count ? *count : 0;
  }
  if (const auto value = response->get("sessionid")) {
    session.session_id = std::string(value->value);
    // The default id is a shared constant and no secret, so it is left out of what the redaction
    // remembers.
    if (session.session_id != kDefaultSessionId) redact::remember_secret(session.session_id);
  }
  if (const auto value = response->get("ownplayersave")) {
    // A save whose id field cannot be read keeps the former player_id.
    if (const auto id = player_id_of_save(value->value)) session.player_id = *id;
  }
  if (const auto value = response->get("cryptoid")) session.crypto_id = std::string(value->value);
  if (const auto value = response->get("cryptokey")) session.crypto_key = std::string(value->value);
  return std::move(*response);
}

// The login values are reset first, so the login request itself goes out with the default ids and
// key. The game state, the logins count and the request counter are left alone: the caller has to
// build a GameState from the answer.
std::expected<Response, GameError> Session::login(std::stop_token stop) {
  crypto_key = protocol::default_legacy_record()->key;
  crypto_id = std::string(kDefaultCryptoId);
  login_count = 1;
  session_id = std::string(kDefaultSessionId);
  player_id = 0;

  Command command;
  if (const auto* direct = std::get_if<DirectLogin>(&login_data)) {
    // Written once per Session, and not for loopback hosts, whose traffic does not leave the
    // machine.
    if (!warned_plain_http && server_url.scheme == "http" && !is_loopback_host(server_url)) {
      warned_plain_http = true;
      session_log()->warn(
          "[{}] The server address uses plain http: the login digest travels unencrypted and can be replayed "
          "by anyone on the way.",
          label());
    }
    // login_count has just been reset, so this command carries 1; the answer's own count replaces
    // it afterwards.
    command = command::cmd::Login{direct->username, direct->pw_hash, login_count};
  } else {
    const auto& sso = std::get<SSOLogin>(login_data);
    command = command::cmd::SSOLogin{sso.uuid, sso.character_id, sso.bearer_token};
  }
  auto answer = send_command_request(*this, command, stop);
  if (!answer) return answer;
  wire::journal_answer(label(), "Login", answer->text());
  return answer;
}

std::expected<void, GameError> Session::renew_sso_credentials(std::stop_token stop) {
  auto* sso = std::get_if<SSOLogin>(&login_data);
  if (sso == nullptr)
    return std::unexpected(GameError::invalid_request("Can not renew sso credentials for a non-sso account"));
  auto& shared = *sso->account;
  // Held through the sign-in, so when two sessions share the account and both find their
  // credentials stale, the second waits, sees that the account's values now differ from its own,
  // and copies them without signing in again.
  std::lock_guard lock(shared.mutex);
  // Equal values mean that nobody has renewed the account since this session took its copy. If
  // either differs, the account already holds other credentials and copying is enough.
  if (sso->uuid == shared.account.uuid && sso->bearer_token == shared.account.bearer_token) {
    if (auto signed_in = sso::sso_login(shared.account, stop); !signed_in) {
      return std::unexpected(std::move(signed_in.error()));
    }
  }
  sso->uuid = shared.account.uuid;
  sso->bearer_token = shared.account.bearer_token;
  return {};
}

void pause_after_login(clock::Clock& clock, random::Random& random, std::stop_token stop) {
  const auto extra = std::chrono::milliseconds(random.uniform_int(0, 999));
  clock.sleep_for(std::chrono::seconds(1) + extra, stop);
}

std::optional<Url> normalise_server_address(std::string_view text) {
  const std::string lowered = ascii_lower(text.substr(0, std::min<std::size_t>(text.size(), 8)));
  const bool has_scheme = lowered.starts_with("http://") || lowered.starts_with("https://");
  const std::string full = has_scheme ? std::string(text) : "https://" + std::string(text);
  const auto address = http::parse_web_address(full);
  if (!address) return std::nullopt;
  return Url::parse(address->text);
}

// Builds the session in stages and hands it out only when login and first game state both
// succeeded; a failure on the way drops it. The client is made before options are moved into the
// session, because it is built from them.
std::expected<Session, GameError> open_direct_session(LoginOptions options, std::string_view username,
                                                      std::string_view password, std::string_view server,
                                                      Environment env, std::stop_token stop) {
  auto url = normalise_server_address(server);
  if (!url) return std::unexpected(GameError::connection_error());
  auto client = http::game_http_client(options);
  if (!client) return std::unexpected(GameError::connection_error());
  // The session keeps this digest and not the password; a later login in send_command sends the
  // digest again.
  const std::string digest = hash_password(password);
  Session session = new_session_state(std::move(*url), DirectLogin{std::string(username), digest},
                                      std::move(*client), std::move(options));
  session.env = env;
  auto answer = session.login(stop);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto keys = answer_keys(*answer);
  auto state =
      gamestate::GameState::create(gamestate::AnswerView(keys, answer->text(), answer->received_at()));
  if (!state) return std::unexpected(std::move(state.error()));
  session.game_state = std::move(*state);
  pause_after_login(*env.clock, *env.random, stop);
  return session;
}

// The returned pointer leads into this session's game_state. Do not keep it across another
// send_command, which may change or drop that state, or across a move of the Session.
std::expected<const gamestate::GameState*, GameError> Session::send_command(const Command& command,
                                                                            std::stop_token stop) {
  const auto& lg = session_log();
  if (dry_run) {
    // A dry run sends nothing and collects up to 200 commands; the 201st is refused. Without a
    // game state the command is still collected, but the caller gets an empty-response error.
    if (dry_run->size() >= kDryRunLimit)
      return std::unexpected(GameError::server_error(std::string(kDryRunFull)));
    dry_run->push_back(command);
    if (game_state) return &*game_state;
    return std::unexpected(GameError::empty_response());
  }
  const std::string log_text = wire::command_log_text(command);
  const std::string& name = label();
  lg->trace("[{}] → sending command {}", name, log_text);

  // Read-only commands skip the hold-back, so they go out even when an entry exists.
  if (!wire::is_read_only_command(command)) {
    if (const auto entry = wire::hold_back_entry(name, command)) {
      const auto back_off = wire::hold_back_duration(entry->repeats);
      const auto now = env.clock->steady_now();
      // An entry stamped later than now counts as no time passed, so the full back-off applies
      // instead of a negative span.
      const auto elapsed = now > entry->at ? now - entry->at : wire::Clock::duration::zero();
      if (elapsed < back_off) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(back_off - elapsed).count();
        lg->debug("[{}] {} took mushrooms nobody offered; leaving it alone for another {} minutes", name,
                  log_text, minutes);
        return std::unexpected(GameError::server_error(std::string(kHeldBack)));
      }
    }
  }

  if (!game_state) {
    lg->info("[{}] No game state, logging in...", name);
    auto answer = login(stop);
    // One second try, for sign-on accounts alone: a direct login has no credentials that could be
    // renewed. A cancelled login is not repeated, since the caller asked to stop.
    if (!answer && answer.error().kind() != GameError::Kind::Cancelled &&
        std::holds_alternative<SSOLogin>(login_data)) {
      lg->info(
          "[{}] Signing in again failed ({}). Renewing the account's                              "
          "credentials and "
          "trying once more.",
          name, answer.error());
      if (auto renewed = renew_sso_credentials(stop); !renewed)
        return std::unexpected(std::move(renewed.error()));
      answer = login(stop);
    }
    if (!answer) return std::unexpected(std::move(answer.error()));
    const auto keys = answer_keys(*answer);
    auto state =
        gamestate::GameState::create(gamestate::AnswerView(keys, answer->text(), answer->received_at()));
    if (!state) return std::unexpected(std::move(state.error()));
    game_state = std::move(*state);
    // A new number for this login. The loss handling compares it with last_loss_logins to see
    // whether a login took place between two failures.
    logins = saturating_increment(logins);
    worked_since_login = 0;
    pause_after_login(*env.clock, *env.random, stop);
  }

  // Written before the send, so the journal shows a command even if no answer comes.
  journal(name, "out", log_text, std::nullopt);
  auto answer = send_command_request(*this, command, stop);
  if (!answer) {
    GameError error = std::move(answer.error());
    // A stopped bot gave the request up: nothing about the session is learned from it.
    if (error.kind() == GameError::Kind::Cancelled) return std::unexpected(std::move(error));
    const std::string shown = error.to_string();
    journal(name, "err", log_text, shown);
    const bool server_text = error.kind() == GameError::Kind::ServerError;
    const std::string lowered = server_text ? ascii_lower(error.text()) : std::string();
    if (server_text && contains_any(lowered, kRefusalTexts)) {
      lg->debug("[{}] Command {} refused: {}", name, log_text, shown);
    } else {
      lg->warn("[{}] Command {} failed: {}", name, log_text, shown);
    }
    // Failures other than a server text, such as a broken connection or an empty body, count as a
    // possible loss. A server text counts only when it names the session.
    const bool looks_lost = !server_text || contains_any(lowered, kSessionLossTexts);
    if (looks_lost) loss_streak = saturating_increment(loss_streak);
    const auto rules = wire::server_rules_for_url(server_url.text);
    // Where the server may word a refusal as an invalid session, one such error is not enough once
    // commands have worked. After five successes the first one makes loss_streak 1 and the state
    // stays; a second in a row makes it 2 and the handling goes on. With no success since login,
    // the first one is enough.
    const bool prepare = looks_lost && (!rules.sessionid_invalid_may_be_a_refusal ||
                                        worked_since_login == 0 || loss_streak >= 2);
    if (!prepare) return std::unexpected(std::move(error));

    // True when this same command caused the last reset and a login has happened since. With
    // logins at 1, the first failure stores 1 and drops the state; the next call raises logins to
    // 2, and failing again gives 1 < 2. Logging in once more would then probably loop.
    const bool repeat = last_loss_command == log_text && last_loss_logins < logins;
    if (repeat) {
      // Remembering the login number limits this to one renewal attempt per login, even if the
      // renewal fails.
      if (std::holds_alternative<SSOLogin>(login_data) && sso_renewed_at != logins) {
        sso_renewed_at = logins;
        lg->info(
            "[{}] The sign-on's own credentials look stale: signing in works and {} is refused anyway. "
            "Renewing "
            "them once and logging in again.",
            name, log_text);
        if (auto renewed = renew_sso_credentials(stop); renewed) {
          loss_streak = 0;
          last_loss_command.reset();
          // The memory of the loss is cleared, so the new credentials get a fresh chance. The next
          // call logs in with them; this command is not sent again, and its error goes back to the
          // caller.
          game_state.reset();
          return std::unexpected(std::move(error));
        } else {
          lg->warn(
              "[{}] The sign-on would not renew its credentials ({}). Carrying on with the ones we have.",
              name, renewed.error());
        }
      }
      // The state is kept, so other commands can go on without a login. A success among them sets
      // loss_streak back to 0, which is why reaching the bound means that nothing worked in
      // between.
      if (loss_streak < kLossStreakBound) {
        lg->warn(
            "[{}] {} says the session is invalid after a fresh login. Treating it as a refusal of the "
            "command "
            "rather than logging in again.",
            name, log_text);
        return std::unexpected(std::move(error));
      }
      loss_streak = 0;
      lg->warn(
          "[{}] nothing has worked in {} commands, so the session is gone after all and not merely refusing "
          "{}. "
          "Logging in again.",
          name, kLossStreakBound, log_text);
    }
    last_loss_command = log_text;
    last_loss_logins = logins;
    // The next send_command logs in because of this. The loss is noted first, so that call can
    // recognise the same command failing again.
    game_state.reset();
    return std::unexpected(std::move(error));
  }

  // A success ends the pattern: if this command is refused later, that counts as a first loss and
  // not as a repeat.
  last_loss_command.reset();
  worked_since_login = saturating_increment(worked_since_login);
  loss_streak = 0;
  journal(name, "in", log_text, answer->text());
  if (keep_last_answer) last_answer = std::string(answer->text());

  const bool had_state = game_state.has_value();
  std::uint32_t mushrooms_before = 0;
  // Taken before apply_response changes the character in place; afterwards the old number would be
  // gone.
  if (had_state) mushrooms_before = game_state->character.mushrooms;
  // Decided on the state before the answer: GuildIncreaseSkill reads the guild's prices.
  const bool expected_charge = expects_mushroom_charge(command, game_state, server_url);
  if (game_state) {
    const auto* checkout = command.get_if<command::cmd::ShopCheckout>();
    // The shop's answer to this checkout, or none: never the one to an earlier purchase.
    if (checkout) game_state->last_shop_answer.reset();
    const auto keys = answer_keys(*answer);
    auto applied =
        game_state->apply_response(gamestate::AnswerView(keys, answer->text(), answer->received_at()));
    if (!applied) {
      lg->error("[{}] Failed to update game state from command {}: {}", name, log_text, applied.error());
      // A state that could not take the answer is not trusted further, and the next call logs in
      // for a new one. The server has already answered the command, so this error does not mean
      // that it was without effect.
      game_state.reset();
      return std::unexpected(std::move(applied.error()));
    }
    // A completed checkout is counted in the state its answer leaves, so whoever compares the state
    // before and after the purchase sees it.
    const auto& shop = game_state->last_shop_answer;
    // The reset before applying makes shop hold this answer's result or nothing, so an earlier
    // purchase cannot raise the counter again.
    if (checkout && game_state->black_market && shop && shop->success && shop->completed)
      gamestate::bump_offer_counter(game_state->black_market->offers, checkout->product_id);
  }
  lg->debug("[{}] Command {} succeeded, game state updated", name, log_text);

  bool recorded = false;
  // Compared as a drop, so the subtraction cannot wrap: 10 before and 7 after is logged as a cost
  // of 3. A gain or no change is passed over.
  if (had_state && game_state && game_state->character.mushrooms < mushrooms_before) {
    const std::uint32_t after = game_state->character.mushrooms;
    const auto level = expected_charge ? spdlog::level::info : spdlog::level::warn;
    lg->log(level, "[{}] {} cost {} mushroom(s): {} left before it,                  {} after.", name,
            log_text, mushrooms_before - after, mushrooms_before, after);
    if (!expected_charge) {
      // Creates the record that hold_back_entry finds when this command is sent again, which leads
      // to the refusal near the top.
      wire::record_command_send_at(name, command, env.clock->steady_now());
      recorded = true;
    }
  }
  // A run without an unasked charge lifts an earlier hold-back. When a charge was expected the
  // entry is left as it is, since such a run says nothing about unasked ones.
  if (!recorded && !expected_charge) wire::remove_hold_back(name, command);

  if (game_state) return &*game_state;
  return std::unexpected(GameError::empty_response());
}

}  // namespace tovik_sf_core::session
