/*
 * Logins become live characters here. An opener does the network login before it takes the session
 * list's write lock, drops duplicates and characters that are not wanted, appends a slot with its
 * info record, and releases the lock before the first Update starts on another thread. Duplicates
 * are judged by login name and server text from the records, not by asking the sessions. The
 * listing functions read the same records under the shared lock. The environment, the host check
 * and the count of background tasks are process-wide, each behind a mutex of its own.
 */
#include "app/accounts/login/sessions.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/accounts/account.hpp"
#include "app/accounts/app_settings.hpp"
#include "app/accounts/credentials.hpp"
#include "app/accounts/login/host_check.hpp"
#include "app/runtime/process_start.hpp"
#include "app/state.hpp"
#include "core/command/command.hpp"
#include "core/http/game_client.hpp"
#include "core/log.hpp"
#include "core/server/shop.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_lib::login {

namespace session = tovik_sf_core::session;
using tovik_sf_core::GameError;

namespace {

const std::shared_ptr<spdlog::logger>& auth_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::commands::auth");
  return instance;
}
// The saved proxy is the credentials' business, and its line goes where theirs go.
const std::shared_ptr<spdlog::logger>& credentials_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::credentials");
  return instance;
}
const std::shared_ptr<spdlog::logger>& settings_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::app_settings::commands");
  return instance;
}
const std::shared_ptr<spdlog::logger>& settings_base_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::app_settings");
  return instance;
}

// Whether the host name has an address here. A failed connection alone does not tell a name that
// is not known from a server that does not answer, and the two are mended differently.
bool host_resolves(const std::string& host) {
  // The zeroed hints leave the address family open, so an IPv4 or an IPv6 address will do. The
  // list is freed before returning because only the status matters.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found != nullptr) ::freeaddrinfo(found);
  return status == 0;
}

std::mutex& host_check_mutex() {
  static std::mutex instance;
  return instance;
}
// Read and replaced only with host_check_mutex held. It starts out as the system look-up.
std::function<bool(const std::string&)>& direct_host_check() {
  static std::function<bool(const std::string&)> instance = host_resolves;
  return instance;
}

// The failure text of a direct login. A connection failure without a proxy says which of the two
// it was: the name has no address, or the server there did not answer.
std::string direct_login_failure(const GameError& error, std::string_view server, bool proxied) {
  auto text = error.to_string();
  // A failure that already says what went wrong (too large, too slow) stays as it is.
  if (error.kind() != GameError::Kind::ConnectionError || proxied || !error.text().empty()) return text;
  const auto trimmed_server = account::trim_white_space(server);
  const auto url = tovik_sf_core::Url::parse(trimmed_server.find("://") == std::string_view::npos
                                                 ? "https://" + std::string(trimmed_server)
                                                 : std::string(trimmed_server));
  if (!url || !url->host || url->host->empty()) return text;
  // The check is copied under the lock and called after it. A name look-up can take seconds and
  // would otherwise hold up other failing logins and set_host_check.
  std::function<bool(const std::string&)> check;
  {
    std::lock_guard lock(host_check_mutex());
    check = direct_host_check();
  }
  if (!check(*url->host))
    return fmt::format("{}: no server is known under the name {} (check the address)", text, *url->host);
  return fmt::format("{}: {} did not answer", text, *url->host);
}

// Guards the environment that new sessions are given. It is handed out by value, so the mutex is
// not held while a login uses it.
struct EnvironmentCell {
  std::mutex mutex;
  session::Environment env;
};
EnvironmentCell& environment_cell() {
  static EnvironmentCell cell;
  return cell;
}

// running counts the tasks that were spawned and have not ended; idle is signalled at each end so
// that a waiter can look at the count again.
struct Tasks {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
};
Tasks& tasks() {
  static Tasks instance;
  return instance;
}

// Folds only A to Z, independent of the locale. Other bytes, such as those of accented letters in
// UTF-8, have to be equal as they are.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

using Identity = std::pair<std::string, std::string>;  // login name, server text

// Identities of the live slots, read from the records beside them (the caller holds the list lock).
std::set<Identity> live_identities(const SessionList& list) {
  // A slot may be empty or have no record. Such a slot adds no identity, so it does not block a
  // new login of the same character.
  std::set<Identity> seen;
  for (std::size_t i = 0; i < list.slots.size(); ++i) {
    if (!list.slots[i] || i >= list.infos.size() || !list.infos[i]) continue;
    seen.emplace(list.infos[i]->login_name, list.infos[i]->server);
  }
  return seen;
}

