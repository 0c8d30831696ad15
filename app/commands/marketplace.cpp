/*
 * Lets the page browse, publish, apply, vote on and moderate shared bot settings held by a web
 * service. Marketplace requests are built by market_request and sent by market_send, which adds
 * the account token where one is wanted. From there market_call reads the answer as a JSON tree,
 * while commands with typed answers check the status and parse the text themselves. Publishing
 * removes notification fields before the body is written out, and applying puts each character's
 * personal fields back before saving. Session data is copied out under a shared lock, so the lock
 * is released before settings files are read.
 */
#include "app/commands/marketplace.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include "app/bot/engine/engine.hpp"
#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/personal_fields.hpp"
#include "app/dispatch/args.hpp"
#include "app/state.hpp"
#include "app/version.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/dom.hpp"
#include "core/json/fields.hpp"
#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::commands {
namespace {

namespace http = tovik_sf_core::http;
namespace cjson = tovik_sf_core::json;
using dispatch::CommandContext;
using dispatch::CommandResult;
using dispatch::ReplyJson;

// Both ends count: 200 and 299 are successes, 199 and 300 are not.
bool market_success(int status) {
  return status >= 200 && status <= 299;
}

// Writes compact JSON. The replace handler turns invalid UTF-8 in a string into U+FFFD, where the
// library's default would throw, so text typed by a user cannot make a dump fail.
std::string market_dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Which requests carry the account token: those that need the account, and the list when there is
// one; `Given` sends a token the command already took.
enum class MarketToken { Required, IfAny, Never, Given };

// `path` has to start with its own slash, because it is appended directly to the base. A null
// `body` leaves out both the content type and the body, which is different from passing a JSON
// null, which would be sent as the text "null".
http::HttpRequest market_request(http::Method method, std::string_view path, const nlohmann::json* body) {
  http::HttpRequest request;
  request.method = method;
  request.url = fmt::format("{}{}", marketplace_base(), path);
  if (body != nullptr) {
    request.headers.push_back({"content-type", "application/json"});
    request.body = market_dump(*body);
  }
  return request;
}

// An answer, and why its body could not be read when it did not arrive whole (the body is then
// empty).
struct MarketAnswer : http::HttpResponse {
  // Deriving from HttpResponse lets the answer go straight into read_marketplace_response, while
  // callers that want to name the cause of a broken body can look here first.
  std::optional<std::string> body_failure;
};

// The steps every call shares: the client, the token, one send. The transport failure becomes
// "<unreachable><description>".
std::expected<MarketAnswer, std::string> market_send(
    const CommandContext& call, http::HttpRequest request, MarketToken token,
    std::optional<std::string> given = std::nullopt,
    std::string_view unreachable = "could not reach the marketplace: ") {
  auto client = marketplace_client(call.outbound);
  if (!client) return std::unexpected(client.error());
  // `Given` without a value matches neither branch, so the request then goes out without a token.
  // The commands using it return early when they have none.
  if (token == MarketToken::Given && given) {
    request = account::with_bearer(std::move(request), std::move(*given));
  } else if (token == MarketToken::Required || token == MarketToken::IfAny) {
    auto stored = account::account_token();
    if (stored) {
      // With `IfAny` a missing token is no error and the request simply goes out anonymously. Only
      // `Required` stops here, before anything is sent.
      request = account::with_bearer(std::move(request), std::move(*stored));
    } else if (token == MarketToken::Required) {
      return std::unexpected(std::string(kSignInFirst));
    }
  }
  auto answer = client->send_answer(request);
  if (!answer)
    return std::unexpected(std::string(unreachable) + account::describe_network_error(answer.error()));
  MarketAnswer read;
  // The service answered but its body did not arrive whole: that is an answer with an empty body,
  // read as such, not an unreachable service.
  if (answer->body_error) {
    // The description is taken before the answer is moved from below. Clearing the partial body
    // keeps a cut-off text from being parsed as if it were complete.
    read.body_failure = account::describe_network_error(*answer->body_error);
    answer->body.clear();
  }
  // Only the HttpResponse part is assigned, so the body_failure set just above stays in place.
  static_cast<http::HttpResponse&>(read) = std::move(*answer);
  return read;
}

// The value of a service answer, read by read_marketplace_response.
std::expected<nlohmann::json, std::string> market_call(const CommandContext& call, http::HttpRequest request,
                                                       MarketToken token) {
  // A body that did not arrive whole is empty here and fails to parse, so with a 2xx status the
  // caller gets the "something unreadable" message, and with any other status the refusal with its
  // code.
  auto answer = market_send(call, std::move(request), token);
  if (!answer) return std::unexpected(answer.error());
  return read_marketplace_response(*answer);
}

// For example "/warnings/", 7 and "/ack" give "/warnings/7/ack"; without a suffix, "/config/" and
// 7 give "/config/7".
std::string market_id_path(std::string_view prefix, std::int64_t id, std::string_view suffix = {}) {
  return fmt::format("{}{}{}", prefix, id, suffix);
}

// Removes every "notify_" member (webhooks, bot tokens, ntfy topics) of a configuration object and
// gives their names: where someone's notices go never leaves this machine.
std::vector<std::string> market_strip_notify(nlohmann::json& config) {
  std::vector<std::string> removed;
  if (!config.is_object()) return removed;
  for (auto it = config.begin(); it != config.end();) {
    if (std::string_view(it.key()).starts_with(config::kNotifyFieldPrefix)) {
      removed.push_back(it.key());
      // erase returns the iterator after the removed member, so the loop must not advance again in
      // this branch or it would skip a member. The name is saved first because the key is gone
      // after the erase.
      it = config.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

// The request steps of a publish or update, and the reply {"id":…,"stripped":[…]} with the names
// removed here added to the service's.
CommandResult market_publish_exchange(const CommandContext& call, http::Method method, std::string_view path,
                                      nlohmann::json& body) {
  std::vector<std::string> removed;
  // Stripping has to come before market_request, which turns the body into text. An update without
  // new settings has no "config" member, and then nothing is removed.
  if (const auto it = body.find("config"); it != body.end()) removed = market_strip_notify(*it);
  auto value = market_call(call, market_request(method, path, &body), MarketToken::Required);
  if (!value) return std::unexpected(value.error());
  // The answer was already accepted as a success, so a failure here means its shape is wrong, most
  // simply a missing id, and the message says so instead of speaking of a refusal.
  auto result = read_publish_result(*value);
  if (!result) return std::unexpected("unexpected answer: " + result.error());
  for (auto& name : removed) {
    // The service may report a name that was also removed here, and each such name should appear
    // once. If this side removed a and b and the service lists b and x, the reply holds b, x and
    // a.
    if (std::find(result->stripped.begin(), result->stripped.end(), name) == result->stripped.end())
      result->stripped.push_back(std::move(name));
  }
  ReplyJson reply = ReplyJson::object();
  reply["id"] = result->id;
  reply["stripped"] = result->stripped;
  return reply;
}

// name, description and class (null when not given), from the columns of the same names.
template <typename Args>
nlohmann::json market_publish_body(const Args& args) {
  // Shared by publish and update, whose argument types differ, hence the template. The class key
  // is written even when no class was given, so the service receives an explicit null and not a
  // missing member.
  nlohmann::json body = nlohmann::json::object();
  body["name"] = args.name;
  body["description"] = args.description;
  body["class"] = args.klass ? nlohmann::json(*args.klass) : nlohmann::json(nullptr);
  return body;
}

// The optional pass-through arguments of a publish: layout, kind, links (read in that order).
struct MarketExtras {
  // Null means the argument was not given. These pointers are borrowed from the command's
  // arguments and must not be kept beyond the call.
  const nlohmann::json* layout = nullptr;
  std::optional<std::string> kind;
  const nlohmann::json* links = nullptr;
};

template <typename Args>
MarketExtras market_extras(const Args& args) {
  return MarketExtras{args.layout, args.kind, args.links};
}

// The links are left out on purpose: the publish commands place them inside the settings as
// "whiteboard_links", not beside them in the body.
void market_add_extras(nlohmann::json& body, const MarketExtras& extras) {
  if (extras.layout != nullptr) body["layout"] = *extras.layout;
  if (extras.kind) body["kind"] = *extras.kind;
}

// A copy of what identifies a session, so that work can go on after the session lock is released.
// The index is also the key under which a running bot is looked up.
struct MarketTarget {
  std::size_t index = 0;
  std::string server;
  std::string name;
};

// The field is written only after a successful read, so a failed read leaves the record's value as
// it was.
cjson::Result<void> market_read_id(cjson::Reader& in, std::int64_t& field) {
  auto id = cjson::read_signed(in);
  if (!id) return std::unexpected(id.error());
  field = *id;
  return {};
}

cjson::Result<void> market_read_text(cjson::Reader& in, std::string& field) {
  auto text = cjson::read_text(in);
  if (!text) return std::unexpected(text.error());
  field = std::move(*text);
  return {};
}

// A record's optional text: absent or null is nothing.
cjson::Result<void> market_read_optional_text(cjson::Reader& in, std::optional<std::string>& field) {
  return cjson::read_nullable(in, field, [](cjson::Reader& r) { return cjson::read_text(r); });
}

// Reads an object whose one interesting member is a list, such as {"entries":[…]}. The required
// mask is 0, so an object without that member gives an empty list and not an error. `read_record`
// parses one element.
template <typename T, typename ReadRecord>
std::expected<std::vector<T>, std::string> market_read_wrapped_list(std::string_view body,
                                                                    std::string_view record,
                                                                    std::string_view key, ReadRecord&& read) {
  cjson::Reader in(body);
  std::vector<T> items;
  auto done = cjson::read_fields(in, record, {key}, 0, [&](std::size_t) -> cjson::Result<void> {
    auto list = cjson::read_list<T>(in, read);
    if (!list) return std::unexpected(list.error());
    // Assigned and not appended, so the vector holds exactly the list that was read last.
    items = std::move(*list);
    return {};
  });
  if (!done) return std::unexpected(done.error().to_string());
  // Checks what follows the object, so that a valid object with further text behind it is rejected
  // as a whole.
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return items;
}

ReplyJson market_role_value(const AccountRole& role) {
  ReplyJson reply = ReplyJson::object();
  reply["role"] = role.role;
  reply["is_moderator"] = role.is_moderator;
  reply["is_admin"] = role.is_admin;
  reply["is_banned"] = role.is_banned;
  return reply;
}

// POST of a JSON body to one entry's path; the answer is checked and dropped.
CommandResult market_post_and_drop(const CommandContext& call, std::string path, const nlohmann::json* body) {
  // The service's error text still reaches the page, because market_call turns a refusal into an
  // error. Only the content of a successful answer is dropped.
  auto value = market_call(call, market_request(http::Method::Post, path, body), MarketToken::Required);
  if (!value) return std::unexpected(value.error());
  return ReplyJson(nullptr);
}

// A moderation command: id and reason, and for the hide the flag between them.
template <typename Args>
CommandResult market_moderate(const CommandContext& call, const Args& args, std::string_view prefix) {
  nlohmann::json body = nlohmann::json::object();
  // Decided at compile time: for argument types without a `hidden` member this line disappears,
  // which lets the warn, hide and ban commands share one template.
  if constexpr (requires { args.hidden; }) body["hidden"] = args.hidden;
  body["reason"] = args.reason;
  return market_post_and_drop(call, market_id_path(prefix, args.id), &body);
}

}  // namespace

std::string marketplace_base() {
  return fmt::format("{}/api/marketplace", account::web_service_origin());
}

// The same limit serves for connecting and for the whole request. The client is set up as
// Anonymous, and market_send adds a bearer token to the single request when one is needed.
std::expected<http::HttpClient, std::string> marketplace_client(const dispatch::Outbound* outbound) {
  auto options = account::web_client_options(account::WebCaller::Anonymous, outbound);
  options.request_timeout = kMarketplaceTimeout;
  options.connect_timeout = kMarketplaceTimeout;
  options.max_body_bytes = kMarketplaceMaxBodyBytes;
  // Constructing the client can throw, but callers here work with std::expected, so the exception
  // becomes an ordinary error text and does not leave the command.
  try {
    return http::HttpClient(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("could not start an HTTP client: {}", e.what()));
  }
}

std::expected<nlohmann::json, std::string> read_marketplace_response(const http::HttpResponse& response) {
  const std::string text = tovik_sf_core::utf8::lossy_utf8(response.body);
  // Read once by the strict reader: the tree's copies and dumps recurse, so its nesting is bounded.
  auto read = cjson::parse_tree(text);
  // A parse failure is only marked at this point and not returned, because for a refused request
  // the status tells more than the fact that its body is not JSON.
  nlohmann::json value = read ? std::move(*read) : nlohmann::json(nlohmann::json::value_t::discarded);
  if (market_success(response.status)) {
    if (value.is_discarded()) return std::unexpected(std::string("the server sent something unreadable"));
    return value;
  }
  if (value.is_object()) {
    // The service's own words win over the bare status. A 403 with {"error":"not yours"} gives
    // "not yours", while a 500 with an HTML page, or with an "error" that is not a string, gives
    // the general refusal with the code.
    const auto error = value.find("error");
    if (error != value.end() && error->is_string()) return std::unexpected(error->get<std::string>());
  }
  return std::unexpected(
      fmt::format("the server refused it ({})", account::status_with_reason(response.status)));
}

std::expected<PublishResult, std::string> read_publish_result(const nlohmann::json& value) {
  // The tree is written back to text so that the field reader can check types and report errors as
  // it does for the other records. Since the text is a dump of one value, nothing can follow it
  // and no end check is needed.
  const std::string text = market_dump(value);
  cjson::Reader in(text);
  PublishResult result;
  auto done = cjson::read_fields(
      in, "struct PublishResult", {"id", "stripped"}, 0b01, [&](std::size_t i) -> cjson::Result<void> {
        // The mask 0b01 requires only the id, counting from the lowest bit. Without "stripped" the
        // list stays empty, which means the service removed nothing more.
        if (i == 0) return market_read_id(in, result.id);
        auto list = cjson::read_list<std::string>(in, [](cjson::Reader& r) { return cjson::read_text(r); });
        if (!list) return std::unexpected(list.error());
        result.stripped = std::move(*list);
        return {};
      });
  if (!done) return std::unexpected(done.error().to_string());
  return result;
}

// Bits count from the right in the order of the names, so 0b0101 requires id (0) and state (2),
// while name (1) and reason (3) may be absent or null. One record that fails makes the whole list
// fail. Changing the order of the names means changing both the mask and the index tests.
std::expected<std::vector<EntryStatus>, std::string> read_entry_statuses(std::string_view body) {
  return market_read_wrapped_list<EntryStatus>(
      body, "struct StatusAnswer", "entries", [](cjson::Reader& in) -> cjson::Result<EntryStatus> {
        EntryStatus status;
        auto done =
            cjson::read_fields(in, "struct EntryStatus", {"id", "name", "state", "reason"}, 0b0101,
                               [&](std::size_t i) -> cjson::Result<void> {
                                 if (i == 0) return market_read_id(in, status.id);
                                 if (i == 2) return market_read_text(in, status.state);
                                 return market_read_optional_text(in, i == 1 ? status.name : status.reason);
                               });
        if (!done) return std::unexpected(done.error());
        return status;
      });
}

// Here 0b0011 requires id and reason, the first two names, and the entry and the creation time are
// optional. The time is kept as the text the service sent.
std::expected<std::vector<MarketplaceWarning>, std::string> read_warnings(std::string_view body) {
  return market_read_wrapped_list<MarketplaceWarning>(
      body, "struct WarningsAnswer", "warnings", [](cjson::Reader& in) -> cjson::Result<MarketplaceWarning> {
        MarketplaceWarning warning;
        auto done = cjson::read_fields(in, "struct Warning", {"id", "reason", "entry", "created_at"}, 0b0011,
                                       [&](std::size_t i) -> cjson::Result<void> {
                                         if (i == 0) return market_read_id(in, warning.id);
                                         if (i == 1) return market_read_text(in, warning.reason);
                                         return market_read_optional_text(
                                             in, i == 2 ? warning.entry : warning.created_at);
                                       });
        if (!done) return std::unexpected(done.error());
        return warning;
      });
}

// Only "role" is required. A flag that is absent keeps the value a fresh AccountRole has, and a
// flag that is present must be a real boolean, so null, 0 or "true" in quotes is an error.
std::expected<AccountRole, std::string> read_account_role(std::string_view body) {
  cjson::Reader in(body);
  AccountRole role;
  auto done =
      cjson::read_fields(in, "struct AccountRole", {"role", "is_moderator", "is_admin", "is_banned"}, 0b0001,
                         [&](std::size_t i) -> cjson::Result<void> {
                           if (i == 0) return market_read_text(in, role.role);
                           const auto where = in.peek_ws();
                           if (where != 't' && where != 'f')
                             return std::unexpected(in.peek_invalid_type("a boolean"));
                           // The first letter was only peeked at, so it is consumed here and the
                           // rest is matched after it. For true, `t` is taken, then "rue" must
                           // follow, and the flag becomes true because the letter was `t`.
                           in.bump();
                           auto rest = in.read_ident(where == 't' ? "rue" : "alse");
                           if (!rest) return std::unexpected(rest.error());
                           bool& flag = i == 1 ? role.is_moderator : i == 2 ? role.is_admin : role.is_banned;
                           flag = where == 't';
                           return {};
                         });
  if (!done) return std::unexpected(done.error().to_string());
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return role;
}

CommandResult marketplace_list(CommandContext& call, const dispatch::args::marketplace_list& args) {
  // The names bind by position, so they must follow the order in which the argument struct
  // declares its members.
  const auto& [sort, klass, query, mushrooms, whiteboard, kind, limit, offset] = args;

  // A filter with an unknown value is dropped and not sent, so it widens the result instead of
  // causing a refusal. With no sort, the query " tank ", mushrooms "maybe" and limit 20, the pairs
  // are sort=popular, q=tank and limit=20.
  const auto yes_or_no = [](const std::optional<std::string>& v) { return v && (*v == "yes" || *v == "no"); };
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.emplace_back("sort", sort.value_or("popular"));
  if (klass && !klass->empty()) pairs.emplace_back("class", *klass);
  if (query) {
    const auto trimmed = tovik_sf_core::trim_white_space(*query);
    // A query of nothing but white space counts as no query, so no empty "q" is sent.
    if (!trimmed.empty()) pairs.emplace_back("q", std::string(trimmed));
  }
  if (yes_or_no(mushrooms)) pairs.emplace_back("mushrooms", *mushrooms);
  if (yes_or_no(whiteboard)) pairs.emplace_back("whiteboard", *whiteboard);
  if (kind && (*kind == "config" || *kind == "whiteboard")) pairs.emplace_back("kind", *kind);
  if (limit) pairs.emplace_back("limit", std::to_string(*limit));
  if (offset) pairs.emplace_back("offset", std::to_string(*offset));

  auto value =
      market_call(call, market_request(http::Method::Get, "/list?" + http::form_encode(pairs), nullptr),
                  MarketToken::IfAny);
  if (!value) return std::unexpected(value.error());
  // The page always gets an array from a successful call: an answer without an "entries" list is
  // treated as an empty result.
  if (value->is_object()) {
    const auto entries = value->find("entries");
    if (entries != value->end() && entries->is_array()) return ReplyJson(*entries);
  }
  return ReplyJson::array();
}

CommandResult marketplace_preview(CommandContext& call, const dispatch::args::marketplace_preview& args) {
  // Reads the same entry path as marketplace_apply, with peek=1 added, and passes the whole answer
  // on. Nothing is converted to a BotConfig, so an entry whose settings do not fit here can still
  // be shown.
  auto value = market_call(
      call, market_request(http::Method::Get, market_id_path("/config/", args.id, "?peek=1"), nullptr),
      MarketToken::Never);
  if (!value) return std::unexpected(value.error());
  return ReplyJson(*value);
}

CommandResult marketplace_status(CommandContext& call, const dispatch::args::marketplace_status& args) {
  // With no ids there is nothing to ask, so the reply is ready without a request.
  if (args.ids.empty()) return ReplyJson::array();
  nlohmann::json body = nlohmann::json::object();
  body["ids"] = args.ids;
  auto answer = market_send(call, market_request(http::Method::Post, "/status", &body), MarketToken::Never);
  if (!answer) return std::unexpected(answer.error());
  // The order of the checks decides the message: first a refusal, then a body that broke off, then
  // a body that does not parse. Parsing before the second check would blame the emptied text and
  // hide the network cause.
  if (!market_success(answer->status))
    return std::unexpected(
        fmt::format("the marketplace refused it ({})", account::status_with_reason(answer->status)));
  if (answer->body_failure)
    return std::unexpected("the marketplace sent something unreadable: " + *answer->body_failure);
  auto statuses = read_entry_statuses(answer->body);
  if (!statuses) return std::unexpected("the marketplace sent something unreadable: " + statuses.error());
  ReplyJson reply = ReplyJson::array();
  for (const auto& status : *statuses) {
    ReplyJson item = ReplyJson::object();
    item["id"] = status.id;
    // Missing texts become explicit nulls, so each item in the reply has the same four keys.
    item["name"] = status.name ? ReplyJson(*status.name) : ReplyJson(nullptr);
    item["state"] = status.state;
    item["reason"] = status.reason ? ReplyJson(*status.reason) : ReplyJson(nullptr);
    reply.push_back(std::move(item));
  }
  return reply;
}

CommandResult marketplace_character_config(CommandContext& call,
                                           const dispatch::args::marketplace_character_config& args) {
  MarketTarget target;
  {
    // The lock covers only the check and the copying of the server and name; the settings are read
    // from storage after it is released. A slot must exist and have both its session and its info.
    std::shared_lock lock(call.state->sessions->lock);
    const auto& list = call.state->sessions->list;
    if (args.index >= list.slots.size() || !list.slots[args.index] || !list.infos[args.index])
      return std::unexpected(std::string(kInvalidSessionIndex));
    target = {args.index, list.infos[args.index]->server, list.infos[args.index]->login_name};
  }
  const auto loaded = config::methods::load_for_character(config_storage(), target.server, target.name);
  if (!loaded) return std::unexpected(std::string("This character has no saved settings yet."));
  return ReplyJson(config::bot_config_to_value(*loaded));
}

CommandResult marketplace_publish(CommandContext& call, const dispatch::args::marketplace_publish& args) {
  // The settings come from what is saved for the character, while name, description and class come
  // from the page. A character that never saved any settings cannot be published.
  auto body = market_publish_body(args);
  const auto extras = market_extras(args);
  auto character = session_character(*call.state, args.index);
  if (!character) return std::unexpected(character.error());
  auto loaded =
      config::methods::load_for_character(config_storage(), character->server_url, character->username);
  if (!loaded) return std::unexpected(std::string("This character has no saved settings yet."));
  if (extras.links != nullptr) {
    // The wiring sent by the page replaces the saved one in this loaded copy only; nothing is
    // saved back. Wiring that does not convert ends the command before any request is made.
    auto chain = config::whiteboard_links_from_value(*extras.links);
    if (!chain) return std::unexpected("that board's wiring does not fit this version: " + chain.error());
    loaded->whiteboard_links = std::move(*chain);
  }
  body["app_version"] = version::kVersion;
  body["config"] = config::bot_config_to_value(*loaded);
  market_add_extras(body, extras);
  return market_publish_exchange(call, http::Method::Post, "/publish", body);
}

CommandResult marketplace_publish_config(CommandContext& call,
                                         const dispatch::args::marketplace_publish_config& args) {
  auto body = market_publish_body(args);
  const auto extras = market_extras(args);
  // A copy, because the links are written into it and the notification fields are later stripped
  // from the body, and the caller's arguments must stay as they were. Unlike marketplace_publish,
  // this takes the links as given, without converting them first.
  nlohmann::json settings = *args.config;
  if (settings.is_object() && extras.links != nullptr) settings["whiteboard_links"] = *extras.links;
  body["app_version"] = version::kVersion;
  body["config"] = std::move(settings);
  market_add_extras(body, extras);
  return market_publish_exchange(call, http::Method::Post, "/publish", body);
}

CommandResult marketplace_update(CommandContext& call, const dispatch::args::marketplace_update& args) {
  auto body = market_publish_body(args);
  // The version describes the settings it is sent with, so it goes along only when new settings
  // do, and so does the layout. A change of name, description or class alone leaves all three keys
  // out.
  if (args.config != nullptr) {
    body["config"] = *args.config;
    body["app_version"] = version::kVersion;
    if (args.layout != nullptr) body["layout"] = *args.layout;
  }
  return market_publish_exchange(call, http::Method::Patch, market_id_path("/config/", args.id), body);
}

CommandResult marketplace_delete(CommandContext& call, const dispatch::args::marketplace_delete& args) {
  auto value =
      market_call(call, market_request(http::Method::Delete, market_id_path("/config/", args.id), nullptr),
                  MarketToken::Required);
  if (!value) return std::unexpected(value.error());
  return ReplyJson(nullptr);
}

CommandResult marketplace_apply(CommandContext& call, const dispatch::args::marketplace_apply& args) {
  // The entry is fetched and converted before any session is looked at, so an unreachable service
  // or settings that do not fit leave all characters unchanged.
  auto value =
      market_call(call, market_request(http::Method::Get, market_id_path("/config/", args.id), nullptr),
                  MarketToken::Never);
  if (!value) return std::unexpected(value.error());
  const auto settings = value->is_object() ? value->find("config") : value->end();
  if (!value->is_object() || settings == value->end())
    return std::unexpected(std::string("that entry carries no settings"));
  auto applied = config::bot_config_from_value(*settings);
  if (!applied) return std::unexpected("those settings do not fit this version: " + applied.error());
  // The settings have just been converted to this program's form, so they carry its version number
  // and not the one the entry was published with.
  applied->config_version = config::kCurrentConfigVersion;

  std::vector<MarketTarget> targets;
  {
    std::shared_lock lock(call.state->sessions->lock);
    const auto& list = call.state->sessions->list;
    // For all characters, slots without a session or info are passed over silently, but a single
    // index that does not exist is an error. With no sessions at all the loop finds nothing and
    // the reply is 0.
    if (args.to_all) {
      for (std::size_t i = 0; i < list.slots.size(); ++i)
        if (list.slots[i] && list.infos[i])
          targets.push_back({i, list.infos[i]->server, list.infos[i]->login_name});
    } else {
      if (args.index >= list.infos.size() || !list.infos[args.index])
        return std::unexpected(std::string(kInvalidSessionIndex));
      targets.push_back({args.index, list.infos[args.index]->server, list.infos[args.index]->login_name});
    }
  }

  const auto storage = config_storage();
  std::uint64_t count = 0;
  // Taken after the session lock is released, so this command never holds both at once. It stays
  // held through the loop, which keeps the bot map from changing between finding a bot and
  // replacing its configuration.
  std::shared_lock bots_lock(call.state->bots->lock);
  for (const auto& target : targets) {
    // Someone else's entry never chooses where this character's notices go, nor empties its lists
    // of named players: those keep the values the character had.
    auto own = config::methods::load_for_character(storage, target.server, target.name);
    // A character without saved settings gets its personal fields from what load_stufen_and_merge
    // gives for its server, if there is a data folder, and otherwise from the defaults. They are
    // not taken from the entry in either case.
    if (!own && storage.data_folder)
      own = config::methods::load_stufen_and_merge(storage, *storage.data_folder, target.server, {});
    // A fresh clone for each target, since the next step writes one character's personal fields
    // into it. Sharing one object would carry them over to the next character.
    config::BotConfig config = applied->clone();
    config::keep_personal_fields(config, own ? *own : config::BotConfig::defaults());
    config.config_version = config::kCurrentConfigVersion;
    // A failed write is logged by the save itself and does not stop the others.
    (void)config::methods::save_for_character(storage, config, target.server, target.name);
    // A running bot holds its own configuration, so writing the file alone would not reach it. It
    // gets a second clone, and a character without a bot is done once the save has run.
    if (const auto bot = call.state->bots->bots.find(target.index);
        bot != call.state->bots->bots.end() && bot->second)
      bot::engine::replace_config(*bot->second, config.clone());
    ++count;
  }
  // The number of characters handled, which includes one whose write failed.
  return ReplyJson(count);
}

CommandResult marketplace_vote(CommandContext& call, const dispatch::args::marketplace_vote& args) {
  nlohmann::json body = nlohmann::json::object();
  // The argument is called `vote`, but the service reads it as "value". Its answer is passed on to
  // the page unchanged.
  body["value"] = args.vote;
  auto value = market_call(call, market_request(http::Method::Post, market_id_path("/vote/", args.id), &body),
                           MarketToken::Required);
  if (!value) return std::unexpected(value.error());
  return ReplyJson(*value);
}

CommandResult marketplace_report(CommandContext& call, const dispatch::args::marketplace_report& args) {
  nlohmann::json body = nlohmann::json::object();
  // A report without a note sends null, so both keys are always present in the body.
  body["note"] = args.note ? nlohmann::json(*args.note) : nlohmann::json(nullptr);
  body["reason"] = args.reason;
  return market_post_and_drop(call, market_id_path("/report/", args.id), &body);
}

CommandResult marketplace_ack_warning(CommandContext& call,
                                      const dispatch::args::marketplace_ack_warning& args) {
  // The id in the path says everything, so the POST carries no body and no content type.
  return market_post_and_drop(call, market_id_path("/warnings/", args.id, "/ack"), nullptr);
}

CommandResult marketplace_warnings(CommandContext& call, const dispatch::args::marketplace_warnings&) {
  auto token = account::account_token();
  // Someone who is not signed in has no warnings to show, so this is an empty list and not a
  // request to sign in. The token is taken once here and handed on as `Given`, so the one that was
  // checked is the one that is sent.
  if (!token) return ReplyJson::array();
  auto answer = market_send(call, market_request(http::Method::Get, "/warnings", nullptr), MarketToken::Given,
                            std::move(*token));
  if (!answer) return std::unexpected(answer.error());
  ReplyJson reply = ReplyJson::array();
  // A refusal or an unreadable answer also gives the empty list; only a request that could not be
  // made or got no answer is reported as an error. A body that broke off is empty by now and ends
  // the same way in read_warnings.
  if (!market_success(answer->status)) return reply;
  auto warnings = read_warnings(answer->body);
  if (!warnings) return reply;
  for (const auto& warning : *warnings) {
    ReplyJson item = ReplyJson::object();
    item["id"] = warning.id;
    item["reason"] = warning.reason;
    item["entry"] = warning.entry ? ReplyJson(*warning.entry) : ReplyJson(nullptr);
    item["created_at"] = warning.created_at ? ReplyJson(*warning.created_at) : ReplyJson(nullptr);
    reply.push_back(std::move(item));
  }
  return reply;
}

CommandResult marketplace_warn(CommandContext& call, const dispatch::args::marketplace_warn& args) {
  return market_moderate(call, args, "/admin/warn/");
}

CommandResult marketplace_hide(CommandContext& call, const dispatch::args::marketplace_hide& args) {
  return market_moderate(call, args, "/admin/hide/");
}

CommandResult marketplace_ban_author(CommandContext& call,
                                     const dispatch::args::marketplace_ban_author& args) {
  return market_moderate(call, args, "/admin/ban-author/");
}

CommandResult account_role(CommandContext& call, const dispatch::args::account_role&) {
  auto token = account::account_token();
  // Signed out, or refused by the service, the reply is the role of a fresh AccountRole, so the
  // page gets the same keys in each case.
  if (!token) return market_role_value(AccountRole{});
  http::HttpRequest request;
  // This path lies beside the marketplace and not under it, so the request is built here without
  // market_request, and a connection failure names the account server.
  request.url = fmt::format("{}/api/roles/me", account::web_service_origin());
  auto answer = market_send(call, std::move(request), MarketToken::Given, std::move(*token),
                            "could not reach the account server: ");
  if (!answer) return std::unexpected(answer.error());
  if (!market_success(answer->status)) return market_role_value(AccountRole{});
  // Unlike marketplace_warnings, a success that cannot be read is an error here, so the page does
  // not mistake a broken answer for the default role.
  if (answer->body_failure)
    return std::unexpected("the server sent something unreadable: " + *answer->body_failure);
  auto role = read_account_role(answer->body);
  if (!role) return std::unexpected("the server sent something unreadable: " + role.error());
  return market_role_value(*role);
}

}  // namespace tovik_sf_lib::commands
