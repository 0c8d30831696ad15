#include "shell/tray_indicator.hpp"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <vector>

#include "core/log.hpp"

namespace tovik_sf_shell {

namespace {

const std::shared_ptr<spdlog::logger>& tray_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_shell::tray");
  return made;
}

// The few entry points of the indicator library, with its enumeration values.
struct IndicatorApi {
  void* library = nullptr;
  GObject* (*indicator_new)(const char* id, const char* icon, int category) = nullptr;
  void (*set_status)(GObject*, int) = nullptr;
  void (*set_menu)(GObject*, GtkMenu*) = nullptr;
  void (*set_title)(GObject*, const char*) = nullptr;
  static constexpr int kCategoryApplicationStatus = 0;
  static constexpr int kStatusActive = 1;
};

const IndicatorApi* load_api() {
  static const IndicatorApi* api = []() -> const IndicatorApi* {
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) continue;
      auto* loaded = new IndicatorApi;
      loaded->library = library;
      loaded->indicator_new =
          reinterpret_cast<decltype(loaded->indicator_new)>(dlsym(library, "app_indicator_new"));
      loaded->set_status =
          reinterpret_cast<decltype(loaded->set_status)>(dlsym(library, "app_indicator_set_status"));
      loaded->set_menu =
          reinterpret_cast<decltype(loaded->set_menu)>(dlsym(library, "app_indicator_set_menu"));
      loaded->set_title =
          reinterpret_cast<decltype(loaded->set_title)>(dlsym(library, "app_indicator_set_title"));
      if (loaded->indicator_new != nullptr && loaded->set_status != nullptr && loaded->set_menu != nullptr)
        return loaded;
      delete loaded;
      dlclose(library);
    }
    return nullptr;
  }();
  return api;
}

}  // namespace

struct TrayIndicator::Impl {
  tovik_sf_lib::TrayHandlers handlers;
  // The process's shared session connection, held while the icon lives. The indicator library
  // asks for that connection and watches the host's name at once, and uses the connection from
  // its own callback; when no one holds the shared connection it is made anew and the name's
  // answer can come first, leaving the icon unregistered. Held, it is there before either.
  GDBusConnection* bus = nullptr;
  GObject* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::vector<std::unique_ptr<std::string>> ids;

  ~Impl() {
    if (indicator != nullptr) g_object_unref(indicator);
    if (menu != nullptr) {
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    if (bus != nullptr) g_object_unref(bus);
  }

  static void on_activate(GtkMenuItem* item, gpointer) {
    auto* self = static_cast<Impl*>(g_object_get_data(G_OBJECT(item), "tsf-tray"));
    auto* id = static_cast<std::string*>(g_object_get_data(G_OBJECT(item), "tsf-id"));
    if (self != nullptr && id != nullptr && self->handlers.on_menu) self->handlers.on_menu(*id);
  }
};

bool TrayIndicator::tray_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2'000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean present = FALSE;
  g_variant_get(reply, "(b)", &present);
  g_variant_unref(reply);
  return present != FALSE;
}

std::expected<std::unique_ptr<TrayIndicator>, std::string> TrayIndicator::create(
    const std::string& identifier, const tovik_sf_lib::TrayConfig& config,
    tovik_sf_lib::TrayHandlers handlers, const std::string& icon) {
  return create(identifier, config, std::move(handlers), [&icon] { return icon; });
}

std::expected<std::unique_ptr<TrayIndicator>, std::string> TrayIndicator::create(
    const std::string& identifier, const tovik_sf_lib::TrayConfig& config,
    tovik_sf_lib::TrayHandlers handlers, const std::function<std::string()>& icon_file) {
  const IndicatorApi* api = load_api();
  if (api == nullptr) {
    tray_log()->info("No tray: the indicator library is not installed");
    return std::unique_ptr<TrayIndicator>();
  }
  if (!tray_host_present()) {
    tray_log()->info("No tray: the desktop has no StatusNotifier host");
    return std::unique_ptr<TrayIndicator>();
  }
  std::string icon = icon_file ? icon_file() : std::string();
  if (icon.empty()) icon = "application-x-executable";
  std::unique_ptr<TrayIndicator> tray(new TrayIndicator);
  tray->impl_ = std::make_unique<Impl>();
  Impl& impl = *tray->impl_;
  impl.handlers = std::move(handlers);
  impl.menu = gtk_menu_new();
  if (impl.menu == nullptr) return std::unexpected("the tray menu could not be made");
  g_object_ref_sink(impl.menu);
  for (const auto& entry : config.entries) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    if (item == nullptr) return std::unexpected("a tray menu entry could not be made");
    impl.ids.push_back(std::make_unique<std::string>(entry.id));
    g_object_set_data(G_OBJECT(item), "tsf-tray", &impl);
    g_object_set_data(G_OBJECT(item), "tsf-id", impl.ids.back().get());
    g_signal_connect(item, "activate", G_CALLBACK(&Impl::on_activate), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(impl.menu), item);
  }
  gtk_widget_show_all(impl.menu);
  impl.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (impl.bus == nullptr) return std::unexpected("the tray icon has no session bus");
  impl.indicator =
      api->indicator_new(identifier.c_str(), icon.c_str(), IndicatorApi::kCategoryApplicationStatus);
  if (impl.indicator == nullptr) return std::unexpected("the tray icon could not be made");
  if (api->set_title != nullptr) api->set_title(impl.indicator, config.tooltip.c_str());
  api->set_menu(impl.indicator, GTK_MENU(impl.menu));
  api->set_status(impl.indicator, IndicatorApi::kStatusActive);
  return tray;
}

TrayIndicator::~TrayIndicator() = default;

}  // namespace tovik_sf_shell
