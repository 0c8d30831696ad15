// The desktop notice against a real notification service: Debian's dunst on a private session bus
// of the test's own, read back with dunstctl (which lists only closed notices).

#include "shell/desktop_notice.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

extern char** environ;

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;

// Generous: on a loaded machine the bus and dunst may take long to start; a hang still ends.
constexpr auto kStartTimeout = 60s;

class NoticeBus {
 public:
  NoticeBus() : address_("unix:path=" + (dir_.path() / "bus").string()) {
    std::ofstream(dir_.path() / "dunstrc") << "";
    bus_pid_ = spawn({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--address=" + address_,
                      "--nofork", "--nopidfile"});
    // The socket file appears before the bus accepts on it: the first connection that succeeds is
    // the sign that it listens.
    tovik_sf_test::wait_for(
        [&] {
          connection_ = g_dbus_connection_new_for_address_sync(
              address_.c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, nullptr);
          return connection_ != nullptr;
        },
        kStartTimeout);
    if (connection_ != nullptr) dunst_pid_ = spawn({"dunst", "-config", (dir_.path() / "dunstrc").string()});
  }
  ~NoticeBus() {
    if (connection_ != nullptr) g_object_unref(connection_);
    for (pid_t pid : {dunst_pid_, bus_pid_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  NoticeBus(const NoticeBus&) = delete;
  NoticeBus& operator=(const NoticeBus&) = delete;

  GDBusConnection* connection() const { return connection_; }
  const std::string& address() const { return address_; }

  // Whether dunst took the notification name, waited for: only then does a notice reach it.
  bool service_up() const {
    return tovik_sf_test::wait_for(
        [&] {
          GVariant* reply = g_dbus_connection_call_sync(
              connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"),
              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
          gboolean owned = FALSE;
          if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
          }
          return owned == TRUE;
        },
        kStartTimeout);
  }

  // dunstctl's output for `command`, run against this bus.
  std::string dunstctl(const std::string& command) const {
    const std::string line = "DBUS_SESSION_BUS_ADDRESS='" + address_ + "' dunstctl " + command + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      std::array<char, 4096> buffer{};
      std::size_t got = 0;
      while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), got);
      pclose(pipe);
    }
    return out;
  }

 private:
  pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
      if (!std::string_view(*e).starts_with("DBUS_SESSION_BUS_ADDRESS=")) env_text.emplace_back(*e);
    env_text.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    std::vector<char*> env;
    for (auto& e : env_text)
      env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
  }

  tovik_sf_test::TempDir dir_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t dunst_pid_ = -1;
  GDBusConnection* connection_ = nullptr;
};

// Watches the bus's Notify calls as a monitor, so the icon and the hints are read as the service
// received them (dunst's history keeps neither).
class NotifyCalls {
 public:
  explicit NotifyCalls(const std::string& address) {
    monitor_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (monitor_ == nullptr) return;
    filter_ = g_dbus_connection_add_filter(monitor_, &NotifyCalls::seen, this, nullptr);
    GVariantBuilder rules;
    g_variant_builder_init(&rules, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&rules, "s",
                          "type='method_call',interface='org.freedesktop.Notifications',member='Notify'");
    GVariant* reply = g_dbus_connection_call_sync(monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(asu)", &rules, 0U), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    watching_ = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~NotifyCalls() {
    if (monitor_ == nullptr) return;
    // Closed first, so no message reaches the filter once it is gone.
    g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
    g_dbus_connection_remove_filter(monitor_, filter_);
    g_object_unref(monitor_);
  }
  NotifyCalls(const NotifyCalls&) = delete;
  NotifyCalls& operator=(const NotifyCalls&) = delete;

  bool watching() const { return watching_; }

  struct Call {
    std::string icon;
    std::string desktop_entry;
  };
  // The Notify call with this summary, waited for.
  std::optional<Call> call_for(const std::string& summary) const {
    std::optional<Call> seen;
    tovik_sf_test::wait_for(
        [&] {
          std::lock_guard lock(lock_);
          if (const auto found = calls_.find(summary); found != calls_.end()) seen = found->second;
          return seen.has_value();
        },
        kStartTimeout);
    return seen;
  }

 private:
  // A monitor may send nothing, so the copies it is shown are taken here and never dispatched (GDBus
  // would answer an unknown method call, and the bus drops a monitor that sends).
  static GDBusMessage* seen(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    record(message, static_cast<NotifyCalls*>(self));
    g_object_unref(message);
    return nullptr;
  }

  static void record(GDBusMessage* message, NotifyCalls* calls) {
    if (g_strcmp0(g_dbus_message_get_member(message), "Notify") != 0) return;
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) return;
    const gchar* icon = nullptr;
    const gchar* summary = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(body, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, &icon, &summary, nullptr, nullptr, &hints,
                  nullptr);
    Call call{icon, ""};
    const gchar* entry = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
    g_variant_unref(hints);
    std::lock_guard lock(calls->lock_);
    calls->calls_[summary] = std::move(call);
  }

