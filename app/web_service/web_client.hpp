#pragma once
// The client side of the maker's web service: its origin, the account token and its file, the HTTP
// client every call builds afresh, the bearer header and the wording of failures and refusals.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/dispatch/command_context.hpp"
#include "core/http/http_client.hpp"

namespace tovik_sf_lib::account {

inline constexpr std::string_view kAccountUserAgent = "TovikSF-Desktop/1.0";
inline constexpr std::chrono::milliseconds kWebExchangeTimeout = std::chrono::seconds(15);
inline constexpr char kAuthFileName[] = "auth.json";

// The service's origin (scheme and host); every call adds an absolute path.
std::string_view web_service_origin();

// <data folder>/auth.json; none without a configuration folder.
std::optional<std::filesystem::path> auth_json_path();

// TSF_ACCOUNT_TOKEN when it holds text (trimmed), else the stored token. The file holds the token
// sealed with the machine's credential key; a plain token left by older versions is read once and
// rewritten sealed.
std::optional<std::string> account_token();

// Stores the token sealed (0600, atomic replace). Failures are logged, never reported.
void save_account_token(std::string_view token);

// Removes the token file; a missing one is fine.
void remove_account_token();

// Which requests carry the user agent: the account and sign-in ones do, the marketplace, role and
// model ones do not.
enum class WebCaller { Account, Anonymous };

// The environment's proxy for an https origin (HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy, the
// first that holds text), unless NO_PROXY/no_proxy names the host.
std::optional<std::string> web_proxy_from_environment(std::string_view host);

// Options of a fresh client for the service: one 15-second limit for the whole exchange, no
// redirects (a 3xx is an answer, so the bearer never reaches another host), the environment's proxy;
// `outbound` may adjust them (tests map the host to a loopback fake).
tovik_sf_core::http::HttpClientOptions web_client_options(WebCaller caller,
                                                          const dispatch::Outbound* outbound);
// A new client; the texts of failures are "Failed to create HTTP client: {}". `max_body_bytes`
// replaces the client's default cap on an answer's size.
std::expected<tovik_sf_core::http::HttpClient, std::string> web_http_client(
    WebCaller caller, const dispatch::Outbound* outbound,
    std::optional<std::size_t> max_body_bytes = std::nullopt);

// The request with "authorization: Bearer <token>". A token the header cannot hold makes the send
// fail before anything leaves, as a transport failure.
tovik_sf_core::http::HttpRequest with_bearer(tovik_sf_core::http::HttpRequest request, std::string token);

// One line for a transport failure: a head for time-outs, failed connections and failed sends (else
// the client's own text), the client's details, and a remark naming the environment's proxy when
// the service's requests go through one (not when NO_PROXY exempts the service's host).
std::string describe_network_error(const tovik_sf_core::http::HttpError& error);

// A status with its standard reason phrase ("404 Not Found"), or with "<unknown status code>".
std::string status_with_reason(int status);

// The budget of an answer of the service read as JSON: the account answers are a few members deep
// and far below a mebibyte.
inline constexpr std::size_t kAnswerJsonBytes = std::size_t{1} << 20;
inline constexpr std::uint32_t kAnswerJsonDepth = 32;

// An answer's body as JSON, or nothing when it is not JSON or goes past the budget; the depth is
// checked before nlohmann builds the tree.
std::optional<nlohmann::json> read_answer_json(std::string_view body);

// The service's own "error" text of a refused answer, or "the server refused it (404 Not Found)".
std::string refusal_text(const tovik_sf_core::http::HttpResponse& response);

// What the sign-in commands reply: {"signed_in":…,"email":…[,"error":…]} in that order.
struct AccountLoginResult {
  bool signed_in = false;
  std::string email;
  std::optional<std::string> error;
};
dispatch::ReplyJson account_login_result(const AccountLoginResult& result);

// GET or POST of a JSON body to the origin plus `path`.
tovik_sf_core::http::HttpRequest web_request(tovik_sf_core::http::Method method, std::string_view path,
                                             std::string body = {});

}  // namespace tovik_sf_lib::account
