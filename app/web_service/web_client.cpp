#include "app/web_service/web_client.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/accounts/account.hpp"
#include "app/accounts/credentials.hpp"
#include "app/context/endpoints.hpp"
#include "app/files/paths.hpp"
#include "app/files/state_file.hpp"
#include "core/http/game_client.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"
#include "core/misc.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::account {
namespace {

const std::shared_ptr<spdlog::logger>& web_client_logger() {
  static const auto logger = tovik_sf_core::log::get("tovik_sf_lib::account");
  return logger;
}

// The variable's value when it is set, valid UTF-8 and more than white space.
std::optional<std::string> web_env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!tovik_sf_core::utf8::is_valid(text) || trim_white_space(text).empty()) return std::nullopt;
  return std::string(text);
}

// NO_PROXY: "*", or comma-separated host names that match the host or one of its parent domains.
bool web_no_proxy_names(std::string_view list, std::string_view host) {
  const std::string lowered_host = tovik_sf_core::ascii_lower(host);
  std::size_t at = 0;
  while (at <= list.size()) {
    const auto comma = list.find(',', at);
    auto entry = trim_white_space(list.substr(at, comma == std::string_view::npos ? list.npos : comma - at));
    if (entry == "*") return true;
    if (entry.starts_with('.')) entry.remove_prefix(1);
    const std::string name = tovik_sf_core::ascii_lower(entry);
    if (!name.empty() && (lowered_host == name || lowered_host.ends_with("." + name))) return true;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return false;
}

struct WebProxy {
  const char* variable;
  std::string address;
};

// The proxy an https request to `host` goes through, with the variable that names it; none when
// NO_PROXY exempts the host or the variable holds nothing usable (the request then goes direct).
std::optional<WebProxy> web_proxy_in_use(std::string_view host) {
  for (const char* no_proxy : {"NO_PROXY", "no_proxy"}) {
    if (auto list = web_env_text(no_proxy)) {
      if (web_no_proxy_names(*list, host)) return std::nullopt;
      break;
    }
  }
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    if (auto value = web_env_text(name)) {
      auto proxy = tovik_sf_core::http::read_proxy(trim_white_space(*value));
      if (!proxy) {
        web_client_logger()->warn("{} holds no proxy address that can be used; it is ignored", name);
        return std::nullopt;
      }
      return WebProxy{name, std::move(*proxy)};
    }
  }
  return std::nullopt;
}