// Takes the session over, which is why the openers copy its name and server text before they call
// this.
std::shared_ptr<SessionSlot> make_slot(session::Session session) {
  auto slot = std::make_shared<SessionSlot>();
  slot->session = std::make_shared<session::Session>(std::move(session));
  return slot;
}

// The first Update of a new session; for a sign-on character it is also its game login.
void start_initial_update(std::string name, std::shared_ptr<SessionSlot> slot,
                          const std::shared_ptr<spdlog::logger>& logger) {
  // The task shares ownership of the slot, so the session stays alive even if the list lets go of
  // it meanwhile. The slot's lock is held for the whole exchange. A default-made Command is the
  // Update, and a failure is only logged: the character stays in the list.
  spawn([name = std::move(name), slot = std::move(slot), logger] {
    std::unique_lock lock(slot->lock);
    const auto sent = slot->session->send_command(tovik_sf_core::command::Command{});
    if (!sent) logger->warn("Failed to send initial Update for {}: {}", name, sent.error().to_string());
  });
}

}  // namespace

nlohmann::ordered_json to_json(const LoggedInCharacter& character) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["username"] = character.username;
  out["server_url"] = character.server_url;
  out["index"] = character.index;
  return out;
}

nlohmann::ordered_json to_json(const std::vector<LoggedInCharacter>& characters) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& character : characters)
    out.push_back(to_json(character));
  return out;
}

nlohmann::ordered_json to_json(const std::vector<KnownCharacter>& characters) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& c : characters) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["key"] = c.key;
    entry["username"] = c.username;
    entry["server_url"] = c.server_url;
    entry["logged_in"] = c.logged_in;
    entry["skipped"] = c.skipped;
    out.push_back(std::move(entry));
  }
  return out;
}

// A missing error is written as null, so the three keys are present in success and failure alike.
nlohmann::ordered_json login_result_json(const LoginResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["success"] = result.success;
  out["error"] = result.error ? nlohmann::ordered_json(*result.error) : nlohmann::ordered_json(nullptr);
  out["characters"] = to_json(result.characters);
  return out;
}

std::string login_name(const session::Session& s) {
  return s.label();
}

// The index is the number of slots before the append, and infos is brought to that length first.
// With 5 slots and 3 records, two empty records are added, the new one lands at index 5 and both
// lists end with 6 entries. Without this, records would sit beside the wrong slots.
std::size_t push_session(SessionList& list, std::shared_ptr<SessionSlot> slot, SessionInfo info) {
  const std::size_t index = list.slots.size();
  list.slots.push_back(std::move(slot));
  list.infos.resize(index);  // keeps both lists the same length
  list.infos.emplace_back(std::move(info));
  return index;
}

tovik_sf_core::LoginOptions game_http_client_for(std::string_view username) {
  tovik_sf_core::LoginOptions options;
  options.user_agent = std::string(tovik_sf_core::http::kDefaultUserAgent);
  options.proxy = credentials::proxy_for(username);
  // A proxy address can carry a user name and password, so only the stripped form goes to the log.
  if (options.proxy)
    credentials_log()->info("{}: connecting through proxy {}", username,
                            account::strip_url_userinfo(*options.proxy));
  return options;
}

// Compares normalized forms, so different spellings of one address can match. The duplicate checks
// in this code compare the server text exactly instead.
bool server_matches(std::string_view a, std::string_view b) {
  return account::normalize_server_url(a) == account::normalize_server_url(b);
}

// The entry is split at its first bar. Without a bar it picks all characters on that server; with
// one, "server|Bob" also picks "bob", because the name is compared without regard to ASCII case.
bool chosen_entry_matches(std::string_view entry, std::string_view server_url, std::string_view name) {
  const auto bar = entry.find('|');
  if (bar == std::string_view::npos) return server_matches(entry, server_url);
  return server_matches(entry.substr(0, bar), server_url) && ascii_iequal(entry.substr(bar + 1), name);
}

