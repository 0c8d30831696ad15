// The real main window under a display: the page loads from the embedded store, reports ready over
// the bridge, asks the shell's version and shows the answer; calls from the page are checked and
// answered exactly once even when the page reloads or the window closes before a worker answers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "app/context/embedded_ui.hpp"
#include "app/state.hpp"
#include "shell/desktop_shell.hpp"
#include "tests/support/process_tree.hpp"
#include "tests/support/pump_until.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;
namespace ctx = tovik_sf_lib::context;
namespace dispatch = tovik_sf_lib::dispatch;

// Runs `body` as an async function in the page and answers its result as JSON text.
std::optional<std::string> run_in_page(WebKitWebView* view, const char* body) {
  struct Result {
    bool done = false;
    std::optional<std::string> json;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value != nullptr) {
          char* json = jsc_value_to_json(value, 0);
          out->json = json != nullptr ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        if (error != nullptr) g_error_free(error);
        out->done = true;
      },
      &result);
  if (!pump_until([&] { return result.done; })) return std::nullopt;
  return result.json;
}

// A page call of `command` whose outcome comes back as {"ok": value} or {"error": text}.
std::string call_script(const std::string& command) {
  return "try { return {ok: await window.webkit.messageHandlers.tovik.postMessage({cmd: '" + command +
         "', args: {}})}; } catch (e) { return {error: e instanceof Error ? e.message : String(e)}; }";
}

// A page call of `command` with `args` (a script object literal), outcome as in call_script.
std::string call_with_args(const std::string& command, const std::string& args) {
  return "try { return {ok: await window.webkit.messageHandlers.tovik.postMessage({cmd: '" + command +
         "', args: " + args +
         "})}; } catch (e) { return {error: e instanceof Error ? e.message : String(e)}; }";
}

// An async command that holds its worker until the test lets it go.
struct Latch {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> entered = 0;
  std::atomic<int> left = 0;
} latch;

dispatch::CommandResult held_command(dispatch::CommandContext&, const nlohmann::json&) {
  ++latch.entered;
  std::unique_lock lock(latch.mutex);
  latch.cv.wait(lock, [] { return latch.open; });
  ++latch.left;
  return nlohmann::json("late");
}

// A view's text as the game-state commands reply it: keys in the writer's order (not sorted), a
// U+FFFD from a bad name.
constexpr std::string_view kShellPrewritten =
    "{\"zeta\":1,\"alpha\":\"a\xEF\xBF\xBD\",\"mid\":{\"b\":[true,null],\"a\":\"x\"},"
    "\"equipment\":{\"Hat\":1,\"BreastPlate\":2,\"Gloves\":3,\"FootWear\":4,\"Amulet\":5,\"Belt\":6,"
    "\"Ring\":7,\"Talisman\":8,\"Weapon\":9,\"Shield\":10}}";

dispatch::CommandResult prewritten_command(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyValue::prewritten(std::string(kShellPrewritten));
}

void open_latch() {
  {
    std::lock_guard lock(latch.mutex);
    latch.open = true;
  }
  latch.cv.notify_all();
}

class ShellWindowTest : public ::testing::Test {
 protected:
  ShellWindowTest()
      : context_(ctx::generate_context(ctx::embedded_file_store())),
        dispatcher_(commands(), 2,
                    dispatch::CommandContext{.shell = nullptr,
                                             .state = &state_,
                                             .app_context = &context_,
                                             .outbound = &outbound_,
                                             .command = {}}),
        // A second end of the page's web process within the hour asks the user.
        shell_(context_, dispatcher_,
               {.data_dir = data_.path(),
                .quit_on_close = false,
                .arguments = {},
                .page_recovery = {.ends = 2, .within = std::chrono::hours(1)}}) {
    latch.open = false;
    latch.entered = 0;
    latch.left = 0;
    shell_.set_observer(
        {.on_ready = [this] { ++ready_count_; },
         .on_reply =
             [this](std::string_view name, const dispatch::CommandReply& reply) {
               if (name == "plugin:app|version") {
                 version_ = reply;
                 ++version_replies_;
               }
               ++replies_;
               reply_names_.emplace_back(name);
               if (std::this_thread::get_id() != main_thread_) ++off_main_thread_;
             },
         .on_event_delivered = [this](std::string_view event) { delivered_.emplace_back(event); }});
  }

