// Embedded pages against the fake shell: when a page is made, re-placed, hidden and shown again,
// what a refused page leaves, the cache limit of a profile, and which addresses leave the program.

#include "app/twitch/webview_embed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/tray.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace webview_embed_test {

namespace embed = tovik_sf_lib::webview_embed;
namespace tray = tovik_sf_lib::tray;
using tovik_sf_test::FakeShell;

constexpr char kLabel[] = "twitch-embed";
constexpr char kUrl[] = "https://www.twitch.tv/some_channel";

embed::Bounds rect(double width, double height) {
  return {10, 20, width, height};
}

TEST(WebviewEmbed, SizesBelowTheSmallestHideThePage) {
  struct Case {
    double width, height;
    bool created;
  };
  const Case cases[] = {
      {39.5, 600, false}, {600, 39.9, false}, {40, 40, true}, {NAN, 600, false}, {600, NAN, false}};
  for (const auto& c : cases) {
    FakeShell shell;
    embed::forget_for_testing();
    auto made = embed::embed(shell, kLabel, kUrl, rect(c.width, c.height), {});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, c.created) << c.width << "x" << c.height;
    EXPECT_EQ(shell.has_child_view(kLabel), c.created);
    EXPECT_EQ(embed::is_open(kLabel), c.created);
  }
}

TEST(WebviewEmbed, ReplacingMovesAndShowsButNeverReloadsOrReadsTheOptions) {
  FakeShell shell;
  tovik_sf_test::TempDir dir;
  ASSERT_TRUE(*embed::embed(shell, kLabel, kUrl, rect(300, 200), {}));
  const auto first = *shell.view(kLabel);
  EXPECT_EQ(first.spec.user_agent, embed::user_agent(shell));
  EXPECT_FALSE(first.spec.profile_dir);

  embed::EmbedOptions other{
      .data_directory = dir.path() / "p", .init_script = "x()", .user_agent = "UA", .external_links = true};
  auto again = embed::embed(shell, kLabel, "not a url at all", {5, 6, 400, 300}, other);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again);
  const auto moved = *shell.view(kLabel);
  EXPECT_EQ(moved.url, kUrl);
  EXPECT_EQ(moved.bounds.x, 5);
  EXPECT_EQ(moved.bounds.width, 400);
  EXPECT_EQ(moved.spec.user_agent, first.spec.user_agent);
  EXPECT_FALSE(moved.spec.init_script);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p"));
  EXPECT_EQ(shell.count_calls("navigate:twitch-embed"), 0u);
  EXPECT_EQ(shell.count_calls("show:twitch-embed"), 0u);  // it was shown already

  // Hidden by a small rectangle, then shown again by a large one.
  EXPECT_FALSE(*embed::embed(shell, kLabel, kUrl, rect(30, 30), {}));
  EXPECT_FALSE(shell.view(kLabel)->visible);
  EXPECT_FALSE(*embed::embed(shell, kLabel, kUrl, rect(300, 200), {}));
  EXPECT_TRUE(shell.view(kLabel)->visible);
  EXPECT_EQ(shell.count_calls("add:twitch-embed"), 1u);
}

TEST(WebviewEmbed, HideAllHidesEveryShownPageAndTheNextEmbedShowsItAgain) {
  FakeShell shell;
  ASSERT_TRUE(*embed::embed(shell, "a", kUrl, rect(100, 100), {}));
  ASSERT_TRUE(*embed::embed(shell, "b", kUrl, rect(100, 100), {}));
  embed::hide_all(shell);
  EXPECT_FALSE(shell.view("a")->visible);
  EXPECT_FALSE(shell.view("b")->visible);
  EXPECT_FALSE(embed::is_open("a"));
  EXPECT_FALSE(*embed::embed(shell, "a", kUrl, rect(100, 100), {}));
  EXPECT_TRUE(shell.view("a")->visible);
  EXPECT_EQ(shell.count_calls("navigate:a"), 0u);
  EXPECT_EQ(shell.count_calls("add:a"), 1u);
}

TEST(WebviewEmbed, PausedOrExitingChangesNothing) {
  FakeShell shell;
  tray::EMBEDS_PAUSED = true;
  EXPECT_FALSE(*embed::embed(shell, kLabel, kUrl, rect(100, 100), {}));
  EXPECT_FALSE(shell.has_child_view(kLabel));
  tray::EMBEDS_PAUSED = false;
  EXPECT_TRUE(*embed::embed(shell, kLabel, kUrl, rect(100, 100), {}));

  tray::APP_EXITING = true;
  EXPECT_FALSE(*embed::embed(shell, kLabel, kUrl, rect(10, 10), {}));
  embed::hide(shell, kLabel);
  EXPECT_TRUE(shell.view(kLabel)->visible);
  EXPECT_TRUE(embed::is_open(kLabel));
}

