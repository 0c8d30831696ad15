/*
 * Implements the shell interface in memory, so application code can run against it while a test
 * plays the user and the web engine. Web view and window operations pass through the private op(),
 * which records the call, applies any failure the test has set and only then changes the views
 * map. Page scripts are stored, not run: a JSON evaluation waits until the test calls
 * answer_evals(). Callbacks given to the shell run with views_lock released, so they may call back
 * into it.
 */
#pragma once
// A shell without a display: a main window whose state the test sets and reads, an optional tray,
// and records of what the application asked for.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell.hpp"

namespace tovik_sf_test {

// Each change adds its name to calls and then sets its flag, so a test can check both the order
// and the result. The flags are independent: show() leaves minimized as it is, and hide() leaves
// focused as it is. There is no lock here.
class FakeWindow final : public tovik_sf_lib::MainWindow {
 public:
  bool visible = true;
  bool minimized = false;
  bool focused = false;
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
  std::expected<void, std::string> record(const char* name, const std::function<void()>& change) {
    calls.emplace_back(name);
    change();
    return {};
  }
};

// Runs the task on the calling thread before post() returns, so posted work is done by the
// caller's next statement. A task that posts again nests inside the first instead of queueing
// behind it, and a caller must not hold a mutex that the task takes.
class InlinePoster final : public tovik_sf_lib::Poster {
 public:
  void post(std::function<void()> task) override { task(); }
};

// views_lock guards views, view_calls, failures and events; notices_lock guards notices and
// notice_kinds. The other records are written without a lock. A test that reads a guarded field
// directly while other threads use the shell has to take its lock first, or go through calls(),
// view() and count_calls().
class FakeShell final : public tovik_sf_lib::Shell {
 public:
  FakeWindow window;
  bool window_exists = true;
  // The test sets tray_available before build_tray() runs; tray_built takes its value at that
  // moment, so a later change does not alter has_tray().
  bool tray_available = false;
  bool tray_built = false;
  // Empty until quit() is called; a second call overwrites the first code.
  std::optional<int> quit_code;
  int restarts = 0;
  std::vector<std::filesystem::path> opened;
  std::vector<std::string> opened_uris;
  std::vector<std::pair<std::string, std::string>> notices;  // title, body
  std::vector<tovik_sf_lib::NoticeKind> notice_kinds;        // one per notice
  std::function<void(tovik_sf_lib::WindowEvent)> window_handler;
  tovik_sf_lib::TrayHandlers tray_handlers;