  ~ShellWindowTest() override {
    open_latch();
    dispatcher_.shutdown();
    EXPECT_EQ(off_main_thread_, 0) << "a reply reached the page from a worker thread";
  }

  static std::vector<dispatch::CommandEntry> commands() {
    auto table = dispatch::builtin_commands();
    table.push_back({"held_command", dispatch::CommandKind::async, &held_command});
    table.push_back({"prewritten_command", dispatch::CommandKind::sync, &prewritten_command});
    return table;
  }

  void open_and_wait_ready() {
    const int before = ready_count_;
    shell_.open_main_window();
    ASSERT_TRUE(pump_until([&] { return ready_count_ > before; })) << "the page never reported ready";
  }

  // Joins the workers, so every reply they posted is queued, then runs the queue up to a marker.
  void let_workers_finish() {
    dispatcher_.shutdown();
    bool flushed = false;
    shell_.poster()->post([&] { flushed = true; });
    ASSERT_TRUE(pump_until([&] { return flushed; }));
  }

  // The test build's stand-in for the desktop's launcher: it records its argument count and first
  // argument, one line per start, in the file answered.
  std::filesystem::path use_recording_launcher() {
    const auto record = data_.path() / "opened.txt";
    const auto launcher = data_.path() / "launcher.sh";
    {
      std::ofstream script(launcher);
      script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record.string() << "'\n";
    }
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    setenv("TSF_TEST_URI_LAUNCHER", launcher.c_str(), 1);
    return record;
  }

  std::string wait_for_launch(const std::filesystem::path& record) {
    std::string opened;
    EXPECT_TRUE(pump_until([&] {
      std::ifstream in(record);
      opened.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return !opened.empty();
    })) << "the launcher never started";
    return opened;
  }

  // The page's own calls read and write the data folder: never the user's.
  tovik_sf_test::TempDataFolder data_folder_;
  tovik_sf_test::TempDir data_;
  ctx::AppContext context_;
  tovik_sf_lib::AppState state_;
  const dispatch::Outbound outbound_;
  dispatch::Dispatcher dispatcher_;
  DesktopShell shell_;
  int ready_count_ = 0;
  int replies_ = 0;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  int off_main_thread_ = 0;
  std::optional<dispatch::CommandReply> version_;
  int version_replies_ = 0;
  std::vector<std::string> delivered_;
  std::vector<std::string> reply_names_;
};

void write_snapshot(WebKitWebView* view, const std::string& path) {
  struct Result {
    bool done = false;
    bool written = false;
    std::string path;
  } result{false, false, path};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (surface != nullptr) {
          out->written = cairo_surface_write_to_png(surface, out->path.c_str()) == CAIRO_STATUS_SUCCESS;
          cairo_surface_destroy(surface);
        }
        if (error != nullptr) g_error_free(error);
        out->done = true;
      },
      &result);
  ASSERT_TRUE(pump_until([&] { return result.done; }));
  EXPECT_TRUE(result.written) << path;
}

// The web processes below this one (the main view's); a reaped or zombie process has no command line.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  for (const pid_t pid : tovik_sf_test::processes_below(::getpid())) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string program;
    std::getline(in, program, '\0');
    if (std::filesystem::path(program).filename() == "WebKitWebProcess") found.push_back(pid);
  }
  return found;
}

// Kills the main view's web process as the system would; false when there is none.
bool kill_web_process() {
  const auto pids = web_processes();
  for (const pid_t pid : pids)
    ::kill(pid, SIGKILL);
  return !pids.empty();
}

// The shell's question about a page that keeps ending, while it is shown.
GtkDialog* recovery_question() {
  GtkDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next)
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_DIALOG(it->data);
  g_list_free(toplevels);
  return found;
}

