#pragma once
// The tray icon, its menu and the main window's trip to the tray and back. All of it runs on the
// main thread; the flags are atomics because the restore guard and the embedded-page code read or
// clear them from other threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/accounts/app_settings.hpp"
#include "app/shell.hpp"
#include "app/tray_flags.hpp"

namespace tovik_sf_lib::tray {

// A just-restored window may still report itself minimised for a moment.
inline constexpr std::chrono::milliseconds kRestoreGuard{1200};

using SettingsLoader = std::function<app_settings::AppSettings()>;

// The two menu entries ("show", "quit") and the tooltip.
TrayConfig tray_config();

// Builds the tray with its handlers. True when a tray icon exists.
std::expected<bool, std::string> build_tray(Shell& shell);

void tray_menu_event(Shell& shell, std::string_view id);
void tray_clicked(Shell& shell, const TrayEvent& event);

// The main window's event handler. Minimising goes to the tray only when minimize_to_tray is on
// and a tray icon exists to bring the window back from.
void hide_to_tray(Shell& shell, WindowEvent event,
                  const SettingsLoader& settings = app_settings::AppSettings::load);

// The start_minimized hide: without the put-away marks, and only when a tray icon exists.
void hide_at_start(Shell& shell);

void restore_main_window(Shell& shell, std::chrono::milliseconds guard = kRestoreGuard);

// A second start of the program: its arguments and folder are not looked at.
void on_second_instance(Shell& shell);

// Back to the start values (tests).
void reset_flags();

}  // namespace tovik_sf_lib::tray
