/*
 * Stands in for the application's shell in tests by keeping each request in public fields instead
 * of acting on the desktop. A test sets the input fields, such as whether a window or tray exists
 * and what a dialog answers, runs the application code, then reads the recorded fields. Posted
 * tasks run at once on the calling thread, so no event loop is needed. Only the notices are
 * guarded by a lock.
 */
#pragma once
// A shell without a display: a main window whose state the test sets and reads, an optional tray,
// and records of what the application asked for.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell.hpp"

namespace tovik_sf_test {

class FakeWindow final : public tovik_sf_lib::MainWindow {
 public:
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  // Names of the state changes in the order they were asked for. The is_visible and is_minimized
  // queries leave no entry.
  std::vector<std::string> calls;

  std::expected<bool, std::string> is_visible() override { return visible; }
  std::expected<bool, std::string> is_minimized() override { return minimized; }
  std::expected<void, std::string> show() override {
    return record("show", [&] { visible = true; });
  }
  std::expected<void, std::string> unminimize() override {
    return record("unminimize", [&] { minimized = false; });
  }
  std::expected<void, std::string> set_focus() override {
    return record("focus", [&] { focused = true; });
  }
  std::expected<void, std::string> hide() override {
    return record("hide", [&] { visible = false; });
  }

 private:
  // Notes the call, applies the change and reports success, so the window's fields already show
  // the new state when the caller goes on.
  std::expected<void, std::string> record(const char* name, const std::function<void()>& change) {
    calls.emplace_back(name);
    change();
    return {};
  }
};

// The task is finished before post() returns. A task that posts another runs it nested, ahead of
// its own remaining steps, and a caller holding a plain mutex that the task also locks would
// deadlock.
class InlinePoster final : public tovik_sf_lib::Poster {
 public:
  void post(std::function<void()> task) override { task(); }
};

class FakeShell final : public tovik_sf_lib::Shell {
 public:
  FakeWindow window;
  bool window_exists = true;
  bool tray_available = false;
  bool tray_built = false;
  // Empty until quit() is called, so a test can tell no quit from a quit with code 0.
  std::optional<int> quit_code;
  int restarts = 0;
  std::vector<std::filesystem::path> opened;
  std::vector<std::string> opened_uris;
  std::vector<std::pair<std::string, std::string>> notices;  // title, body
  // A test calls this to play a window event. It is empty until the application sets a handler,
  // and calling an empty std::function throws.
  std::function<void(tovik_sf_lib::WindowEvent)> window_handler;
  tovik_sf_lib::TrayHandlers tray_handlers;

  std::shared_ptr<tovik_sf_lib::Poster> poster() override { return poster_; }
  void emit_event(std::string, const nlohmann::json&) override {}
  bool page_ready() const override { return true; }
  // With window_exists false the application gets null, while the test can still read the window
  // field directly.
  tovik_sf_lib::MainWindow* main_window() override { return window_exists ? &window : nullptr; }
  void set_window_event_handler(std::function<void(tovik_sf_lib::WindowEvent)> handler) override {
    window_handler = std::move(handler);
  }
  std::expected<bool, std::string> build_tray(const tovik_sf_lib::TrayConfig&,
                                              tovik_sf_lib::TrayHandlers handlers) override {
    // The handlers are kept even when no tray is available. That case answers false as a value,
    // not as an error.
    tray_handlers = std::move(handlers);
    tray_built = tray_available;
    return tray_available;
  }
  bool has_tray() const override { return tray_built; }
  void quit(int exit_code) override { quit_code = exit_code; }
  void notify(std::string_view title, std::string_view body) override {
    // A test that reads notices while another thread may still notify has to hold this same lock.
    std::lock_guard lock(notices_lock);
    notices.emplace_back(title, body);
  }
  std::mutex notices_lock;
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    opened.push_back(path);
    return {};
  }
  std::expected<void, std::string> open_uri(const std::string& address) override {
    opened_uris.push_back(address);
    return {};
  }
  std::string restart() override {
    ++restarts;
    return "restarts are recorded only";
  }
  // File dialogs answer `dialog_answer` (cancelled when unset) and record what they were shown.
  std::optional<tovik_sf_lib::FileDialogResult> dialog_answer;
  std::vector<std::string> dialog_names;  // "save:<suggested name>" or "open"
  std::vector<tovik_sf_lib::FileFilter> dialog_filters;
  tovik_sf_lib::FileDialogResult save_file_dialog(const std::vector<tovik_sf_lib::FileFilter>& filters,
                                                  const std::string& suggested_name) override {
    dialog_names.push_back("save:" + suggested_name);
    // Replaced at each dialog, so only the last one's filters remain, while dialog_names grows
    // with every dialog.
    dialog_filters = filters;
    return dialog_answer.value_or(std::optional<std::filesystem::path>{});
  }
  tovik_sf_lib::FileDialogResult open_file_dialog(
      const std::vector<tovik_sf_lib::FileFilter>& filters) override {
    dialog_names.push_back("open");
    dialog_filters = filters;
    return dialog_answer.value_or(std::optional<std::filesystem::path>{});
  }

 private:
  std::shared_ptr<tovik_sf_lib::Poster> poster_ = std::make_shared<InlinePoster>();
};

}  // namespace tovik_sf_test
