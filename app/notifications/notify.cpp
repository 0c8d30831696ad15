/*
 * Passes one notice along a fixed path: desktop shell, log, notice file, then a queued job for the
 * remote channels. The remote part works on its own copy of the shared channel texts, blanks the
 * channels this notice may not use and hands the copy to the process's RemoteSender. That sender
 * sits in a mutex-guarded slot and can be swapped while notices are being raised.
 */
#include "app/notifications/notify.hpp"

#include <memory>
#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/files/paths.hpp"
#include "app/shell.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"

namespace tovik_sf_lib::notifications {
namespace {

// The lock guards the pointer alone; callers copy the shared_ptr out, so a swap cannot destroy a
// sender still in use.
struct SenderSlot {
  std::mutex lock;
  std::shared_ptr<RemoteSender> sender;
};

SenderSlot& sender_slot() {
  static SenderSlot slot;
  return slot;
}

std::string notice_time_text() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}

}  // namespace

std::optional<std::filesystem::path> notice_file_path() {
  const auto folder = files::data_dir();
  if (!folder) return std::nullopt;
  return *folder / "notifications.log";
}

std::shared_ptr<RemoteSender> remote_sender() {
  auto& slot = sender_slot();
  std::lock_guard lock(slot.lock);
  if (!slot.sender) slot.sender = std::make_shared<RemoteSender>();
  return slot.sender;
}

void configure_remote_sender(RemoteSettings settings) {
  auto fresh = std::make_shared<RemoteSender>(std::move(settings));
  std::shared_ptr<RemoteSender> old;
  {
    // Swapped under the lock but drained after it, so callers of remote_sender() get the new
    // sender without waiting for the old one's network sends.
    auto& slot = sender_slot();
    std::lock_guard lock(slot.lock);
    old = std::exchange(slot.sender, std::move(fresh));
  }
  if (old) old->drain();
}

void notify(const Notifier& notifier, std::string_view title, std::string_view body, ChannelSet channels,
            NoticeKind kind) {
  if (channels.desktop && notifier.app) {
    if (Shell* const* shell = notifier.app->get(); shell != nullptr && *shell != nullptr)
      (*shell)->notify(title, body, kind);
  }
  // Bodies carry game-server texts: one notice is one line, whatever they hold.
  const auto title_line = tovik_sf_core::utf8::for_log_line(title);
  const auto body_line = tovik_sf_core::utf8::for_log_line(body);
  tovik_sf_core::log::get("tovik_sf_lib::notifications")
      ->info("Notification: {} - {}", title_line, body_line);
  if (const auto file = notice_file_path())
    append_notice_line(*file, fmt::format("{}  {}  {}", notice_time_text(), title_line, body_line));

  ChannelTexts texts;
  if (notifier.channel_texts) {
    std::shared_lock lock(notifier.channel_texts->lock);
    texts = notifier.channel_texts->texts;
  }
  // Blanking one text switches a channel off: the sender skips Telegram without a token and ntfy
  // without a topic, whatever chat or server is left.
  if (!channels.discord) texts.discord_webhook.clear();
  if (!channels.telegram) texts.telegram_token.clear();
  if (!channels.ntfy) texts.ntfy_topic.clear();
  // Checked here so that a notice with no remote target does not start the background sender.
  const bool due = !texts.discord_webhook.empty() ||
                   (!texts.telegram_token.empty() && !texts.telegram_chat.empty()) ||
                   !texts.ntfy_topic.empty();
  if (due) remote_sender()->post(std::string(title), std::string(body), std::move(texts));
}

}  // namespace tovik_sf_lib::notifications