// The result, the slots waiting for their first Update and the list are filled in the same pass,
// and the returned indices are positions in the list's slots. Characters that are left out appear
// in none of them.
std::vector<LoggedInCharacter> auto_login_worker(
    AppState& state, std::vector<std::pair<std::string, session::Session>> batch) {
  std::vector<LoggedInCharacter> result;
  std::vector<std::pair<std::string, std::shared_ptr<SessionSlot>>> pending;
  std::size_t left_out = 0;
  {
    std::unique_lock list_lock(state.sessions->lock);
    auto& list = state.sessions->list;
    auto seen = live_identities(list);
    const auto settings = app_settings::AppSettings::load();
    const std::set<std::string> skipped(settings.skipped_characters.begin(),
                                        settings.skipped_characters.end());
    for (auto& [account_user, s] : batch) {
      const auto name = login_name(s);
      const auto server = s.server_url.text;
      if (skipped.contains(character_key(server, name))) {
        ++left_out;
        continue;
      }
      // emplace checks and records in one step, so this catches both a character that is already
      // live and a second copy within the same batch.
      if (!seen.emplace(name, server).second) {
        settings_log()->info("Skipping duplicate auto-login session for {} on {}", name, server);
        continue;
      }
      auto slot = make_slot(std::move(s));
      const auto index = push_session(list, slot, SessionInfo{server, name, account_user});
      result.push_back({name, server, index});
      pending.emplace_back(name, std::move(slot));
    }
  }
  // Started after the list lock is released, so the first requests do not run into a list that is
  // still held for writing.
  for (auto& [name, slot] : pending)
    start_initial_update(name, std::move(slot), settings_log());
  if (left_out > 0)
    settings_log()->info("Auto-login: left {} character(s) out, as configured in the character list",
                         left_out);
  return result;
}

// The login itself runs without the list lock, so another login of the same character may finish
// first. The duplicate check therefore comes after it, under the same write lock as the append.
std::expected<LoginResult, std::string> open_direct_sessions(std::string_view username,
                                                             std::string_view password,
                                                             std::string_view server, AppState& state) {
  auto options = game_http_client_for(username);
  // Noted before the options are moved away, because the failure text needs to know whether a
  // proxy was used.
  const bool proxied = options.proxy.has_value();
  auto opened = session::open_direct_session(std::move(options), username, password, server, environment());
  if (!opened) {
    auto text = direct_login_failure(opened.error(), server, proxied);
    auth_log()->warn("Login failed for {} on {}: {}", username, account::trim_white_space(server), text);
    return std::unexpected(std::move(text));
  }
  const auto name = login_name(*opened);
  const auto server_text = opened->server_url.text;
  // Only a server with a web shop needs the plain password later (the shop's own login); every
  // other password is not kept in memory.
  if (!password.empty() && tovik_sf_core::server::shop::web_shop_address(server_text))
    credentials::remember_password(server_text, name, std::string(password));
  LoginResult result;
  std::shared_ptr<SessionSlot> slot;
  {
    std::unique_lock list_lock(state.sessions->lock);
    auto& list = state.sessions->list;
    // A duplicate comes back as a value, not as a failure: error is set, characters is empty and
    // success keeps its default of true. The newly opened session is not added to the list.
    if (live_identities(list).contains({name, server_text})) {
      auth_log()->info("Skipping duplicate direct session for {} on {}", name, server_text);
      result.error = kAlreadyLoggedIn;
      return result;
    }
    slot = make_slot(std::move(*opened));
    const auto index = push_session(list, slot, SessionInfo{server_text, name, std::string(username)});
    result.characters.push_back({name, server_text, index});
  }
  start_initial_update(name, std::move(slot), auth_log());
  return result;
}

// One sign-on can bring several characters, which are filtered and appended under a single write
// lock. A failed sign-on returns before the list is touched.
std::expected<LoginResult, std::string> open_sso_sessions(
    std::string_view username, std::string_view password, tovik_sf_core::LoginOptions options,
    const std::optional<std::vector<std::string>>& chosen, AppState& state) {
  auto sessions = tovik_sf_core::sso::login_sso_account(username, password, std::move(options), clock());
  if (!sessions) return std::unexpected(sessions.error().to_string());
  for (auto& s : *sessions)
    s.env = environment();
  LoginResult result;
  std::vector<std::pair<std::string, std::shared_ptr<SessionSlot>>> pending;
  {
    std::unique_lock list_lock(state.sessions->lock);
    auto& list = state.sessions->list;
    auto seen = live_identities(list);
    for (auto& s : *sessions) {
      const auto name = login_name(s);
      const auto server = s.server_url.text;
      // No choice and an empty choice mean the same: all characters are opened. Otherwise one
      // matching entry is enough.
      if (chosen && !chosen->empty() &&
          std::none_of(chosen->begin(), chosen->end(),
                       [&](const std::string& entry) { return chosen_entry_matches(entry, server, name); })) {
        auth_log()->info("Skipping {} on {}: not chosen", name, server);
        continue;
      }
      if (!seen.emplace(name, server).second) {
        auth_log()->info("Skipping duplicate session for {} on {}", name, server);
        continue;
      }
      auto slot = make_slot(std::move(s));
      const auto index = push_session(list, slot, SessionInfo{server, name, std::string(username)});
      result.characters.push_back({name, server, index});
      pending.emplace_back(name, std::move(slot));
    }
  }
  for (auto& [name, slot] : pending)
    start_initial_update(name, std::move(slot), auth_log());
  return result;
}

