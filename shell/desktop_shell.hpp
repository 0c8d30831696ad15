#pragma once
// The desktop shell: the GTK main window "main" with one WebKit web view that shows the embedded
// interface under our own scheme, the page bridge, and events into the page.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/context/app_context.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/shell.hpp"
#include "shell/page_recovery.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tovik_sf_shell {

class ChildViews;

struct ShellOptions {
  // The web view's stored data (local storage) live below this folder.
  std::filesystem::path data_dir;
  // Its cache, below this folder when given (the user's cache folder), else below data_dir.
  std::filesystem::path cache_dir = {};
  // Closing the main window ends the GTK main loop.
  bool quit_on_close = true;
  // The program's arguments, for a restart (the first is the program's name).
  std::vector<std::string> arguments;
  // When the page's web process keeps ending, the user is asked instead of the page loaded again.
  PageRecoveryLimits page_recovery = {};
};

// Told about what crosses the bridge (tests, diagnostics); every hook runs on the main thread.
struct ShellObserver {
  std::function<void()> on_ready;
  std::function<void(std::string_view command, const tovik_sf_lib::dispatch::CommandReply&)> on_reply;
  std::function<void(std::string_view event)> on_event_delivered;
};

class DesktopShell final : public tovik_sf_lib::app::AppShell {
 public:
  // Initialises GTK when needed; throws std::runtime_error without a display.
  DesktopShell(const tovik_sf_lib::context::AppContext& context,
               tovik_sf_lib::dispatch::Dispatcher& dispatcher, ShellOptions options);
  ~DesktopShell() override;
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Creates the main window from the window record and loads the page.
  void open_main_window() override;
  // Runs the GTK main loop until the main window closes.
  void run();
  int run_event_loop() override;
  bool claim_single_instance(std::function<void()> on_second_instance) override;
  // Destroys the main window and its view.
  void close_main_window();

  std::shared_ptr<tovik_sf_lib::Poster> poster() override;
  void emit_event(std::string event, const nlohmann::json& payload) override;
  bool page_ready() const override;
  tovik_sf_lib::MainWindow* main_window() override;
  void set_window_event_handler(std::function<void(tovik_sf_lib::WindowEvent)> handler) override;
  std::expected<bool, std::string> build_tray(const tovik_sf_lib::TrayConfig& config,
                                              tovik_sf_lib::TrayHandlers handlers) override;
  bool has_tray() const override;
  void quit(int exit_code) override;
  void notify(std::string_view title, std::string_view body, tovik_sf_lib::NoticeKind kind) override;
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override;
  std::string restart() override;
  std::optional<std::filesystem::path> app_config_dir() const override;
  std::expected<void, std::string> open_uri(const std::string& address) override;
  tovik_sf_lib::FileDialogResult save_file_dialog(const std::vector<tovik_sf_lib::FileFilter>& filters,
                                                  const std::string& suggested_name) override;
  tovik_sf_lib::FileDialogResult open_file_dialog(
      const std::vector<tovik_sf_lib::FileFilter>& filters) override;

  // Outside pages: children over the main window and top-level windows (shell/desktop_shell_views.cpp).
  std::expected<void, std::string> add_child_view(const tovik_sf_lib::WebViewSpec& spec,
                                                  const tovik_sf_lib::ViewBounds& bounds) override;
  bool has_child_view(const std::string& label) override;
  std::expected<void, std::string> move_child_view(const std::string& label, double x, double y) override;
  std::expected<void, std::string> resize_child_view(const std::string& label, double width,
                                                     double height) override;
  std::expected<void, std::string> show_child_view(const std::string& label) override;
  std::expected<void, std::string> hide_child_view(const std::string& label) override;
  std::expected<void, std::string> close_child_view(const std::string& label) override;
  std::expected<void, std::string> navigate_view(const std::string& label, const std::string& url) override;
  std::expected<void, std::string> eval_view(const std::string& label, const std::string& script) override;
  std::expected<void, std::string> eval_view_json(const std::string& label, const std::string& script,
                                                  tovik_sf_lib::EvalCallback done) override;
  std::expected<void, std::string> create_window(const tovik_sf_lib::WindowSpec& spec) override;
  bool has_window(const std::string& label) override;
  std::expected<void, std::string> show_window(const std::string& label) override;
  std::expected<void, std::string> unminimize_window(const std::string& label) override;
  std::expected<void, std::string> focus_window(const std::string& label) override;
  std::expected<void, std::string> destroy_window(const std::string& label) override;
  std::expected<void, std::string> on_window_close_requested(const std::string& label,
                                                             std::function<void()> listener) override;
  std::expected<void, std::string> on_window_destroyed(const std::string& label,
                                                       std::function<void()> listener) override;
  std::string web_engine_version() const override;

  void set_observer(ShellObserver observer);
  // The main window's view while it exists, else null.
  WebKitWebView* main_view() const;
  std::size_t pending_calls() const;

  // The address the main window loads.
  static std::string page_url(std::string_view page);

 private:
  // The program that opens addresses outside.
  static std::string uri_launcher();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  // After impl_: its pages go before the main window does.
  std::unique_ptr<ChildViews> views_;
};

}  // namespace tovik_sf_shell
