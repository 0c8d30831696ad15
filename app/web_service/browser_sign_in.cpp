// Sign-in in the system browser through a desktop session of the maker's web service.

#include <atomic>

#include <fmt/format.h>

#include "app/dispatch/args.hpp"
#include "app/web_service/account_commands.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/fields.hpp"

namespace tovik_sf_lib::account {
namespace {

namespace http = tovik_sf_core::http;
using dispatch::CommandResult;
using dispatch::ReplyJson;

constexpr std::chrono::milliseconds kSignInExchangeTimeout = std::chrono::seconds(10);
constexpr std::chrono::seconds kPollWait{2};
constexpr std::chrono::seconds kPollLimit{300};

std::atomic<tovik_sf_core::clock::Clock*>& sign_in_clock_cell() {
  static std::atomic<tovik_sf_core::clock::Clock*> clock{nullptr};
  return clock;
}
tovik_sf_core::clock::Clock& sign_in_clock() {
  auto* clock = sign_in_clock_cell().load();
  return clock != nullptr ? *clock : tovik_sf_core::clock::system_clock();
}

std::expected<http::HttpClient, std::string> sign_in_client(const dispatch::CommandContext& call) {
  auto options = web_client_options(WebCaller::Account, call.outbound);
  options.request_timeout = kSignInExchangeTimeout;
  options.connect_timeout = std::min(options.connect_timeout, kSignInExchangeTimeout);
  try {
    return http::HttpClient(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to create HTTP client: {}", e.what()));
  }
}

// One path segment: everything but the unreserved characters percent-encoded.
std::string sign_in_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace

std::expected<std::pair<std::string, std::string>, std::string> read_sign_in_start(std::string_view body) {
  namespace json = tovik_sf_core::json;
  json::Reader in(body, 16);
  std::string session_id;
  std::string auth_url;
  auto read = json::read_fields(in, "struct OauthStartResult", {"sessionId", "authUrl"}, 0b11,
                                [&](std::size_t i) -> json::Result<void> {
                                  auto text = json::read_text(in);
                                  if (!text) return std::unexpected(text.error());
                                  (i == 0 ? session_id : auth_url) = std::move(*text);
                                  return {};
                                });
  if (!read) return std::unexpected(read.error().to_string());
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return std::pair{std::move(session_id), std::move(auth_url)};
}

namespace {

struct StartTexts {
  std::string_view transport;
  std::string_view parse;
};

std::expected<std::pair<std::string, std::string>, std::string> sign_in_start(
    const dispatch::CommandContext& call, std::string_view provider, const StartTexts& texts) {
  auto client = sign_in_client(call);
  if (!client) return std::unexpected(client.error());
  // Once the head is in, the status decides; a body that broke off is an unreadable start answer.
  auto answer = client->send_answer(
      web_request(http::Method::Get, fmt::format("/api/auth/desktop/start/{}", provider)));
  if (!answer) return std::unexpected(fmt::format("{}{}", texts.transport, answer.error().message));
  if (answer->status < 200 || answer->status > 299) {
    const auto reason = http::reason_phrase(answer->status);
    return std::unexpected(fmt::format("Server returned status: {} {}", answer->status,
                                       reason.empty() ? std::string_view("<unknown status code>") : reason));
  }
  if (answer->body_error)
    return std::unexpected(fmt::format("{}{}", texts.parse, answer->body_error->message));
  auto start = read_sign_in_start(answer->body);
  if (!start) return std::unexpected(fmt::format("{}{}", texts.parse, start.error()));
  return start;
}

ReplyJson sign_in_reply(const std::string& session_id, const std::string& auth_url) {
  ReplyJson reply = ReplyJson::object();
  reply["sessionId"] = session_id;
  reply["authUrl"] = auth_url;
  return reply;
}

}  // namespace

CommandResult oauth_start(dispatch::CommandContext& call, const dispatch::args::oauth_start& args) {
  if (args.provider != "google" && args.provider != "discord")
    return std::unexpected(std::string("Invalid provider. Use 'google' or 'discord'."));
  auto start = sign_in_start(call, args.provider,
                             {"Failed to start OAuth: ", "Failed to parse OAuth start response: "});
  if (!start) return std::unexpected(start.error());
  return sign_in_reply(start->first, start->second);
}

CommandResult website_login_start(dispatch::CommandContext& call,
                                  const dispatch::args::website_login_start&) {
  auto start =
      sign_in_start(call, "google", {"Failed to start website login: ", "Failed to parse response: "});
  if (!start) return std::unexpected(start.error());
  return sign_in_reply(start->first, fmt::format("{}/api/auth/desktop/website/{}", web_service_origin(),
                                                 sign_in_segment(start->first)));
}

CommandResult oauth_poll(dispatch::CommandContext& call, const dispatch::args::oauth_poll& args) {
  auto client = sign_in_client(call);
  if (!client) return std::unexpected(client.error());
  auto& clock = sign_in_clock();
  const auto started = clock.steady_now();
  const auto path = fmt::format("/api/auth/desktop/check/{}", sign_in_segment(args.session_id));
  while (true) {
    if (clock.steady_now() - started > kPollLimit)
      return std::unexpected(std::string("OAuth login timed out. Please try again."));
    auto answer = client->send_answer(web_request(http::Method::Get, path));
    if (!answer)
      return std::unexpected(fmt::format("Failed to check OAuth status: {}", answer.error().message));
    if (answer->body_error)
      return std::unexpected(fmt::format("Failed to parse OAuth status: {}", answer->body_error->message));
    // The status line plays no part: the body says how the session stands.
    auto check = read_sign_in_check(answer->body);
    if (!check) return std::unexpected(std::move(check.error()));
    if (!*check) {
      clock.sleep_for(kPollWait, {});
      continue;
    }
    save_account_token(**check);
    return account_login_result({true, "", std::nullopt});
  }
}

std::expected<std::optional<std::string>, std::string> read_sign_in_check(std::string_view body) {
  const auto value = read_answer_json(body);
  if (!value) return std::unexpected(std::string("Failed to parse OAuth status: the body is not JSON"));
  const auto status = value->is_object() ? value->find("status") : value->end();
  if (!value->is_object() || status == value->end() || !status->is_string())
    return std::unexpected(std::string("Unexpected response from server"));
  const auto& text = status->get_ref<const std::string&>();
  if (text == "pending") return std::optional<std::string>();
  if (text == "success") {
    const auto token = value->find("token");
    if (token == value->end() || !token->is_string())
      return std::unexpected(std::string("Missing token in OAuth response"));
    return std::optional<std::string>(token->get<std::string>());
  }
  if (text == "expired") return std::unexpected(std::string("OAuth session expired. Please try again."));
  if (text == "not_found") return std::unexpected(std::string("OAuth session not found. Please try again."));
  if (text == "error") {
    const auto error = value->find("error");
    return std::unexpected(error != value->end() && error->is_string()
                               ? error->get<std::string>()
                               : std::string("Authentication failed"));
  }
  return std::unexpected(std::string("Unexpected response from server"));
}

namespace testing {
void set_poll_clock(tovik_sf_core::clock::Clock* clock) {
  sign_in_clock_cell().store(clock);
}
}  // namespace testing

}  // namespace tovik_sf_lib::account
