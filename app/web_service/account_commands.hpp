#pragma once
// The interface commands of the web account.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::account {

// The token as a JSON string, or null.
dispatch::CommandResult get_account_token(dispatch::CommandContext& call,
                                          const dispatch::args::get_account_token& args);
dispatch::CommandResult get_account_token(dispatch::CommandContext& call, const nlohmann::json& args);
// Removes the stored token (the service is not told); null.
dispatch::CommandResult account_sign_out(dispatch::CommandContext& call,
                                         const dispatch::args::account_sign_out& args);
dispatch::CommandResult account_sign_out(dispatch::CommandContext& call, const nlohmann::json& args);

// Sign-in with e-mail and password; a refusal is a value with signed_in false and its error.
dispatch::CommandResult account_login(dispatch::CommandContext& call,
                                      const dispatch::args::account_login& args);
dispatch::CommandResult account_login(dispatch::CommandContext& call, const nlohmann::json& args);
// A new account: {email, verification}; a token in the answer is stored.
dispatch::CommandResult account_register(dispatch::CommandContext& call,
                                         const dispatch::args::account_register& args);
dispatch::CommandResult account_register(dispatch::CommandContext& call, const nlohmann::json& args);
// What the service knows of the account; the signed-out value without a token or on 401.
dispatch::CommandResult account_me(dispatch::CommandContext& call, const dispatch::args::account_me& args);
dispatch::CommandResult account_me(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult account_set_display_name(dispatch::CommandContext& call,
                                                 const dispatch::args::account_set_display_name& args);
dispatch::CommandResult account_set_display_name(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult account_set_password(dispatch::CommandContext& call,
                                             const dispatch::args::account_set_password& args);
dispatch::CommandResult account_set_password(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult account_resend_verification(dispatch::CommandContext& call,
                                                    const dispatch::args::account_resend_verification& args);
dispatch::CommandResult account_resend_verification(dispatch::CommandContext& call,
                                                    const nlohmann::json& args);

// Browser sign-in: start a desktop session ({sessionId, authUrl}), then wait for it to end.
dispatch::CommandResult oauth_start(dispatch::CommandContext& call, const dispatch::args::oauth_start& args);
dispatch::CommandResult oauth_start(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult website_login_start(dispatch::CommandContext& call,
                                            const dispatch::args::website_login_start& args);
dispatch::CommandResult website_login_start(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult oauth_poll(dispatch::CommandContext& call, const dispatch::args::oauth_poll& args);
dispatch::CommandResult oauth_poll(dispatch::CommandContext& call, const nlohmann::json& args);

// The strict readers of the service's answers (any key given twice, a missing one or a wrong type
// refuses the whole answer): a sign-in {token, user {id, email, display_name?, avatar?}} as the
// token and the e-mail, and a desktop sign-in start {sessionId, authUrl}.
std::expected<std::pair<std::string, std::string>, std::string> read_login_answer(std::string_view body);
std::expected<std::pair<std::string, std::string>, std::string> read_sign_in_start(std::string_view body);

// The readers of the service's other answers, each over `read_answer_json` (its budget: a longer or
// deeper body reads as no JSON).
// /api/auth/me: the `AccountStatus` of a signed-in account, or "the body is not JSON".
std::expected<dispatch::ReplyJson, std::string> read_account_status(std::string_view body);
// /api/auth/register: the token to store, if any, and the `RegisterResult` (the answered e-mail, else
// `sent_email`; the verification, else "unknown"), or "the body is not JSON".
struct RegisterAnswer {
  std::optional<std::string> token;
  dispatch::ReplyJson result;
};
std::expected<RegisterAnswer, std::string> read_register_answer(std::string_view body,
                                                                std::string_view sent_email);
// /api/auth/profile: the display name the service kept, or none.
std::optional<std::string> read_display_name_answer(std::string_view body);
// /api/auth/resend-verification: its verification text, else "sent".
std::string read_verification_answer(std::string_view body);
// A refused sign-in: the service's "error" text, or none.
std::optional<std::string> read_login_refusal(std::string_view body);
// One check of a browser sign-in, whatever its status: none while it is pending, the token once it
// succeeded, else the text the command ends with.
std::expected<std::optional<std::string>, std::string> read_sign_in_check(std::string_view body);

namespace testing {
// The monotonic clock and sleeps of oauth_poll; null restores the system clock.
void set_poll_clock(tovik_sf_core::clock::Clock* clock);
}  // namespace testing

}  // namespace tovik_sf_lib::account
