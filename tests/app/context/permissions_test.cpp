/*
 * Checks which commands a page may call, which addresses the shell may open and the fixed values
 * of the application context. Grants are resolved into a table keyed by command, and the access
 * check weighs that table against the calling window, webview and page origin. The context carries
 * the same grants, so their number is pinned in two tests.
 */
#include "app/context/permissions.hpp"

#include <gtest/gtest.h>

#include "app/context/app_context.hpp"
#include "app/version.hpp"

namespace tovik_sf_lib::context {
namespace {

TEST(Permissions, EveryGrantIsTheLocalPageOfTheMainWindow) {
  const ResolvedPermissions permissions = resolve_permissions();
  // Granting or withdrawing a command changes this count, here and in the context test below.
  EXPECT_EQ(permissions.allowed.size(), 114u);
  for (const auto& [key, grants] : permissions.allowed) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with("plugin:"));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    // The grant names the window and no webview, so child views are told apart by their origin.
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope.has_value());
  }
  EXPECT_TRUE(permissions.denied.empty());
  EXPECT_TRUE(permissions.command_scopes.empty());
  EXPECT_TRUE(permissions.global_scopes.empty());
}

// Window and webview are separate because a remote child view can sit inside the main window:
// "twitch-embed" in "main" is refused although "main" itself may close the window.
struct AccessCase {
  const char* command;
  const char* window;
  const char* webview;
  PageOrigin origin;
  bool admitted;
};

TEST(Permissions, AccessCheck) {
  const ResolvedPermissions permissions = resolve_permissions();
  const PageOrigin local = PageOrigin::local_page();
  const PageOrigin twitch = PageOrigin::remote("https://www.twitch.tv/somebody");
  // Names without "plugin:" need no grant when the local page calls, so even an unknown one is
  // admitted. Plugin commands need an entry in the table, and a remote page is refused either
  // kind. "mainly" shows that window names are compared whole, not by prefix.
  const std::vector<AccessCase> cases = {
      {"plugin:window|toggle_maximize", "main", "main", local, true},
      {"plugin:window|close", "main", "main", local, true},
      {"plugin:app|version", "main", "main", local, true},
      {"plugin:shell|open", "main", "main", local, true},
      {"plugin:event|listen", "main", "main", local, true},
      {"start_bot", "main", "main", local, true},
      {"no_such_command", "main", "main", local, true},  // admitted; the dispatcher answers "not found"
      {"plugin:window|maximize", "main", "main", local, false},
      {"plugin:window|show", "main", "main", local, false},
      {"plugin:window|hide", "main", "main", local, false},
      {"plugin:window|set_size", "main", "main", local, false},
      {"plugin:webview|set_webview_zoom", "main", "main", local, false},
      {"plugin:dialog|message", "main", "main", local, false},
      {"plugin:updater|check", "main", "main", local, false},
      {"plugin:shell|execute", "main", "main", local, false},
      // Remote pages: the Twitch and game windows and child views inside the main window.
      {"start_bot", "twitch-viewer", "twitch-viewer", twitch, false},
      {"plugin:app|version", "twitch-link", "twitch-link", twitch, false},
      {"plugin:window|close", "main", "twitch-embed", twitch, false},
      {"get_app_version", "main", "twitch-multi-0", twitch, false},
      // A granted command from another window's local page: the grant names "main" alone.
      {"plugin:app|version", "mainly", "mainly", local, false},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.command);
    SCOPED_TRACE(c.window);
    const auto result = check_command_access(permissions, c.command, CallSite{c.window, c.webview, c.origin});
    EXPECT_EQ(result.has_value(), c.admitted);
    // The error is read just when there is one; a command admitted by mistake has already failed
    // the expectation above.
    if (!c.admitted && !result) {
      EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(Permissions, ShellOpenAddressRule) {
  for (const char* allowed : {"https://example.com", "http://a1", "mailto:someone@example.com", "tel:12345",
                              "https://_x", "https://ab\n"}) {
    EXPECT_TRUE(shell_open_allowed(allowed)) << allowed;
  }
  // A newline does not count as the second character, a plus sign cannot be the first one after
  // tel:, and the scheme must be in lower case.
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "https://a", "https://", "https:///x",
        "ftp://example.com", "mailto:", "tel:+49", "HTTPS://example.com", "https://a\nb", ""}) {
    EXPECT_FALSE(shell_open_allowed(refused)) << refused;
  }
}

TEST(AppContext, TheConstantRecord) {
  const AppContext context = generate_context(FileStore({}, {}));
  EXPECT_EQ(context.config.identity.product_name, "Tovik SF");
  // Written out as a literal, so a new version number needs a change here, whereas the package
  // version is compared with the constant.
  EXPECT_EQ(context.config.identity.version, "2.29.1");
  EXPECT_EQ(context.config.identity.identifier, "com.tovik.sf");
  EXPECT_EQ(context.package.version(), version::kVersion);
  EXPECT_EQ(context.package.package_name, "tovik-sf");

  // Asserted first, since the checks below describe the one window configured.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowConfig& main = context.main_window();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Tovik SF");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1280, 800));
  EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(900, 600));
  EXPECT_TRUE(main.centered);
  EXPECT_FALSE(main.decorations);

  EXPECT_EQ(context.config.updater.endpoints,
            (std::vector<std::string>{"https://tovik-sf.app/update/{{bundle_type}}.json",
                                      "https://tovik-sf.app/update.json"}));
  // Checks the length alone, so a key replaced by another of equal length would pass here.
  EXPECT_EQ(context.config.updater.pubkey.size(), 152u);
  EXPECT_EQ(context.config.updater.windows_install_mode, "passive");
  EXPECT_EQ(context.permissions.allowed.size(), 114u);
}

}  // namespace
}  // namespace tovik_sf_lib::context
