#pragma once
// Web views that show outside pages: children floating over the main window's page in a GtkOverlay,
// and top-level windows. Each profile folder has a web context of its own whose cookies persist in
// a SQLite file in the profile's data folder. None of these views has the page bridge.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/shell.hpp"
#include "shell/main_queue.hpp"

typedef struct _GtkWidget GtkWidget;

namespace tovik_sf_shell {

class ChildViews {
 public:
  // `shared_profile`: the profile of views made without one of their own.
  ChildViews(std::shared_ptr<MainThreadQueue> queue, std::filesystem::path shared_profile);
  ~ChildViews();
  ChildViews(const ChildViews&) = delete;
  ChildViews& operator=(const ChildViews&) = delete;

  // Main thread: puts the main window's view into an overlay that the child views float over.
  void wrap_main_view(GtkWidget* window, GtkWidget* main_view);
  // Main thread: the main window is going; its children go with it.
  void main_window_gone();

  // Any thread (the work runs on the main thread).
  std::expected<void, std::string> add_child(const tovik_sf_lib::WebViewSpec& spec,
                                             const tovik_sf_lib::ViewBounds& bounds);
  bool has_child(const std::string& label);
  std::expected<void, std::string> move_child(const std::string& label, double x, double y);
  std::expected<void, std::string> resize_child(const std::string& label, double width, double height);
  std::expected<void, std::string> set_child_visible(const std::string& label, bool visible);
  std::expected<void, std::string> close_child(const std::string& label);
  std::expected<void, std::string> navigate(const std::string& label, const std::string& url);
  std::expected<void, std::string> eval(const std::string& label, const std::string& script,
                                        tovik_sf_lib::EvalCallback done);

  std::expected<void, std::string> create_window(const tovik_sf_lib::WindowSpec& spec);
  bool has_window(const std::string& label);
  std::expected<void, std::string> show_window(const std::string& label);
  std::expected<void, std::string> unminimize_window(const std::string& label);
  std::expected<void, std::string> focus_window(const std::string& label);
  std::expected<void, std::string> destroy_window(const std::string& label);
  std::expected<void, std::string> on_close_requested(const std::string& label,
                                                      std::function<void()> listener);
  std::expected<void, std::string> on_destroyed(const std::string& label, std::function<void()> listener);

  static std::string engine_version();
  // The event loop has ended: calls from other threads stop waiting for it.
  void shut();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tovik_sf_shell
