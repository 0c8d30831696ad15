// tovik-sf: prepares the process, then runs the application with the desktop shell.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/context/embedded_ui.hpp"
#include "app/paths.hpp"
#include "app/process_start.hpp"
#include "shell/desktop_shell.hpp"

namespace {

std::unique_ptr<tovik_sf_lib::app::AppShell> make_shell(const tovik_sf_lib::context::AppContext& context,
                                                        tovik_sf_lib::dispatch::Dispatcher& dispatcher,
                                                        const std::vector<std::string>& arguments) {
  auto data = tovik_sf_lib::paths::data_dir();
  if (data) {
    tovik_sf_lib::paths::make_private_dirs(*data);
  } else {
    // Without a home the web view's data goes to a fresh owner-only folder, never a shared one.
    std::error_code no_temp;
    auto temp = std::filesystem::temp_directory_path(no_temp);
    if (no_temp) temp = "/tmp";
    std::string fresh = (temp / "tovik-sf-XXXXXX").string();
    if (::mkdtemp(fresh.data()) == nullptr) {
      std::fprintf(stderr, "tovik-sf: no folder for the web view's data\n");
      return nullptr;
    }
    data = std::filesystem::path(fresh);
  }
  try {
    return std::make_unique<tovik_sf_shell::DesktopShell>(
        context, dispatcher,
        tovik_sf_shell::ShellOptions{.data_dir = *data, .quit_on_close = true, .arguments = arguments});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovik-sf: %s\n", e.what());
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tovik_sf_lib::process_start::prepare_process();
  const std::vector<std::string> arguments(argv, argv + argc);
  return tovik_sf_lib::app::run(argc, argv, tovik_sf_lib::context::embedded_file_store(),
                                [&arguments](const tovik_sf_lib::context::AppContext& context,
                                             tovik_sf_lib::dispatch::Dispatcher& dispatcher) {
                                  return make_shell(context, dispatcher, arguments);
                                });
}
