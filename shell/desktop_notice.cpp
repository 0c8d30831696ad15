#include "shell/desktop_notice.hpp"

#include <gio/gio.h>

#include <string>

namespace tovik_sf_shell {
namespace {

constexpr char kNoticeService[] = "org.freedesktop.Notifications";
constexpr char kNoticePath[] = "/org/freedesktop/Notifications";
constexpr int kNoticeCallTimeoutMs = 2000;

std::string valid_utf8(std::string_view text) {
  gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(mended);
  g_free(mended);
  return out;
}

bool service_reads_body_markup(GDBusConnection* bus) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, kNoticeService, kNoticePath, kNoticeService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kNoticeCallTimeoutMs, nullptr, nullptr);
  if (answer == nullptr) return false;
  bool markup = false;
  GVariantIter* names = nullptr;
  g_variant_get(answer, "(as)", &names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name))
    markup = markup || std::string_view(name) == "body-markup";
  g_variant_iter_free(names);
  g_variant_unref(answer);
  return markup;
}

}  // namespace

void send_desktop_notice(GDBusConnection* bus, std::string_view title, std::string_view body) {
  if (bus == nullptr) return;
  const std::string summary = valid_utf8(title);
  std::string text = valid_utf8(body);
  if (service_reads_body_markup(bus)) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    text = escaped;
    g_free(escaped);
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(bus, kNoticeService, kNoticePath, kNoticeService, "Notify",
                         g_variant_new("(susssasa{sv}i)", "Tovik SF", 0U, "", summary.c_str(), text.c_str(),
                                       &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kNoticeCallTimeoutMs, nullptr,
                         nullptr, nullptr);
}

void send_desktop_notice(std::string_view title, std::string_view body) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  send_desktop_notice(bus, title, body);
  g_object_unref(bus);
}

}  // namespace tovik_sf_shell
