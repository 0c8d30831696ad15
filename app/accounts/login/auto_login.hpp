#pragma once
// Logging every saved account in at once, and trying again later the accounts whose server could
// not be reached (the still-out set, in memory only).

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/accounts/login/sessions.hpp"
#include "core/error.hpp"
#include "core/login_options.hpp"

namespace tovik_sf_lib::login {

struct LoginJob {
  std::string username;
  std::string password;
  std::optional<std::string> server_url;
  tovik_sf_core::LoginOptions options;
};

struct LoginOutcome {
  std::string username;
  std::expected<std::vector<tovik_sf_core::session::Session>, tovik_sf_core::GameError> result;
};

inline constexpr int kLoginAttempts = 3;

// Up to three attempts while the server cannot be reached, 2 and 4 seconds apart.
LoginOutcome login_saved_account(const LoginJob& job);

// The failure of a run asked for while another one runs (a page loaded again meanwhile): a second
// run would log every saved account in twice.
inline constexpr std::string_view kAutoLoginRunning =
    "The saved accounts are already being logged in: wait until that has finished";

// Logs every saved account in, each on a thread of its own, and opens the sessions in one batch;
// one run at a time.
std::expected<std::vector<LoggedInCharacter>, std::string> auto_login_all(AppState& state);

// {"added": [...], "still_out": n}.
nlohmann::ordered_json retry_the_accounts_still_out(AppState& state);

namespace still_out {
void mark(std::string_view username, bool logged_in);
std::vector<std::string> list();
// Keeps only the names in `saved`; the names left.
std::vector<std::string> matching(const std::set<std::string>& saved);
}  // namespace still_out

}  // namespace tovik_sf_lib::login
