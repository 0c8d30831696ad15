// The shell's outside pages, handed to the child views.
#include "shell/child_views.hpp"
#include "shell/desktop_shell.hpp"

namespace tovik_sf_shell {

using Done = std::expected<void, std::string>;

Done DesktopShell::add_child_view(const tovik_sf_lib::WebViewSpec& spec,
                                  const tovik_sf_lib::ViewBounds& bounds) {
  return views_->add_child(spec, bounds);
}
bool DesktopShell::has_child_view(const std::string& label) {
  return views_->has_child(label);
}
Done DesktopShell::move_child_view(const std::string& label, double x, double y) {
  return views_->move_child(label, x, y);
}
Done DesktopShell::resize_child_view(const std::string& label, double width, double height) {
  return views_->resize_child(label, width, height);
}
Done DesktopShell::show_child_view(const std::string& label) {
  return views_->set_child_visible(label, true);
}
Done DesktopShell::hide_child_view(const std::string& label) {
  return views_->set_child_visible(label, false);
}
Done DesktopShell::close_child_view(const std::string& label) {
  return views_->close_child(label);
}
Done DesktopShell::navigate_view(const std::string& label, const std::string& url) {
  return views_->navigate(label, url);
}
Done DesktopShell::eval_view(const std::string& label, const std::string& script) {
  return views_->eval(label, script, {});
}
Done DesktopShell::eval_view_json(const std::string& label, const std::string& script,
                                  tovik_sf_lib::EvalCallback done) {
  return views_->eval(label, script, std::move(done));
}
Done DesktopShell::create_window(const tovik_sf_lib::WindowSpec& spec) {
  return views_->create_window(spec);
}
bool DesktopShell::has_window(const std::string& label) {
  return views_->has_window(label);
}
Done DesktopShell::show_window(const std::string& label) {
  return views_->show_window(label);
}
Done DesktopShell::unminimize_window(const std::string& label) {
  return views_->unminimize_window(label);
}
Done DesktopShell::focus_window(const std::string& label) {
  return views_->focus_window(label);
}
Done DesktopShell::destroy_window(const std::string& label) {
  return views_->destroy_window(label);
}
Done DesktopShell::on_window_close_requested(const std::string& label, std::function<void()> listener) {
  return views_->on_close_requested(label, std::move(listener));
}
Done DesktopShell::on_window_destroyed(const std::string& label, std::function<void()> listener) {
  return views_->on_destroyed(label, std::move(listener));
}
std::string DesktopShell::web_engine_version() const {
  return ChildViews::engine_version();
}

}  // namespace tovik_sf_shell
