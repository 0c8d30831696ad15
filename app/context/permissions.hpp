#pragma once
// Which page may call which command. The program's own commands are admitted from the local page
// without a look-up; service and plug-in commands ("plugin:<service>|<command>") only where the
// allowed table grants them to the calling window and origin.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovik_sf_lib::context {

// Where the calling page came from: the embedded store through our own scheme, or anywhere else.
struct PageOrigin {
  bool local = false;
  std::string url;  // the page's address (for a remote page's pattern match)

  static PageOrigin local_page() { return {true, {}}; }
  static PageOrigin remote(std::string address) { return {false, std::move(address)}; }
};

struct CommandGrant {
  bool local = true;                   // local pages; otherwise `remote_pattern`
  std::string remote_pattern;          // a remote address pattern
  std::vector<std::string> windows;    // window label patterns
  std::vector<std::string> webviews;   // web-view label patterns
  std::optional<std::uint64_t> scope;  // scope number
};

struct ResolvedPermissions {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, std::pair<std::vector<nlohmann::json>, std::vector<nlohmann::json>>> command_scopes;
  std::map<std::string, std::vector<nlohmann::json>> global_scopes;
};

// The program's one grant resolved: every granted key for the local page of the window "main".
ResolvedPermissions resolve_permissions();

struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  const PageOrigin& origin;
};

// Admits or refuses one call; a refusal is "Command <name> not allowed by ACL".
std::expected<void, std::string> check_command_access(const ResolvedPermissions& permissions,
                                                      std::string_view command, const CallSite& site);

// The shell plug-in's built-in rule for addresses it opens outside:
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool shell_open_allowed(std::string_view address);

}  // namespace tovik_sf_lib::context
