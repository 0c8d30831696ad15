/*
 * Moves the main window into the tray and back, and handles the tray's menu and clicks.
 * hide_to_tray reacts to window events and raises the shared flags; the menu, a click and a second
 * start all lead to restore_main_window, which lowers them again. A restore also opens a short
 * guard period in which resize events cannot send the window back down.
 */
#include "app/tray.hpp"

#include <cstdlib>
#include <thread>

#include "app/runtime/process_start.hpp"
#include "app/twitch/webview_embed.hpp"
#include "core/log.hpp"

namespace tovik_sf_lib::tray {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_lib::app");
  return made;
}

// A window query that fails counts as the fallback. hide_to_tray passes false, so a failed query
// leaves the window where it is.
bool answer_or(const std::expected<bool, std::string>& answer, bool fallback) {
  return answer ? *answer : fallback;
}

}  // namespace

TrayConfig tray_config() {
  return {.tooltip = "Tovik SF", .entries = {{"show", "Tovik SF öffnen"}, {"quit", "Beenden"}}};
}

// The handlers keep a reference to the shell, so it must outlive the tray.
std::expected<bool, std::string> build_tray(Shell& shell) {
  return shell.build_tray(tray_config(),
                          {.on_menu = [&shell](std::string_view id) { tray_menu_event(shell, id); },
                           .on_click = [&shell](const TrayEvent& event) { tray_clicked(shell, event); }});
}

void tray_menu_event(Shell& shell, std::string_view id) {
  if (id == "show") {
    restore_main_window(shell);
  } else if (id == "quit") {
    // Raised before quit() so that code watching the flag already sees the exit while the shell
    // shuts down.
    APP_EXITING = true;
    shell.quit(0);
  }
}

void tray_clicked(Shell& shell, const TrayEvent& event) {
  if (event.button != TrayEvent::Button::left) return;
  // A bare press is ignored, so pressing and releasing restores the window once, on the release.
  if (!event.released && !event.double_click) return;
  logger()->info("Tray: clicked");
  restore_main_window(shell);
}

void hide_to_tray(Shell& shell, WindowEvent event, const SettingsLoader& settings) {
  switch (event) {
    case WindowEvent::close_requested:
    case WindowEvent::destroyed:
      main_window_closing = true;
      APP_EXITING = true;
      return;
    case WindowEvent::other:
      return;
    case WindowEvent::resized:
      break;
  }
  if (restoring) return;
  MainWindow* window = shell.main_window();
  if (window == nullptr) return;
  if (!answer_or(window->is_visible(), false)) return;
  if (!answer_or(window->is_minimized(), false)) return;
  // Asked only for a visible, minimised window, so an ordinary resize does not run the loader.
  if (!settings().minimize_to_tray) return;
  // Without a tray icon nothing could bring the window back: it stays minimised in the task bar.
  if (!shell.has_tray()) return;
  logger()->info("Tray: the window goes down to the tray");
  hidden_by_program = true;
  put_away = true;
  // The embedded pages are hidden, not closed, on the main thread's next turn; none is placed
  // until the window is back.
  EMBEDS_PAUSED = true;
  shell.poster()->post([&shell] { webview_embed::hide_all(shell); });
  (void)window->hide();
}

// hidden_by_program stays false here. A later restore still runs in full, because the hidden
// window does not report itself visible.
void hide_at_start(Shell& shell) {
  MainWindow* window = shell.main_window();
  if (window == nullptr) return;
  if (!shell.has_tray()) {
    logger()->info("No tray icon on this desktop: the window stays open at start");
    return;
  }
  (void)window->hide();
}

void restore_main_window(Shell& shell, std::chrono::milliseconds guard) {
  MainWindow* window = shell.main_window();
  bool visible = false;
  bool minimized = false;
  if (window != nullptr) {
    visible = answer_or(window->is_visible(), false);
    minimized = window->is_minimized().value_or(false);
    logger()->info("Tray: restoring; this app put it there: {}, windows says visible: {}, minimised: {}",
                   hidden_by_program.load(), visible, minimized);
  } else {
    logger()->warn("Tray: restoring, but there is no window called main to restore");
  }
  // A window already on screen only gets the focus; flags and guard stay untouched. A failed query
  // reads as not visible and takes the full path.
  if (!hidden_by_program && window != nullptr && visible && !minimized) {
    (void)window->set_focus();
    return;
  }
  hidden_by_program = false;
  put_away = false;
  EMBEDS_PAUSED = false;
  // Only the guard thread holding the latest number may end the guard. With restores at 0 and 800
  // ms and a guard of 1200 ms, the first thread wakes at 1200, finds a newer number and does
  // nothing; the second clears the flag at 2000.
  const std::uint64_t generation = ++restore_generation;
  // Must be up before the window is shown, since showing and unminimising can themselves cause
  // resize events.
  restoring = true;
  if (window != nullptr) {
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
  }
  try {
    std::thread([generation, guard] {
      process_start::prepare_thread("restore-guard");
      std::this_thread::sleep_for(guard);
      if (restore_generation.load() == generation) restoring = false;
    }).detach();
  } catch (const std::system_error& e) {
    // Without the guard thread nothing would clear `restoring` after this restore, and minimising
    // to the tray would stop working, so the program ends instead.
    logger()->error("Cannot start the restore guard: {}", e.what());
    std::abort();
  }
}

void on_second_instance(Shell& shell) {
  restore_main_window(shell);
}

void reset_flags() {
  hidden_by_program = false;
  put_away = false;
  main_window_closing = false;
  restoring = false;
  restore_generation = 0;
  APP_EXITING = false;
  EMBEDS_PAUSED = false;
}

}  // namespace tovik_sf_lib::tray
