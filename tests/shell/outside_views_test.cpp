// Outside pages in the real shell under a display: a child page over the main page, hidden and shown
// again without a reload; profiles with cookies of their own that outlive the shell; the start
// script in the top frame only; no page bridge for outside pages; the game window's close; and the
// viewer page scripts on loopback fixture pages.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/context/embedded_ui.hpp"
#include "app/context/outside_addresses.hpp"
#include "app/state.hpp"
#include "app/twitch/twitch_embed.hpp"
#include "app/twitch/twitch_link.hpp"
#include "app/twitch/twitch_page_scripts.hpp"
#include "app/twitch/webview_embed.hpp"
#include "shell/desktop_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/pump_until.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;
namespace ctx = tovik_sf_lib::context;
namespace dispatch = tovik_sf_lib::dispatch;
namespace embed = tovik_sf_lib::webview_embed;

constexpr const char* kCounterPage = R"html(<!doctype html><html><body>
<p id="t"></p><iframe src="/frame"></iframe>
<script>window.loadedAt = Math.random(); document.getElementById("t").textContent = "x";</script>
</body></html>)html";

constexpr const char* kFramePage = R"html(<!doctype html><html><body>frame</body></html>)html";

class OutsideViewsTest : public ::testing::Test {
 protected:
  OutsideViewsTest()
      : context_(ctx::generate_context(ctx::embedded_file_store())),
        dispatcher_(dispatch::builtin_commands(), 2,
                    dispatch::CommandContext{.shell = nullptr,
                                             .state = &state_,
                                             .app_context = &context_,
                                             .outbound = nullptr,
                                             .command = {}}) {
    server_.on("GET", "/page", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(kCounterPage, "text/html");
    });
    server_.on("GET", "/frame",
               [](const httplib::Request&, httplib::Response& r) { r.set_content(kFramePage, "text/html"); });
    server_.on("GET", "/fixture.*", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(fixture_, "text/html");
    });
  }
  ~OutsideViewsTest() override { dispatcher_.shutdown(); }

  std::unique_ptr<DesktopShell> make_shell() {
    auto shell = std::make_unique<DesktopShell>(
        context_, dispatcher_,
        ShellOptions{.data_dir = data_.path(), .quit_on_close = false, .arguments = {}});
    bool ready = false;
    shell->set_observer({.on_ready = [&ready] { ready = true; }, .on_reply = {}, .on_event_delivered = {}});
    shell->open_main_window();
    EXPECT_TRUE(pump_until([&] { return ready; })) << "the main page never reported ready";
    shell->set_observer({});
    return shell;
  }

  std::string url(const char* path) const { return server_.base_url() + path; }

  // The script's completion value as JSON text. A script that throws never answers; its answer
  // slot outlives this call so a late answer lands nowhere harmful.
  std::optional<std::string> eval(DesktopShell& shell, const std::string& label, const std::string& script) {
    auto answer = std::make_shared<std::optional<std::string>>();
    if (!shell.eval_view_json(label, script, [answer](std::string json) { *answer = std::move(json); }))
      return {};
    pump_until([&] { return answer->has_value(); }, 20s);
    return *answer;
  }

  // Waits until the page's own document has loaded: the blank document a new view starts with is
  // "complete" too, before the first load has even committed.
  bool loaded(DesktopShell& shell, const std::string& label) {
    return pump_until(
        [&] { return eval(shell, label, "location.protocol + document.readyState") == "\"http:complete\""; });
  }

  tovik_sf_test::TempDataFolder data_folder_;
  tovik_sf_test::TempDir data_;
  ctx::AppContext context_;
  tovik_sf_lib::AppState state_;
  dispatch::Dispatcher dispatcher_;
  tovik_sf_test::LoopbackServer server_;
  std::string fixture_;
};

