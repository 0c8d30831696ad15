/*
 * Decides which commands a page may call and which addresses may be opened outside.
 * `resolve_permissions` builds the table of grants, and `check_command_access` tests a call
 * against it: denied names first, then the local page's free pass for the program's own commands,
 * then the grants. Whatever no step admits is refused.
 */
#include "app/context/permissions.hpp"

#include <fnmatch.h>

#include <algorithm>

#include <fmt/format.h>
#include "core/utf8.hpp"

namespace tovik_sf_lib::context {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kMainWindow = "main";

// Shell-style patterns: with no flags set, "*" also matches "/", so one star can span a whole
// address path. The label is copied because `fnmatch` needs a terminated string.
bool matches(const std::string& pattern, std::string_view label) {
  return fnmatch(pattern.c_str(), std::string(label).c_str(), 0) == 0;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return matches(p, label); });
}

// The origin must fit first; after that either a web-view or a window pattern is enough. A local
// grant never admits a remote page, and a remote grant never admits the local one.
bool grant_matches(const CommandGrant& grant, const CallSite& site) {
  const bool origin_ok = grant.local ? site.origin.local
                                     : (!site.origin.local && matches(grant.remote_pattern, site.origin.url));
  if (!origin_ok) return false;
  return any_matches(grant.webviews, site.webview_label) || any_matches(grant.windows, site.window_label);
}

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& table,
                       std::string_view key, const CallSite& site) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const CommandGrant& g) { return grant_matches(g, site); });
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

ResolvedPermissions resolve_permissions() {
  ResolvedPermissions out;
  // With no web-view patterns, a match depends on the window label alone, so any web view inside
  // "main" is covered.
  const CommandGrant main_window{.local = true,
                                 .remote_pattern = {},
                                 .windows = {std::string(kMainWindow)},
                                 .webviews = {},
                                 .scope = std::nullopt};
// Each entry of the list becomes a key of the form "plugin:service|command", the same spelling the
// look-up compares with. An entry added to the list is thereby granted to the main window.
#define TSF_GRANTED_COMMAND(service, command)                          \
  out.allowed.emplace(fmt::format("plugin:{}|{}", #service, #command), \
                      std::vector<CommandGrant>{main_window});
#include "app/context/granted_commands.def"
#undef TSF_GRANTED_COMMAND
  return out;
}

std::expected<void, std::string> check_command_access(const ResolvedPermissions& permissions,
                                                      std::string_view command, const CallSite& site) {
  const auto refused = [&] {
    return std::unexpected(
        fmt::format("Command {} not allowed by ACL", tovik_sf_core::utf8::quoted(command)));
  };
  // The presence of the name is enough to refuse; the windows and origins listed under it are not
  // consulted. It must stay ahead of the next test, which would otherwise admit a denied command
  // of the program itself.
  if (permissions.denied.contains(command)) return refused();
  const bool service_command = command.starts_with(kPluginPrefix);
  // The program has no manifest for its own commands: the local page may call all of them.
  if (!service_command && site.origin.local) return {};
  // Reached by service commands from any page and by every command from a remote page, so a remote
  // page needs a grant even for the program's own commands.
  if (any_grant_matches(permissions.allowed, command, site)) return {};
  return refused();
}

bool shell_open_allowed(std::string_view address) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!address.starts_with(prefix)) continue;
    const std::string_view rest = address.substr(prefix.size());
    // A word character, then at least one more character other than a line break.
    return rest.size() >= 2 && is_word_char(rest[0]) && rest[1] != '\n';
  }
  return false;
}

}  // namespace tovik_sf_lib::context
