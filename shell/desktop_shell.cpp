/*
 * Runs the program's GTK main window with a WebKit page in it and connects that page to the
 * program. Assets reach the page through a custom URI scheme; its messages are parsed by a worker,
 * then passed on the main thread to the bridge, which calls back into service_command for what the
 * shell itself answers. Events go the other way through a queue that waits until the page reports
 * ready. A new document, a lost page or a closed window resets this page state through page_gone.
 * DesktopShell is the outer face over Impl, which owns the GTK and WebKit objects; except for the
 * worker's parsing and calls posted through the main queue, the work belongs on the main thread.
 */
#include "shell/desktop_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/context/asset_request.hpp"
#include "app/context/endpoints.hpp"
#include "app/context/permissions.hpp"
#include "app/dispatch/bridge.hpp"
#include "app/dispatch/page_message.hpp"
#include "app/files/paths.hpp"
#include "app/runtime/logging.hpp"
#include "app/runtime/process_start.hpp"
#include "app/update/updater.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "shell/child_views.hpp"
#include "shell/desktop_notice.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/main_queue.hpp"
#include "shell/page_reload.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray_indicator.hpp"

namespace tovik_sf_shell {

namespace ctx = tovik_sf_lib::context;
namespace dispatch = tovik_sf_lib::dispatch;

namespace {

constexpr const char* kLogTarget = "tovik_sf_shell";
// The page's script message handler: window.webkit.messageHandlers.tovik.postMessage(...).
constexpr const char* kBridgeName = "tovik";
// The page's listeners hear of the window's size under this name, payload {width, height}.
constexpr const char* kResizeEvent = "tovik://resize";
// Told to the page once it is ready again after its web process ended and it was loaded anew.
constexpr const char* kPageReloadedEvent = "tovik://page-reloaded";
// Counted in bytes, not characters; a name of exactly 256 bytes still passes.
constexpr std::size_t kMaxEventName = 256;
// The check comes before adding, so with 1024 listeners registered the next listen call fails.
constexpr std::size_t kMaxEventListeners = 1024;
// That is 1,048,576 bytes, measured on the dumped text rather than on the parsed value.
constexpr std::size_t kMaxEventPayload = 1 << 20;  // bytes of JSON text
constexpr std::size_t kMaxOpenAddress = 8192;
// A left press in an element marked data-tovik-drag-region drags the window (a double press
// toggles maximize), unless a control is met first; a click on a link with target "_blank" and
// an outside address opens it outside instead.
// The bridge's replies arrive as JSON text and are parsed here, before any page script runs:
// WebKit's transfer of a structured reply value does not keep the order of an object's members,
// and the program writes them in a fixed order the lists on the page follow.
constexpr const char* kPageHelperScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovik;
  if (handler) {
    // Held from the window: an unreachable handler object is collected and made afresh on the
    // next access, without the wrapper.
    Object.defineProperty(window, "__tovikBridgeHandler", { value: handler });
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) =>
      post(message).then((reply) => (typeof reply === "string" ? JSON.parse(reply) : reply));
  }
  const send = (cmd, args) => {
    const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovik;
    if (bridge) bridge.postMessage({ cmd, args: args || {} }).catch(() => {});
  };
  const controls = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
  const roles = new Set(["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"]);
  const isControl = (el) =>
    controls.has(el.tagName) || el.isContentEditable ||
    (el.hasAttribute("tabindex") && el.getAttribute("tabindex") !== "-1") ||
    roles.has(el.getAttribute("role") || "");
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) return;
    for (let el = e.target; el && el.nodeType === 1; el = el.parentElement) {
      const mark = el.getAttribute("data-tovik-drag-region");
      if (mark === null) {
        if (isControl(el)) return;
        continue;
      }
      const drag = mark === "deep" || ((mark === "" || mark === "true") && el === e.target);
      if (!drag) return;
      e.preventDefault();
      send(e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
      return;
    }
  }, true);
  document.addEventListener("click", (e) => {
    const link = e.target && e.target.closest ? e.target.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const href = link.href || "";
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
    e.preventDefault();
    send("plugin:shell|open", { path: href });
  });
})();)js";
// Body of an async function whose arguments are the event's name and its payload as JSON text. A
// page that has not defined the function ignores the event, yet the call still ends without an
// error and counts as delivered.
constexpr const char* kDeliverScript =
    "if (typeof window.__tovikDeliver === 'function') window.__tovikDeliver(event, payload);";

