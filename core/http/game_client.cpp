/*
 * Turns login options into an HTTP client, and transport errors into game errors. game_http_client
 * lets build_game_http_client check the proxy and user agent and fill in the limits, then passes
 * the options to make_http_client; the first failure comes back as text. Two process-wide
 * adjustments share one mutex: one is applied while the game options are built, the other when
 * apply_service_test_adjustment is called.
 */
#include "core/http/game_client.hpp"

#include <chrono>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/misc.hpp"
#include "core/server_url.hpp"

namespace tovik_sf_core::http {
namespace {

std::mutex& adjustment_mutex() {
  static std::mutex mutex;
  return mutex;
}

ClientAdjustment& adjustment() {
  static ClientAdjustment current;
  return current;
}

ClientAdjustment& service_adjustment() {
  static ClientAdjustment current;
  return current;
}

// Tab is let through. The cast matters where char is signed: bytes from 128 up would otherwise be
// negative and count as control characters.
bool game_client_has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) return true;
  }
  return false;
}

struct GameClientUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::optional<std::string> read_proxy(std::string_view text) {
  if (text.empty() || game_client_has_control_character(text)) return std::nullopt;
  std::string address(text);
  if (address.find("://") == std::string::npos) address = "http://" + address;
  // libcurl reads "http:///name" as the host "name"; the program's own URL reader sees no host there.
  if (const auto own = Url::parse(address); !own || !own->host || own->host->empty()) return std::nullopt;
  std::unique_ptr<CURLU, GameClientUrlDeleter> url(curl_url());
  // The flag lets libcurl accept schemes it has no transfer support for; the list further down
  // then decides which are taken.
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  const std::string name = ascii_lower(scheme);
  curl_free(scheme);
  for (const std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    // Only the comparison uses lower case; the address is returned as it was written, with the
    // added scheme if there was none.
    if (name == known) return address;
  }
  return std::nullopt;
}

std::expected<HttpClientOptions, std::string> build_game_http_client(const LoginOptions& options) {
  HttpClientOptions config;
  if (options.proxy) {
    auto proxy = read_proxy(*options.proxy);
    if (!proxy) return std::unexpected(std::string("the proxy address cannot be read"));
    config.proxy = std::move(*proxy);
    // A user name counts only together with a proxy, and a password only together with a user
    // name. A missing password becomes an empty one.
    if (options.proxy_user) {
      config.proxy_user = *options.proxy_user;
      config.proxy_password = options.proxy_password.value_or("");
    }
  }
  config.user_agent = options.user_agent ? *options.user_agent : std::string(kDefaultUserAgent);
  if (game_client_has_control_character(config.user_agent)) {
    return std::unexpected(std::string("the user agent holds a control character"));
  }
  config.connect_timeout = kConnectTimeout;
  config.request_timeout = kRequestTimeout;
  config.default_headers.push_back({"accept-language", std::string(kAcceptLanguage)});
  // The adjustment runs last, so it can override any option set above. It runs under the lock and
  // must not call the setters, because the mutex is not recursive.
  std::lock_guard lock(adjustment_mutex());
  if (adjustment()) adjustment()(config);
  return config;
}

// Exceptions from the client's constructor end here and become error text, so callers have one way
// of failing to handle.
std::expected<std::shared_ptr<HttpClient>, std::string> make_http_client(HttpClientOptions options) {
  try {
    return std::make_shared<HttpClient>(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("the HTTP client cannot start: {}", e.what()));
  }
}

std::expected<std::shared_ptr<HttpClient>, std::string> game_http_client(const LoginOptions& options) {
  auto config = build_game_http_client(options);
  if (!config) return std::unexpected(std::move(config.error()));
  return make_http_client(std::move(*config));
}

void set_test_adjustment(ClientAdjustment next) {
  std::lock_guard lock(adjustment_mutex());
  adjustment() = std::move(next);
}

void set_service_test_adjustment(ClientAdjustment next) {
  std::lock_guard lock(adjustment_mutex());
  service_adjustment() = std::move(next);
}

void apply_service_test_adjustment(HttpClientOptions& options) {
  std::lock_guard lock(adjustment_mutex());
  if (service_adjustment()) service_adjustment()(options);
}

GameError transport_failure(const HttpError& error, const HttpClient& client) {
  // Cancelling is checked first so that it is not reported as a connection error.
  if (error.kind == HttpErrorKind::Cancelled) return GameError::cancelled();
  const auto& options = client.options();
  if (error.kind == HttpErrorKind::Timeout) {
    // The connect limit is the one that fired only when no connection had been made and it is the
    // shorter one; anything later (a silent TLS handshake too) ran into the request limit.
    const auto seconds = [](std::chrono::milliseconds limit) { return (limit.count() + 999) / 1000; };
    if (error.stage == HttpStage::Connecting && options.connect_timeout < options.request_timeout)
      return GameError::connection_error(
          fmt::format("no connection within {} s", seconds(options.connect_timeout)));
    // Limits are rounded up to whole seconds: 1500 ms reads as 2 s, and 400 ms as 1 s instead of
    // 0.
    return GameError::connection_error(
        fmt::format("no answer within {} s", seconds(options.request_timeout)));
  }
  // Only this message is passed on, recognised by its opening words, so the wording must stay the
  // same where it is produced. Other failures give a connection error without detail.
  if (error.message.starts_with("the answer is larger than "))
    return GameError::connection_error(error.message);
  return GameError::connection_error();
}

}  // namespace tovik_sf_core::http