  GDBusConnection* monitor_ = nullptr;
  guint filter_ = 0;
  bool watching_ = false;
  mutable std::mutex lock_;
  std::map<std::string, Call> calls_;
};

TEST(DesktopNotice, AnErrorCarriesTheErrorIconAndEveryNoticeTheDesktopEntry) {
  NoticeBus bus;
  ASSERT_NE(bus.connection(), nullptr) << "the test's own session bus did not start";
  ASSERT_TRUE(bus.service_up()) << "dunst did not take the notification name";
  NotifyCalls calls(bus.address());
  ASSERT_TRUE(calls.watching()) << "the bus refused the monitor";
  send_desktop_notice(bus.connection(), "Bot Error", "Ann encountered an error: Session expired",
                      tovik_sf_lib::NoticeKind::Error, "com.tovik.sf");
  send_desktop_notice(bus.connection(), "Level Up!", "Ann reached level 13", tovik_sf_lib::NoticeKind::Info,
                      "com.tovik.sf");
  const auto error = calls.call_for("Bot Error");
  ASSERT_TRUE(error.has_value()) << "the error notice never reached the bus";
  EXPECT_EQ(error->icon, "dialog-error");
  EXPECT_EQ(error->desktop_entry, "com.tovik.sf");
  const auto level = calls.call_for("Level Up!");
  ASSERT_TRUE(level.has_value()) << "the level notice never reached the bus";
  EXPECT_EQ(level->icon, "dialog-information");
  EXPECT_EQ(level->desktop_entry, "com.tovik.sf");
}

TEST(DesktopNotice, TitleAndBodyReachTheNotificationService) {
  NoticeBus bus;
  ASSERT_NE(bus.connection(), nullptr) << "the test's own session bus did not start";
  ASSERT_TRUE(bus.service_up()) << "dunst did not take the notification name";
  const auto asks_before = desktop_notice_capability_asks();
  send_desktop_notice(bus.connection(), "Level Up!", "Anna (s1.sfgame.net) reached level 13 (+3 levels) \xFF",
                      tovik_sf_lib::NoticeKind::Info, "com.tovik.sf");
  send_desktop_notice(bus.connection(), "Second notice", "<b>as written</b>", tovik_sf_lib::NoticeKind::Info,
                      "com.tovik.sf");
  // dunst lists a notice only once it is closed, so each look closes what is shown first.
  std::string history;
  tovik_sf_test::wait_for(
      [&] {
        (void)bus.dunstctl("close-all");
        history = bus.dunstctl("history");
        return history.find("Level Up!") != std::string::npos &&
               history.find("Second notice") != std::string::npos;
      },
      kStartTimeout);
  EXPECT_NE(history.find("\"Level Up!\""), std::string::npos) << history;
  EXPECT_NE(history.find("Anna (s1.sfgame.net) reached level 13 (+3 levels) \xEF\xBF\xBD"), std::string::npos)
      << "a broken byte arrives mended: " << history;
  EXPECT_NE(history.find("\"Tovik SF\""), std::string::npos) << history;
  EXPECT_NE(history.find("Second notice"), std::string::npos) << history;
  // The service was asked for its capabilities once for both notices, by the sender's thread.
  EXPECT_EQ(desktop_notice_capability_asks() - asks_before, 1u);
}

}  // namespace
}  // namespace tovik_sf_shell
