#include "shell/child_views.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tovik_sf_shell {

namespace {

constexpr const char* kOutsideLogTarget = "tovik_sf_shell";
constexpr const char* kOutsideGone = "the shell has closed";
constexpr const char* kOutsideNoView = "no web view has that label";
constexpr const char* kOutsideNoWindow = "no window has that label";

int logical_px(double value) {
  if (!(value >= 0)) return 0;
  if (value > 100000) return 100000;
  return static_cast<int>(value + 0.5);
}

}  // namespace

// One outside page: a child over the main view, a labelled top-level window, or a pop-up a page opened.
struct OutsidePage {
  ChildViews::Impl* owner = nullptr;
  std::string label;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;  // the top-level window holding the view; null for a child
  bool child = false;
  // A child's rectangle over the main view, in logical pixels.
  GdkRectangle bounds{0, 0, 0, 0};
  std::function<bool(const std::string&)> on_new_window;
  std::function<void()> on_close_requested;
  std::function<void()> on_destroyed;
};

struct OutsideEval {
  tovik_sf_lib::EvalCallback done;
};

struct ChildViews::Impl {
  std::shared_ptr<MainThreadQueue> queue;
  std::filesystem::path shared_profile;
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> closed = false;
  GtkWidget* overlay = nullptr;
  std::map<std::string, std::unique_ptr<OutsidePage>> children;
  std::map<std::string, std::unique_ptr<OutsidePage>> windows;
  std::vector<std::unique_ptr<OutsidePage>> popups;
  std::map<std::string, WebKitWebContext*> contexts;

  ~Impl() {
    closed = true;
    if (overlay != nullptr) g_signal_handlers_disconnect_by_data(overlay, this);
    destroy_all();
    for (auto& [path, context] : contexts)
      g_object_unref(context);
  }

  void destroy_all() {
    std::vector<GtkWidget*> widgets;
    for (auto& [label, page] : windows)
      widgets.push_back(page->window);
    for (auto& page : popups)
      widgets.push_back(page->window);
    for (auto& [label, page] : children)
      widgets.push_back(GTK_WIDGET(page->view));
    for (GtkWidget* widget : widgets)
      gtk_widget_destroy(widget);
  }

  // Work for the main thread; the caller waits. A post the closed queue drops, or one still waiting
  // when the loop has ended, answers `gone`.
  template <typename R>
  R on_main(const std::function<R()>& work, R gone) {
    if (std::this_thread::get_id() == main_thread) return work();
    if (closed) return gone;
    struct Call {
      std::mutex lock;
      bool abandoned = false;
      std::promise<R> promise;
      bool set = false;
      R gone;
      ~Call() {
        if (!set) promise.set_value(std::move(gone));
      }
    };
    auto call = std::make_shared<Call>();
    call->gone = gone;
    auto answer = call->promise.get_future();
    std::weak_ptr<Call> waiting = call;
    queue->post([call = std::move(call), &work]() mutable {
      std::lock_guard lock(call->lock);
      if (call->abandoned) return;  // the caller and what `work` refers to are gone
      call->promise.set_value(work());
      call->set = true;
    });
    while (answer.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      if (!closed) continue;
      if (auto still = waiting.lock()) {
        std::lock_guard lock(still->lock);
        if (!still->set) {
          still->abandoned = true;
          return gone;
        }
      }
    }
    return answer.get();
  }