// Owns one reference to a script message reply and the context its values are made in, so the
// reply can be answered later; both are released on the main thread (the bridge keeps answers
// there). An unanswered reply sends undefined when released.
class PendingReply {
 public:
  // Both references are needed because the answer may come long after the signal handler that
  // received them has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // A failed reply rejects the page's promise with the error text; a success resolves it.
  void answer(const dispatch::CommandReply& reply) {
    if (reply.failed) {
      webkit_script_message_reply_return_error_message(reply_, reply.error_text().c_str());
      return;
    }
    // The text as written; the page's helper script parses it (order of members kept).
    const std::string json = reply.value.dump();
    JSCValue* value = jsc_value_new_string(context_, json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

bool is_local_page(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view address(uri);
  return address.starts_with(fmt::format("{}/", ctx::kPageOrigin));
}

}  // namespace

struct DesktopShell::Impl {
  // The main window's operations over the GTK window (main thread).
  class Window final : public tovik_sf_lib::MainWindow {
   public:
    explicit Window(Impl& impl) : impl_(impl) {}
    std::expected<bool, std::string> is_visible() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      return static_cast<bool>(gtk_widget_get_visible(impl_.window));
    }
    std::expected<bool, std::string> is_minimized() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      GdkWindow* gdk = gtk_widget_get_window(impl_.window);
      // There is no GDK window until the widget is realized; a window never shown so far is not
      // minimized.
      if (gdk == nullptr) return false;
      return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    std::expected<void, std::string> show() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      gtk_widget_show(impl_.window);
      return {};
    }
    std::expected<void, std::string> unminimize() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      gtk_window_deiconify(GTK_WINDOW(impl_.window));
      return {};
    }
    std::expected<void, std::string> set_focus() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      // Presenting does more than focus: it also raises the window and shows it if it was hidden.
      gtk_window_present(GTK_WINDOW(impl_.window));
      return {};
    }
    std::expected<void, std::string> hide() override {
      if (impl_.window == nullptr) return std::unexpected("no main window");
      gtk_widget_hide(impl_.window);
      return {};
    }

   private:
    Impl& impl_;
  };

  // Handed to C callbacks that may fire after the shell is gone (WebKit's async replies, the
  // scheme handler of a web context that outlives us): they check `alive` first.
  struct Guard {
    std::weak_ptr<void> alive;
    Impl* impl;
    // A check, not a lock: the pointer holds nothing alive. It can be relied on only because the
    // callbacks and the shell's destruction share the main thread.
    Impl* get() const { return alive.expired() ? nullptr : impl; }
  };
  // One is allocated for each event sent to the page and freed in on_event_delivered, which also
  // needs the name for the log and the observer.
  struct EventCall {
    Guard guard;
    std::string event;
  };

  Impl(const ctx::AppContext& c, dispatch::Dispatcher& d, ShellOptions o)
      : context(c), dispatcher(d), options(std::move(o)), queue(MainThreadQueue::create()) {
    // The bridge calls back into service_command for the commands this shell answers itself, so it
    // must not outlive Impl.
    bridge = std::make_unique<dispatch::Bridge>(
        dispatcher, context.permissions, queue,
        [this](std::string_view key, const nlohmann::json& args) { return service_command(key, args); });
    message_reader = std::make_unique<dispatch::PageMessageReader>(queue);
  }

  // The order matters. The queue is closed first, before anything that posted work could use goes
  // away. The window must be destroyed while the bridge still exists, because its destroy signal
  // runs page_gone, which calls the bridge. Replies still being read are released unanswered.
  ~Impl() {
    queue->close();
    message_reader.reset();
    being_read.clear();
    destroy_window();
    bridge.reset();
    if (content_manager != nullptr) g_object_unref(content_manager);
    if (web_context != nullptr) g_object_unref(web_context);
  }

  Guard guard() { return Guard{alive, this}; }

  // Prepares everything the view needs before it exists: private folders, the page's scheme and
  // the script message handler. It is run once by the shell's constructor, and the result serves a
  // window that is closed and opened again.
  void create_web_context() {
    // Owner-only before WebKit puts anything there; folders an older start made wider are narrowed.
    const auto webview = options.data_dir / "webview";
    const std::string data_dir = (webview / "data").string();
    const auto old_cache = webview / "cache";
    // With no cache folder given the cache stays at webview/cache under the data folder; with one
    // given it moves to a webview folder inside that.
    const std::string cache_dir =
        (options.cache_dir.empty() ? old_cache : options.cache_dir / "webview").string();
    // Only when the cache lives elsewhere; otherwise this would delete the cache about to be used.
    if (!options.cache_dir.empty()) {
      // An older start kept the cache beside the settings; it is only a cache.
      std::error_code ignored;
      std::filesystem::remove_all(old_cache, ignored);
    }
    // The parent comes first in the list, so it is already narrow when the folders below it are
    // made.
    for (const auto& folder : {webview.string(), data_dir, cache_dir}) {
      tovik_sf_lib::files::make_private_dirs(folder);
      ::chmod(folder.c_str(), 0700);
    }
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(data_manager);
    // The web context keeps its own reference to the data manager.
    g_object_unref(data_manager);

    // Registered before any load: the page's own origin.
    const std::string scheme(ctx::kPageScheme);
    // The heap copy of the guard belongs to the web context, which frees it through the last
    // argument. A context that outlives Impl therefore still finds a valid guard, one that reports
    // the shell as gone.
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &Impl::on_scheme_request,
                                           new Guard(guard()),
                                           [](gpointer data) { delete static_cast<Guard*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Custom schemes have neither property by default. The first gives the page a secure context
    // as https would; the second lets WebKit apply CORS rules to requests for the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    content_manager = webkit_user_content_manager_new();
    // Connected before the handler's name is registered, so no message can arrive without a
    // receiver. The signal detail after the two colons must be the same name as the registered
    // one.
    g_signal_connect(content_manager,
                     fmt::format("script-message-with-reply-received::{}", kBridgeName).c_str(),
                     G_CALLBACK(&Impl::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kBridgeName,
                                                                           nullptr);
    add_page_scripts();
#ifdef TSF_TEST_BUILD
    allow_automation();
#endif
  }

#ifdef TSF_TEST_BUILD
  // The window tests drive the real window through WebKitWebDriver, which starts the program with
  // "--automation": the session is handed the main view instead of a new one.
  bool automation_requested() const {
    // Looks for the exact argument; a longer one that merely begins with it does not count.
    return std::find(options.arguments.begin(), options.arguments.end(), "--automation") !=
           options.arguments.end();
  }

  void allow_automation() {
    if (!automation_requested()) return;
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    // Two signals lead to the view: the context announces the session, and the session then asks
    // for a view to drive.
    g_signal_connect(web_context, "automation-started", G_CALLBACK(&Impl::on_automation_started), this);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Impl::on_automation_view), data);
  }

  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Does nothing when the window is already open, so the session gets the existing view either
    // way.
    self->open_main_window();
    return self->view;
  }
