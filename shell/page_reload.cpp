#include "shell/page_reload.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/context/endpoints.hpp"

namespace tovik_sf_shell {

namespace {

constexpr const char* kLogTarget = "tovik_sf_shell";
constexpr int kReloadResponse = GTK_RESPONSE_ACCEPT;
constexpr int kQuitResponse = GTK_RESPONSE_CLOSE;

const char* termination_reason(int reason) {
  switch (static_cast<WebKitWebProcessTerminationReason>(reason)) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it used more memory than allowed";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended on request";
  }
  return "for an unknown reason";
}

}  // namespace

void PageReload::watch(GtkWidget* window, WebKitWebView* view, std::string address) {
  window_ = window;
  view_ = view;
  address_ = std::move(address);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageReload::on_web_process_terminated), this);
  g_signal_connect(view, "notify::uri", G_CALLBACK(&PageReload::on_uri), this);
}

void PageReload::on_uri(WebKitWebView* view, void*, void* data) {
  const char* uri = webkit_web_view_get_uri(view);
  // Only the program's own page is loaded again; the view shows no other.
  if (uri != nullptr &&
      std::string_view(uri).starts_with(fmt::format("{}/", tovik_sf_lib::context::kPageOrigin)))
    static_cast<PageReload*>(data)->address_ = uri;
}

void PageReload::view_gone() {
  window_ = nullptr;
  view_ = nullptr;
}

void PageReload::on_web_process_terminated(WebKitWebView*, int reason, void* data) {
  spdlog::error("{}: the page's web process ended ({})", kLogTarget, termination_reason(reason));
  auto* self = static_cast<PageReload*>(data);
  self->hooks_.page_gone();
  self->recover();
}

void PageReload::load() {
  webkit_web_view_load_uri(view_, address_.c_str());
}

// The window would keep its last picture and answer nothing: the page is loaded again (it reads
// its state from the program), unless it keeps ending, when the user chooses.
void PageReload::recover() {
  if (view_ == nullptr || dialog_ != nullptr) return;
  if (recovery_.page_ended(PageRecovery::Clock::now()) == PageRecovery::Step::reload) {
    spdlog::info("{}: loading the page again", kLogTarget);
    load();
    return;
  }
  spdlog::warn("{}: the page's web process ended {} times in a short time: asking the user", kLogTarget,
               recovery_.recent_ends());
  ask();
}

void PageReload::ask() {
  dialog_ = gtk_message_dialog_new(
      GTK_WINDOW(window_), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "The window's page keeps stopping");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog_),
      "Its web process ended %zu times within a short time. The bots keep running meanwhile. "
      "Load the page again, or quit Tovik SF?",
      recovery_.recent_ends());
  gtk_window_set_title(GTK_WINDOW(dialog_), "Tovik SF");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog_), "_Quit", kQuitResponse, "_Reload", kReloadResponse, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kReloadResponse);
  g_signal_connect(dialog_, "response", G_CALLBACK(&PageReload::on_response), this);
  g_signal_connect(dialog_, "destroy", G_CALLBACK(&PageReload::on_dialog_destroy), this);
  gtk_widget_show_all(dialog_);
}

void PageReload::on_response(GtkDialog* dialog, int response, void* data) {
  auto* self = static_cast<PageReload*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == kQuitResponse) {
    spdlog::info("{}: the user chose to quit after the page kept stopping", kLogTarget);
    self->hooks_.quit();
    return;
  }
  // Closing the question without a choice loads the page too: a dead page helps nobody.
  self->recovery_.user_chose_reload();
  if (self->view_ == nullptr) return;
  spdlog::info("{}: loading the page again at the user's request", kLogTarget);
  self->load();
}

void PageReload::on_dialog_destroy(GtkWidget*, void* data) {
  static_cast<PageReload*>(data)->dialog_ = nullptr;
}

}  // namespace tovik_sf_shell