  // Cookies and storage in <profile>/data (the cookies in a SQLite file there), caches in
  // <profile>/cache, which the embed code may clear.
  WebKitWebContext* context_for(const std::filesystem::path& profile) {
    const std::string key = profile.string();
    if (const auto it = contexts.find(key); it != contexts.end()) return it->second;
    const std::string data = (profile / "data").string();
    const std::string cache = (profile / "cache").string();
    for (const auto& folder : {key, data, cache})
      g_mkdir_with_parents(folder.c_str(), 0700);
    g_chmod(key.c_str(), 0700);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    const std::string cookie_file = (profile / "data" / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    contexts.emplace(key, context);
    return context;
  }

  WebKitWebView* make_view(OutsidePage& page, const tovik_sf_lib::WebViewSpec& spec) {
    WebKitWebContext* context = context_for(spec.profile_dir ? *spec.profile_dir : shared_profile);
    // A content manager of its own: no script message handler, so the page reaches nothing of ours.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (spec.init_script) {
      WebKitUserScript* script =
          webkit_user_script_new(spec.init_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    page.view = view;
    page.on_new_window = spec.on_new_window;
    connect(page);
    webkit_web_view_load_uri(view, spec.url.c_str());
    return view;
  }

  void connect(OutsidePage& page) {
    g_signal_connect(page.view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &page);
    g_signal_connect(page.view, "create", G_CALLBACK(&Impl::on_create), &page);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    auto* page = static_cast<OutsidePage*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool allowed = true;
    try {
      if (page->on_new_window) allowed = page->on_new_window(uri != nullptr ? uri : "");
    } catch (const std::exception& e) {
      spdlog::error("{}: new-window handler failed: {}", kOutsideLogTarget, e.what());
      allowed = false;
    }
    if (allowed) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // WebKitGTK opens nothing for an allowed request unless it gets a related view: it goes into a
  // plain window of the same profile (sign-in pop-ups need the opener).
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
    auto* page = static_cast<OutsidePage*>(data);
    Impl* self = page->owner;
    auto popup = std::make_unique<OutsidePage>();
    popup->owner = self;
    popup->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
    popup->on_new_window = page->on_new_window;
    popup->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(popup->window), 900, 700);
    self->connect(*popup);
    // The engine wants the new view back unparented; it goes into its window once it is ready.
    g_signal_connect(popup->view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* ready, gpointer window) {
                       gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(ready));
                       gtk_widget_show_all(GTK_WIDGET(window));
                     }),
                     popup->window);
    g_signal_connect(popup->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                       gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     popup->window);
    g_signal_connect(popup->window, "destroy", G_CALLBACK(&Impl::on_popup_destroy), popup.get());
    GtkWidget* made = GTK_WIDGET(popup->view);
    self->popups.push_back(std::move(popup));
    return made;
  }

  static void on_popup_destroy(GtkWidget*, gpointer data) {
    auto* page = static_cast<OutsidePage*>(data);
    std::erase_if(page->owner->popups, [&](const auto& p) { return p.get() == page; });
  }

  static void on_child_destroy(GtkWidget*, gpointer data) {
    auto* page = static_cast<OutsidePage*>(data);
    page->owner->children.erase(page->label);
  }

  static gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* page = static_cast<OutsidePage*>(data);
    if (!page->on_close_requested) return FALSE;
    // The listener decides; the default close does not happen.
    auto listener = page->on_close_requested;
    listener();
    return TRUE;
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* page = static_cast<OutsidePage*>(data);
    Impl* self = page->owner;
    auto destroyed = std::move(page->on_destroyed);
    auto node = self->windows.extract(page->label);
    if (destroyed && !self->closed) destroyed();
  }

  // A child lies exactly on its rectangle. The overlay would otherwise give it its natural size,
  // which for a web view is the page's whole width and height: it spilled past its frame.
  void place(OutsidePage& page, double x, double y) {
    page.bounds.x = logical_px(x);
    page.bounds.y = logical_px(y);
    gtk_widget_queue_resize(GTK_WIDGET(page.view));
  }
  void size(OutsidePage& page, double width, double height) {
    page.bounds.width = logical_px(width);
    page.bounds.height = logical_px(height);
    gtk_widget_set_size_request(GTK_WIDGET(page.view), page.bounds.width, page.bounds.height);
  }

  // Only the part of the rectangle inside the window: a view that ran past the window's foot was
  // drawn lower than its rectangle, or not at all.
  static gboolean on_child_position(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (const auto& [label, page] : self->children) {
      if (GTK_WIDGET(page->view) != widget) continue;
      GtkAllocation room;
      gtk_widget_get_allocation(GTK_WIDGET(overlay), &room);
      const GdkRectangle window{0, 0, room.width, room.height};
      if (!gdk_rectangle_intersect(&page->bounds, &window, allocation)) *allocation = page->bounds;
      return TRUE;
    }
    return FALSE;
  }

  OutsidePage* child(const std::string& label) {
    const auto it = children.find(label);
    return it == children.end() ? nullptr : it->second.get();
  }
  OutsidePage* window(const std::string& label) {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  OutsidePage* any(const std::string& label) {
    if (OutsidePage* page = child(label)) return page;
    return window(label);
  }
};

