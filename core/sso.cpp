#include "core/sso.hpp"

#include <array>

#include "core/http/curl_address.hpp"
#include "core/http/game_client.hpp"
#include "core/password.hpp"
#include "core/protocol_settings.hpp"
#include "core/redact.hpp"
#include "core/server_list.hpp"
#include "core/session.hpp"

namespace tovik_sf_core::sso {
namespace {

using Value = nlohmann::ordered_json;

const std::string* string_at(const Value& value, std::string_view outer, std::string_view inner) {
  const Value* first = json::member(value, outer);
  if (first == nullptr) return nullptr;
  const Value* second = json::member(*first, inner);
  return second == nullptr ? nullptr : json::text_of(*second);
}

}  // namespace

std::optional<SSOEnvelope> read_sso_envelope(std::string_view body) {
  static constexpr std::array<std::string_view, 4> kFields = {"success", "status", "data", "message"};
  auto root = parse_strict(body);
  if (!root) return std::nullopt;
  const auto fields = record_fields(*root, kFields);
  if (!fields) return std::nullopt;
  const Value* success = (*fields)[0];
  const Value* status = (*fields)[1];
  if (success == nullptr || !success->is_boolean()) return std::nullopt;
  const auto status_number = status == nullptr ? std::nullopt : json::number_of(*status);
  if (!status_number) return std::nullopt;
  const auto code = status_number->as_u64();
  if (!code || *code > 255) return std::nullopt;
  SSOEnvelope envelope;
  envelope.success = *json::flag_of(*success);
  if ((*fields)[2] != nullptr && !(*fields)[2]->is_null()) envelope.data = *(*fields)[2];
  if ((*fields)[3] != nullptr && !(*fields)[3]->is_null()) envelope.message = *(*fields)[3];
  return envelope;
}

std::optional<std::vector<SSOCharacter>> read_sso_characters(const Value& value) {
  static constexpr std::array<std::string_view, 3> kFields = {"id", "name", "server_id"};
  const Value* list = json::member(value, "characters");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<SSOCharacter> characters;
  for (const auto& entry : *list) {
    const auto fields = record_fields(entry, kFields);
    if (!fields) return std::nullopt;
    const Value* id = (*fields)[0];
    const Value* name = (*fields)[1];
    const Value* server = (*fields)[2];
    if (id == nullptr || !id->is_string() || name == nullptr || !name->is_string()) return std::nullopt;
    const auto server_number = server == nullptr ? std::nullopt : json::number_of(*server);
    if (!server_number) return std::nullopt;
    const auto number = server_number->as_i64();
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    characters.push_back({*json::text_of(*id), *json::text_of(*name), static_cast<std::int32_t>(*number)});
  }
  return characters;
}

std::expected<Value, GameError> sso_api_call(const SSOAccount& account, std::string_view path,
                                             const std::optional<SSOForm>& form, std::stop_token stop) {
  const auto settings = protocol_settings::current();
  auto base = http::parse_web_address(settings->sso_base_url);
  if (!base || !account.http_client) return std::unexpected(GameError::connection_error());
  std::string address = base->scheme + "://" + base->authority() + "/" + std::string(path);

  http::HttpRequest request;
  if (form) {
    std::string query;
    for (const auto& part : form->query) {
      if (!query.empty()) query += '&';
      query += part;
    }
    if (!query.empty()) address += "?" + query;
    request = http::form_post(address, form->fields);
  } else {
    request.method = http::Method::Get;
    request.url = address;
  }
  if (!account.bearer_token.empty())
    request.headers.push_back({"authorization", "Bearer " + account.bearer_token});
  request.headers.push_back({"accept", "application/json"});
  request.headers.push_back({"referer", base->authority()});

  auto answer = account.http_client->send(request, stop);
  if (!answer) return std::unexpected(http::transport_failure(answer.error(), *account.http_client));
  if (answer->status < 200 || answer->status > 299) return std::unexpected(GameError::connection_error());

  auto envelope = read_sso_envelope(answer->body);
  // The body goes into an error that callers show and log: credentials in it are blanked.
  if (!envelope) return std::unexpected(GameError::parsing_error("API response", redact::text(answer->body)));
  if (!envelope->success) {
    // A refusal (a wrong password, say) is the service's answer, not a lost connection: callers
    // that retry connection failures must not retry it forever.
    std::string text;
    if (envelope->message && envelope->message->is_string()) {
      text = *json::text_of(*envelope->message);
    } else if (envelope->message) {
      text = json::tree_text(*envelope->message);
    } else {
      text = std::string(kRefusedWithoutMessage);
    }
    return std::unexpected(GameError::server_error(std::move(text)));
  }
  if (envelope->data) return std::move(*envelope->data);
  if (envelope->message) return std::move(*envelope->message);
  return std::unexpected(GameError::connection_error());
}

std::expected<void, GameError> sso_login(SSOAccount& account, std::stop_token stop) {
  const auto settings = protocol_settings::current();
  SSOForm form;
  form.fields = {{"username", account.username}, {"password", sha1_hex(account.pw_hash + "0")}};
  form.query = {"client_id=" + settings->sso_client_id, "auth_type=access_token"};
  auto value = sso_api_call(account, "json/login", form, stop);
  if (!value) return std::unexpected(std::move(value.error()));
  const std::string* token = string_at(*value, "token", "access_token");
  const std::string* uuid = string_at(*value, "account", "uuid");
  if (token == nullptr || uuid == nullptr) {
    return std::unexpected(GameError::parsing_error("missing auth value in api response",
                                                    redact::text(json::tree_text(*value))));
  }
  account.uuid = *uuid;
  account.bearer_token = *token;
  redact::remember_secret(account.bearer_token);
  return {};
}

std::expected<std::vector<session::Session>, GameError> sso_characters_and_servers(SSOAccount account,
                                                                                   const clock::Clock& clock,
                                                                                   std::stop_token stop) {
  if (!account.http_client) return std::unexpected(GameError::connection_error());
  auto servers = fetch_server_list(*account.http_client, clock, stop);
  if (!servers) return std::unexpected(std::move(servers.error()));
  auto value = sso_api_call(account, "json/client/characters", std::nullopt, stop);
  if (!value) return std::unexpected(std::move(value.error()));
  const auto characters = read_sso_characters(*value);
  if (!characters) return std::unexpected(GameError::parsing_error("missing json value ", ""));

  auto shared = std::make_shared<SharedSSOAccount>();
  shared->account = std::move(account);
  std::vector<session::Session> sessions;
  for (const auto& character : *characters) {
    const auto server = servers->find(character.server_id);
    if (server == servers->end()) continue;
    session::SSOLogin login;
    std::shared_ptr<http::HttpClient> client;
    LoginOptions options;
    {
      std::lock_guard lock(shared->mutex);
      login.uuid = shared->account.uuid;
      login.bearer_token = shared->account.bearer_token;
      client = shared->account.http_client;
      options = shared->account.options;
    }
    login.character_name = character.name;
    login.character_id = character.id;
    login.account = shared;
    auto made =
        session::new_session_state(server->second, std::move(login), std::move(client), std::move(options));
    sessions.push_back(std::move(made));
  }
  return sessions;
}

std::expected<std::vector<session::Session>, GameError> login_sso_account(std::string_view username,
                                                                          std::string_view password,
                                                                          LoginOptions options,
                                                                          const clock::Clock& clock,
                                                                          std::stop_token stop) {
  SSOAccount account;
  account.pw_hash = hash_password(password);
  auto client = http::game_http_client(options);
  if (!client) return std::unexpected(GameError::connection_error());
  account.username = std::string(username);
  account.options = std::move(options);
  account.http_client = std::move(*client);
  if (auto signed_in = sso_login(account, stop); !signed_in)
    return std::unexpected(std::move(signed_in.error()));
  return sso_characters_and_servers(std::move(account), clock, stop);
}

}  // namespace tovik_sf_core::sso
