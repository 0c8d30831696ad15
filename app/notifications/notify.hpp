#pragma once
// Handing one notice over: the desktop notice through the shell, the log line, the notice file and,
// for the remote channels, the process's one background sender. The caller never waits for the
// network.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/notifications/sender.hpp"
#include "app/shell.hpp"
#include "app/state.hpp"

namespace tovik_sf_lib::notifications {

// The channels one notice goes to.
struct ChannelSet {
  bool desktop = false;
  bool discord = false;
  bool telegram = false;
  bool ntfy = false;
  bool any() const { return desktop || discord || telegram || ntfy; }
};

// notifications.log in the data folder; nothing when the configuration folder is unknown.
std::optional<std::filesystem::path> notice_file_path();

// Shows, logs and writes the notice, and queues its remote sends; never fails. `kind` chooses the
// desktop notice's icon.
void notify(const Notifier& notifier, std::string_view title, std::string_view body, ChannelSet channels,
            NoticeKind kind = NoticeKind::Info);

// The background sender of every remote notice, made at first use.
std::shared_ptr<RemoteSender> remote_sender();
// Replaces the sender with one of these settings (tests: loopback origins, a counted sleep). Sends
// still queued on the old one are finished first.
void configure_remote_sender(RemoteSettings settings);

}  // namespace tovik_sf_lib::notifications