ChildViews::ChildViews(std::shared_ptr<MainThreadQueue> queue, std::filesystem::path shared_profile)
    : impl_(std::make_shared<Impl>()) {
  impl_->queue = std::move(queue);
  impl_->shared_profile = std::move(shared_profile);
}

ChildViews::~ChildViews() = default;

void ChildViews::wrap_main_view(GtkWidget* window, GtkWidget* main_view) {
  impl_->overlay = gtk_overlay_new();
  g_signal_connect(impl_->overlay, "get-child-position", G_CALLBACK(&Impl::on_child_position), impl_.get());
  gtk_container_add(GTK_CONTAINER(impl_->overlay), main_view);
  gtk_container_add(GTK_CONTAINER(window), impl_->overlay);
}

void ChildViews::main_window_gone() {
  impl_->overlay = nullptr;
}

using Done = std::expected<void, std::string>;

Done ChildViews::add_child(const tovik_sf_lib::WebViewSpec& spec, const tovik_sf_lib::ViewBounds& bounds) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        Impl& self = *impl_;
        if (self.overlay == nullptr)
          return std::unexpected(std::string("the main window has no room for pages"));
        if (self.child(spec.label) != nullptr || self.window(spec.label) != nullptr)
          return std::unexpected(fmt::format("a view labelled {} exists already", spec.label));
        auto page = std::make_unique<OutsidePage>();
        page->owner = &self;
        page->label = spec.label;
        page->child = true;
        WebKitWebView* view = self.make_view(*page, spec);
        GtkWidget* widget = GTK_WIDGET(view);
        gtk_widget_set_halign(widget, GTK_ALIGN_START);
        gtk_widget_set_valign(widget, GTK_ALIGN_START);
        self.size(*page, bounds.width, bounds.height);
        self.place(*page, bounds.x, bounds.y);
        g_signal_connect(widget, "destroy", G_CALLBACK(&Impl::on_child_destroy), page.get());
        gtk_overlay_add_overlay(GTK_OVERLAY(self.overlay), widget);
        gtk_widget_show(widget);
        self.children.emplace(spec.label, std::move(page));
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

bool ChildViews::has_child(const std::string& label) {
  return impl_->on_main<bool>([&] { return impl_->child(label) != nullptr; }, false);
}

