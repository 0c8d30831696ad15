// tovik-sf: builds the application context, the command dispatcher and the desktop shell, and runs
// the shell's main loop until the main window closes.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/context/app_context.hpp"
#include "app/context/embedded_ui.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "shell/desktop_shell.hpp"

namespace {

// XDG_CONFIG_HOME (or ~/.config), then "tovik-sf".
std::filesystem::path data_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    return std::filesystem::path(config) / "tovik-sf";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "tovik-sf";
}

}  // namespace

int main() {
  try {
    const auto context =
        tovik_sf_lib::context::generate_context(tovik_sf_lib::context::embedded_file_store());
    const auto data_dir = data_folder();
    std::filesystem::create_directories(data_dir);

    tovik_sf_lib::dispatch::Dispatcher dispatcher;
    tovik_sf_shell::DesktopShell shell(context, dispatcher, {.data_dir = data_dir, .quit_on_close = true});
    dispatcher.context().shell = &shell;
    shell.open_main_window();
    shell.run();
    dispatcher.shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tovik-sf: " << e.what() << "\n";
    return 1;
  }
}
