#pragma once
// The main view's page loaded again when its web process ends, or, when it keeps ending, the
// user's question whether to load it again or quit (the count itself is PageRecovery's).

#include <functional>
#include <string>

#include "shell/page_recovery.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkDialog GtkDialog;
typedef struct _WebKitWebView WebKitWebView;

namespace tovik_sf_shell {

class PageReload {
 public:
  struct Hooks {
    // The old document is gone: its calls and listeners go with it.
    std::function<void()> page_gone;
    // The user chose to quit rather than load the page again.
    std::function<void()> quit;
  };

  PageReload(PageRecoveryLimits limits, Hooks hooks) : recovery_(limits), hooks_(std::move(hooks)) {}
  PageReload(const PageReload&) = delete;
  PageReload& operator=(const PageReload&) = delete;

  // Watches `view`, shown in `window`, whose page starts at `address`.
  void watch(GtkWidget* window, WebKitWebView* view, std::string address);
  // The view is destroyed.
  void view_gone();
  // Whether the page that reported ready owes the user its notice (once per end).
  bool take_notice() { return recovery_.take_notice(); }

 private:
  static void on_web_process_terminated(WebKitWebView*, int reason, void* data);
  static void on_response(GtkDialog* dialog, int response, void* data);
  static void on_dialog_destroy(GtkWidget*, void* data);
  static void on_uri(WebKitWebView* view, void*, void* data);
  void recover();
  void ask();
  void load();

  PageRecovery recovery_;
  Hooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* dialog_ = nullptr;
  // The page's address as it was last, its fragment included: the page keeps its place there.
  std::string address_;
};

}  // namespace tovik_sf_shell