bool web_is_timeout(const tovik_sf_core::http::HttpError& error) {
  return error.kind == tovik_sf_core::http::HttpErrorKind::Timeout ||
         error.curl_code == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

std::string_view web_service_origin() {
  return context::kMakerServiceBase;
}

std::optional<std::filesystem::path> auth_json_path() {
  auto folder = files::data_dir();
  if (!folder) return std::nullopt;
  return *folder / kAuthFileName;
}

std::optional<std::string> account_token() {
  if (auto from_env = web_env_text("TSF_ACCOUNT_TOKEN")) return std::string(trim_white_space(*from_env));
  const auto path = auth_json_path();
  if (!path) return std::nullopt;
  auto stored = files::read(*path);
  if (!stored || stored->empty() || !tovik_sf_core::utf8::is_valid(*stored)) return std::nullopt;
  if (credentials::is_sealed(*stored)) {
    auto token = credentials::open_sealed(*stored);
    if (!token) {
      web_client_logger()->warn("The stored account token cannot be opened on this machine ({})",
                                token.error());
      return std::nullopt;
    }
    if (token->empty()) return std::nullopt;
    return std::move(*token);
  }
  // A plain token from an older version: seal it in place.
  save_account_token(*stored);
  return std::move(*stored);
}

void save_account_token(std::string_view token) {
  const auto path = auth_json_path();
  if (!path) return;
  auto sealed = credentials::seal(token);
  if (!sealed) {
    web_client_logger()->warn("The account token was not stored ({})", sealed.error());
    return;
  }
  if (!files::write(*path, *sealed)) {
    web_client_logger()->warn("The account token was not stored (auth.json cannot be written)");
  }
}

void remove_account_token() {
  const auto path = auth_json_path();
  if (!path) return;
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

std::optional<std::string> web_proxy_from_environment(std::string_view host) {
  auto proxy = web_proxy_in_use(host);
  if (!proxy) return std::nullopt;
  return std::move(proxy->address);
}

tovik_sf_core::http::HttpClientOptions web_client_options(WebCaller caller,
                                                          const dispatch::Outbound* outbound) {
  tovik_sf_core::http::HttpClientOptions options;
  options.request_timeout = kWebExchangeTimeout;
  options.connect_timeout = kWebExchangeTimeout;
  if (caller == WebCaller::Account) options.user_agent = std::string(kAccountUserAgent);
  // Up to ten, never to http, and the bearer only to the first host (the client's own rule).
  options.follow_redirects = true;
  options.proxy = web_proxy_from_environment(context::kMakerServiceHost);
  tovik_sf_core::http::apply_service_test_adjustment(options);
  if (outbound != nullptr && outbound->adjust_http) outbound->adjust_http(options);
  return options;
}

std::expected<tovik_sf_core::http::HttpClient, std::string> web_http_client(
    WebCaller caller, const dispatch::Outbound* outbound, std::optional<std::size_t> max_body_bytes) {
  auto options = web_client_options(caller, outbound);
  if (max_body_bytes) options.max_body_bytes = *max_body_bytes;
  try {
    return tovik_sf_core::http::HttpClient(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to create HTTP client: {}", e.what()));
  }
}

tovik_sf_core::http::HttpRequest with_bearer(tovik_sf_core::http::HttpRequest request, std::string token) {
  // The client refuses a header value with a control character before anything is sent, and never
  // logs header values.
  request.headers.push_back({"authorization", "Bearer " + std::move(token)});
  return request;
}

std::string describe_network_error(const tovik_sf_core::http::HttpError& error) {
  using tovik_sf_core::http::HttpErrorKind;
  std::string text;
  if (web_is_timeout(error)) {
    text = "it did not answer in time";
  } else if (error.kind == HttpErrorKind::Connect || error.curl_code == CURLE_COULDNT_CONNECT) {
    text = "the connection could not be made";
  } else if (error.curl_code == CURLE_SEND_ERROR) {
    text = "the request could not be sent";
  }
  if (text.empty()) {
    text = error.message;
  } else if (!error.message.empty()) {
    text += ": " + error.message;
  }
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    if (web_env_text(name)) {
      text += fmt::format(" (this machine has {} set, and it is used for this too)", name);
      break;
    }
  }
  return text;
}

std::optional<nlohmann::json> read_answer_json(std::string_view body) {
  if (body.size() > kAnswerJsonBytes) return std::nullopt;
  auto value = tovik_sf_core::json::parse_answer(body, kAnswerJsonDepth);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::string refusal_text(const tovik_sf_core::http::HttpResponse& response) {
  if (const auto body = read_answer_json(response.body); body && body->is_object()) {
    const auto error = body->find("error");
    if (error != body->end() && error->is_string()) return error->get<std::string>();
  }
  return fmt::format("the server refused it ({})", status_with_reason(response.status));
}

std::string status_with_reason(int status) {
  const auto reason = tovik_sf_core::http::reason_phrase(status);
  return fmt::format("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

dispatch::ReplyJson account_login_result(const AccountLoginResult& result) {
  dispatch::ReplyJson reply = dispatch::ReplyJson::object();
  reply["signed_in"] = result.signed_in;
  reply["email"] = result.email;
  if (result.error) reply["error"] = *result.error;
  return reply;
}

tovik_sf_core::http::HttpRequest web_request(tovik_sf_core::http::Method method, std::string_view path,
                                             std::string body) {
  tovik_sf_core::http::HttpRequest request;
  request.method = method;
  request.url = fmt::format("{}{}", web_service_origin(), path);
  if (method != tovik_sf_core::http::Method::Get) {
    request.headers.push_back({"content-type", "application/json"});
    request.body = std::move(body);
  }
  return request;
}

}  // namespace tovik_sf_lib::account
