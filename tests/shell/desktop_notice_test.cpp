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
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace tovik_sf_shell {
namespace {

using namespace std::chrono_literals;

class NoticeBus {
 public:
  NoticeBus() : address_("unix:path=" + (dir_.path() / "bus").string()) {
    std::ofstream(dir_.path() / "dunstrc") << "";
    bus_pid_ = spawn({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--address=" + address_,
                      "--nofork", "--nopidfile"});
    for (int i = 0; i < 200 && !std::filesystem::exists(dir_.path() / "bus"); ++i)
      std::this_thread::sleep_for(10ms);
    dunst_pid_ = spawn({"dunst", "-config", (dir_.path() / "dunstrc").string()});
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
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

  bool service_up() const {
    for (int i = 0; i < 300; ++i) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      gboolean owned = FALSE;
      if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (owned) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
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

TEST(DesktopNotice, TitleAndBodyReachTheNotificationService) {
  NoticeBus bus;
  ASSERT_NE(bus.connection(), nullptr) << "the test's own session bus did not start";
  ASSERT_TRUE(bus.service_up()) << "dunst did not take the notification name";
  const auto asks_before = desktop_notice_capability_asks();
  send_desktop_notice(bus.connection(), "Level Up!",
                      "Anna (s1.sfgame.net) reached level 13 (+3 levels) \xFF");
  send_desktop_notice(bus.connection(), "Second notice", "<b>as written</b>");
  std::string history;
  for (int i = 0; i < 100; ++i) {
    (void)bus.dunstctl("close-all");
    history += bus.dunstctl("history");
    if (history.find("Level Up!") != std::string::npos && history.find("Second notice") != std::string::npos)
      break;
    std::this_thread::sleep_for(50ms);
  }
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
