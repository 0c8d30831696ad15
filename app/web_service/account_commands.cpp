/*
 * Carries out the account commands: login, registration, status, display name, password and
 * verification mail, along with reading and removing the stored token. Those that talk to the
 * service build a JSON body, send it and hand the answer's body to one of the readers. Most go
 * through `account_send`, which turns transport failures and refusals into error texts; login
 * sends for itself, because a refused login is a result and not an error. Login and registration
 * store a token, and the later commands send it as bearer.
 */
#include "app/web_service/account_commands.hpp"

#include <fmt/format.h>

#include "app/accounts/account.hpp"
#include "app/dispatch/args.hpp"
#include "app/web_service/web_client.hpp"
#include "core/json/fields.hpp"

namespace tovik_sf_lib::account {
namespace {

namespace http = tovik_sf_core::http;
using dispatch::CommandResult;
using dispatch::ReplyJson;

// Both refusal texts below spell out the 6, so they have to change along with this number.
constexpr std::size_t kMinPasswordChars = 6;

// Unicode scalar values: every byte that is not a continuation byte starts one.
std::size_t account_char_count(std::string_view text) {
  // A two-byte character such as é is C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not.
  // Six of them are 12 bytes but 6 characters, which is enough for a password.
  std::size_t count = 0;
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Compact text. Bytes that are not valid UTF-8 are written as the replacement character; with the
// default handler, dump would throw on them.
std::string account_body(const nlohmann::ordered_json& body) {
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An answer whose body broke off after its head is still the service's answer: its status stands
// (a password the service changed was changed) and the body reads as empty, its `body_error` kept
// for the commands that need the body.
std::expected<http::HttpResponse, http::HttpError> account_answer(const http::HttpClient& client,
                                                                  const http::HttpRequest& request) {
  auto answer = client.send_answer(request);
  // Clearing the body keeps a reader from taking half an answer for a whole one. Callers that
  // cannot do without the body must look at `body_error` themselves.
  if (answer && answer->body_error) answer->body.clear();
  return answer;
}

// Sends one request of an account command: the transport failure and a refusal become the texts
// the page shows; a 2xx answer (and, when `pass_status` holds it, that status) comes back.
std::expected<http::HttpResponse, std::string> account_send(const dispatch::CommandContext& call,
                                                            http::HttpRequest request, int pass_status = 0) {
  auto client = web_http_client(WebCaller::Account, call.outbound);
  if (!client) return std::unexpected(client.error());
  auto answer = account_answer(*client, request);
  if (!answer)
    return std::unexpected("could not reach the account server: " + describe_network_error(answer.error()));
  // The default pass_status of 0 is no HTTP status, so without that argument each answer outside
  // 200 to 299 is a refusal.
  if ((answer->status < 200 || answer->status > 299) && answer->status != pass_status)
    return std::unexpected(refusal_text(*answer));
  // Unwrapped and wrapped again because the two expected types differ in their error type.
  return std::move(*answer);
}

// The pointer leads into `value` and is valid only as long as that is. A member that is present
// but null gives a pointer, not nullptr.
const nlohmann::json* account_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A member of another type reads as missing; calling get on it directly would throw.
std::optional<std::string> account_text_member(const nlohmann::json& value, std::string_view key) {
  const auto* member = account_member(value, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// Missing, null and non-boolean members all read as false.
bool account_bool_member(const nlohmann::json& value, std::string_view key) {
  const auto* member = account_member(value, key);
  return member != nullptr && member->is_boolean() && member->get<bool>();
}

// Every key is written whatever the answer holds: without a user object the texts are null and the
// flags false. That lets the signed-out status be made from an empty JSON value.
ReplyJson account_status(bool signed_in, const nlohmann::json& answer) {
  const nlohmann::json none;
  const auto* user_member = account_member(answer, "user");
  // `none` is a named object so that the reference has something to bind to that lives until the
  // end of the function.
  const nlohmann::json& user = user_member != nullptr && user_member->is_object() ? *user_member : none;
  const auto text_or_null = [&](std::string_view key) -> ReplyJson {
    auto text = account_text_member(user, key);
    return text ? ReplyJson(*text) : ReplyJson(nullptr);
  };
  ReplyJson status = ReplyJson::object();
  status["signed_in"] = signed_in;
  status["email"] = text_or_null("email");
  status["display_name"] = text_or_null("display_name");
  status["email_verified"] = account_bool_member(user, "email_verified");
  status["provider"] = text_or_null("provider");
  status["has_password"] = account_bool_member(user, "has_password");
  // Read from the top of the answer, not from the user object like the values above.
  status["mail_configured"] = account_bool_member(answer, "mail_configured");
  return status;
}

}  // namespace

// Stricter than the other readers, which look up single members and tolerate missing ones: here a
// field of the wrong type fails the whole login. The result is the token first and the email
// second.
std::expected<std::pair<std::string, std::string>, std::string> read_login_answer(std::string_view body) {
  namespace json = tovik_sf_core::json;
  json::Reader in(body, 16);
  std::string token;
  std::string email;
  auto read = json::read_fields(
      in, "struct AccountLoginResponse", {"token", "user"}, 0b11, [&](std::size_t i) -> json::Result<void> {
        // The index is the field's place in the list of names, so 0 is the token and 1 the user.
        if (i == 0) {
          auto text = json::read_text(in);
          if (!text) return std::unexpected(text.error());
          token = std::move(*text);
          return {};
        }
        return json::read_fields(in, "struct AccountUser", {"id", "email", "display_name", "avatar"}, 0b11,
                                 [&](std::size_t k) -> json::Result<void> {
                                   if (k == 0) {
                                     // The id is not kept, but it still has to read as a signed
                                     // integer.
                                     auto id = json::read_signed(in);
                                     if (!id) return std::unexpected(id.error());
                                     return {};
                                   }
                                   // Only display_name and avatar, at 2 and 3, may be null. For id
                                   // and email the null test is skipped, and email goes straight
                                   // to `read_text`.
                                   auto null = k >= 2 ? json::take_null(in) : json::Result<bool>(false);
                                   if (!null) return std::unexpected(null.error());
                                   if (*null) return {};
                                   auto text = json::read_text(in);
                                   if (!text) return std::unexpected(text.error());
                                   // The other two texts are read and dropped, because the reader
                                   // has to move past them to reach what follows.
                                   if (k == 1) email = std::move(*text);
                                   return {};
                                 });
      });
  if (!read) return std::unexpected(read.error().to_string());
  // The object having been read is not enough: an error from `finish` rejects the answer too.
  if (auto end = in.finish(); !end) return std::unexpected(end.error().to_string());
  return std::pair{std::move(token), std::move(email)};
}

std::expected<ReplyJson, std::string> read_account_status(std::string_view body) {
  const auto value = read_answer_json(body);
  if (!value) return std::unexpected(std::string("the body is not JSON"));
  // The caller has ruled out a 401 by now, so an answer that parses counts as signed in, even
  // without a user object.
  return account_status(true, *value);
}

std::expected<RegisterAnswer, std::string> read_register_answer(std::string_view body,
                                                                std::string_view sent_email) {
  const auto value = read_answer_json(body);
  if (!value) return std::unexpected(std::string("the body is not JSON"));
  RegisterAnswer answer;
  // Stays empty when the service sends no token; `account_register` then stores nothing and still
  // reports success.
  answer.token = account_text_member(*value, "token");
  const auto* user = account_member(*value, "user");
  auto answered_email = user != nullptr ? account_text_member(*user, "email") : std::nullopt;
  answer.result = ReplyJson::object();
  // The service's spelling of the address comes first, and the one that was sent fills in when the
  // answer has none.
  answer.result["email"] = answered_email ? *answered_email : std::string(sent_email);
  answer.result["verification"] = account_text_member(*value, "verification").value_or("unknown");
  return answer;
}

std::optional<std::string> read_display_name_answer(std::string_view body) {
  const auto value = read_answer_json(body);
  if (!value) return std::nullopt;
  const auto* user = account_member(*value, "user");
  return user != nullptr ? account_text_member(*user, "display_name") : std::nullopt;
}

// Meant for an answer with a 2xx status, so the request has already succeeded. A body that cannot
// be read, or has no such member, counts as "sent" and not as a failure.
std::string read_verification_answer(std::string_view body) {
  const auto value = read_answer_json(body);
  if (!value) return "sent";
  return account_text_member(*value, "verification").value_or("sent");
}

// Nothing comes back when the body is not JSON or has no text under "error"; `account_login` then
// uses its own wording.
std::optional<std::string> read_login_refusal(std::string_view body) {
  const auto value = read_answer_json(body);
  if (!value) return std::nullopt;
  return account_text_member(*value, "error");
}

dispatch::CommandResult get_account_token(dispatch::CommandContext&,
                                          const dispatch::args::get_account_token&) {
  // Having no token is a normal answer here, null and not an error.
  auto token = account_token();
  if (!token) return dispatch::ReplyJson(nullptr);
  return dispatch::ReplyJson(std::move(*token));
}

// Removes the stored token only; no request goes to the service from here.
dispatch::CommandResult account_sign_out(dispatch::CommandContext&, const dispatch::args::account_sign_out&) {
  remove_account_token();
  return dispatch::ReplyJson(nullptr);
}

CommandResult account_login(dispatch::CommandContext& call, const dispatch::args::account_login& args) {
  auto client = web_http_client(WebCaller::Account, call.outbound);
  if (!client) return std::unexpected(client.error());
  nlohmann::ordered_json body;
  body["email"] = args.email;
  body["password"] = args.password;
  // Sent with `account_answer`, since `account_send` would turn a wrong password into a command
  // error. Here the page gets a result with a false flag, the address and the reason.
  auto answer =
      account_answer(*client, web_request(http::Method::Post, "/api/auth/login", account_body(body)));
  if (!answer) return std::unexpected("Failed to contact auth server: " + answer.error().message);
  if (answer->status >= 200 && answer->status <= 299) {
    // Checked before parsing, as the cleared body could only give a misleading parse error.
    if (answer->body_error)
      return std::unexpected("Failed to parse login response: " + answer->body_error->message);
    auto login = read_login_answer(answer->body);
    if (!login) return std::unexpected("Failed to parse login response: " + login.error());
    // Stored only after the whole answer has been read, so a bad answer leaves the earlier token
    // as it was.
    save_account_token(login->first);
    return account_login_result({true, std::move(login->second), std::nullopt});
  }
  auto error = read_login_refusal(answer->body);
  return account_login_result(
      {false, std::move(args.email), error ? std::move(*error) : std::string("Login failed")});
}

CommandResult account_register(dispatch::CommandContext& call, const dispatch::args::account_register& args) {
  // The trimmed address is what gets checked, sent and used as the fallback in the result.
  const std::string email(trim_white_space(args.email_arg));
  if (email.find('@') == std::string::npos || email.size() < 5)
    return std::unexpected(std::string("That does not look like an e-mail address."));
  if (account_char_count(args.password) < kMinPasswordChars)
    return std::unexpected(std::string("The password needs at least 6 characters."));
  nlohmann::ordered_json body;
  body["email"] = email;
  body["password"] = args.password;
  // The key is sent even without a locale, as an empty string.
  body["locale"] = args.locale.value_or("");
  auto answer = account_send(call, web_request(http::Method::Post, "/api/auth/register", account_body(body)));
  if (!answer) return std::unexpected(answer.error());
  // The token and the verification state are in the body, so one that broke off is an error here
  // although the status was 2xx.
  if (answer->body_error) return std::unexpected("unexpected answer: " + answer->body_error->message);
  auto registered = read_register_answer(answer->body, email);
  if (!registered) return std::unexpected("unexpected answer: " + registered.error());
  if (registered->token) save_account_token(*registered->token);
  return std::move(registered->result);
}

CommandResult account_me(dispatch::CommandContext& call, const dispatch::args::account_me&) {
  auto token = account_token();
  // Answered without a request, as there is no token to ask about.
  if (!token) return account_status(false, nlohmann::json());
  auto answer =
      account_send(call, with_bearer(web_request(http::Method::Get, "/api/auth/me"), std::move(*token)), 401);
  if (!answer) return std::unexpected(answer.error());
  // A token the service no longer knows reads as signed out; the stored token stays.
  if (answer->status == 401) return account_status(false, nlohmann::json());
  if (answer->body_error) return std::unexpected("unexpected answer: " + answer->body_error->message);
  auto status = read_account_status(answer->body);
  if (!status) return std::unexpected("unexpected answer: " + status.error());
  return std::move(*status);
}

CommandResult account_set_display_name(dispatch::CommandContext& call,
                                       const dispatch::args::account_set_display_name& args) {
  auto token = account_token();
  if (!token) return std::unexpected(std::string("Sign in first."));
  nlohmann::ordered_json body;
  body["display_name"] = args.name;
  auto answer =
      account_send(call, with_bearer(web_request(http::Method::Post, "/api/auth/profile", account_body(body)),
                                     std::move(*token)));
  if (!answer) return std::unexpected(answer.error());
  // `body_error` is not checked: the 2xx status already says that the change went through. A name
  // that cannot be read gives null. Otherwise the result is the name in the service's answer,
  // which need not equal the one sent.
  auto display_name = read_display_name_answer(answer->body);
  return display_name ? ReplyJson(*display_name) : ReplyJson(nullptr);
}

CommandResult account_set_password(dispatch::CommandContext& call,
                                   const dispatch::args::account_set_password& args) {
  auto token = account_token();
  if (!token) return std::unexpected(std::string("Sign in first."));
  // Counted in characters as in `account_register`, and before anything is sent.
  if (account_char_count(args.password) < kMinPasswordChars)
    return std::unexpected(std::string("The password needs at least 6 characters."));
  nlohmann::ordered_json body;
  body["password"] = args.password;
  // A missing or empty current password leaves the key out; an empty string is never sent.
  if (args.current && !args.current->empty()) body["current_password"] = *args.current;
  auto answer = account_send(
      call, with_bearer(web_request(http::Method::Post, "/api/auth/set-password", account_body(body)),
                        std::move(*token)));
  if (!answer) return std::unexpected(answer.error());
  // The status alone decides. The body is not looked at, so one that broke off does not turn a
  // changed password into an error.
  return ReplyJson(nullptr);
}

CommandResult account_resend_verification(dispatch::CommandContext& call,
                                          const dispatch::args::account_resend_verification& args) {
  auto token = account_token();
  if (!token) return std::unexpected(std::string("Sign in first."));
  nlohmann::ordered_json body;
  body["locale"] = args.locale.value_or("");
  auto answer = account_send(
      call, with_bearer(web_request(http::Method::Post, "/api/auth/resend-verification", account_body(body)),
                        std::move(*token)));
  if (!answer) return std::unexpected(answer.error());
  // Here too a broken-off body is no error, since `read_verification_answer` falls back to "sent".
  return ReplyJson(read_verification_answer(answer->body));
}

}  // namespace tovik_sf_lib::account
