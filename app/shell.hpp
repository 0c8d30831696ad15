#pragma once
// What the application asks of the desktop shell. The app side talks only to this interface,
// never to GTK, so everything below shell/ can be replaced by a fake in tests.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovik_sf_lib {

// What a desktop notice tells: an error is drawn with the desktop's error icon.
enum class NoticeKind { Info, Error };

// Runs closures on the shell's main thread. Safe to call from any thread; closures run in the
// order they were posted. A closure posted after the shell closed is dropped unrun.
class Poster {
 public:
  virtual ~Poster() = default;
  virtual void post(std::function<void()> task) = 0;
};

// The main window's operations. Main thread only (callers on other threads post first).
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  virtual std::expected<void, std::string> hide() = 0;
};

// The main window's events the application handles.
enum class WindowEvent { resized, close_requested, destroyed, other };

// One event of the tray icon.
struct TrayEvent {
  enum class Button { left, right, middle } button = Button::left;
  bool released = false;      // a click whose button went up
  bool double_click = false;  // a double click of `button`
};

struct TrayMenuEntry {
  std::string id;
  std::string text;
};

struct TrayConfig {
  std::string tooltip;
  std::vector<TrayMenuEntry> entries;
};

struct TrayHandlers {
  std::function<void(std::string_view id)> on_menu;
  std::function<void(const TrayEvent&)> on_click;
};

// A named file filter of a file dialog, extensions without the dot.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// What a file dialog answered: the chosen local file, or nothing when the user cancelled; an error
// when the answer names no local file.
using FileDialogResult = std::expected<std::optional<std::filesystem::path>, std::string>;

// A rectangle in logical pixels, from the top-left corner of the main window's content.
struct ViewBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// How a web view that shows an outside page is made.
struct WebViewSpec {
  std::string label;
  std::string url;  // absolute, checked by the caller
  // The view's own browser profile (cookies, storage, caches); none shares the default one.
  std::optional<std::filesystem::path> profile_dir;
  // Runs at the start of every document of the top frame, before the document's own scripts.
  std::optional<std::string> init_script;
  std::string user_agent;  // empty: the engine's own
  // Asked on the main thread for each request of the page to open a new window: true lets the
  // engine handle it, false refuses it.
  std::function<bool(const std::string& address)> on_new_window;
};

// A top-level window that shows one outside page; the window's label is the view's.
struct WindowSpec {
  WebViewSpec view;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// A page script's completion value as JSON text (a string value arrives as a JSON string literal).
using EvalCallback = std::function<void(std::string json)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Shared so that worker threads can keep posting after the shell is gone (the posts are dropped).
  virtual std::shared_ptr<Poster> poster() = 0;

  // Sends an event to the main window's page. Callable from any thread; events sent before the
  // page reported ready wait and are delivered in order once it has.
  virtual void emit_event(std::string event, const nlohmann::json& payload) = 0;

  // The main window's page has reported ready since it last (re)loaded.
  virtual bool page_ready() const = 0;

  // The window labelled "main", or null when it does not exist (any more).
  virtual MainWindow* main_window() = 0;

  // Every event of the main window goes to `handler` (main thread).
  virtual void set_window_event_handler(std::function<void(WindowEvent)> handler) = 0;

  // Builds the tray icon with its menu. True when a tray icon is shown; false when the desktop
  // offers none (no indicator library, no tray host): then the window must stay reachable. An
  // error when the icon or its menu cannot be made.
  virtual std::expected<bool, std::string> build_tray(const TrayConfig& config, TrayHandlers handlers) = 0;

  // A tray icon is shown.
  virtual bool has_tray() const = 0;

  // Ends the event loop; the process exits with `exit_code`. Any thread.
  virtual void quit(int exit_code) = 0;

  // Shows a desktop notification. Any thread; a desktop without a notification service shows nothing.
  virtual void notify(std::string_view title, std::string_view body, NoticeKind kind) = 0;

