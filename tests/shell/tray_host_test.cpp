// The tray icon with a StatusNotifier host: a small watcher, written here over GDBus, owns the
// watcher's name on a session bus of the test's own. The icon registers with it, shows the tooltip
// and the menu entries, and a click on an entry reaches the menu handler with the entry's id.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a tray icon against a watcher living in the same process, on a private session bus. The
// test body first runs in the parent, which only starts this program again with a mark in its
// environment and checks the exit code; the child does the real work. There, the bus must come
// first, then the watcher that claims its name on it, then the icon. Icon and watcher are both
// served from the default main context, so waits go through tray_pump_until rather than blocking.
// The watcher's list of registered items tells the test which peer to query for properties and
// menu.
extern char** environ;

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/tray_indicator.hpp"
#include "tests/support/private_bus.hpp"
#include "tests/support/pump_until.hpp"

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `done` or the time is up.
bool tray_pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPumpGuard) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so a condition that already holds succeeds even with
  // a zero limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // The iteration does not block, so the deadline is still checked when no event arrives. The 2
    // ms sleep happens only when nothing was dispatched, which keeps an idle wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2'000);
  }
  return true;
}

// A dbus-daemon of the test's own; the process's session bus address points at it meanwhile.
class TrayPrivateBus {
 public:
  // Must run before anything in the process asks for the session bus, because GIO keeps the shared
  // connection it made first. With no daemon address the environment stays as it was, and the test
  // checks address() itself.
  TrayPrivateBus() {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    if (!bus_.address().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
  }
  // The body runs before bus_ is destroyed, so exit-on-close is switched off while the daemon is
  // still there.
  ~TrayPrivateBus() {
    // The process's session connection would end the process when its bus goes away.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(session, FALSE);
      g_object_unref(session);
    }
    // An empty optional means the variable was unset before, which is restored by unsetting it; a
    // variable that was set but empty is put back as empty.
    if (saved_)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  const std::string& address() const { return bus_.address(); }

 private:
  tovik_sf_test::PrivateSessionBus bus_;
  std::optional<std::string> saved_;
};

// GDBus checks incoming calls against this description before they reach on_call, so the handler
// can unpack a single string without testing the signature.
constexpr char kTrayWatcherXml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The watcher with a host registered: it notes every item that registers.
class TrayWatcher {
 public:
  struct Item {
    std::string service;
    std::string path;
  };

  // Opens a connection separate from the process's shared one, so the watcher has its own unique
  // name on the bus. Any failure leaves owned_ false, which the test reads through owns_name().
  explicit TrayWatcher(const std::string& address) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kTrayWatcherXml, nullptr);
    // The setter slot is null because every property in the description is read-only.
    static const GDBusInterfaceVTable vtable = {&TrayWatcher::on_call, &TrayWatcher::on_get, nullptr, {}};
    // The object is exported before the name is requested, so a client that sees the name finds
    // the object behind it.
    object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                                &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the node can go at
    // once.
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 outcome = 0;
      g_variant_get(reply, "(u)", &outcome);
      owned_ = outcome == 1;  // the primary owner
      g_variant_unref(reply);
    }
  }
  ~TrayWatcher() {
    if (connection_ == nullptr) return;
    // Unregistering comes before closing, since the registration carries a pointer to this object.
    if (object_ != 0) g_dbus_connection_unregister_object(connection_, object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  bool owns_name() const { return owned_; }
  const std::vector<Item>& items() const { return items_; }

  // A call to another peer, answered while the main context runs (the peer may be this process).
  GVariant* call(const Item& item, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    struct Pending {
      GVariant* reply = nullptr;
      bool done = false;
    } pending;
    // Asynchronous on purpose: a blocking call would stop the main context that has to produce the
    // answer when the peer is in this process.
    g_dbus_connection_call(
        connection_, item.service.c_str(), path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // The error is dropped, so a failed call shows up as a null reply.
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          p->done = true;
        },
        &pending);
    tray_pump_until([&] { return pending.done; });
    // The caller owns a non-null reply and must unref it.
    return pending.reply;
  }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TrayWatcher*>(data);
    // Sender ":1.5" passing "/a/item" is stored as {":1.5", "/a/item"}; passing "org.a.Item" is
    // stored as {"org.a.Item", "/StatusNotifierItem"}.
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names either its object path (its own bus name is the sender) or a bus name.
      if (service != nullptr && service[0] == '/')
        self->items_.push_back({sender, service});
      else
        self->items_.push_back({service != nullptr ? service : sender, "/StatusNotifierItem"});
    }
    // Both registration methods get an empty reply; registering a host records nothing.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError**, gpointer data) {
    auto* self = static_cast<TrayWatcher*>(data);
    // Constantly true, so clients see a host although none has registered.
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_)
      g_variant_builder_add(&names, "s", (item.service + item.path).c_str());
    return g_variant_builder_end(&names);
  }

  GDBusConnection* connection_ = nullptr;
  guint object_ = 0;
  bool owned_ = false;
  std::vector<Item> items_;
};

std::string tray_text_property(GVariant* properties, const char* name) {
  // The text is borrowed from the dictionary and copied on return. A missing key or a value that
  // is not a string gives an empty string, like null properties.
  const gchar* text = nullptr;
  if (properties == nullptr || !g_variant_lookup(properties, name, "&s", &text)) return "";
  return text;
}