Done ChildViews::move_child(const std::string& label, double x, double y) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->child(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        impl_->place(*page, x, y);
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::resize_child(const std::string& label, double width, double height) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->child(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        impl_->size(*page, width, height);
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::set_child_visible(const std::string& label, bool visible) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->child(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        if (visible) {
          gtk_widget_show(GTK_WIDGET(page->view));
        } else {
          gtk_widget_hide(GTK_WIDGET(page->view));
        }
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::close_child(const std::string& label) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->child(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        gtk_widget_destroy(GTK_WIDGET(page->view));  // on_child_destroy forgets it
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::navigate(const std::string& label, const std::string& url) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->any(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        webkit_web_view_load_uri(page->view, url.c_str());
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::eval(const std::string& label, const std::string& script, tovik_sf_lib::EvalCallback done) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl_->any(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoView));
        webkit_web_view_evaluate_javascript(
            page->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<OutsideEval> call(static_cast<OutsideEval*>(data));
              GError* error = nullptr;
              JSCValue* value =
                  webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (value == nullptr) {
                g_clear_error(&error);
                return;
              }
              if (call->done) {
                char* json = jsc_value_to_json(value, 0);
                std::string text = json != nullptr ? json : "null";
                g_free(json);
                try {
                  call->done(std::move(text));
                } catch (const std::exception& e) {
                  spdlog::error("{}: a script answer's handler failed: {}", kOutsideLogTarget, e.what());
                }
              }
              g_object_unref(value);
            },
            new OutsideEval{std::move(done)});
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

Done ChildViews::create_window(const tovik_sf_lib::WindowSpec& spec) {
  return impl_->on_main<Done>(
      [&]() -> Done {
        Impl& self = *impl_;
        if (self.any(spec.view.label) != nullptr)
          return std::unexpected(fmt::format("a view labelled {} exists already", spec.view.label));
        auto page = std::make_unique<OutsidePage>();
        page->owner = &self;
        page->label = spec.view.label;
        page->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(page->window);
        gtk_window_set_title(window, spec.title.c_str());
        gtk_window_set_default_size(window, spec.width, spec.height);
        GdkGeometry hints{};
        hints.min_width = spec.min_width;
        hints.min_height = spec.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        WebKitWebView* view = self.make_view(*page, spec.view);
        gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(view));
        g_signal_connect(page->window, "delete-event", G_CALLBACK(&Impl::on_window_delete), page.get());
        g_signal_connect(page->window, "destroy", G_CALLBACK(&Impl::on_window_destroy), page.get());
        gtk_widget_show_all(page->window);
        self.windows.emplace(spec.view.label, std::move(page));
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

bool ChildViews::has_window(const std::string& label) {
  return impl_->on_main<bool>([&] { return impl_->window(label) != nullptr; }, false);
}

namespace {

template <typename Change>
Done outside_window_step(ChildViews::Impl& impl, const std::string& label, Change change) {
  return impl.on_main<Done>(
      [&]() -> Done {
        OutsidePage* page = impl.window(label);
        if (page == nullptr) return std::unexpected(std::string(kOutsideNoWindow));
        change(*page);
        return {};
      },
      std::unexpected(std::string(kOutsideGone)));
}

}  // namespace

Done ChildViews::show_window(const std::string& label) {
  return outside_window_step(*impl_, label, [](OutsidePage& page) { gtk_widget_show(page.window); });
}

Done ChildViews::unminimize_window(const std::string& label) {
  return outside_window_step(*impl_, label,
                             [](OutsidePage& page) { gtk_window_deiconify(GTK_WINDOW(page.window)); });
}

Done ChildViews::focus_window(const std::string& label) {
  return outside_window_step(*impl_, label,
                             [](OutsidePage& page) { gtk_window_present(GTK_WINDOW(page.window)); });
}

Done ChildViews::destroy_window(const std::string& label) {
  return outside_window_step(*impl_, label, [](OutsidePage& page) { gtk_widget_destroy(page.window); });
}

Done ChildViews::on_close_requested(const std::string& label, std::function<void()> listener) {
  return outside_window_step(*impl_, label,
                             [&](OutsidePage& page) { page.on_close_requested = std::move(listener); });
}

Done ChildViews::on_destroyed(const std::string& label, std::function<void()> listener) {
  return outside_window_step(*impl_, label,
                             [&](OutsidePage& page) { page.on_destroyed = std::move(listener); });
}

void ChildViews::shut() {
  impl_->closed = true;
}

std::string ChildViews::engine_version() {
  return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                     webkit_get_micro_version());
}

}  // namespace tovik_sf_shell