TEST(WebviewEmbed, FailuresLeaveNoPageAndNoEntry) {
  struct Case {
    const char* what;
    bool main_window;
    const char* url;
    const char* refuse;
    std::string error;
  };
  const Case cases[] = {
      {"no main window", false, kUrl, nullptr, "the main window is not there to put anything in"},
      {"not a URL", true, "twitch.tv/x", nullptr, "that is not a URL a webview can open: twitch.tv/x"},
      {"refused", true, kUrl, "no room", "could not put the page in the window: no room"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    embed::forget_for_testing();
    shell.window_exists = c.main_window;
    if (c.refuse != nullptr) shell.failures["add"] = c.refuse;
    auto made = embed::embed(shell, kLabel, c.url, rect(100, 100), {});
    ASSERT_FALSE(made.has_value()) << c.what;
    EXPECT_EQ(made.error(), c.error);
    EXPECT_FALSE(shell.has_child_view(kLabel));
    EXPECT_FALSE(embed::is_open(kLabel));
  }
}

TEST(WebviewEmbed, CloseAndNavigateOfMissingOrBadInput) {
  FakeShell shell;
  EXPECT_TRUE(embed::close(shell, kLabel).has_value());
  EXPECT_EQ(embed::navigate(shell, kLabel, kUrl).error(), "that page is not open");
  ASSERT_TRUE(*embed::embed(shell, kLabel, kUrl, rect(100, 100), {}));
  EXPECT_EQ(embed::navigate(shell, kLabel, "::nope").error(), "that is not a URL a webview can open: ::nope");
  ASSERT_TRUE(embed::navigate(shell, kLabel, "https://www.twitch.tv/other").has_value());
  EXPECT_EQ(shell.view(kLabel)->url, "https://www.twitch.tv/other");

  shell.failures["close"] = "busy";
  EXPECT_EQ(embed::close(shell, kLabel).error(), "could not close the embedded page: busy");
  EXPECT_FALSE(embed::is_open(kLabel));  // removed all the same
  shell.failures.clear();
  EXPECT_TRUE(embed::close(shell, kLabel).has_value());
  EXPECT_FALSE(shell.has_child_view(kLabel));
}

TEST(WebviewEmbed, UserAgentFollowsTheEngineOnlyFromVersion100) {
  const std::string fallback = embed::user_agent_for("2.40.5");
  EXPECT_EQ(fallback.size(), 111u);
  EXPECT_NE(fallback.find("Chrome/150.0.0.0 "), std::string::npos);
  EXPECT_EQ(embed::user_agent_for(""), fallback);
  EXPECT_EQ(embed::user_agent_for("x.1"), fallback);
  EXPECT_NE(embed::user_agent_for("120.0.1").find("Chrome/120.0.0.0 "), std::string::npos);
}

void write_sized(const std::filesystem::path& file, std::uint64_t bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file).close();
  std::filesystem::resize_file(file, bytes);  // sparse: the size counts, no disk is used
}

TEST(WebviewEmbed, TrimCacheKeepsTheLimitAndClearsOneByteMoreButNeverTheData) {
  for (const std::uint64_t extra : {0, 1}) {
    tovik_sf_test::TempDir dir;
    const auto profile = dir.path() / "twitch-0";
    write_sized(profile / "cache" / "a" / "one.bin", embed::kCacheLimitBytes / 2);
    write_sized(profile / "cache" / "b.bin", embed::kCacheLimitBytes / 2 + extra);
    write_sized(profile / "data" / "cookies.sqlite", embed::kCacheLimitBytes);
    tovik_sf_test::LogCapture log({"tovik_sf_lib::webview_embed"});
    embed::trim_cache(profile);
    EXPECT_EQ(std::filesystem::exists(profile / "cache" / "b.bin"), extra == 0);
    EXPECT_EQ(std::filesystem::exists(profile / "cache" / "a"), extra == 0);
    EXPECT_TRUE(std::filesystem::exists(profile / "data" / "cookies.sqlite"));
    EXPECT_EQ(log.count("clearing 128 MB of browser cache (logins are untouched)"), extra);
  }
  tovik_sf_test::TempDir none;
  embed::trim_cache(none.path() / "missing");  // nothing to do, no failure
}

TEST(WebviewEmbed, NewWindowsGoToTheBrowserOnlyAsWebAddresses) {
  FakeShell shell;
  embed::EmbedOptions external;
  external.external_links = true;
  ASSERT_TRUE(*embed::embed(shell, "out", kUrl, rect(100, 100), external));
  ASSERT_TRUE(*embed::embed(shell, "in", kUrl, rect(100, 100), {}));
  const auto out = shell.view("out")->spec.on_new_window;
  tovik_sf_test::LogCapture log({"tovik_sf_lib::webview_embed"});
  EXPECT_FALSE(out("https://example.org/a"));
  EXPECT_FALSE(out("http://example.org/b"));
  EXPECT_FALSE(out("file:///etc/passwd"));
  EXPECT_FALSE(out("javascript:alert(1)"));
  EXPECT_TRUE(shell.view("in")->spec.on_new_window("https://example.org/c"));
  EXPECT_EQ(shell.opened_uris, (std::vector<std::string>{"https://example.org/a", "http://example.org/b"}));
  EXPECT_EQ(log.count("refused to hand a non-web address"), 2u);
  EXPECT_EQ(log.count("click-through handed to the browser"), 2u);
}

}  // namespace webview_embed_test
