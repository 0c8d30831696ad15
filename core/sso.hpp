#pragma once
// Single sign-on: an account at the publisher's sign-on service owns game characters; signing it in
// and listing its characters gives one game session per character whose server is known.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/http/http_client.hpp"
#include "core/json/dom.hpp"
#include "core/login_options.hpp"

namespace tovik_sf_core::session {
struct Session;
}

namespace tovik_sf_core::sso {

struct SSOAccount {
  std::string username;
  // Empty until the first sign-in.
  std::string uuid;
  std::string bearer_token;
  LoginOptions options;
  std::string pw_hash;
  std::shared_ptr<http::HttpClient> http_client;
};

// The account once its characters are listed: every session made from it holds this handle. The
// lock is taken after a session's own lock and held across a renewal's sign-in.
struct SharedSSOAccount {
  std::mutex mutex;
  SSOAccount account;
};
using SSOAccountHandle = std::shared_ptr<SharedSSOAccount>;

struct SSOCharacter {
  std::string id;
  std::string name;
  std::int32_t server_id = 0;
};

// Query parts (ready-encoded "key=value" texts) and form fields of a POST.
struct SSOForm {
  std::vector<std::string> query;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Text of a refusal without any message of the service.
inline constexpr std::string_view kRefusedWithoutMessage = "the sign-on service refused the request";

// The reply envelope: "success" (boolean), "status" (0 to 255), optional "data" and "message".
struct SSOEnvelope {
  bool success = false;
  std::optional<nlohmann::ordered_json> data;
  std::optional<nlohmann::ordered_json> message;
};

// Reads a reply of the service; nothing when it is no envelope.
std::optional<SSOEnvelope> read_sso_envelope(std::string_view body);

// Reads the "characters" list of a reply's data; nothing when any entry is malformed.
std::optional<std::vector<SSOCharacter>> read_sso_characters(const nlohmann::ordered_json& data);

// One request to the sign-on service: a GET, or a form POST. Gives "data", else "message". A
// reply with "success" false is the service's refusal: a ServerError carrying its message.
std::expected<nlohmann::ordered_json, GameError> sso_api_call(const SSOAccount& account,
                                                              std::string_view path,
                                                              const std::optional<SSOForm>& form,
                                                              std::stop_token stop = {});

// Signs the account in (again), replacing `uuid` and `bearer_token`.
std::expected<void, GameError> sso_login(SSOAccount& account, std::stop_token stop = {});

// The sessions of the account's characters, in the service's order; characters on servers the
// server list does not know get none.
std::expected<std::vector<session::Session>, GameError> sso_characters_and_servers(SSOAccount account,
                                                                                   const clock::Clock& clock,
                                                                                   std::stop_token stop = {});

// The whole sign-on login.
std::expected<std::vector<session::Session>, GameError> login_sso_account(std::string_view username,
                                                                          std::string_view password,
                                                                          LoginOptions options,
                                                                          const clock::Clock& clock,
                                                                          std::stop_token stop = {});

}  // namespace tovik_sf_core::sso