std::expected<LoginResult, std::string> login_sso_sessions(
    std::string_view username, std::string_view password,
    const std::optional<std::vector<std::string>>& chosen, AppState& state) {
  return open_sso_sessions(username, password, game_http_client_for(username), chosen, state);
}

std::vector<LoggedInCharacter> get_characters_body(AppState& state) {
  std::vector<LoggedInCharacter> out;
  std::shared_lock list_lock(state.sessions->lock);
  const auto& list = state.sessions->list;
  for (std::size_t i = 0; i < list.slots.size(); ++i) {
    // The index handed out is the position in slots, not in this answer. If slot 1 of three is
    // empty, the answer holds indices 0 and 2.
    if (!list.slots[i] || i >= list.infos.size() || !list.infos[i]) continue;
    out.push_back({list.infos[i]->login_name, list.infos[i]->server, i});
  }
  // The index list is only needed for the log line, so it is built only if that line would be
  // written.
  if (auth_log()->should_log(spdlog::level::info)) {
    std::vector<std::size_t> indices;
    for (const auto& c : out)
      indices.push_back(c.index);
    auth_log()->info("get_characters: {} live session(s) -> indices [{}]", out.size(),
                     fmt::join(indices, ", "));
  }
  return out;
}

// Live characters come first, then the switched-off keys that no live one has already covered.
// Going through a set removes keys that the settings hold twice.
std::vector<KnownCharacter> known_characters_body(AppState& state) {
  const auto settings = app_settings::AppSettings::load();
  const std::set<std::string> skipped(settings.skipped_characters.begin(), settings.skipped_characters.end());
  std::vector<KnownCharacter> out;
  {
    std::shared_lock list_lock(state.sessions->lock);
    const auto& list = state.sessions->list;
    for (std::size_t i = 0; i < list.slots.size(); ++i) {
      if (!list.slots[i] || i >= list.infos.size() || !list.infos[i]) continue;
      const auto& info = *list.infos[i];
      auto key = character_key(info.server, info.login_name);
      // Has to be worked out before the key is moved into the entry on the next line.
      const bool is_skipped = skipped.contains(key);
      out.push_back({std::move(key), info.login_name, info.server, true, is_skipped});
    }
  }
  for (const auto& key : skipped) {
    if (std::any_of(out.begin(), out.end(), [&](const KnownCharacter& c) { return c.key == key; })) continue;
    // A key without a bar cannot be split, so the whole of it is shown as the name with an empty
    // server. Such entries sort to the front.
    const auto bar = key.find('|');
    if (bar == std::string::npos)
      out.push_back({key, key, "", false, true});
    else
      out.push_back({key, key.substr(bar + 1), key.substr(0, bar), false, true});
  }
  std::stable_sort(out.begin(), out.end(), [](const KnownCharacter& a, const KnownCharacter& b) {
    if (a.server_url != b.server_url) return a.server_url < b.server_url;
    return a.username < b.username;
  });
  return out;
}

session::Environment environment() {
  auto& cell = environment_cell();
  std::lock_guard lock(cell.mutex);
  return cell.env;
}

const tovik_sf_core::clock::Clock& clock() {
  return *environment().clock;
}

// The count goes up before the thread exists, so wait_for_tasks called right after spawn already
// sees the task. Exceptions derived from std::exception are logged here, since one that left the
// thread function would end the program.
void spawn(std::function<void()> task) {
  auto& t = tasks();
  {
    std::lock_guard lock(t.mutex);
    ++t.running;
  }
  std::thread([task = std::move(task)] {
    process_start::prepare_thread("task");
    try {
      task();
    } catch (const std::exception& e) {
      settings_base_log()->error("Background task ended with an exception: {}", e.what());
    }
    auto& done = tasks();
    // The count drops after a caught exception as well; otherwise wait_for_tasks would never
    // return.
    std::lock_guard lock(done.mutex);
    --done.running;
    done.idle.notify_all();
  }).detach();
}

namespace testing {
void set_host_check(std::function<bool(const std::string&)> check) {
  std::lock_guard lock(host_check_mutex());
  direct_host_check() = check ? std::move(check) : std::function<bool(const std::string&)>(host_resolves);
}

void set_environment(session::Environment env) {
  auto& cell = environment_cell();
  std::lock_guard lock(cell.mutex);
  cell.env = env;
}
// A task that spawns another before it ends keeps the count above zero, so the wait covers that
// one too.
void wait_for_tasks() {
  auto& t = tasks();
  std::unique_lock lock(t.mutex);
  t.idle.wait(lock, [&] { return t.running == 0; });
}
}  // namespace testing

}  // namespace tovik_sf_lib::login
