/*
 * Repairs the texts of a notification, queues them and sends them over D-Bus from one background
 * thread. Both send_desktop_notice overloads end in NoticeSender::post, which stores the notice
 * under a mutex and starts the thread on first use. The thread takes notices in order, looks up or
 * asks whether the service reads markup, and passes the text to hand_over, which sends Notify and
 * ignores the reply. References to the bus connection travel with each queued notice, so a caller
 * may drop its own as soon as the call returns.
 */
#include "shell/desktop_notice.hpp"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/runtime/process_start.hpp"

namespace tovik_sf_shell {
namespace {

constexpr char kNoticeService[] = "org.freedesktop.Notifications";
constexpr char kNoticePath[] = "/org/freedesktop/Notifications";
// Bounds both calls. The capability question blocks the sender's thread, so notices queued behind
// it can wait this long too.
constexpr int kNoticeCallTimeoutMs = 2000;

// Raised on the sender's thread and read from others, hence atomic.
std::atomic<std::uint64_t> capability_asks{0};

// GLib strings put into a GVariant must be valid UTF-8. The length is passed because a string_view
// need not end in a zero byte; the mended copy belongs to us and is freed here.
std::string valid_utf8(std::string_view text) {
  gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(mended);
  g_free(mended);
  return out;
}

bool service_reads_body_markup(GDBusConnection* bus) {
  // Counted before the call, so a question that gets no answer counts as well.
  capability_asks.fetch_add(1);
  GVariant* answer = g_dbus_connection_call_sync(
      bus, kNoticeService, kNoticePath, kNoticeService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kNoticeCallTimeoutMs, nullptr, nullptr);
  if (answer == nullptr) return false;
  bool markup = false;
  GVariantIter* names = nullptr;
  g_variant_get(answer, "(as)", &names);
  const gchar* name = nullptr;
  // The "&s" format lends each name from the answer, so the names are not freed and the answer is
  // released only after the loop.
  while (g_variant_iter_next(names, "&s", &name))
    markup = markup || std::string_view(name) == "body-markup";
  g_variant_iter_free(names);
  g_variant_unref(answer);
  return markup;
}

const char* notice_icon(tovik_sf_lib::NoticeKind kind) {
  return kind == tovik_sf_lib::NoticeKind::Error ? "dialog-error" : "dialog-information";
}

void hand_over(GDBusConnection* bus, const std::string& summary, std::string text, bool markup,
               tovik_sf_lib::NoticeKind kind, const std::string& desktop_entry) {
  // Only the body is escaped; the summary goes out as it came.
  if (markup) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    text = escaped;
    g_free(escaped);
  }
  // g_variant_new consumes both builders below. Giving them their types up front lets an empty
  // list be built.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
  // The 0 replaces no earlier notice, and -1 leaves the display time to the service.
  g_dbus_connection_call(bus, kNoticeService, kNoticePath, kNoticeService, "Notify",
                         g_variant_new("(susssasa{sv}i)", "Tovik SF", 0U, notice_icon(kind), summary.c_str(),
                                       text.c_str(), &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kNoticeCallTimeoutMs, nullptr,
                         nullptr, nullptr);
}

// One thread hands the notices over, so no caller (the interface's worker among them) waits for the
// service; it asks each bus for its capabilities once.
class NoticeSender {
 public:
  // The flag is set under the mutex so the waiting thread cannot miss it. After the join nothing
  // else touches the queue or the map, so their references are released without the lock.
  ~NoticeSender() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (auto& notice : queue_)
      g_object_unref(notice.bus);
    for (auto& [bus, markup] : markup_)
      g_object_unref(bus);
  }

  void post(GDBusConnection* bus, std::string summary, std::string text, tovik_sf_lib::NoticeKind kind,
            std::string desktop_entry) {
    {
      // The reference, the queue entry and the thread's start share one lock, so two first callers
      // cannot start two threads.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      queue_.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), std::move(summary), std::move(text), kind,
                        std::move(desktop_entry)});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  struct Notice {
    // Holds one reference, released after sending or by the destructor.
    GDBusConnection* bus;
    std::string summary;
    std::string text;
    tovik_sf_lib::NoticeKind kind;
    std::string desktop_entry;
  };

  void run() {
    tovik_sf_lib::process_start::prepare_thread("desktop-notice");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // At the end of the process what is still queued is dropped, not waited for.
      if (stopping_) return;
      Notice notice = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked during the D-Bus work, so post stays quick while the service is slow.
      lock.unlock();
      const auto known = markup_.find(notice.bus);
      bool markup = false;
      if (known != markup_.end()) {
        markup = known->second;
      } else {
        markup = service_reads_body_markup(notice.bus);
        // The map's own reference keeps the connection alive; otherwise a new connection could
        // reuse a freed address and get the old one's answer.
        markup_.emplace(G_DBUS_CONNECTION(g_object_ref(notice.bus)), markup);
      }
      hand_over(notice.bus, notice.summary, std::move(notice.text), markup, notice.kind,
                notice.desktop_entry);
      g_object_unref(notice.bus);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Notice> queue_;
  bool stopping_ = false;
  // Only the sender's thread reads or fills it.
  std::map<GDBusConnection*, bool> markup_;
  std::thread thread_;
};

NoticeSender& notice_sender() {
  // Built on first use and destroyed at process exit, where its destructor joins the thread.
  static NoticeSender sender;
  return sender;
}

}  // namespace

void send_desktop_notice(GDBusConnection* bus, std::string_view title, std::string_view body,
                         tovik_sf_lib::NoticeKind kind, std::string_view desktop_entry) {
  if (bus == nullptr) return;
  // The views are copied into strings here, so the caller's text need not outlive the call.
  notice_sender().post(bus, valid_utf8(title), valid_utf8(body), kind, valid_utf8(desktop_entry));
}

void send_desktop_notice(std::string_view title, std::string_view body, tovik_sf_lib::NoticeKind kind,
                         std::string_view desktop_entry) {
  // May block while the session bus is first connected. The reference it returns is ours to drop,
  // since post takes another.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  send_desktop_notice(bus, title, body, kind, desktop_entry);
  g_object_unref(bus);
}

std::uint64_t desktop_notice_capability_asks() {
  return capability_asks.load();
}

}  // namespace tovik_sf_shell
