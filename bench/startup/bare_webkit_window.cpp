// The yardstick of the start-up benchmark: a bare WebKitGTK window that shows one static page from
// a custom scheme and prints "page ready" once the page has reported over a script message.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// The handler name in the script, ready, has to match the one main registers, or the message never
// arrives.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title></head>"
    "<body><h1>Bare page</h1><script>"
    "window.webkit.messageHandlers.ready.postMessage('ready');"
    "</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  // The stream borrows the bytes without a free function, which works because kPage is a literal
  // that lives as long as the process.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  // The request holds its own reference to the stream, so this drops only the local one.
  g_object_unref(stream);
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  // Later messages print nothing, so the line appears at most once per process.
  static bool told = false;
  if (told) return;
  told = true;
  std::puts("page ready");
  // Into a pipe stdout is fully buffered; without the flush the start-up benchmark would wait for
  // a line still held here.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", &serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered and the page loaded, so the first message can't be
  // missed.
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(&on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The web context and content manager can be set only at construction, hence g_object_new with
  // properties.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // serve ignores the path, so every bare: address yields the same page.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");
  gtk_main();
  return 0;
}