TEST_F(OutsideViewsTest, AChildGoesToTheTrayAndBackWithoutReloadingAndReachesNothingOfOurs) {
  auto shell = make_shell();
  embed::EmbedOptions options;
  options.init_script = "window.__started = (window.__started || 0) + 1;";
  ASSERT_TRUE(*embed::embed(*shell, "child", url("/page"), {10, 10, 300, 200}, options));
  ASSERT_TRUE(loaded(*shell, "child"));
  const auto first = eval(*shell, "child", "window.loadedAt");
  ASSERT_TRUE(first);

  embed::hide_all(*shell);
  EXPECT_FALSE(embed::is_open("child"));
  EXPECT_FALSE(*embed::embed(*shell, "child", url("/page"), {20, 20, 300, 200}, {}));
  EXPECT_TRUE(embed::is_open("child"));
  EXPECT_EQ(eval(*shell, "child", "window.loadedAt"), first);

  // The start script ran once, in the top frame and not in the sub-frame.
  EXPECT_EQ(eval(*shell, "child", "window.__started"), "1");
  ASSERT_TRUE(pump_until([&] {
    return eval(*shell, "child", "document.querySelector('iframe').contentDocument.readyState") ==
           "\"complete\"";
  }));
  EXPECT_EQ(eval(*shell, "child", "String(document.querySelector('iframe').contentWindow.__started)"),
            "\"undefined\"");
  // No page bridge in an outside page.
  EXPECT_EQ(eval(*shell, "child",
                 "typeof (window.webkit && window.webkit.messageHandlers && "
                 "window.webkit.messageHandlers.tovik)"),
            "\"undefined\"");
  EXPECT_TRUE(embed::close(*shell, "child").has_value());
  EXPECT_FALSE(shell->has_child_view("child"));
}

// A child lies on its rectangle and no further, however large its page is (the floating Twitch
// viewer's page once filled the window to its edges), follows a move and a resize, and is cut by
// the window's edges.
TEST_F(OutsideViewsTest, AChildKeepsToItsRectangle) {
  fixture_ =
      "<!doctype html><html><body style='margin:0'><div style='width:3000px;height:3000px'></div>"
      "</body></html>";
  auto shell = make_shell();
  ASSERT_TRUE(*embed::embed(*shell, "child", url("/fixture.html"), {600, 400, 334, 189}, {}));
  ASSERT_TRUE(loaded(*shell, "child"));
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(shell->main_view()));
  ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
  const auto child_rect = [&] {
    struct Found {
      GtkWidget* main;
      std::optional<GdkRectangle> rect;
    } found{GTK_WIDGET(shell->main_view()), std::nullopt};
    gtk_container_foreach(
        GTK_CONTAINER(overlay),
        [](GtkWidget* widget, gpointer data) {
          auto* f = static_cast<Found*>(data);
          if (widget == f->main) return;
          // Where it lies in the overlay (each child of an overlay has a window of its own).
          GtkAllocation a;
          gtk_widget_get_allocation(widget, &a);
          int x = 0, y = 0;
          gtk_widget_translate_coordinates(widget, gtk_widget_get_parent(widget), 0, 0, &x, &y);
          f->rect = GdkRectangle{x, y, a.width, a.height};
        },
        &found);
    return found.rect;
  };
  const auto lies_on = [&](int x, int y, int width, int height) {
    return pump_until([&] {
      const auto rect = child_rect();
      return rect && rect->x == x && rect->y == y && rect->width == width && rect->height == height;
    });
  };
  const auto described = [&] {
    const auto rect = child_rect();
    return rect ? fmt::format("{},{} {}x{}", rect->x, rect->y, rect->width, rect->height)
                : std::string("none");
  };
  EXPECT_TRUE(lies_on(600, 400, 334, 189)) << described();
  EXPECT_EQ(eval(*shell, "child", "[innerWidth, innerHeight].join('x')"), "\"334x189\"");

  ASSERT_TRUE(shell->move_child_view("child", 40, 30).has_value());
  EXPECT_TRUE(lies_on(40, 30, 334, 189)) << described();
  ASSERT_TRUE(shell->resize_child_view("child", 500, 300).has_value());
  EXPECT_TRUE(lies_on(40, 30, 500, 300)) << described();

  // A rectangle running past the window's edges gives the child only its part inside the window
  // (one that ran past the foot was drawn away from its rectangle), and that part follows the
  // window's size.
  GtkAllocation room;
  gtk_widget_get_allocation(overlay, &room);
  ASSERT_TRUE(shell->move_child_view("child", room.width - 200, room.height - 100).has_value());
  EXPECT_TRUE(lies_on(room.width - 200, room.height - 100, 200, 100)) << described();
  GtkWidget* window = gtk_widget_get_toplevel(overlay);
  gtk_window_resize(GTK_WINDOW(window), room.width - 50, room.height - 40);
  EXPECT_TRUE(lies_on(room.width - 200, room.height - 100, 150, 60)) << described();
  EXPECT_TRUE(embed::close(*shell, "child").has_value());
}

