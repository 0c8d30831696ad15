#pragma once
// The GTK file choosers behind the shell's save and open dialogs.

#include <string>
#include <vector>

#include "app/shell.hpp"

namespace tovik_sf_shell {

enum class FileDialogKind { save, open };

// Posts the dialog to the main thread and waits for its answer; never call it on the main thread.
tovik_sf_lib::FileDialogResult run_file_dialog(tovik_sf_lib::Poster& main_thread, FileDialogKind kind,
                                               const std::vector<tovik_sf_lib::FileFilter>& filters,
                                               const std::string& suggested_name);

}  // namespace tovik_sf_shell
