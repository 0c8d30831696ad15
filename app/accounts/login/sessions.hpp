#pragma once
// Turning game logins into live entries of the session list: the login commands' openers and the
// auto-login's batch opener, the lists of live and known characters, and the password-cache and
// options helpers they share.
//
// Duplicate and listing questions are answered from the per-slot SessionInfo records under the
// list's lock, so no session's own lock is ever awaited while the list is held. Duplicates are
// checked under the write lock, so two logins of one character at once give one session.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/accounts/character_key.hpp"
#include "core/login_options.hpp"
#include "core/session.hpp"

namespace tovik_sf_lib {
struct AppState;
struct SessionList;
struct SessionInfo;
struct SessionSlot;
}  // namespace tovik_sf_lib

namespace tovik_sf_lib::login {

// One live character as the interface sees it (the login commands' and get_characters' form).
struct LoggedInCharacter {
  std::string username;
  std::string server_url;
  std::size_t index = 0;
  bool operator==(const LoggedInCharacter&) const = default;
};
using LiveCharacter = LoggedInCharacter;

nlohmann::ordered_json to_json(const LoggedInCharacter& character);
nlohmann::ordered_json to_json(const std::vector<LoggedInCharacter>& characters);

// An entry of the character list of the settings.
struct KnownCharacter {
  std::string key;
  std::string username;
  std::string server_url;
  bool logged_in = false;
  bool skipped = false;
};
nlohmann::ordered_json to_json(const std::vector<KnownCharacter>& characters);

// The answer of every login command.
struct LoginResult {
  bool success = true;
  std::optional<std::string> error;
  std::vector<LoggedInCharacter> characters;
};
nlohmann::ordered_json login_result_json(const LoginResult& result);

inline constexpr char kAlreadyLoggedIn[] = "Character already logged in";

// The server address text, "|" and the login name.
using account::character_key;
// The login name of a session: the user name of a direct login, the character name otherwise.
std::string login_name(const tovik_sf_core::session::Session& session);

// Appends a slot and its record (the caller holds the list's write lock); the new index.
std::size_t push_session(SessionList& list, std::shared_ptr<SessionSlot> slot, SessionInfo info);

// The options of a saved account: the browser user agent and the account's proxy.
tovik_sf_core::LoginOptions game_http_client_for(std::string_view username);

// Whether two server addresses name the same host and port.
bool server_matches(std::string_view a, std::string_view b);

// Whether a chosen entry ("server" or "server|name") picks the session.
bool chosen_entry_matches(std::string_view entry, std::string_view server_url, std::string_view name);

// The auto-login's opener: leaves out switched-off characters and live ones, appends the rest and
// starts their first Update. Never fails.
std::vector<LoggedInCharacter> auto_login_worker(
    AppState& state, std::vector<std::pair<std::string, tovik_sf_core::session::Session>> batch);

// The login commands' openers.
std::expected<LoginResult, std::string> open_direct_sessions(std::string_view username,
                                                             std::string_view password,
                                                             std::string_view server, AppState& state);
std::expected<LoginResult, std::string> open_sso_sessions(
    std::string_view username, std::string_view password, tovik_sf_core::LoginOptions options,
    const std::optional<std::vector<std::string>>& chosen, AppState& state);
std::expected<LoginResult, std::string> login_sso_sessions(
    std::string_view username, std::string_view password,
    const std::optional<std::vector<std::string>>& chosen, AppState& state);

// The live characters with their indices.
std::vector<LoggedInCharacter> get_characters_body(AppState& state);
// The live characters and the switched-off ones, sorted by server and name.
std::vector<KnownCharacter> known_characters_body(AppState& state);

// What logins wait with and how background tasks start; tests swap in a fake clock.
tovik_sf_core::session::Environment environment();
const tovik_sf_core::clock::Clock& clock();

// Runs a task on a thread of its own; nobody waits for it (tests can, through testing::).
void spawn(std::function<void()> task);

namespace testing {
void set_environment(tovik_sf_core::session::Environment env);
// Waits until every spawned task has ended.
void wait_for_tasks();
}  // namespace testing

}  // namespace tovik_sf_lib::login