// Every toast the page shows from its next load on, recorded as it appears: a toast passes after a
// few seconds, which a loaded machine may take to look.
constexpr const char* kToastRecorder = R"js(window.__seenToasts = [];
new MutationObserver(() => {
  for (const toast of document.querySelectorAll('.toast'))
    if (!window.__seenToasts.includes(toast.textContent)) window.__seenToasts.push(toast.textContent);
}).observe(document, {subtree: true, childList: true, characterData: true});)js";

TEST_F(ShellWindowTest, APageWhoseWebProcessEndsComesBackWithANoticeAndKeepsEndingAsksTheUser) {
  open_and_wait_ready();
  WebKitUserScript* recorder =
      webkit_user_script_new(kToastRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell_.main_view()),
                                         recorder);
  webkit_user_script_unref(recorder);

  // The page keeps its place in its address's fragment.
  ASSERT_TRUE(run_in_page(shell_.main_view(), "history.replaceState(null, '', '#page=settings'); return 1;"));
  ASSERT_TRUE(pump_until([&] {
    return std::string_view(webkit_web_view_get_uri(shell_.main_view())).ends_with("#page=settings");
  }));

  // Killed: the page loads again at the address that was open, reports ready over the bridge and
  // tells the user once.
  const int before = ready_count_;
  ASSERT_TRUE(kill_web_process()) << "no web process below the test";
  ASSERT_TRUE(pump_until([&] { return ready_count_ > before; })) << "the page never came back";
  EXPECT_TRUE(shell_.page_ready());
  EXPECT_EQ(run_in_page(shell_.main_view(), "return location.href;"),
            "\"tovik://app/index.html#page=settings\"");
  const char* notices =
      "return window.__seenToasts.filter((t) => t.includes('stopped and was loaded again')).length;";
  ASSERT_TRUE(pump_until([&] { return run_in_page(shell_.main_view(), notices) == "1"; }))
      << run_in_page(shell_.main_view(), "return window.__seenToasts;").value_or("no answer");
  // The page works as before.
  EXPECT_EQ(run_in_page(shell_.main_view(), call_script("plugin:app|version").c_str()), R"({"ok":"2.29.1"})");

  // Ended again within the limit's time: no reload, the user is asked.
  const int after_first = ready_count_;
  ASSERT_TRUE(kill_web_process());
  ASSERT_TRUE(pump_until([&] { return recovery_question() != nullptr; })) << "the user was never asked";
  EXPECT_FALSE(shell_.page_ready());
  EXPECT_FALSE(webkit_web_view_is_loading(shell_.main_view()));
  EXPECT_EQ(ready_count_, after_first);

  // The user's reload brings the page back.
  GtkWidget* reload = gtk_dialog_get_widget_for_response(recovery_question(), GTK_RESPONSE_ACCEPT);
  ASSERT_NE(reload, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(reload)), "_Reload");
  gtk_button_clicked(GTK_BUTTON(reload));
  ASSERT_TRUE(pump_until([&] { return ready_count_ > after_first; })) << "the page never came back";
  EXPECT_EQ(recovery_question(), nullptr);
  EXPECT_EQ(run_in_page(shell_.main_view(), call_script("plugin:app|version").c_str()), R"({"ok":"2.29.1"})");

  // The count started afresh with the user's choice: one end loads the page again, the next asks.
  const int after_choice = ready_count_;
  ASSERT_TRUE(kill_web_process());
  ASSERT_TRUE(pump_until([&] { return ready_count_ > after_choice; })) << "the page never came back";
  ASSERT_TRUE(kill_web_process());
  ASSERT_TRUE(pump_until([&] { return recovery_question() != nullptr; })) << "the user was never asked";

  // Quit ends the main loop, as the tray's Quit does, so the program's orderly stop runs.
  GtkWidget* quit = gtk_dialog_get_widget_for_response(recovery_question(), GTK_RESPONSE_CLOSE);
  ASSERT_NE(quit, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(quit)), "_Quit");
  g_idle_add_once([](gpointer button) { gtk_button_clicked(GTK_BUTTON(button)); }, quit);
  // Only a guard against a hang: the loop normally ends at the press.
  bool hung = false;
  const guint guard = g_timeout_add_once(
      static_cast<guint>(std::chrono::milliseconds(kPumpGuard).count()),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
      },
      &hung);
  gtk_main();
  EXPECT_FALSE(hung) << "Quit did not end the main loop";
  if (!hung) g_source_remove(guard);
  EXPECT_EQ(recovery_question(), nullptr);
}

