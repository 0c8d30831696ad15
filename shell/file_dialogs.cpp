#include "shell/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <memory>

namespace tovik_sf_shell {

namespace {

// Runs on the main thread: a native chooser in a nested loop, so the window keeps drawing.
tovik_sf_lib::FileDialogResult show(FileDialogKind kind, const std::vector<tovik_sf_lib::FileFilter>& filters,
                                    const std::string& suggested_name) {
  const bool save = kind == FileDialogKind::save;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  for (const auto& filter : filters) {
    GtkFileFilter* made = gtk_file_filter_new();
    gtk_file_filter_set_name(made, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(made, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(as_chooser, made);  // takes the floating reference
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    gtk_file_chooser_set_current_name(as_chooser, suggested_name.c_str());
  }
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  const gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  tovik_sf_lib::FileDialogResult result = std::optional<std::filesystem::path>{};
  if (answer == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(as_chooser);
    gchar* path = file != nullptr ? g_file_get_path(file) : nullptr;
    if (path != nullptr) {
      result = std::optional<std::filesystem::path>(std::filesystem::path(path));
      g_free(path);
    } else {
      gchar* uri = file != nullptr ? g_file_get_uri(file) : nullptr;
      result = std::unexpected(std::string("not a local file: ") + (uri != nullptr ? uri : "(none)"));
      g_free(uri);
    }
    if (file != nullptr) g_object_unref(file);
  }
  g_object_unref(chooser);
  return result;
}

#ifdef TSF_TEST_BUILD
// WebDriver cannot reach a native chooser, so the window tests name the chosen file in the
// environment when they start the program; an empty value stands for Cancel.
constexpr const char* kChosenFileVariable = "TSF_TEST_FILE_DIALOG";

std::optional<tovik_sf_lib::FileDialogResult> test_answer() {
  const char* chosen = std::getenv(kChosenFileVariable);
  if (chosen == nullptr) return std::nullopt;
  if (*chosen == 0) return tovik_sf_lib::FileDialogResult(std::optional<std::filesystem::path>{});
  return tovik_sf_lib::FileDialogResult(std::optional<std::filesystem::path>(std::filesystem::path(chosen)));
}
#endif

}  // namespace

tovik_sf_lib::FileDialogResult run_file_dialog(tovik_sf_lib::Poster& main_thread, FileDialogKind kind,
                                               const std::vector<tovik_sf_lib::FileFilter>& filters,
                                               const std::string& suggested_name) {
#ifdef TSF_TEST_BUILD
  if (auto chosen = test_answer()) return *chosen;
#endif
  auto answer = std::make_shared<std::promise<tovik_sf_lib::FileDialogResult>>();
  auto future = answer->get_future();
  main_thread.post(
      [answer, kind, filters, suggested_name] { answer->set_value(show(kind, filters, suggested_name)); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The shell closed before the dialog could be shown: the post was dropped.
    return std::optional<std::filesystem::path>{};
  }
}

}  // namespace tovik_sf_shell
