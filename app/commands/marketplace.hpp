#pragma once
// The settings marketplace on the maker's web service: browsing, publishing, applying, votes,
// reports, warnings, moderation and the account's role. Every call builds its own client, sends
// once and keeps nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatch/command_args.hpp"
#include "app/dispatch/command_context.hpp"
#include "core/http/http_client.hpp"

namespace tovik_sf_lib::commands {

inline constexpr std::chrono::milliseconds kMarketplaceTimeout = std::chrono::seconds(20);
// Lists of a few thousand entries fit well inside this; anything larger is refused while it arrives.
inline constexpr std::size_t kMarketplaceMaxBodyBytes = std::size_t{16} << 20;
inline constexpr char kSignInFirst[] = "Sign in to your Tovik SF account first.";

// web_service_origin + "/api/marketplace".
std::string marketplace_base();

// A fresh client for one marketplace call: 20 seconds for the whole exchange, no user agent, no
// redirects, the environment's proxy; "could not start an HTTP client: {}" when it cannot be built.
std::expected<tovik_sf_core::http::HttpClient, std::string> marketplace_client(
    const dispatch::Outbound* outbound);

// A service answer as a value whose objects keep their keys in byte order (a repeated key keeps its
// last value): 2xx and JSON is the value; 2xx and anything else "the server sent something
// unreadable"; another status the answer's "error" text or "the server refused it (…)".
std::expected<nlohmann::json, std::string> read_marketplace_response(
    const tovik_sf_core::http::HttpResponse& response);

// Strict readers of the service's records (any key given twice refuses the whole answer).
struct PublishResult {
  std::int64_t id = 0;
  std::vector<std::string> stripped;
};
std::expected<PublishResult, std::string> read_publish_result(const nlohmann::json& value);

struct EntryStatus {
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::string state;
  std::optional<std::string> reason;
};
// {"entries":[EntryStatus...]}; a missing "entries" is an empty list.
std::expected<std::vector<EntryStatus>, std::string> read_entry_statuses(std::string_view body);

struct MarketplaceWarning {
  std::int64_t id = 0;
  std::string reason;
  std::optional<std::string> entry;
  std::optional<std::string> created_at;
};
// {"warnings":[Warning...]}; a missing "warnings" is an empty list.
std::expected<std::vector<MarketplaceWarning>, std::string> read_warnings(std::string_view body);

struct AccountRole {
  std::string role = "user";
  bool is_moderator = false;
  bool is_admin = false;
  bool is_banned = false;
};
std::expected<AccountRole, std::string> read_account_role(std::string_view body);

// Browsing.
dispatch::CommandResult marketplace_list(dispatch::CommandContext& call,
                                         const dispatch::args::marketplace_list& args);
dispatch::CommandResult marketplace_list(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_preview(dispatch::CommandContext& call,
                                            const dispatch::args::marketplace_preview& args);
dispatch::CommandResult marketplace_preview(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_status(dispatch::CommandContext& call,
                                           const dispatch::args::marketplace_status& args);
dispatch::CommandResult marketplace_status(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_character_config(
    dispatch::CommandContext& call, const dispatch::args::marketplace_character_config& args);
dispatch::CommandResult marketplace_character_config(dispatch::CommandContext& call,
                                                     const nlohmann::json& args);

// Publishing, updating, deleting and applying. The published settings never carry the "notify_"
// members (webhooks, tokens, topics); their names are added to the reply's "stripped".
dispatch::CommandResult marketplace_publish(dispatch::CommandContext& call,
                                            const dispatch::args::marketplace_publish& args);
dispatch::CommandResult marketplace_publish(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_publish_config(dispatch::CommandContext& call,
                                                   const dispatch::args::marketplace_publish_config& args);
dispatch::CommandResult marketplace_publish_config(dispatch::CommandContext& call,
                                                   const nlohmann::json& args);
dispatch::CommandResult marketplace_update(dispatch::CommandContext& call,
                                           const dispatch::args::marketplace_update& args);
dispatch::CommandResult marketplace_update(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_delete(dispatch::CommandContext& call,
                                           const dispatch::args::marketplace_delete& args);
dispatch::CommandResult marketplace_delete(dispatch::CommandContext& call, const nlohmann::json& args);
// Applies an entry to one character or to every live one; each keeps its own personal settings.
dispatch::CommandResult marketplace_apply(dispatch::CommandContext& call,
                                          const dispatch::args::marketplace_apply& args);
dispatch::CommandResult marketplace_apply(dispatch::CommandContext& call, const nlohmann::json& args);

// Votes, reports and the moderators' warnings.
dispatch::CommandResult marketplace_vote(dispatch::CommandContext& call,
                                         const dispatch::args::marketplace_vote& args);
dispatch::CommandResult marketplace_vote(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_report(dispatch::CommandContext& call,
                                           const dispatch::args::marketplace_report& args);
dispatch::CommandResult marketplace_report(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_warnings(dispatch::CommandContext& call,
                                             const dispatch::args::marketplace_warnings& args);
dispatch::CommandResult marketplace_warnings(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_ack_warning(dispatch::CommandContext& call,
                                                const dispatch::args::marketplace_ack_warning& args);
dispatch::CommandResult marketplace_ack_warning(dispatch::CommandContext& call, const nlohmann::json& args);

// Moderation (the service decides who may) and the account's role.
dispatch::CommandResult marketplace_warn(dispatch::CommandContext& call,
                                         const dispatch::args::marketplace_warn& args);
dispatch::CommandResult marketplace_warn(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_hide(dispatch::CommandContext& call,
                                         const dispatch::args::marketplace_hide& args);
dispatch::CommandResult marketplace_hide(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult marketplace_ban_author(dispatch::CommandContext& call,
                                               const dispatch::args::marketplace_ban_author& args);
dispatch::CommandResult marketplace_ban_author(dispatch::CommandContext& call, const nlohmann::json& args);
dispatch::CommandResult account_role(dispatch::CommandContext& call,
                                     const dispatch::args::account_role& args);
dispatch::CommandResult account_role(dispatch::CommandContext& call, const nlohmann::json& args);

}  // namespace tovik_sf_lib::commands