TEST_F(ShellWindowTest, PageLoadsReportsReadyAndShowsTheVersion) {
  // Sent before the page exists: it waits until the page reported ready.
  shell_.emit_event("tovik://hello", {{"n", 1}});
  open_and_wait_ready();
  EXPECT_TRUE(shell_.page_ready());

  ASSERT_TRUE(pump_until([&] { return version_.has_value(); })) << "the version was never asked";
  EXPECT_FALSE(version_->failed);
  EXPECT_EQ(version_->value.json(), "2.29.1");
  ASSERT_TRUE(pump_until([&] { return !delivered_.empty(); }));
  EXPECT_EQ(delivered_, std::vector<std::string>{"tovik://hello"});

  // The page shows what the bridge answered.
  std::optional<std::string> shown;
  ASSERT_TRUE(pump_until([&] {
    shown =
        run_in_page(shell_.main_view(), "return document.querySelector('.version')?.dataset.version ?? '';");
    return shown == "\"2.29.1\"";
  })) << shown.value_or("no answer");
  EXPECT_EQ(run_in_page(shell_.main_view(), "return document.querySelector('.product').textContent;"),
            "\"Tovik SF\"");
  EXPECT_EQ(run_in_page(shell_.main_view(), "return location.href;"), "\"tovik://app/index.html\"");

  // The style sheet came with its media type: the page's own colours apply.
  EXPECT_EQ(
      run_in_page(shell_.main_view(), "return getComputedStyle(document.querySelector('.product')).color;"),
      "\"rgb(228, 71, 60)\"");
  // The policy came with the page: a script written into the page does not run.
  EXPECT_EQ(
      run_in_page(shell_.main_view(),
                  "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true';"
                  "document.body.appendChild(s); return window.__inlineRan === true;"),
      "false");
  write_snapshot(shell_.main_view(), std::string(TSF_BINARY_DIR) + "/shell-window.png");
}

TEST_F(ShellWindowTest, CallsFromThePageAreCheckedAndAnswered) {
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  EXPECT_EQ(run_in_page(view, call_script("get_app_version").c_str()), R"({"ok":"2.29.1"})");
  EXPECT_EQ(run_in_page(view, call_script("plugin:app|version").c_str()), R"({"ok":"2.29.1"})");
  EXPECT_EQ(run_in_page(view, call_script("plugin:window|maximize").c_str()),
            R"({"error":"Command plugin:window|maximize not allowed by ACL"})");
  EXPECT_EQ(run_in_page(view, call_script("plugin:window|is_maximized").c_str()), R"({"ok":false})");
  EXPECT_EQ(run_in_page(view, call_script("no_such_command").c_str()),
            R"({"error":"Command no_such_command not found"})");
}

TEST_F(ShellWindowTest, APrewrittenReplyReachesThePageAsWritten) {
  open_and_wait_ready();
  const auto stringified =
      run_in_page(shell_.main_view(),
                  "return JSON.stringify(await window.webkit.messageHandlers.tovik.postMessage({cmd: "
                  "'prewritten_command', "
                  "args: {}}));");
  ASSERT_TRUE(stringified.has_value());
  // The page sees the text as the program wrote it: every value, the U+FFFD and the members'
  // order (the lists on the page follow it).
  const auto seen = nlohmann::json::parse(*stringified).get<std::string>();
  EXPECT_EQ(seen, kShellPrewritten);
}

TEST_F(ShellWindowTest, NavigationStaysWithinOurScheme) {
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  // A page route is answered with the page itself, which loads and reports ready again.
  webkit_web_view_load_uri(view, "tovik://app/settings/");
  ASSERT_TRUE(pump_until([&] { return ready_count_ >= 2; }));
  EXPECT_EQ(run_in_page(view, "return location.href;"), "\"tovik://app/settings/\"");
  // The page cannot leave for an outside address: it stays where it is.
  EXPECT_EQ(run_in_page(view, "location.href = 'http://127.0.0.1:9/'; return 1;"), "1");
  EXPECT_EQ(run_in_page(view, call_script("get_app_version").c_str()), R"({"ok":"2.29.1"})");
  EXPECT_EQ(run_in_page(view, "return location.href;"), "\"tovik://app/settings/\"");
  EXPECT_EQ(ready_count_, 2);
}