#endif

  // The drag-region and outside-link scripts, in the main view's top frame only (the content
  // manager is the main view's own).
  void add_page_scripts() {
    // Injected at document start so that the wrapped postMessage is in place before the page's own
    // scripts make their first call. Later injection would hand early callers unparsed reply text.
    WebKitUserScript* script =
        webkit_user_script_new(kPageHelperScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager, script);
    webkit_user_script_unref(script);
  }

  // A second call while the window is open changes nothing. After a close both pointers are null
  // again, so the next call builds a new window and view on the same web context and content
  // manager.
  void open_main_window() {
    if (window != nullptr) return;
    if (web_context == nullptr) create_web_context();
    const ctx::WindowConfig& config = context.main_window();

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    // The last argument tells GDK which fields of the structure to read; the others stay zero and
    // are ignored.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (config.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    set_default_icon();
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    // These handlers get a bare Impl pointer, which holds because Impl's destructor destroys the
    // window before Impl's members go.
    g_signal_connect(window, "destroy", G_CALLBACK(&Impl::on_window_destroy), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(&Impl::on_delete), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&Impl::on_window_state), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(&Impl::on_configure), this);

    gboolean automated = FALSE;
#ifdef TSF_TEST_BUILD
    automated = automation_requested() ? TRUE : FALSE;