// The labels and ids of the menu's top entries, as the menu's exporter shows them.
std::vector<std::pair<std::int32_t, std::string>> tray_menu_entries(GVariant* layout_reply) {
  std::vector<std::pair<std::int32_t, std::string>> entries;
  if (layout_reply == nullptr) return entries;
  // The reply's second member is the root node, a triple of id, properties and children. Each
  // child is a variant wrapping the same kind of triple, hence the unboxing in the loop.
  GVariant* layout = g_variant_get_child_value(layout_reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    std::int32_t id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    // Entries without a label, such as separators, are left out. The label is copied into the
    // vector before its owner is released.
    if (g_variant_lookup(props, "label", "&s", &label)) entries.emplace_back(id, label);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  return entries;
}

// The process's session connection, once made, keeps its bus: the icon is tried in a fresh run of
// this program with only this test, so the bus it finds is the test's own however the tests run.
constexpr char kTrayHostChildMark[] = "TSF_TRAY_HOST_CHILD=1";

int tray_host_run_in_child(const char* filter) {
  std::vector<std::string> environment = {kTrayHostChildMark};
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  // The pointers are taken only once the vector of strings is complete, because growing it could
  // move the characters they point to.
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Built before the fork, so the child has nothing to allocate before it replaces itself.
  std::string filter_switch = std::string("--gtest_filter=") + filter;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execle("/proc/self/exe", "/proc/self/exe", filter_switch.c_str(), static_cast<char*>(nullptr),
             envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, and a failed exec gives 127, so neither passes for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TrayHost, TheIconRegistersShowsItsMenuAndAClickReachesTheHandler) {
  // The child enters this same test with the mark set and skips this branch, which stops it from
  // starting further children.
  if (const char* mark = std::getenv("TSF_TRAY_HOST_CHILD"); mark == nullptr) {
    EXPECT_EQ(tray_host_run_in_child("TrayHost.TheIconRegistersShowsItsMenuAndAClickReachesTheHandler"), 0);
    return;
  }
  TrayPrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "no dbus-daemon for a session bus of the test's own";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  TrayWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.owns_name());
  ASSERT_TRUE(TrayIndicator::tray_host_present()) << "the process's session bus is not the test's";

  // Declared before the tray because the menu handler refers to it and must not outlive it.
  std::vector<std::string> chosen;
  const tovik_sf_lib::TrayConfig config{.tooltip = "Tovik SF",
                                        .entries = {{"show", "Show window"}, {"quit", "Quit Tovik SF"}}};
  auto tray = TrayIndicator::create(
      "com.tovik.sftraytest", config,
      {.on_menu = [&](std::string_view id) { chosen.emplace_back(id); }, .on_click = {}});
  ASSERT_TRUE(tray.has_value()) << tray.error();
  ASSERT_NE(*tray, nullptr) << "a host is there, yet no icon was made";

  ASSERT_TRUE(tray_pump_until([&] { return !watcher.items().empty(); })) << "the icon never registered";
  // A copy, since the watcher's list can grow while later calls run the main context.
  const auto item = watcher.items().front();
  GVariant* all = watcher.call(item, item.path.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr);
  GVariant* properties = g_variant_get_child_value(all, 0);
  EXPECT_EQ(tray_text_property(properties, "Id"), "com.tovik.sftraytest");
  EXPECT_EQ(tray_text_property(properties, "Title"), "Tovik SF");
  EXPECT_EQ(tray_text_property(properties, "Status"), "Active");
  const gchar* menu_path = nullptr;
  ASSERT_TRUE(g_variant_lookup(properties, "Menu", "&o", &menu_path));
  // Copied before the unrefs below, as menu_path points into the properties.
  const std::string menu(menu_path);
  g_variant_unref(properties);
  g_variant_unref(all);

  // The exporter fills the menu on its own schedule: ask until both entries are there.
  std::vector<std::pair<std::int32_t, std::string>> entries;
  tray_pump_until([&] {
    GVariant* reply = watcher.call(item, menu.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    // A null reply yields no entries, so a failed request just leads to another try until the time
    // is up.
    entries = tray_menu_entries(reply);
    if (reply != nullptr) g_variant_unref(reply);
    return entries.size() == 2;
  });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second, "Show window");
  EXPECT_EQ(entries[1].second, "Quit Tovik SF");

  // The click is sent with the numeric id the exporter gave the second entry; the handler must
  // turn it back into "quit".
  GVariant* clicked =
      watcher.call(item, menu.c_str(), "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", entries[1].first, "clicked", g_variant_new_int32(0), 0u));
  if (clicked != nullptr) g_variant_unref(clicked);
  // The reply to the event may arrive before the handler has run, so the test keeps pumping.
  EXPECT_TRUE(tray_pump_until([&] { return !chosen.empty(); })) << "the click never reached the handler";
  // Comparing the whole vector also catches a handler called twice.
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});

  tray->reset();
  // The condition never holds, so this runs the main context for the full 100 ms, letting work
  // left by the icon's removal finish while watcher and bus still exist.
  tray_pump_until([] { return false; }, 100ms);
}

}  // namespace
}  // namespace tovik_sf_shell
