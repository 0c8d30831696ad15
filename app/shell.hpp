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
  virtual void notify(std::string_view title, std::string_view body) = 0;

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
};

}  // namespace tovik_sf_lib