#endif
    // The context, content manager and automation flag can be set only while the view is
    // constructed, which is why they are passed here and not through setters afterwards.
    view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                     content_manager, "is-controlled-by-automation", automated, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, config.scripts);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::on_load_changed), this);
    owner->views_->wrap_main_view(window, GTK_WIDGET(view));
    // Must come before the window is shown: a changed visual has no effect on a widget that is
    // already realized.
    make_transparent();

    if (config.visible) {
      gtk_widget_show_all(window);
      if (config.focused) gtk_window_present(GTK_WINDOW(window));
    }
    const std::string address = page_url(config.page);
    // Watching begins before the load, so a page lost early is noticed too.
    reload.watch(window, view, address);
    webkit_web_view_load_uri(view, address.c_str());
  }

  // --- the default window icon, for every window without one of its own and for the tray

  GdkPixbuf* icon_pixbuf() {
    const ctx::WindowIcon& icon = context.window_icon;
    // Widened before multiplying so that large sizes do not overflow int. Negative sizes give a
    // meaningless number here, but the next line tests the sizes before it compares.
    const auto expected = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != expected) return nullptr;
    // Copies the pixels, so the pixbuf does not depend on the context's buffer.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
  }

  void set_default_icon() {
    GdkPixbuf* pixbuf = icon_pixbuf();
    if (pixbuf == nullptr) return;
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }

  // The tray takes a file: the icon is written once into a private runtime folder.
  std::string tray_icon_file() {
    // Remembered only after a successful write. A failure returns an empty path and the next call
    // tries again.
    if (!tray_icon_path.empty()) return tray_icon_path;
    const char* runtime = g_get_user_runtime_dir();
    const std::filesystem::path dir = std::filesystem::path(runtime != nullptr ? runtime : g_get_tmp_dir()) /
                                      context.config.identity.identifier;
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return {};
    GdkPixbuf* pixbuf = icon_pixbuf();
    if (pixbuf == nullptr) return {};
    const std::string path = (dir / "tray-icon.png").string();
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      spdlog::warn("{}: the tray icon was not written: {}", kLogTarget,
                   error != nullptr ? error->message : "");
      g_clear_error(&error);
      return {};
    }
    tray_icon_path = path;
    return path;
  }

  // The page draws its own rounded frame: the window and the view let what it leaves out show
  // through, where a compositor can blend it (without one an RGBA visual would show black).
  void make_transparent() {
    // Needs a screen with an RGBA visual and a running compositor; if either is absent the window
    // stays opaque.
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* rgba = screen != nullptr ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (rgba == nullptr || !gdk_screen_is_composited(screen)) return;
    gtk_widget_set_visual(window, rgba);
    // Keeps GTK from painting the theme's background under the view, which would hide the
    // transparency.
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
    webkit_web_view_set_background_color(view, &clear);
  }

  void destroy_window() {
    if (window != nullptr) gtk_widget_destroy(window);  // on_window_destroy clears the rest
  }

  // Forgets what belonged to the document that is gone. It runs on a committed load, on the
  // window's destruction and when PageReload reports the page lost, and doing it twice is
  // harmless. Events still waiting are kept and go to the next page that reports ready.
  void page_gone() {
    ready = false;
    // Messages still being read belong to the old document: their replies go unanswered.
    being_read.clear();
    bridge->drop_pending();
    // The new document registers its own listeners; keeping the old ones would queue events nobody
    // there asked for.
    event_listeners.clear();
  }

  // --- events into the page

  void queue_event(std::string event, std::string payload) {
    // The name becomes a GVariant string, which must be UTF-8. The payload needs no such check,
    // since its callers pass JSON dumped with invalid bytes replaced, or fixed text.
    if (!g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr)) {
      spdlog::warn("{}: an event whose name is not UTF-8 was dropped", kLogTarget);
      return;
    }
    waiting_events.emplace_back(std::move(event), std::move(payload));
    if (ready) flush_events();
  }

  // Empties the queue from the front, so events are handed to WebKit in the order they were
  // queued. It stops as soon as the page is not ready or the view is gone, leaving the rest for
  // the next ready message.
  void flush_events() {
    while (ready && view != nullptr && !waiting_events.empty()) {
      auto [event, payload] = std::move(waiting_events.front());
      waiting_events.pop_front();
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
      // Both strings are copied into the arguments, which is why the name can be moved into the
      // EventCall below.
      g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
      g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
      webkit_web_view_call_async_javascript_function(view, kDeliverScript, -1, g_variant_builder_end(&args),
                                                     nullptr, nullptr, nullptr, &Impl::on_event_delivered,
                                                     new EventCall{guard(), std::move(event)});
    }
  }

  // Runs once for each call made in flush_events. The finish call and the releases come before the
  // guard is asked, since they are due even when the shell no longer exists.
  static void on_event_delivered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EventCall> call(static_cast<EventCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      spdlog::debug("{}: event {} not delivered: {}", kLogTarget, call->event, error->message);
      g_error_free(error);
      return;
    }
    if (Impl* self = call->guard.get(); self != nullptr && self->observer.on_event_delivered) {
      self->observer.on_event_delivered(call->event);
    }
  }

  // --- the page's calls

  std::optional<dispatch::CommandReply> service_command(std::string_view key, const nlohmann::json& args) {
    using dispatch::CommandReply;
    if (auto answer = event_service(key, args)) return answer;
    if (auto answer = shell_open_service(key, args)) return answer;
    if (auto answer = window_drag_service(key)) return answer;
    if (key == "plugin:app|version") return CommandReply::success(context.package.version());
    if (key == "plugin:app|name") return CommandReply::success(context.package.name);
    if (key == "plugin:app|identifier") return CommandReply::success(context.config.identity.identifier);
    if (window == nullptr) return std::nullopt;
    GtkWindow* w = GTK_WINDOW(window);
    if (key == "plugin:window|minimize") {
      gtk_window_iconify(w);
      return CommandReply::success(nullptr);
    }
    if (key == "plugin:window|toggle_maximize") {
      // Maximizing is a request to the window manager, and this state changes only when the
      // manager has carried it out. Two toggles in quick succession can therefore both see the old
      // state.
      if (gtk_window_is_maximized(w)) {
        gtk_window_unmaximize(w);
      } else {
        gtk_window_maximize(w);
      }
      return CommandReply::success(nullptr);
    }
    if (key == "plugin:window|unmaximize") {
      gtk_window_unmaximize(w);
      return CommandReply::success(nullptr);
    }
    if (key == "plugin:window|is_maximized")
      return CommandReply::success(static_cast<bool>(gtk_window_is_maximized(w)));
    if (key == "plugin:window|close") {
      // Asks for the close as the title bar would. GTK sends the delete event from the main loop
      // later, so this reply is returned before the window goes.
      gtk_window_close(w);
      return CommandReply::success(nullptr);
    }
    return std::nullopt;
  }

  // --- the page's event service: the page registers the events it listens to; what the page
  // emits, and the window's resizes, come back through the receiver to those listeners only.

  std::optional<dispatch::CommandReply> event_service(std::string_view key, const nlohmann::json& args) {
    using dispatch::CommandReply;
    // Keys with this prefix need a valid event name before anything else is looked at. One that
    // passes but names no known operation falls through to the empty result at the end.
    if (!key.starts_with("plugin:event|")) return std::nullopt;
    // Gives nothing when the argument is absent or not a string; arguments that are not an object
    // count as absent too.
    const auto text_arg = [&](const char* name) -> std::optional<std::string> {
      const auto it = args.find(name);
      if (it == args.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    const auto event = text_arg("event");
    if (!event || event->empty() || event->size() > kMaxEventName)
      return CommandReply::failure("the event name is missing or too long");
    if (key == "plugin:event|listen") {
      if (event_listeners.size() >= kMaxEventListeners)
        return CommandReply::failure("too many event listeners");
      // Numbers start at 1 and are not reset by page_gone, so an id from an earlier document
      // cannot remove a listener of the present one.
      const std::uint64_t id = ++last_listener_id;
      event_listeners.emplace_back(*event, id);
      return CommandReply::success(id);
    }
    if (key == "plugin:event|unlisten") {
      const auto it = args.find("eventId");
      // Both name and id must match for a removal. A missing or unknown id removes nothing and
      // still succeeds, so the page may unlisten twice.
      if (it != args.end() && it->is_number_unsigned()) {
        const auto id = it->get<std::uint64_t>();
        std::erase_if(event_listeners, [&](const auto& l) { return l.first == *event && l.second == id; });
      }
      return CommandReply::success(nullptr);
    }
    // Both spellings act alike: a target given with emit_to is not read.
    if (key == "plugin:event|emit" || key == "plugin:event|emit_to") {
      const auto payload = args.find("payload");
      // Invalid UTF-8 inside the payload is replaced instead of making the dump throw. A missing
      // payload is sent as null.
      const std::string text = payload != args.end()
                                   ? payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                                   : std::string("null");
      if (text.size() > kMaxEventPayload) return CommandReply::failure("the event's payload is too large");
      deliver_to_listeners_text(*event, text);
      return CommandReply::success(nullptr);
    }
    return std::nullopt;
  }

  // An event without a listener is dropped, not kept for later. One with several listeners is
  // queued once. Events from DesktopShell::emit_event do not pass through here and are queued
  // whether or not the page listens.
  void deliver_to_listeners_text(const std::string& event, const std::string& payload) {
    const bool listened = std::any_of(event_listeners.begin(), event_listeners.end(),
                                      [&](const auto& l) { return l.first == event; });
    if (listened) queue_event(event, payload);
  }

  // Called for every configure event, which also comes when the window only moves. Moving an 800
  // by 600 window sends nothing; widening it to 801 sends width 801 and height 600.
  void notify_resized() {
    if (window == nullptr) return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    if (width == last_size.first && height == last_size.second) return;
    // Remembered even when no listener is registered, so a page that starts listening later hears
    // only of the next change.
    last_size = {width, height};
    deliver_to_listeners_text(kResizeEvent, nlohmann::json{{"width", width}, {"height", height}}.dump());
  }

  // --- addresses the page opens outside: checked by the plug-in's address rule, then handed to the
  // desktop's launcher as one argument.

  std::optional<dispatch::CommandReply> shell_open_service(std::string_view key, const nlohmann::json& args) {
    using dispatch::CommandReply;
    // The checks run from cheap to specific: type, length, forbidden option, then the address
    // rule. Nothing is launched unless all of them pass.
    if (key != "plugin:shell|open") return std::nullopt;
    const auto path = args.find("path");
    if (path == args.end() || !path->is_string())
      return CommandReply::failure("the address to open is missing");
    const std::string address = path->get<std::string>();
    if (address.size() > kMaxOpenAddress) return CommandReply::failure("the address to open is too long");
    // Its mere presence is refused, whatever the value.
    if (args.contains("with")) return CommandReply::failure("opening with a chosen program is not allowed");
    if (!ctx::shell_open_allowed(address))
      return CommandReply::failure(fmt::format("Not allowed to open the address {}", address));
    auto opened = owner->open_uri(address);
    if (!opened) return CommandReply::failure(opened.error());
    return CommandReply::success(nullptr);
  }

  // --- the drag region's calls: move the window with the pointer, or toggle maximize.

  std::optional<dispatch::CommandReply> window_drag_service(std::string_view key) {
    using dispatch::CommandReply;
    // Sent by the helper script's mousedown handler. Other keys return empty so that
    // service_command goes on looking.
    if (key != "plugin:window|start_dragging" && key != "plugin:window|internal_toggle_maximize")
      return std::nullopt;
    if (window == nullptr) return CommandReply::failure("no main window");
    // A double press in the drag region does what the title bar's maximize button does.
    if (key == "plugin:window|internal_toggle_maximize")
      return service_command("plugin:window|toggle_maximize", nlohmann::json::object());
    GtkWindow* w = GTK_WINDOW(window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return CommandReply::failure("no pointer to drag with");
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Button 1 is the left button, the only one the helper script reacts to. The position is asked
    // from the device in root coordinates, as the move needs, because the press itself was handled
    // in the page and no GDK event is at hand.
    gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
    return CommandReply::success(nullptr);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // An exception must not travel through WebKit's C frames, so it becomes an error reply here.
    try {
      self->handle_message(message, reply);
    } catch (const std::exception& e) {
      spdlog::error("{}: page message failed: {}", kLogTarget, e.what());
      webkit_script_message_reply_return_error_message(reply, e.what());
    }
    // Tells WebKit that the reply is taken care of, even though it may be answered only later.
    return TRUE;
  }

  // Takes the message as text and hands it to the reader; the answer follows in handle_parsed. The
  // text is copied out so the worker needs no JavaScript object.
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    char* text = jsc_value_to_json(message, 0);
    std::string owned = text != nullptr ? text : "";
    g_free(text);
    // The sender is known now; once the message has been read the view may show another page.
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    auto origin =
        is_local_page(uri) ? ctx::PageOrigin::local_page() : ctx::PageOrigin::remote(uri ? uri : "");
    // Links the worker's result to the stored reply. Numbers are not reused, so a late result
    // cannot meet the reply of a newer message.
    const std::uint64_t id = next_message_id++;
    being_read.emplace(id, ReadMessage{std::make_shared<PendingReply>(reply, jsc_value_get_context(message)),
                                       std::move(origin)});
    // Read on a worker: a message of tens of MiB would hold the window as long. The reply stays
    // here, released on the main thread as WebKit wants; the worker knows the message's number only.
    message_reader->read(std::move(owned), [guard = guard(), id](dispatch::PageMessageReader::Result parsed) {
      // Two things can have happened during the read: the shell may be gone, or page_gone may have
      // cleared the entry. In both cases the result is dropped.
      Impl* self = guard.get();
      if (self == nullptr) return;
      const auto it = self->being_read.find(id);
      if (it == self->being_read.end()) return;
      ReadMessage read = std::move(it->second);
      // Taken out before handling, because the handling can lead to code that changes the map.
      self->being_read.erase(it);
      try {
        self->handle_parsed(std::move(parsed), read.reply, read.origin);  // kept: the catch answers it
      } catch (const std::exception& e) {
        spdlog::error("{}: page message failed: {}", kLogTarget, e.what());
        read.reply->answer(dispatch::CommandReply::failure(e.what()));
      }
    });
  }

  // Tells the page's ready report from a command. Commands go to the bridge, which may answer much
  // later, so the callback shares ownership of the reply.
  void handle_parsed(dispatch::PageMessageReader::Result parsed, std::shared_ptr<PendingReply> pending,
                     const ctx::PageOrigin& origin) {
    if (!parsed) {
      pending->answer(dispatch::CommandReply::failure(parsed.error()));
      return;
    }
    nlohmann::json& body = *parsed;

    // Throws when the message is not a JSON object, or when ready is not a boolean; the caller's
    // catch turns that into a failed reply.
    if (body.value("ready", false)) {
      pending->answer(dispatch::CommandReply::success(nullptr));
      // A foreign page gets its answer but cannot open the event queue.
      if (!origin.local) return;
      ready = true;
      if (!ever_ready) {
        ever_ready = true;
        static const auto logger = tovik_sf_core::log::get(kLogTarget);
        logger->info("The page reported ready");
      }
      // Queued directly, not through the listener check: the fresh document may not have
      // registered any yet. It lands behind events that were already waiting.
      if (reload.take_notice()) waiting_events.emplace_back(kPageReloadedEvent, "{}");
      if (observer.on_ready) observer.on_ready();
      flush_events();
      return;
    }
    const auto name_it = body.find("cmd");
    if (name_it == body.end() || !name_it->is_string()) {
      pending->answer(dispatch::CommandReply::failure("Invalid message"));
      return;
    }
    const std::string name = name_it->get<std::string>();
    const auto args_it = body.find("args");
    // Moved out of the body, which is not used after this; a command without arguments gets an
    // empty object.
    nlohmann::json args = args_it != body.end() ? std::move(*args_it) : nlohmann::json::object();
    const std::string label = context.main_window().label;
    bridge->call(name, std::move(args), ctx::CallSite{label, label, origin},
                 [this, pending, name](const dispatch::CommandReply& answer) {
                   // The page's reply goes first, the observer hears of it afterwards.
                   pending->answer(answer);
                   if (observer.on_reply) observer.on_reply(name, answer);
                 });
  }

  // --- the view's own signals

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    // Answers to loads are left to WebKit's default; this function decides only where the view may
    // go.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The view does not open further windows. Links to outside addresses with a blank target are
      // caught earlier by the helper script, which sends them to shell_open_service.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only addresses under the page's own origin may load; a missing address counts as foreign and
    // is refused.
    if (is_local_page(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      spdlog::info("{}: navigation to {} refused", kLogTarget,
                   tovik_sf_core::utf8::for_log_line(uri != nullptr ? uri : ""));
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A committed load has replaced the old document: its unanswered calls can never be delivered.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Impl*>(data)->page_gone();
  }

  // Passes an event to the program's handler, if one is set. Exceptions stop here because the
  // callers are GTK callbacks written in C.
  void window_event(tovik_sf_lib::WindowEvent event) {
    if (!window_handler) return;
    try {
      window_handler(event);
    } catch (const std::exception& e) {
      spdlog::error("{}: window handler failed: {}", kLogTarget, e.what());
    }
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->window_event(tovik_sf_lib::WindowEvent::close_requested);
    // With FALSE GTK goes on to destroy the window, which then runs on_window_destroy.
    return FALSE;  // closing is not prevented
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    // Reacts to the minimized state changing in either direction and ignores other changes, such
    // as maximizing or focus. The program hears it as a resize and can ask is_minimized which way
    // it went.
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0)
      static_cast<Impl*>(data)->window_event(tovik_sf_lib::WindowEvent::resized);
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Sent for moves as well; the page's own event is filtered by size in notify_resized.
    self->window_event(tovik_sf_lib::WindowEvent::resized);
    self->notify_resized();
    return FALSE;
  }

  // The handler is told first, while the window pointer is still set. The pointers are cleared
  // only after the views, the page state and the reload watcher have let go.
  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window_event(tovik_sf_lib::WindowEvent::destroyed);
    // The shell's destructor has already reset this when the window goes down with the shell.
    if (self->owner->views_) self->owner->views_->main_window_gone();
    self->page_gone();
    self->reload.view_gone();
    self->window = nullptr;
    self->view = nullptr;
    // Asking GTK to quit with no loop running would be an error, so the level is tested first.
    if (self->options.quit_on_close && gtk_main_level() > 0) gtk_main_quit();
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    Impl* self = static_cast<Guard*>(data)->get();
    if (self == nullptr) {
      // A scheme request has to be finished even now, or the load would wait for an answer that
      // never comes.
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "The shell has closed");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    self->serve(request);
  }

  // Looks the address up in the program's asset store and answers from memory. A failed lookup
  // becomes a not-found error, which the page sees as a failed load.
  void serve(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A missing method is treated as GET, a missing address as an empty one.
    auto answer =
        ctx::serve_asset(context.store, context.config.security.csp, method != nullptr ? method : "GET",
                         uri != nullptr ? uri : "", ctx::kPageOrigin);
    if (!answer) {
      spdlog::warn("{}: request {} failed: {}", kLogTarget,
                   tovik_sf_core::utf8::for_log_line(uri != nullptr ? uri : ""), answer.error());
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // Moved to the heap so WebKit can read the body after this function returns without another
    // copy. The string is deleted when the last reference to the bytes is dropped.
    auto* body = new std::string(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer b) { delete static_cast<std::string*>(b); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // The header list replaces what set_content_type made, so it carries the type itself.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, answer->content_type.c_str(), nullptr);
    for (const auto& [name, value] : answer->headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only our references; the request keeps what it still has to read.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  const ctx::AppContext& context;
  dispatch::Dispatcher& dispatcher;
  // Declared before reload, whose initializer reads from it.
  ShellOptions options;
  // Shared, because poster hands it to callers who may keep it after the shell has ended; it is
  // closed by then.
  std::shared_ptr<MainThreadQueue> queue;
  // Guards hold this weakly. It expires only as the members are destroyed, so during the
  // destructor's body a guard still returns Impl.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::unique_ptr<dispatch::Bridge> bridge;
  struct ReadMessage {
    std::shared_ptr<PendingReply> reply;
    ctx::PageOrigin origin;
  };
  std::unique_ptr<dispatch::PageMessageReader> message_reader;
  std::unordered_map<std::uint64_t, ReadMessage> being_read;  // main thread only
  std::uint64_t next_message_id = 0;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // True from a local page's ready message until the next page_gone.
  bool ready = false;
  // Stays true over reloads, so the log line about readiness appears once.
  bool ever_ready = false;
  PageReload reload{options.page_recovery,
                    {.page_gone = [this] { page_gone(); }, .quit = [this] { owner->quit(0); }}};
  // Event name and payload as JSON text, oldest first.
  std::deque<std::pair<std::string, std::string>> waiting_events;
  // The page's event listeners: event name and listener id.
  std::vector<std::pair<std::string, std::uint64_t>> event_listeners;
  std::uint64_t last_listener_id = 0;
  // No real size equals this start value, so the first configure event counts as a change.
  std::pair<int, int> last_size{-1, -1};
  // Not owned, and set right after Impl is built; nothing in the constructor may use it.
  DesktopShell* owner = nullptr;
  std::string tray_icon_path;
  ShellObserver observer;
  Window main_window_ops{*this};
  std::function<void(tovik_sf_lib::WindowEvent)> window_handler;
  std::unique_ptr<TrayIndicator> tray;
  std::unique_ptr<SingleInstance> single_instance;
  // Read by run_event_loop when the loop has ended; stays 0 unless quit gave another value.
  int exit_code = 0;
  // Whichever thread builds the shell is taken as the main one, and quit compares against it.
  std::thread::id main_thread = std::this_thread::get_id();
};

DesktopShell::DesktopShell(const ctx::AppContext& context, dispatch::Dispatcher& dispatcher,
                           ShellOptions options) {
  // Comes before any GTK or WebKit object is made, so without a display the constructor throws
  // with nothing to undo.
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("Cannot open a display");
  impl_ = std::make_unique<Impl>(context, dispatcher, std::move(options));
  // Set before the window can open, because open_main_window reaches the child views through it.
  impl_->owner = this;
  views_ = std::make_unique<ChildViews>(impl_->queue, impl_->options.data_dir / "webview-outside");
  impl_->create_web_context();
}

DesktopShell::~DesktopShell() {
  views_.reset();  // the outside pages go while the main window still holds them
}

void DesktopShell::open_main_window() {
  impl_->open_main_window();
}

// Blocks until something ends the loop. With no window open there is no loop at all and it goes
// straight to closing the child views.
void DesktopShell::run() {
  if (impl_->window != nullptr) gtk_main();
  views_->shut();
}

namespace {

// SIGTERM and SIGINT end the event loop like Quit, so the program's orderly stop (bots, last saves,
// the bus name) runs; a second one while it runs ends the process at once.
gboolean quit_on_signal(gpointer) {
  // GLib calls this from the main loop, not from the signal context, so GTK calls are allowed
  // here.
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int DesktopShell::run_event_loop() {
  // Installed before the loop starts, so a signal arriving early waits for the loop and is handled
  // there.
  const guint term = g_unix_signal_add(SIGTERM, &quit_on_signal, nullptr);
  const guint interrupt = g_unix_signal_add(SIGINT, &quit_on_signal, nullptr);
  run();
  // The sources that did not fire go; the default action returns for a second signal.
  for (const guint source : {term, interrupt}) {
    // A source that fired has already removed itself, so it is looked up first; destroying by a
    // stale id would draw a GLib error.
    if (GSource* found = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(found);
  }
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  return impl_->exit_code;
}

bool DesktopShell::claim_single_instance(std::function<void()> on_second_instance) {
  impl_->single_instance = std::make_unique<SingleInstance>(impl_->context.config.identity.identifier,
                                                            std::move(on_second_instance));
  // False only when another running instance has taken over. Every other outcome of the claim lets
  // this start go on.
  return impl_->single_instance->claim() != SingleInstance::Outcome::handed_over;
}

tovik_sf_lib::MainWindow* DesktopShell::main_window() {
  // The pointer stays valid as long as the shell, even after the window closes; its operations
  // then return errors.
  return impl_->window != nullptr ? &impl_->main_window_ops : nullptr;
}

void DesktopShell::set_window_event_handler(std::function<void(tovik_sf_lib::WindowEvent)> handler) {
  impl_->window_handler = std::move(handler);
}

// Has three results: an error, true for a tray in place, and false when creation succeeded without
// producing one.
std::expected<bool, std::string> DesktopShell::build_tray(const tovik_sf_lib::TrayConfig& config,
                                                          tovik_sf_lib::TrayHandlers handlers) {
  // The icon file is written only once a tray host is there to show it.
  auto tray = TrayIndicator::create(impl_->context.config.identity.identifier, config, std::move(handlers),
                                    [impl = impl_.get()] { return impl->tray_icon_file(); });
  if (!tray) return std::unexpected(tray.error());
  impl_->tray = std::move(*tray);
  return impl_->tray != nullptr;
}

std::optional<std::filesystem::path> DesktopShell::app_config_dir() const {
  // GLib finds the folder its own way (and keeps what it found first); a relative one would
  // put the files under the working folder.
  const gchar* base = g_get_user_config_dir();
  if (base == nullptr || base[0] != '/') return std::nullopt;
  return std::filesystem::path(base) / impl_->context.config.identity.identifier;
}

bool DesktopShell::has_tray() const {
  return impl_->tray != nullptr;
}

// May be called from any thread; the exit code and the loop are touched on the main thread only.
void DesktopShell::quit(int exit_code) {
  auto stop = [impl = impl_.get(), exit_code] {
    impl->exit_code = exit_code;
    if (gtk_main_level() > 0) {
      gtk_main_quit();
    } else {
      // No loop left to ask: end at once.
      tovik_sf_lib::logging::flush();
      std::exit(exit_code);
    }
  };
  if (std::this_thread::get_id() == impl_->main_thread) {
    stop();
  } else {
    impl_->queue->post(stop);
  }
}

void DesktopShell::notify(std::string_view title, std::string_view body, tovik_sf_lib::NoticeKind kind) {
  send_desktop_notice(title, body, kind, impl_->context.config.identity.identifier);
}

// Replaces the running program with a fresh start of its own file. It returns only when that
// failed, with the reason as text.
std::string DesktopShell::restart() {
  const std::filesystem::path program = tovik_sf_lib::update::running_executable();
  if (program.empty()) return "the running program's file is unknown";
  std::vector<std::string> arguments = impl_->options.arguments;
  // The first argument is by custom the program's name, so an empty list gets its path.
  if (arguments.empty()) arguments.push_back(program.string());
  // These pointers lead into the strings of arguments, which must not change until the exec call
  // is over.
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The new start must find the single-instance name free, or it would hand over to us and end.
  if (impl_->single_instance) impl_->single_instance->release();
  // On success the process image is replaced and no destructor runs, so buffered log lines would
  // be lost without this.
  tovik_sf_lib::logging::flush();
  // The new start sets its own umask from the user's.
  const mode_t own = ::umask(tovik_sf_lib::process_start::user_umask());
  ::execv(program.c_str(), argv.data());
  // Read at once, before the calls below can overwrite errno.
  const std::string why = std::strerror(errno);
  ::umask(own);
  // Still running: claim the name again so later starts hand over as before.
  if (impl_->single_instance) (void)impl_->single_instance->claim();
  return why;
}

void DesktopShell::close_main_window() {
  // Destroying the window emits its destroy signal, so the program's handler is told and, with
  // quit_on_close set, the loop ends as well.
  impl_->destroy_window();
}

tovik_sf_lib::FileDialogResult DesktopShell::save_file_dialog(
    const std::vector<tovik_sf_lib::FileFilter>& filters, const std::string& suggested_name) {
  return run_file_dialog(*impl_->queue, FileDialogKind::save, filters, suggested_name);
}

tovik_sf_lib::FileDialogResult DesktopShell::open_file_dialog(
    const std::vector<tovik_sf_lib::FileFilter>& filters) {
  return run_file_dialog(*impl_->queue, FileDialogKind::open, filters, {});
}

std::shared_ptr<tovik_sf_lib::Poster> DesktopShell::poster() {
  return impl_->queue;
}

// May be called from any thread. The payload is turned into text here on the caller's side, so the
// caller's JSON value is not needed once this returns; the queueing happens on the main thread.
void DesktopShell::emit_event(std::string event, const nlohmann::json& payload) {
  impl_->queue->post(
      [impl = impl_.get(), event = std::move(event),
       payload = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)]() mutable {
        impl->queue_event(std::move(event), std::move(payload));
      });
}

bool DesktopShell::page_ready() const {
  return impl_->ready;
}

void DesktopShell::set_observer(ShellObserver observer) {
  impl_->observer = std::move(observer);
}

WebKitWebView* DesktopShell::main_view() const {
  // Borrowed, and null while no window is open.
  return impl_->view;
}

std::size_t DesktopShell::pending_calls() const {
  // Counts what the bridge holds; messages still with the reader are not included.
  return impl_->bridge->pending();
}

// Builds the addresses that is_local_page accepts: origin, slash, page. For index.html the result
// is the origin followed by /index.html, so the policy check lets the main window's own load
// through.
std::string DesktopShell::page_url(std::string_view page) {
  return fmt::format("{}/{}", ctx::kPageOrigin, page);
}

}  // namespace tovik_sf_shell