TEST_F(ShellWindowTest, AWorkerAnsweringAfterAReloadTouchesNothingAndTheNewPageWorks) {
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  // The page's own version calls at load (the title bar and the update prompt each ask) may reach
  // the shell after ours: let them be answered first. Two may be answered in one turn of the loop.
  ASSERT_TRUE(pump_until([&] { return version_replies_ >= 1; }));
  // Starts a held call and does not wait for it.
  run_in_page(view,
              "window.webkit.messageHandlers.tovik.postMessage({cmd: 'held_command', args: {}}); return 0;");
  ASSERT_TRUE(pump_until([&] { return latch.entered == 1; }));
  EXPECT_TRUE(pump_until([&] { return shell_.pending_calls() == 1u; }));

  // Only the held call is open now: every version call of this page has been answered.
  const std::size_t names_before = reply_names_.size();
  const int versions_before = version_replies_;
  webkit_web_view_reload(view);
  ASSERT_TRUE(pump_until([&] { return ready_count_ >= 2; }));
  // The held call went with the old page. The new page's own version calls are asynchronous and may
  // reach the shell at any point from here on: wait until one has been answered.
  ASSERT_TRUE(pump_until([&] { return version_replies_ > versions_before; }))
      << "the new page's call was not answered";
  EXPECT_TRUE(pump_until([&] { return shell_.pending_calls() == 0u; }));

  // The worker answers now; its reply belongs to a page that is gone and is dropped.
  open_latch();
  let_workers_finish();
  EXPECT_EQ(latch.left, 1);
  // The workers are stopped now: a synchronous command still answers.
  EXPECT_EQ(run_in_page(view, call_script("clear_logs").c_str()), R"({"ok":null})");
  // The new page's own calls and ours were answered; the late one was not.
  const std::vector<std::string> after_reload(
      reply_names_.begin() + static_cast<std::ptrdiff_t>(names_before), reply_names_.end());
  EXPECT_EQ(std::count(after_reload.begin(), after_reload.end(), "held_command"), 0);
  EXPECT_EQ(std::count(after_reload.begin(), after_reload.end(), "clear_logs"), 1);
  EXPECT_TRUE(pump_until([&] { return shell_.pending_calls() == 0u; }));
}

TEST_F(ShellWindowTest, AWorkerAnsweringAfterTheWindowClosedTouchesNothing) {
  open_and_wait_ready();
  // The page's own version calls at load may reach the shell after ours: let them be answered first.
  ASSERT_TRUE(pump_until([&] { return version_replies_ >= 1; }));
  run_in_page(shell_.main_view(),
              "window.webkit.messageHandlers.tovik.postMessage({cmd: 'held_command', args: {}}); return 0;");
  ASSERT_TRUE(pump_until([&] { return latch.entered == 1; }));
  // Only the held call may be open when the window goes, so the count below sees it alone.
  EXPECT_TRUE(pump_until([&] { return shell_.pending_calls() == 1u; }));
  const int replies_before = replies_;

  shell_.close_main_window();
  EXPECT_EQ(shell_.main_view(), nullptr);
  EXPECT_EQ(shell_.pending_calls(), 0u);
  open_latch();
  let_workers_finish();
  EXPECT_EQ(replies_, replies_before);

  // A new window works as before.
  open_and_wait_ready();
  EXPECT_EQ(run_in_page(shell_.main_view(), call_script("clear_logs").c_str()), R"({"ok":null})");
}

