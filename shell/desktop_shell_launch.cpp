// Files and addresses handed to the desktop's own programs.
#include "shell/desktop_shell.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/runtime/process_start.hpp"

namespace tovik_sf_shell {

namespace {

// Hands an address to the desktop's default program for it.
constexpr const char* kUriLauncher = "xdg-open";

}  // namespace

std::expected<void, std::string> DesktopShell::open_path(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string why = error != nullptr ? error->message : "not a file name";
    g_clear_error(&error);
    return std::unexpected(why);
  }
  // The program the desktop starts gets the user's umask, not the owner-only one of this process.
  const mode_t own = ::umask(tovik_sf_lib::process_start::user_umask());
  const gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  ::umask(own);
  g_free(uri);
  if (!opened) {
    std::string why = error != nullptr ? error->message : "no application opens it";
    g_clear_error(&error);
    return std::unexpected(why);
  }
  return {};
}

std::string DesktopShell::uri_launcher() {
#ifdef TSF_TEST_BUILD
  // The test build's recording launcher stands in for the desktop's.
  if (const char* recording = std::getenv("TSF_TEST_URI_LAUNCHER"); recording != nullptr && *recording != 0)
    return recording;
#endif
  return kUriLauncher;
}

std::expected<void, std::string> DesktopShell::open_uri(const std::string& address) {
  // The address is one argument of the launcher, never parsed by a command shell.
  const std::string launcher = uri_launcher();
  std::vector<char*> argv{const_cast<char*>(launcher.c_str()), const_cast<char*>(address.c_str()), nullptr};
  GError* error = nullptr;
  // The launcher gets the user's umask, not the owner-only one of this process.
  const gboolean started = g_spawn_async(
      nullptr, argv.data(), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      [](gpointer) { ::umask(tovik_sf_lib::process_start::user_umask()); }, nullptr, nullptr, &error);
  if (!started) {
    std::string why = error != nullptr ? error->message : "the launcher did not start";
    g_clear_error(&error);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace tovik_sf_shell
