#pragma once
// The tray icon through the desktop's StatusNotifier protocol, with libayatana-appindicator3 (or
// libappindicator3) loaded at run time. Neither a missing library nor a desktop without a tray host
// (as under Xvfb) is an error: there is then no tray icon.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/shell.hpp"

namespace tovik_sf_shell {

class TrayIndicator {
 public:
  ~TrayIndicator();
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  // Null when the desktop offers no tray; an error when the icon or its menu cannot be made.
  // `icon` is a theme icon name or the path of a picture file.
  static std::expected<std::unique_ptr<TrayIndicator>, std::string> create(
      const std::string& identifier, const tovik_sf_lib::TrayConfig& config,
      tovik_sf_lib::TrayHandlers handlers, const std::string& icon = "application-x-executable");
  // The same, with the icon asked of `icon_file` only once a tray can show it (an empty answer
  // means the theme's icon), so nothing is written for a desktop without a tray.
  static std::expected<std::unique_ptr<TrayIndicator>, std::string> create(
      const std::string& identifier, const tovik_sf_lib::TrayConfig& config,
      tovik_sf_lib::TrayHandlers handlers, const std::function<std::string()>& icon_file);

  // A StatusNotifier host is there to show an icon.
  static bool tray_host_present();

 private:
  TrayIndicator() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovik_sf_shell