TEST_F(ShellWindowTest, EventsThePageEmitsReachOnlyItsListeners) {
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  run_in_page(view,
              "window.__got = []; window.__tovikDeliver = (e, p) => window.__got.push([e, p]); return 0;");
  EXPECT_EQ(run_in_page(view, call_with_args("plugin:event|listen",
                                             "{event: 'ping', target: {kind: 'Any'}, handler: 7}")
                                  .c_str()),
            R"({"ok":1})");
  EXPECT_EQ(run_in_page(
                view, call_with_args("plugin:event|listen",
                                     "{event: 'mark', target: {kind: 'AnyLabel', label: 'main'}, handler: 8}")
                          .c_str()),
            R"({"ok":2})");
  EXPECT_EQ(run_in_page(view, call_with_args("plugin:event|emit", "{event: 'nobody', payload: 1}").c_str()),
            R"({"ok":null})");
  run_in_page(view, call_with_args("plugin:event|emit", "{event: 'ping', payload: {a: 1}}").c_str());
  std::optional<std::string> got;
  ASSERT_TRUE(pump_until([&] {
    got = run_in_page(view, "return window.__got;");
    return got != "[]";
  }));
  EXPECT_EQ(got, R"([["ping","{\"a\":1}"]])");

  // After unlisten the page hears nothing more of it; the marker shows deliveries went on.
  run_in_page(view, call_with_args("plugin:event|unlisten", "{event: 'ping', eventId: 1}").c_str());
  run_in_page(view, call_with_args("plugin:event|emit", "{event: 'ping', payload: 2}").c_str());
  run_in_page(view, call_with_args("plugin:event|emit_to",
                                   "{target: {kind: 'AnyLabel', label: 'main'}, event: 'mark', payload: 3}")
                        .c_str());
  ASSERT_TRUE(pump_until([&] {
    got = run_in_page(view, "return window.__got.length;");
    return got == "2";
  }));
  EXPECT_EQ(run_in_page(view, "return window.__got[1];"), R"(["mark","3"])");
  EXPECT_EQ(
      run_in_page(view, call_with_args("plugin:event|listen", "{target: {kind: 'Any'}, handler: 9}").c_str()),
      R"({"error":"the event name is missing or too long"})");
}

TEST_F(ShellWindowTest, OutsideAddressesAreCheckedAndHandedToTheLauncher) {
#ifndef TSF_TEST_BUILD
  GTEST_SKIP() << "the recording launcher is part of the test build only";
#else
  const auto record = use_recording_launcher();
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  EXPECT_EQ(
      run_in_page(view, call_with_args("plugin:shell|open", "{path: 'https://example.org/a?b=1;c'}").c_str()),
      R"({"ok":null})");
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://example.org"}) {
    EXPECT_EQ(
        run_in_page(view,
                    call_with_args("plugin:shell|open", std::string("{path: '") + refused + "'}").c_str()),
        std::string(R"({"error":"Not allowed to open the address )") + refused + "\"}");
  }
  EXPECT_EQ(
      run_in_page(view,
                  call_with_args("plugin:shell|open", "{path: 'https://example.org', with: 'sh'}").c_str()),
      R"({"error":"opening with a chosen program is not allowed"})");
  const std::string opened = wait_for_launch(record);
  // One argument, exactly the address.
  EXPECT_EQ(opened, "1|https://example.org/a?b=1;c\n");
  unsetenv("TSF_TEST_URI_LAUNCHER");
#endif
}

