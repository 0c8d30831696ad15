#include "shell/single_instance.hpp"

#include <gio/gio.h>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "core/log.hpp"

namespace tovik_sf_shell {

namespace {

constexpr const char* kInterface = "com.tovik.sf.SingleInstance";
constexpr const char* kIntrospection =
    "<node><interface name='com.tovik.sf.SingleInstance'>"
    "<method name='Activate'><arg type='as' name='arguments' direction='in'/>"
    "<arg type='s' name='folder' direction='in'/></method>"
    "</interface></node>";
// DBUS_NAME_FLAG_DO_NOT_QUEUE and the replies of RequestName.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

const std::shared_ptr<spdlog::logger>& instance_log() {
  static const auto made = tovik_sf_core::log::get("tovik_sf_shell::single_instance");
  return made;
}

std::string object_path_for(const std::string& identifier) {
  std::string path = "/";
  for (char c : identifier)
    path += c == '.' ? '/' : (g_ascii_isalnum(c) ? c : '_');
  return path + "/SingleInstance";
}

}  // namespace

struct SingleInstance::Impl {
  std::function<void()> on_activate;
  std::string object_path;
  GDBusConnection* bus = nullptr;
  guint registration = 0;
  bool owned = false;

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(method, "Activate") == 0) {
      instance_log()->info("A second start handed over");
      if (self->on_activate) self->on_activate();
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
  }
};

SingleInstance::SingleInstance(std::string identifier, std::function<void()> on_activate)
    : bus_name_(identifier + ".SingleInstance"), impl_(std::make_unique<Impl>()) {
  impl_->on_activate = std::move(on_activate);
  impl_->object_path = object_path_for(identifier);
}

SingleInstance::~SingleInstance() {
  release();
  if (impl_->bus != nullptr) g_object_unref(impl_->bus);
}

SingleInstance::Outcome SingleInstance::claim() {
  GError* error = nullptr;
  impl_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (impl_->bus == nullptr) {
    instance_log()->warn("No session bus ({}): a second start is not detected",
                         error != nullptr ? error->message : "");
    g_clear_error(&error);
    return Outcome::no_bus;
  }
  // The method is served before the name is claimed, so a start that sees the name can always call it.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{&Impl::on_method, nullptr, nullptr, {}};
  impl_->registration = g_dbus_connection_register_object(
      impl_->bus, impl_->object_path.c_str(), node->interfaces[0], &vtable, impl_.get(), nullptr, &error);
  g_dbus_node_info_unref(node);
  if (impl_->registration == 0) {
    instance_log()->warn("Cannot serve the single-instance call: {}", error != nullptr ? error->message : "");
    g_clear_error(&error);
    return Outcome::no_bus;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, &error);
  if (reply == nullptr) {
    instance_log()->warn("Cannot claim {}: {}", bus_name_, error != nullptr ? error->message : "");
    g_clear_error(&error);
    return Outcome::no_bus;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    impl_->owned = true;
    return Outcome::primary;
  }
  // Someone else runs: ask it to show its window. Our arguments and folder are sent along.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  char* folder = g_get_current_dir();
  GVariant* done = g_dbus_connection_call_sync(impl_->bus, bus_name_.c_str(), impl_->object_path.c_str(),
                                               kInterface, "Activate", g_variant_new("(ass)", &args, folder),
                                               nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  g_free(folder);
  if (done == nullptr) {
    instance_log()->warn("The running instance did not answer: {}", error != nullptr ? error->message : "");
    g_clear_error(&error);
  } else {
    g_variant_unref(done);
  }
  return Outcome::handed_over;
}

void SingleInstance::release() {
  if (impl_->bus == nullptr) return;
  if (impl_->owned) {
    impl_->owned = false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", bus_name_.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    if (reply != nullptr) g_variant_unref(reply);
    g_clear_error(&error);
  }
  if (impl_->registration != 0) {
    g_dbus_connection_unregister_object(impl_->bus, impl_->registration);
    impl_->registration = 0;
  }
}

}  // namespace tovik_sf_shell
