/*
 * These handlers check their text arguments, hand the work to the login and credentials modules,
 * and turn the outcome into a reply. A refused argument or a failed login comes back through
 * std::unexpected as text, while a proxy check that fails on the way still returns an ordinary
 * result with its error field filled. The session list in the shared state is guarded by its own
 * lock and each slot by another; reconnecting takes the slot's lock only after the list's has been
 * let go. Saved passwords and proxies stay sealed in the credentials store and are opened here
 * just where one is needed.
 */
#include "app/commands/auth.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "app/accounts/account.hpp"
#include "app/accounts/credentials.hpp"
#include "app/accounts/login/auto_login.hpp"
#include "app/accounts/login/sessions.hpp"
#include "app/bot/engine/engine.hpp"
#include "app/commands/text_args.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "core/command/command.hpp"
#include "core/http/game_client.hpp"
#include "core/http/http_client.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"
#include "core/session.hpp"
#include "core/sso.hpp"

namespace tovik_sf_lib::commands {

namespace {

using dispatch::ReplyJson;

// The static is local to the function, so the logger is fetched on the first call and not during
// program start; C++ makes that first initialisation thread-safe.
const std::shared_ptr<spdlog::logger>& auth_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::commands::auth");
  return instance;
}
// A separate logger name: reconnect messages appear under the settings commands, so a log filter
// on the auth name does not show them.
const std::shared_ptr<spdlog::logger>& settings_log() {
  static const auto instance = tovik_sf_core::log::get("tovik_sf_lib::app_settings::commands");
  return instance;
}

constexpr char kNoSavedLogin[] = "No saved credentials for that account: please log in normally";

// An optional Json column as a list of texts; absent or null is none.
std::expected<std::optional<std::vector<std::string>>, std::string> optional_text_list(
    const CommandContext& call, std::string_view key, const nlohmann::json* value) {
  // No list and an empty list stay distinct: a missing argument gives nullopt, while [] gives an
  // engaged optional holding an empty vector.
  if (value == nullptr) return std::optional<std::vector<std::string>>{};
  if (!value->is_array())
    return std::unexpected(
        dispatch::invalid_args_text(key, call.command, "invalid type: expected a sequence"));
  std::vector<std::string> out;
  // One entry that is not text refuses the whole list, so a caller never gets a shortened list:
  // ["a", 5] is an error and not ["a"].
  for (const auto& entry : *value) {
    if (!entry.is_string())
      return std::unexpected(
          dispatch::invalid_args_text(key, call.command, "invalid type: expected a sequence of strings"));
    auto text = dispatch::convert_arg<std::string>(entry);
    if (!text) return std::unexpected(dispatch::invalid_args_text(key, call.command, text.error()));
    out.push_back(std::move(*text));
  }
  return std::optional<std::vector<std::string>>(std::move(out));
}

CommandResult answer(std::expected<login::LoginResult, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return login::login_result_json(*result);
}

std::string trimmed(std::string_view text) {
  return std::string(account::trim_white_space(text));
}

// The three keys are present in every result, with null for what is unknown, and ordered_json
// keeps them in the order they are set here.
nlohmann::ordered_json proxy_result(bool configured, std::optional<std::string> ip,
                                    std::optional<std::string> error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["configured"] = configured;
  out["ip"] = ip ? nlohmann::ordered_json(*ip) : nlohmann::ordered_json(nullptr);
  out["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace

CommandResult auto_login_all(CommandContext& call, const dispatch::args::auto_login_all&) {
  auto opened = login::auto_login_all(*call.state);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return login::to_json(*opened);
}

CommandResult retry_the_accounts_still_out(CommandContext& call,
                                           const dispatch::args::retry_the_accounts_still_out&) {
  return login::retry_the_accounts_still_out(*call.state);
}

CommandResult reconnect_character(CommandContext& call, const dispatch::args::reconnect_character& args) {
  // The shared pointer is copied out under the list lock so that the slot outlives a logout that
  // empties its list entry meanwhile, and so that the request below does not keep the whole list
  // locked.
  std::shared_ptr<SessionSlot> slot;
  {
    std::unique_lock list_lock(call.state->sessions->lock);
    const auto& list = call.state->sessions->list;
    // The range test must come first, because the second test indexes the vector. A slot emptied
    // by logout is refused with the same text as an index past the end.
    if (args.index >= list.slots.size() || !list.slots[args.index])
      return std::unexpected(kInvalidSessionIndex);
    slot = list.slots[args.index];
  }
  // Held from the reset until the send has returned, so other code that takes this lock does not
  // meet the session halfway through the exchange.
  std::unique_lock lock(slot->lock);
  slot->session->game_state.reset();
  const auto sent = slot->session->send_command(tovik_sf_core::command::Command{});
  if (!sent) {
    const auto text = sent.error().to_string();
    settings_log()->warn("Failed to reconnect character {}: {}", args.index, text);
    return std::unexpected(fmt::format("Reconnect failed: {}", text));
  }
  settings_log()->info("Reconnected character at index {}", args.index);
  return true;
}

CommandResult known_characters(CommandContext& call, const dispatch::args::known_characters&) {
  return login::to_json(login::known_characters_body(*call.state));
}

CommandResult get_characters(CommandContext& call, const dispatch::args::get_characters&) {
  return login::to_json(login::get_characters_body(*call.state));
}

CommandResult login_direct(CommandContext& call, const dispatch::args::login_direct& args) {
  // A blank name or address is refused here, before any login is attempted.
  if (auto fits = check_text_arg(call, "username", args.username, kMaxNameArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());
  if (auto fits = check_text_arg(call, "serverUrl", args.server, kMaxAddressArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());
  return answer(login::open_direct_sessions(args.username, args.password, args.server, *call.state));
}

CommandResult login_sso(CommandContext& call, const dispatch::args::login_sso& args) {
  if (auto fits = check_text_arg(call, "username", args.username, kMaxNameArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());
  const auto servers = optional_text_list(call, "servers", args.servers);
  if (!servers) return std::unexpected(servers.error());
  // The servers optional goes through as it is, so a missing list reaches the login module as
  // nullopt.
  return answer(login::login_sso_sessions(args.username, args.password, *servers, *call.state));
}

CommandResult login_sso_with_options(CommandContext& call,
                                     const dispatch::args::login_sso_with_options& args) {
  if (auto fits = check_text_arg(call, "username", args.username, kMaxNameArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());

  tovik_sf_core::LoginOptions options;
  options.user_agent = std::string(tovik_sf_core::http::kDefaultUserAgent);
  // Trimming only decides whether the text is blank; a user agent that is not blank is used
  // exactly as given, outer spaces included.
  if (args.user_agent && !trimmed(*args.user_agent).empty()) options.user_agent = *args.user_agent;
  // Three cases: no proxy argument takes the one the game client would use for this name, a blank
  // one leaves the field as LoginOptions initialises it, and any other text is trimmed and used.
  // Passing "" is therefore how a caller bypasses the saved proxy.
  if (!args.proxy) {
    options.proxy = login::game_http_client_for(args.username).proxy;
  } else if (auto given = trimmed(*args.proxy); !given.empty()) {
    options.proxy = std::move(given);
  }
  return answer(
      login::open_sso_sessions(args.username, args.password, std::move(options), std::nullopt, *call.state));
}

CommandResult quick_login(CommandContext& call, const dispatch::args::quick_login& args) {
  // Counted for the log line only. Emptied slots stay in the vector, so its size would overstate:
  // two sessions around one empty slot count as 2, not 3.
  std::size_t live = 0;
  {
    std::shared_lock list_lock(call.state->sessions->lock);
    for (const auto& slot : call.state->sessions->list.slots)
      live += slot ? 1 : 0;
  }
  auth_log()->info("quick_login: {} requested ({} session(s) already live)", args.username, live);

  std::optional<std::string> password;
  std::optional<std::string> saved_server;
  if (const auto saved = credentials::load()) {
    // With a server given, an entry that has none saved cannot match. Take entries (A, no server)
    // and (A, s1): a request for A on s1 finds the second, and a request for A alone finds the
    // first.
    const auto found = std::find_if(saved->begin(), saved->end(), [&](const credentials::SavedAccount& a) {
      if (a.username != args.username) return false;
      return !args.server || (a.server_url && account::same_server(a.server_url, *args.server));
    });
    if (found != saved->end()) {
      // A password that cannot be opened leaves the optional empty, which ends in the same answer
      // as having no saved entry at all.
      if (auto opened = credentials::open_sealed(found->password)) password = std::move(*opened);
      // The server of a login without one given: the first saved entry of the name.
      const auto first = std::find_if(saved->begin(), saved->end(), [&](const credentials::SavedAccount& a) {
        return a.username == args.username;
      });
      if (first != saved->end()) saved_server = first->server_url;
    }
  }
  if (!password) {
    auth_log()->warn("quick_login: no saved credential for {}", args.username);
    return std::unexpected(kNoSavedLogin);
  }
  // The argument wins over the saved server, and with neither the login goes through SSO. The
  // saved server matters only when no argument was given, and then the first entry of the name is
  // also the one whose password was opened, so the two belong together.
  const auto chosen_server = args.server ? args.server : saved_server;
  if (chosen_server)
    return answer(login::open_direct_sessions(args.username, *password, *chosen_server, *call.state));
  return answer(login::login_sso_sessions(args.username, *password, std::nullopt, *call.state));
}

CommandResult sso_servers(CommandContext&, const dispatch::args::sso_servers& args) {
  // The sessions are used only to read server addresses and names and are dropped on return; none
  // enters the session list.
  const auto sessions = tovik_sf_core::sso::login_sso_account(
      args.username, args.password, login::game_http_client_for(args.username), login::clock());
  if (!sessions) return std::unexpected(sessions.error().to_string());
  // The map groups names by server address and yields the servers in sorted order, so the reply
  // does not depend on the order in which the login returned them.
  std::map<std::string, std::vector<std::string>> servers;
  for (const auto& s : *sessions)
    servers[s.server_url.text].push_back(login::login_name(s));
  auto out = ReplyJson::array();
  for (auto& [server_url, names] : servers) {
    std::stable_sort(names.begin(), names.end());
    ReplyJson entry = ReplyJson::object();
    entry["server_url"] = server_url;
    entry["characters"] = names;
    out.push_back(std::move(entry));
  }
  return out;
}

CommandResult logout(CommandContext& call, const dispatch::args::logout& args) {
  // The engine's one stop of an index: serialised with any start of the same index.
  tovik_sf_lib::bot::engine::stop_bot(*call.state, args.index);
  {
    std::unique_lock lock(call.state->sessions->lock);
    auto& list = call.state->sessions->list;
    // The entry is emptied, not erased, so the indexes of the other characters stay valid. The
    // infos vector has its own bounds test because it may be shorter than slots. An index out of
    // range changes nothing in the list and still answers null.
    if (args.index < list.slots.size()) {
      list.slots[args.index].reset();
      if (args.index < list.infos.size()) list.infos[args.index].reset();
    }
  }
  return nullptr;
}

CommandResult save_credentials(CommandContext& call, const dispatch::args::save_credentials& args) {
  if (auto fits = check_text_arg(call, "username", args.username, kMaxNameArgBytes, Blank::Refused); !fits)
    return std::unexpected(fits.error());
  if (args.server) {
    if (auto fits = check_text_arg(call, "serverUrl", *args.server, kMaxAddressArgBytes); !fits)
      return std::unexpected(fits.error());
  }
  // Reached only after the name, and the server if one was given, have passed their checks, so a
  // refused argument leaves the store untouched.
  if (auto stored = credentials::store_login(args.username, args.password, args.label, args.server); !stored)
    return std::unexpected(std::move(stored.error()));
  return nullptr;
}

CommandResult delete_credentials(CommandContext&, const dispatch::args::delete_credentials& args) {
  // Through the one atomic save from the sealed forms: no password is ever written in the clear,
  // and the backup copy no longer holds the removed logins.
  if (auto removed = credentials::remove_logins(args.username); !removed)
    return std::unexpected(std::move(removed.error()));
  return nullptr;
}

CommandResult get_saved_credentials(CommandContext&, const dispatch::args::get_saved_credentials&) {
  auto rows = ReplyJson::array();
  // A store that fails to load reads as an empty list here, not as an error.
  for (const auto& a : credentials::load().value_or(std::vector<credentials::SavedAccount>{})) {
    ReplyJson row = ReplyJson::object();
    row["username"] = a.username;
    row["label"] = a.label ? ReplyJson(*a.label) : ReplyJson(nullptr);
    // Tells only whether sealed text is stored; the password is not opened, so true does not
    // promise that quick_login can use it.
    row["has_password"] = !a.password.empty();
    row["proxy_host"] = nullptr;
    if (a.proxy_url) {
      // The proxy address may carry a login of its own, so the user part is stripped before the
      // reply. If the sealed text does not open, proxy_host stays null, just as for an account
      // without a proxy.
      if (auto opened = credentials::open_sealed(*a.proxy_url))
        row["proxy_host"] = account::strip_url_userinfo(*opened);
    }
    row["server_url"] = a.server_url ? ReplyJson(*a.server_url) : ReplyJson(nullptr);
    rows.push_back(std::move(row));
  }
  ReplyJson out = ReplyJson::object();
  out["accounts"] = std::move(rows);
  return out;
}

CommandResult set_account_proxy(CommandContext&, const dispatch::args::set_account_proxy& args) {
  if (auto stored = credentials::store_proxy(args.username, args.proxy); !stored)
    return std::unexpected(std::move(stored.error()));
  return nullptr;
}

CommandResult check_account_proxy(CommandContext& call, const dispatch::args::check_account_proxy& args) {
  if (auto fits = check_text_arg(call, "echoUrl", args.echo, kMaxAddressArgBytes); !fits)
    return std::unexpected(fits.error());
  const auto endpoint = trimmed(args.echo);
  if (endpoint.empty()) return std::unexpected("No address-check endpoint is configured");
  if (!endpoint.starts_with("https://")) return std::unexpected("The address-check endpoint must be https");

  const auto proxy = credentials::proxy_for(args.username);
  // From here on the outcomes are results, not command errors: configured is false when no proxy
  // is saved, and true with an error text when one is saved but the check fails.
  if (!proxy) return proxy_result(false, std::nullopt, std::nullopt);

  // This client configuration is built only to have the saved proxy text parsed by the same code
  // that serves game logins; just its proxy field is carried over.
  tovik_sf_core::LoginOptions read;
  read.proxy = *proxy;
  const auto parsed = tovik_sf_core::http::build_game_http_client(read);
  if (!parsed)
    return proxy_result(true, std::nullopt,
                        fmt::format("The proxy URL could not be read: {}", parsed.error()));

  // Only the proxy and the two time-outs: nothing of the game client's own look.
  tovik_sf_core::http::HttpClientOptions options;
  options.proxy = parsed->proxy;
  options.connect_timeout = std::chrono::seconds(10);
  options.request_timeout = std::chrono::seconds(10);
  // Runs after the proxy and time-outs are set, so the hook sees them and can replace them.
  if (call.outbound && call.outbound->adjust_http) call.outbound->adjust_http(options);
  const auto client = tovik_sf_core::http::make_http_client(std::move(options));
  if (!client) return proxy_result(true, std::nullopt, client.error());

  tovik_sf_core::http::HttpRequest request;
  request.url = endpoint;
  // An answer whose body broke off was still carried: it is an answer that does not read.
  const auto response = (*client)->send_answer(request);
  if (!response)
    return proxy_result(true, std::nullopt,
                        fmt::format("The proxy did not carry the request: {}", response.error().message));
  if (response->body_error)
    return proxy_result(true, std::nullopt,
                        fmt::format("Could not read the answer: {}", response->body_error->message));
  auto seen = read_proxy_echo(response->body);
  if (!seen) return proxy_result(true, std::nullopt, std::move(seen.error()));
  return proxy_result(true, std::move(*seen), std::nullopt);
}

std::expected<std::string, std::string> read_proxy_echo(std::string_view body) {
  // The limit is inclusive: a body of exactly 65,536 bytes is still parsed, one byte more is
  // refused.
  if (body.size() > kProxyEchoBytes)
    return std::unexpected(
        fmt::format("Could not read the answer: it is larger than {} bytes", kProxyEchoBytes));
  const auto read = tovik_sf_core::json::parse_answer(body, kProxyEchoDepth);
  if (!read) return std::unexpected(fmt::format("Could not read the answer: {}", read.error().to_string()));
  const auto& value = *read;
  if (value.is_object()) {
    // Any string under "ip" is returned as it stands, without a test that it looks like an
    // address. A missing key, a value of another type or a top-level array falls through to the
    // error below.
    if (const auto ip = value.find("ip"); ip != value.end() && ip->is_string()) return ip->get<std::string>();
  }
  return std::unexpected(std::string("The answer did not contain an address"));
}

}  // namespace tovik_sf_lib::commands