  // Opens a folder or file with the desktop's default application.
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;

  // Hands an address, already checked by the caller, to the desktop's URI launcher as one argument.
  virtual std::expected<void, std::string> open_uri(const std::string& address) = 0;

  // The shell's application configuration folder (the user's configuration directory, as the
  // desktop toolkit finds it, joined with the application identifier); nothing when it finds none.
  virtual std::optional<std::filesystem::path> app_config_dir() const { return std::nullopt; }

  // Gives up the single-instance claim and replaces the process with a fresh start of its own
  // executable. Returns only when that fails.
  virtual std::string restart() = 0;
  // File dialogs, shown on the main thread; the calling thread (never the main one) waits until
  // the user closes them.
  virtual FileDialogResult save_file_dialog(const std::vector<FileFilter>& filters,
                                            const std::string& suggested_name) {
    (void)filters;
    (void)suggested_name;
    return std::unexpected(std::string("no file dialogs in this shell"));
  }
  virtual FileDialogResult open_file_dialog(const std::vector<FileFilter>& filters) {
    (void)filters;
    return std::unexpected(std::string("no file dialogs in this shell"));
  }

  // Web views that show outside pages. Callable from any thread: the work runs on the main thread
  // and the caller waits for its answer. Child views float over the main window; windows are
  // top-level. Views and windows are found by label; no such page gets the page bridge.
  virtual std::expected<void, std::string> add_child_view(const WebViewSpec& spec, const ViewBounds& bounds) {
    (void)spec;
    (void)bounds;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual bool has_child_view(const std::string& label) {
    (void)label;
    return false;
  }
  virtual std::expected<void, std::string> move_child_view(const std::string& label, double x, double y) {
    (void)label, (void)x, (void)y;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> resize_child_view(const std::string& label, double width,
                                                             double height) {
    (void)label, (void)width, (void)height;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> show_child_view(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> hide_child_view(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> close_child_view(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  // Navigation and scripts work on child views and windows alike.
  virtual std::expected<void, std::string> navigate_view(const std::string& label, const std::string& url) {
    (void)label, (void)url;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> eval_view(const std::string& label, const std::string& script) {
    (void)label, (void)script;
    return std::unexpected(std::string(kNoWebViews));
  }
  // `done` runs later on the main thread; never when the script fails or the page goes away.
  virtual std::expected<void, std::string> eval_view_json(const std::string& label, const std::string& script,
                                                          EvalCallback done) {
    (void)label, (void)script, (void)done;
    return std::unexpected(std::string(kNoWebViews));
  }

  virtual std::expected<void, std::string> create_window(const WindowSpec& spec) {
    (void)spec;
    return std::unexpected(std::string(kNoWebViews));
  }
  // A top-level window of that label that holds only its own view (never the main window's
  // children).
  virtual bool has_window(const std::string& label) {
    (void)label;
    return false;
  }
  virtual std::expected<void, std::string> show_window(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> unminimize_window(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> focus_window(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  // Destroys the window without a close request; its destroyed listener runs.
  virtual std::expected<void, std::string> destroy_window(const std::string& label) {
    (void)label;
    return std::unexpected(std::string(kNoWebViews));
  }
  // A close request (the window manager's close button) runs `listener` instead of closing.
  virtual std::expected<void, std::string> on_window_close_requested(const std::string& label,
                                                                     std::function<void()> listener) {
    (void)label, (void)listener;
    return std::unexpected(std::string(kNoWebViews));
  }
  virtual std::expected<void, std::string> on_window_destroyed(const std::string& label,
                                                               std::function<void()> listener) {
    (void)label, (void)listener;
    return std::unexpected(std::string(kNoWebViews));
  }
  // The running web engine's version, "major.minor.micro"; empty when there is none.
  virtual std::string web_engine_version() const { return {}; }

 protected:
  static constexpr const char* kNoWebViews = "this shell has no web views";
};

}  // namespace tovik_sf_lib