TEST_F(OutsideViewsTest, ProfilesKeepTheirOwnCookies) {
  const auto zero = data_.path() / "webviews" / "twitch-0";
  const auto one = data_.path() / "webviews" / "twitch-1";
  auto shell = make_shell();
  embed::EmbedOptions first;
  first.data_directory = zero;
  embed::EmbedOptions second;
  second.data_directory = one;
  ASSERT_TRUE(*embed::embed(*shell, "twitch-multi-0", url("/page"), {0, 0, 200, 200}, first));
  ASSERT_TRUE(*embed::embed(*shell, "twitch-multi-1", url("/page"), {200, 0, 200, 200}, second));
  ASSERT_TRUE(loaded(*shell, "twitch-multi-0"));
  ASSERT_TRUE(loaded(*shell, "twitch-multi-1"));
  EXPECT_EQ(eval(*shell, "twitch-multi-0", "document.cookie = 'login=zero; max-age=86400'; document.cookie"),
            "\"login=zero\"");
  EXPECT_EQ(eval(*shell, "twitch-multi-1", "document.cookie"), "\"\"");
  EXPECT_EQ(std::filesystem::status(zero).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(zero / "data" / "cookies.sqlite"); }));
}

TEST_F(OutsideViewsTest, AProfilesCookieOutlivesItsShell) {
  const auto zero = data_.path() / "webviews" / "twitch-0";
  {
    auto shell = make_shell();
    embed::EmbedOptions first;
    first.data_directory = zero;
    ASSERT_TRUE(*embed::embed(*shell, "twitch-multi-0", url("/page"), {0, 0, 200, 200}, first));
    ASSERT_TRUE(loaded(*shell, "twitch-multi-0"));
    // The page reads the cookie back from the network process, which writes it to the file.
    EXPECT_EQ(
        eval(*shell, "twitch-multi-0", "document.cookie = 'login=zero; max-age=86400'; document.cookie"),
        "\"login=zero\"");
  }
  embed::forget_for_testing();
  auto shell = make_shell();
  embed::EmbedOptions again;
  again.data_directory = zero;
  ASSERT_TRUE(*embed::embed(*shell, "twitch-multi-0", url("/page"), {0, 0, 200, 200}, again));
  ASSERT_TRUE(loaded(*shell, "twitch-multi-0"));
  EXPECT_EQ(eval(*shell, "twitch-multi-0", "document.cookie"), "\"login=zero\"");
}

TEST_F(OutsideViewsTest, ClosingTheGameWindowRunsTheRestart) {
  auto shell = make_shell();
  {
    std::unique_lock lock(state_.sessions->lock);
    state_.sessions->list.slots.push_back(nullptr);
    state_.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"http://localhost/", "Anna", ""});
  }
  auto addresses = ctx::outside_addresses();
  addresses.game_site = url("/page");
  ctx::override_outside_addresses(addresses);
  tovik_sf_test::LogCapture log({"tovik_sf_lib::account_handover"});
  ASSERT_TRUE(tovik_sf_lib::twitch_link::open(*shell, state_, 0).has_value());
  ASSERT_TRUE(shell->has_window("twitch-link"));
  GtkWindow* game = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(it->data));
    if (title != nullptr && std::string(title) == "Tovik SF: Shakes & Fidget") game = GTK_WINDOW(it->data);
  }
  g_list_free(windows);
  ASSERT_NE(game, nullptr);
  gtk_window_close(game);  // as the window manager's close button
  EXPECT_TRUE(pump_until([&] {
    return log.contains("Handover: the window was closed; the bot was not running, leaving it alone");
  }));
  EXPECT_FALSE(shell->has_window("twitch-link"));
}

