#pragma once
// The application context: constant data the shell needs to open the main window, serve the
// interface and check the page's calls. Built once at start-up, never changed.

#include <string>
#include <vector>

#include "app/context/file_store.hpp"
#include "app/context/permissions.hpp"
#include "app/context/window_icon.hpp"

namespace tovik_sf_lib::context {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label = "main";
  std::string title;
  std::string page = "index.html";
  int width = 1280;  // logical pixels, inner size
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  bool centered = true;
  // The page draws its own title bar (drag region and window buttons).
  bool decorations = false;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool private_browsing = false;
  bool zoom_hotkeys = false;
  bool scripts = true;
};

struct SecurityConfig {
  std::string csp;  // served with every HTML answer, the store's hashes added
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // asked in this order
  std::string pubkey;                  // minisign public key, base64 of its two-line text
  std::string windows_install_mode = "passive";
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;  // exactly one: "main"
  SecurityConfig security;
  UpdaterConfig updater;
};

struct PackageInfo {
  std::string name;
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;

  std::string version() const;
};

struct AppContext {
  AppConfig config;
  FileStore store;
  PackageInfo package;
  ResolvedPermissions permissions;
  // Shown for every window that sets no icon of its own, and in the tray.
  WindowIcon window_icon;

  const WindowConfig& main_window() const { return config.windows.front(); }
};

// Builds the context around the store the start-up hands in. Every value is a constant.
AppContext generate_context(FileStore store);

}  // namespace tovik_sf_lib::context
