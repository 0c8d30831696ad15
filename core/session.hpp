#pragma once
// Session: one game character's connection to its game server together with the character's game
// state. Every game command reaches the server through `Session::send_command`.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"
#include "core/http/http_client.hpp"
#include "core/login_options.hpp"
#include "core/protocol/flavour.hpp"
#include "core/random.hpp"
#include "core/response.hpp"
#include "core/server_url.hpp"
#include "core/sso.hpp"

namespace tovik_sf_core::session {

inline constexpr std::string_view kDefaultSessionId = "00000000000000000000000000000000";
inline constexpr std::string_view kDefaultCryptoId = "0-00000000000000";

struct DirectLogin {
  std::string username;
  std::string pw_hash;
};

struct SSOLogin {
  std::string character_name;
  std::string character_id;
  std::string uuid;
  std::string bearer_token;
  sso::SSOAccountHandle account;
};

using LoginData = std::variant<DirectLogin, SSOLogin>;

// The text that names a session in log lines: the user name, or the character's name.
const std::string& account_label(const LoginData& login_data);

// Memory of the legacy answer decoder, shared by the copies of a session's connection values.
struct DecodeState {
  std::mutex mutex;
  protocol::OldSaveMemory memory;
};

// What a session waits with and draws from; tests swap in a fake clock and a seeded source.
struct Environment {
  clock::Clock* clock = &clock::system_clock();
  random::Random* random = &random::system_random();
};

struct Session {
  std::optional<gamestate::GameState> game_state;
  Url server_url;
  std::string session_id{kDefaultSessionId};
  std::string crypto_id{kDefaultCryptoId};
  std::string crypto_key;
  LoginData login_data;
  LoginOptions options;
  std::shared_ptr<std::atomic<std::uint32_t>> request_counter;
  std::shared_ptr<DecodeState> decode_state;
  std::shared_ptr<http::HttpClient> http_client;
  std::uint32_t player_id = 0;
  std::uint32_t login_count = 1;
  std::optional<std::string> last_loss_command;
  std::uint32_t last_loss_logins = 0;
  std::optional<std::string> last_answer;
  std::optional<std::vector<command::Command>> dry_run;
  std::optional<std::uint32_t> sso_renewed_at;
  std::uint32_t logins = 1;
  std::uint32_t worked_since_login = 0;
  std::uint32_t loss_streak = 0;
  bool keep_last_answer = false;
  Environment env;
  // Set once the clear-text warning of a plain "http://" login has been written.
  bool warned_plain_http = false;

  Session() = default;
  Session(Session&&) noexcept = default;
  Session& operator=(Session&&) noexcept = default;

  const std::string& label() const { return account_label(login_data); }

  // Logs in: resets the login values and sends the login command of the login data.
  std::expected<Response, GameError> login(std::stop_token stop = {});
  // Takes the sign-on account's current credentials, signing the account in again when they are
  // still the ones this session has.
  std::expected<void, GameError> renew_sso_credentials(std::stop_token stop = {});
  // Sends one game command (logging in first when there is no game state); the game state after
  // the answer.
  std::expected<const gamestate::GameState*, GameError> send_command(const command::Command& command,
                                                                     std::stop_token stop = {});
};

// The connection values of a new session; the other fields at their initial values.
Session new_session_state(Url server_url, LoginData login_data, std::shared_ptr<http::HttpClient> client,
                          LoginOptions options);

// One request of the request road: the command to the server, the answer as a Response.
std::expected<Response, GameError> send_command_request(Session& session, const command::Command& command,
                                                        std::stop_token stop = {});

// The announced server version ("serverversion").
std::expected<std::uint32_t, GameError> parse_server_version(std::string_view value);

// Requests sent by every session of the process.
std::uint64_t requests_sent();

// The pause after a login: one second plus 0 to 999 ms.
void pause_after_login(clock::Clock& clock, random::Random& random, std::stop_token stop = {});

// The address of a server as typed: kept as it stands when it begins with "http://" or "https://"
// (any letter case), else read with "https://" in front; nothing when it is no address.
std::optional<Url> normalise_server_address(std::string_view text);

// The direct login: a logged-in session with its first game state.
std::expected<Session, GameError> open_direct_session(LoginOptions options, std::string_view username,
                                                      std::string_view password, std::string_view server,
                                                      Environment env = {}, std::stop_token stop = {});

}  // namespace tovik_sf_core::session
