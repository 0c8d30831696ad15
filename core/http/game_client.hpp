#pragma once
// The HTTP client of a character or a sign-on account: how it looks to the game servers and the
// sign-on service (browser user agent, English accept-language), the account's proxy and the two
// time-outs.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http/http_client.hpp"
#include "core/login_options.hpp"

namespace tovik_sf_core::http {

inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/115.0.0.0 Safari/537.36";
inline constexpr std::string_view kAcceptLanguage = "en;q=0.7,en-US;q=0.6";

// The client configuration for the options, or why it cannot be built (an unreadable proxy
// address, a user agent with a control character). The messages never carry a credential.
// A proxy address in the form libcurl takes ("http://" added when it names no scheme), or nothing
// when it is no usable http, https or socks proxy URL.
std::optional<std::string> read_proxy(std::string_view text);

std::expected<HttpClientOptions, std::string> build_game_http_client(const LoginOptions& options);

// Builds the client from a configuration; fails when libcurl cannot start.
std::expected<std::shared_ptr<HttpClient>, std::string> make_http_client(HttpClientOptions options);

// Both steps at once.
std::expected<std::shared_ptr<HttpClient>, std::string> game_http_client(const LoginOptions& options);

// The game client's error for a failed transfer of `client`: a stop is the stop; too large (with
// the budget) and too slow (with the time) say so, as the user can act on them; the rest are the
// plain connection failure.
GameError transport_failure(const HttpError& error, const HttpClient& client);

// Test hook: a change applied to every configuration `build_game_http_client` makes (host
// mappings to loopback fakes, a test CA, shorter time-outs). Empty function removes it.
using ClientAdjustment = std::function<void(HttpClientOptions&)>;
void set_test_adjustment(ClientAdjustment adjustment);

// The same hook for the clients of the maker's own services (its web service and the update feed),
// kept apart so that a test's game mappings never replace the ones those clients were given.
void set_service_test_adjustment(ClientAdjustment adjustment);
// Applies the service hook, if one is set, to a configuration.
void apply_service_test_adjustment(HttpClientOptions& options);

}  // namespace tovik_sf_core::http