// Clicks set window.clicked to the element's id.
constexpr const char* kViewerFixture = R"html(<!doctype html><html><body>
<div id="box" role="button" style="padding:4px" onclick="window.clicked = window.clicked || 'box'">
  <button id="accept" onclick="window.clicked = 'accept'; event.stopPropagation()" >
                                       Accept</button> We use cookies; press accept to go on watching the stream.
</div>
<button id="long" onclick="window.clicked = 'long'">LONGTEXT</button>
<button id="hidden" style="display:none" onclick="window.clicked = 'hidden'">Start watching</button>
<button id="gate" onclick="window.clicked = 'gate'">Start Watching</button>
</body></html>)html";

TEST_F(OutsideViewsTest, ViewerScriptsInARealPage) {
  auto shell = make_shell();
  const std::string long_text = "accept " + std::string(74, 'x');  // 81 characters
  fixture_ = kViewerFixture;
  fixture_.replace(fixture_.find("LONGTEXT"), 8, long_text);
  embed::EmbedOptions options;
  options.init_script = std::string(tovik_sf_lib::twitch_page_scripts::twitch_viewer_script);
  const std::string path = "/fixture/" + std::string(80, 'q');
  auto addresses = ctx::outside_addresses();
  addresses.twitch_site = url("/fixture/out");
  ctx::override_outside_addresses(addresses);
  ASSERT_TRUE(*embed::embed(*shell, "viewer", url(path.c_str()), {0, 0, 400, 400}, options));
  ASSERT_TRUE(loaded(*shell, "viewer"));

  // The shortest matching control wins over its box; consent comes before the gate.
  EXPECT_EQ(eval(*shell, "viewer", "window.clicked = null; __tovikTwitchStep()"),
            "\"answered the consent notice\"");
  EXPECT_EQ(eval(*shell, "viewer", "window.clicked"), "\"accept\"");
  // Without the consent controls the visible gate is next; hidden and overlong controls never are.
  EXPECT_TRUE(eval(*shell, "viewer", "document.getElementById('box').remove(); window.clicked = null; 1"));
  EXPECT_EQ(eval(*shell, "viewer", "__tovikTwitchStep()"), "\"answered the mature-content gate\"");
  EXPECT_EQ(eval(*shell, "viewer", "window.clicked"), "\"gate\"");
  EXPECT_TRUE(eval(*shell, "viewer", "document.getElementById('gate').remove(); window.clicked = null; 1"));
  EXPECT_EQ(eval(*shell, "viewer", "__tovikTwitchStep()"), "\"not playing\"");
  EXPECT_EQ(eval(*shell, "viewer", "window.clicked"), "null");

  const auto state = eval(*shell, "viewer", std::string(tovik_sf_lib::twitch_page_scripts::kStateCall));
  ASSERT_TRUE(state);
  const auto value = nlohmann::json::parse(nlohmann::json::parse(*state).get<std::string>());
  EXPECT_EQ(value["url"], path.substr(0, 60));
  EXPECT_EQ(value["action"], "answered the mature-content gate");
  EXPECT_EQ(value["playing"], false);

  // Cookies are read with white space around "=", and the sign-out writes 36 of them.
  EXPECT_EQ(eval(*shell, "viewer",
                 "Object.defineProperty(document, 'cookie', {configurable: true, get: () => 'a=1;  login = "
                 "anna%20b ;x=2', set: (v) => { window.writes = (window.writes || 0) + 1; }}); " +
                     std::string(tovik_sf_lib::twitch_page_scripts::twitch_login_cookie_script)),
            "\"{\\\"login\\\":\\\"anna b \\\"}\"");
  EXPECT_EQ(eval(*shell, "viewer", tovik_sf_lib::twitch_embed::twitch_logout_script() + ";\nwindow.writes"),
            "36");
}

}  // namespace
}  // namespace tovik_sf_shell