TEST_F(ShellWindowTest, TheDragRegionsCallsAreAdmittedAndReachTheWindow) {
  open_and_wait_ready();
  WebKitWebView* view = shell_.main_view();
  EXPECT_EQ(run_in_page(view, call_script("plugin:window|start_dragging").c_str()), R"({"ok":null})");
  EXPECT_EQ(run_in_page(view, call_script("plugin:window|internal_toggle_maximize").c_str()),
            R"({"ok":null})");

  // The shell's own script turns presses in a marked region into those calls; a control inside
  // the region and an unmarked element send nothing.
  reply_names_.clear();
  run_in_page(view,
              "const bar = document.createElement('div'); bar.id = 'bar';"
              "bar.setAttribute('data-tovik-drag-region', 'true'); document.body.append(bar);"
              "const btn = document.createElement('button'); btn.id = 'btn'; bar.append(btn);"
              "const press = (id, detail) => document.getElementById(id).dispatchEvent("
              "new MouseEvent('mousedown', {bubbles: true, button: 0, detail}));"
              "press('btn', 1); press('root', 1); press('bar', 1); press('bar', 2); return 0;");
  // The page's own start-up calls may be answered meanwhile: only the drag region's calls count.
  std::vector<std::string> window_calls;
  ASSERT_TRUE(pump_until([&] {
    window_calls.clear();
    std::copy_if(reply_names_.begin(), reply_names_.end(), std::back_inserter(window_calls),
                 [](const std::string& name) {
                   return name == "plugin:window|start_dragging" ||
                          name == "plugin:window|internal_toggle_maximize";
                 });
    return window_calls.size() >= 2;
  }));
  EXPECT_EQ(window_calls, (std::vector<std::string>{"plugin:window|start_dragging",
                                                    "plugin:window|internal_toggle_maximize"}));

  // The page draws the title bar itself, so the window has no system one.
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)))));
  EXPECT_TRUE(pump_until([&] {
    return run_in_page(view,
                       "return document.querySelector('.title-bar [data-tovik-drag-region]') !== null;") ==
           "true";
  }));

  // The title bar's own buttons send the window calls, which the shell admits and runs.
  reply_names_.clear();
  run_in_page(view,
              "for (const label of ['Minimize', 'Maximize'])"
              "  document.querySelector(`.title-buttons button[aria-label='${label}']`).click();"
              "return 0;");
  EXPECT_TRUE(pump_until([&] {
    const auto has = [&](const char* name) {
      return std::find(reply_names_.begin(), reply_names_.end(), name) != reply_names_.end();
    };
    return has("plugin:window|minimize") && has("plugin:window|toggle_maximize");
  })) << "the title bar's buttons sent no window call";
}

TEST_F(ShellWindowTest, OutsideLinksInThePageOpenThroughTheShell) {
#ifndef TSF_TEST_BUILD
  GTEST_SKIP() << "the recording launcher is part of the test build only";
#else
  const auto record = use_recording_launcher();
  open_and_wait_ready();
  run_in_page(shell_.main_view(),
              "const link = (href, target) => { const a = document.createElement('a'); a.href = href;"
              "a.target = target; document.body.append(a); a.click(); };"
              "link('file:///etc/passwd', '_blank'); link('https://example.org/same-tab', '');"
              "link('https://example.org/outside', '_blank'); return 0;");
  const std::string opened = wait_for_launch(record);
  EXPECT_EQ(opened, "1|https://example.org/outside\n");
  unsetenv("TSF_TEST_URI_LAUNCHER");
#endif
}

TEST_F(ShellWindowTest, WindowsWithoutAnIconOfTheirOwnShowTheDefaultOne) {
  open_and_wait_ready();
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  auto* icon = GDK_PIXBUF(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  g_list_free(icons);
}

TEST(ShellProgram, ClosingTheMainWindowEndsTheMainLoop) {
  tovik_sf_test::TempDataFolder data_folder;  // the page's own calls write here, never the user's folder
  tovik_sf_test::TempDir data;
  const ctx::AppContext context = ctx::generate_context(ctx::embedded_file_store());
  tovik_sf_lib::AppState state;
  dispatch::Dispatcher dispatcher(
      1, {.shell = nullptr, .state = &state, .app_context = &context, .outbound = nullptr, .command = {}});
  DesktopShell shell(context, dispatcher, {.data_dir = data.path(), .quit_on_close = true, .arguments = {}});
  // The page closes its own window through the bridge once it is up.
  shell.set_observer(
      {.on_ready =
           [&] {
             webkit_web_view_call_async_javascript_function(
                 shell.main_view(),
                 "window.webkit.messageHandlers.tovik.postMessage({cmd: 'plugin:window|close', args: {}});",
                 -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
           },
       .on_reply = {},
       .on_event_delivered = {}});
  bool timed_out = false;
  const guint guard = g_timeout_add_seconds(
      60,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  shell.open_main_window();
  shell.run();
  EXPECT_FALSE(timed_out);
  if (!timed_out) g_source_remove(guard);
  EXPECT_EQ(shell.main_view(), nullptr);
}

}  // namespace
}  // namespace tovik_sf_shell