  std::shared_ptr<tovik_sf_lib::Poster> poster() override { return poster_; }
  void emit_event(std::string event, const nlohmann::json& payload) override {
    // The mutex is not recursive, so an event must not be emitted by code that already holds
    // views_lock.
    std::lock_guard lock(views_lock);
    events.emplace_back(std::move(event), payload);
  }
  bool page_ready() const override { return true; }
  tovik_sf_lib::MainWindow* main_window() override { return window_exists ? &window : nullptr; }
  void set_window_event_handler(std::function<void(tovik_sf_lib::WindowEvent)> handler) override {
    window_handler = std::move(handler);
  }
  std::expected<bool, std::string> build_tray(const tovik_sf_lib::TrayConfig&,
                                              tovik_sf_lib::TrayHandlers handlers) override {
    // The handlers are kept even when no tray is available. That case is reported as the value
    // false, not as an error.
    tray_handlers = std::move(handlers);
    tray_built = tray_available;
    return tray_available;
  }
  bool has_tray() const override { return tray_built; }
  void quit(int exit_code) override { quit_code = exit_code; }
  void notify(std::string_view title, std::string_view body, tovik_sf_lib::NoticeKind kind) override {
    // Both vectors grow under one lock, so notice_kinds[i] belongs to notices[i].
    std::lock_guard lock(notices_lock);
    notices.emplace_back(title, body);
    notice_kinds.push_back(kind);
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
  // Holds the filters of the latest dialog only, while dialog_names grows with each one.
  std::vector<tovik_sf_lib::FileFilter> dialog_filters;
  tovik_sf_lib::FileDialogResult save_file_dialog(const std::vector<tovik_sf_lib::FileFilter>& filters,
                                                  const std::string& suggested_name) override {
    dialog_names.push_back("save:" + suggested_name);
    dialog_filters = filters;
    // Two levels of "unset" meet here: an unset dialog_answer falls back to an empty path, which
    // is how a cancelled dialog reads.
    return dialog_answer.value_or(std::optional<std::filesystem::path>{});
  }
  tovik_sf_lib::FileDialogResult open_file_dialog(
      const std::vector<tovik_sf_lib::FileFilter>& filters) override {
    dialog_names.push_back("open");
    dialog_filters = filters;
    return dialog_answer.value_or(std::optional<std::filesystem::path>{});
  }

  // --- web views: every page operation is recorded as "<op>:<label>" in `view_calls`; an op named
  // in `failures` answers that error instead (and changes nothing).
  struct FakeView {
    tovik_sf_lib::WebViewSpec spec;
    tovik_sf_lib::ViewBounds bounds;
    // Tells an embedded view (add_child_view) from a window of its own (create_window). Both kinds
    // share the views map, so a label names one or the other, not both.
    bool child = true;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    std::string url;                                  // what the view shows now
    std::vector<std::string> scripts;                 // evaluated, in order
    std::vector<tovik_sf_lib::EvalCallback> waiting;  // callbacks of JSON evaluations not yet answered
    std::function<void()> on_close_requested;
    std::function<void()> on_destroyed;
    // Filled by create_window() only; for an embedded view it keeps its defaults.
    tovik_sf_lib::WindowSpec window;
  };
  std::mutex views_lock;
  std::map<std::string, FakeView> views;
  std::vector<std::string> view_calls;
  // Keyed by operation, not by label: with {"move", "boom"} a move of any view answers "boom", and
  // view_calls still gets its "move:<label>" entry.
  std::map<std::string, std::string> failures;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::string engine_version = "2.40.5";

  std::vector<std::string> calls() {
    std::lock_guard lock(views_lock);
    return view_calls;
  }
  // Returns a copy, which stays valid after the view is closed but does not follow later changes.
  std::optional<FakeView> view(const std::string& label) {
    std::lock_guard lock(views_lock);
    const auto it = views.find(label);
    if (it == views.end()) return std::nullopt;
    return it->second;
  }
  // Compares whole entries, so counting "show:game" does not include "show_window:game".
  std::size_t count_calls(const std::string& call) {
    std::lock_guard lock(views_lock);
    std::size_t n = 0;
    for (const auto& c : view_calls)
      n += c == call ? 1 : 0;
    return n;
  }
  // Answers every waiting JSON evaluation of the view with `json` (outside the lock, as the shell
  // runs callbacks on its own thread).
  void answer_evals(const std::string& label, const std::string& json) {
    std::vector<tovik_sf_lib::EvalCallback> callbacks;
    {
      std::lock_guard lock(views_lock);
      const auto it = views.find(label);
      if (it == views.end()) return;
      // Swapping empties the waiting list, so each callback is answered once. A callback that
      // starts another evaluation queues it for the next answer_evals() call and does not lengthen
      // the loop below.
      callbacks.swap(it->second.waiting);
    }
    for (auto& done : callbacks)
      done(json);
  }
  // The window manager's close button: the listener, or a plain destroy without one.
  void user_closes(const std::string& label) {
    std::function<void()> listener;
    {
      std::lock_guard lock(views_lock);
      const auto it = views.find(label);
      if (it == views.end()) return;
      // Copied, not referenced: the listener may destroy its own window, which erases the map
      // entry that holds the original.
      listener = it->second.on_close_requested;
    }
    if (listener)
      listener();
    else
      (void)destroy_window(label);
  }

  std::expected<void, std::string> add_child_view(const tovik_sf_lib::WebViewSpec& spec,
                                                  const tovik_sf_lib::ViewBounds& bounds) override {
    // The pointer to an existing view is ignored, so adding a label that is already in use
    // replaces that view with a fresh one, its scripts and waiting callbacks gone.
    return op("add", spec.label, [&](FakeView*) -> std::expected<void, std::string> {
      FakeView made;
      made.spec = spec;
      made.bounds = bounds;
      made.url = spec.url;
      views[spec.label] = std::move(made);
      return {};
    });
  }
  // Queries such as this one leave no entry in view_calls and are not affected by failures.
  bool has_child_view(const std::string& label) override {
    std::lock_guard lock(views_lock);
    const auto it = views.find(label);
    return it != views.end() && it->second.child;
  }
  std::expected<void, std::string> move_child_view(const std::string& label, double x, double y) override {
    return child_op("move", label, [&](FakeView& v) { v.bounds.x = x, v.bounds.y = y; });
  }
  std::expected<void, std::string> resize_child_view(const std::string& label, double width,
                                                     double height) override {
    return child_op("resize", label, [&](FakeView& v) { v.bounds.width = width, v.bounds.height = height; });
  }
  std::expected<void, std::string> show_child_view(const std::string& label) override {
    return child_op("show", label, [](FakeView& v) { v.visible = true; });
  }
  std::expected<void, std::string> hide_child_view(const std::string& label) override {
    return child_op("hide", label, [](FakeView& v) { v.visible = false; });
  }
  std::expected<void, std::string> close_child_view(const std::string& label) override {
    return op("close", label, [&](FakeView* v) -> std::expected<void, std::string> {
      if (v == nullptr || !v->child) return std::unexpected(std::string("no such view"));
      // v points into the erased entry, so nothing may use it after this.
      views.erase(label);
      return {};
    });
  }
  std::expected<void, std::string> navigate_view(const std::string& label, const std::string& url) override {
    return any_op("navigate", label, [&](FakeView& v) { v.url = url; });
  }
  std::expected<void, std::string> eval_view(const std::string& label, const std::string& script) override {
    return any_op("eval", label, [&](FakeView& v) { v.scripts.push_back(script); });
  }
  std::expected<void, std::string> eval_view_json(const std::string& label, const std::string& script,
                                                  tovik_sf_lib::EvalCallback done) override {
    // The callback is moved into the view only if the operation goes through. On a set failure or
    // an unknown label the caller gets the error and the callback is never run.
    return any_op("eval_json", label, [&](FakeView& v) {
      v.scripts.push_back(script);
      v.waiting.push_back(std::move(done));
    });
  }
  std::expected<void, std::string> create_window(const tovik_sf_lib::WindowSpec& spec) override {
    return op("create_window", spec.view.label, [&](FakeView*) -> std::expected<void, std::string> {
      FakeView made;
      made.spec = spec.view;
      made.window = spec;
      made.child = false;
      made.url = spec.view.url;
      views[spec.view.label] = std::move(made);
      return {};
    });
  }
  bool has_window(const std::string& label) override {
    std::lock_guard lock(views_lock);
    const auto it = views.find(label);
    return it != views.end() && !it->second.child;
  }
  std::expected<void, std::string> show_window(const std::string& label) override {
    return window_op("show_window", label, [](FakeView& v) { v.visible = true; });
  }
  std::expected<void, std::string> unminimize_window(const std::string& label) override {
    return window_op("unminimize_window", label, [](FakeView& v) { v.minimized = false; });
  }
  std::expected<void, std::string> focus_window(const std::string& label) override {
    return window_op("focus_window", label, [](FakeView& v) { v.focused = true; });
  }
  // Removes the window and then tells its on_destroyed listener, by which time has_window()
  // already answers false. The close-requested listener is not consulted; user_closes() is the
  // path that asks it first.
  std::expected<void, std::string> destroy_window(const std::string& label) override {
    std::function<void()> destroyed;
    auto done = op("destroy_window", label, [&](FakeView* v) -> std::expected<void, std::string> {
      if (v == nullptr || v->child) return std::unexpected(std::string("no such window"));
      // Taken out before the erase, which would otherwise destroy the listener along with the
      // view.
      destroyed = std::move(v->on_destroyed);
      views.erase(label);
      return {};
    });
    // Runs after op() has released views_lock, so the listener can use the shell without
    // deadlocking; a failed destroy does not call it.
    if (done && destroyed) destroyed();
    return done;
  }
  std::expected<void, std::string> on_window_close_requested(const std::string& label,
                                                             std::function<void()> listener) override {
    // One listener per window: a later registration replaces the earlier one.
    return window_op("listen_close", label, [&](FakeView& v) { v.on_close_requested = std::move(listener); });
  }
  std::expected<void, std::string> on_window_destroyed(const std::string& label,
                                                       std::function<void()> listener) override {
    return window_op("listen_destroyed", label, [&](FakeView& v) { v.on_destroyed = std::move(listener); });
  }
  std::string web_engine_version() const override { return engine_version; }

 private:
  // The order is fixed: record the call, answer a set failure, look up the label, run the change.
  // So with failures["close"] = "busy", closing an unknown label is still recorded and answers
  // "busy", not "no such view". The change gets null for an unknown label and runs with views_lock
  // held, so it must not call a shell method that locks, or a stored callback.
  template <typename Change>
  std::expected<void, std::string> op(const std::string& name, const std::string& label, Change change) {
    std::lock_guard lock(views_lock);
    view_calls.push_back(name + ":" + label);
    if (const auto it = failures.find(name); it != failures.end()) return std::unexpected(it->second);
    const auto found = views.find(label);
    return change(found == views.end() ? nullptr : &found->second);
  }
  // Adds a check of the view's kind to op(): 1 accepts embedded views, 2 accepts windows, 0
  // accepts both. A missing label and one of the wrong kind give the same error, so
  // child_op("move", ...) on a window's label answers "no such view" and changes nothing.
  template <typename Change>
  std::expected<void, std::string> kind_op(const std::string& name, const std::string& label, int kind,
                                           Change change) {
    return op(name, label, [&](FakeView* v) -> std::expected<void, std::string> {
      if (v == nullptr || (kind == 1 && !v->child) || (kind == 2 && v->child))
        return std::unexpected(std::string("no such view"));
      change(*v);
      return {};
    });
  }
  template <typename Change>
  std::expected<void, std::string> child_op(const std::string& name, const std::string& label,
                                            Change change) {
    return kind_op(name, label, 1, change);
  }
  template <typename Change>
  std::expected<void, std::string> window_op(const std::string& name, const std::string& label,
                                             Change change) {
    return kind_op(name, label, 2, change);
  }
  // For page operations, which work alike on embedded views and on windows.
  template <typename Change>
  std::expected<void, std::string> any_op(const std::string& name, const std::string& label, Change change) {
    return kind_op(name, label, 0, change);
  }

  // Created once, so each poster() call hands out the same object.
  std::shared_ptr<tovik_sf_lib::Poster> poster_ = std::make_shared<InlinePoster>();
};

}  // namespace tovik_sf_test
