#pragma once
// Which notices a bot raises and where each goes: the four kinds and channels, one bot's switches and
// mutes, the level-up and event-start check after a game-state update, and the route of one notice.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/bot_config.hpp"
#include "app/notifications/kinds.hpp"
#include "app/notifications/notify.hpp"
#include "app/state.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::notifications {

std::string_view event_text(NotifyEvent event);
std::string_view channel_text(NotifyChannel channel);

// One bot's notification switches, made afresh from its configuration at every use.
struct NotifySettings {
  std::uint32_t muted_mask = 0;  // bit event * 4 + channel
  bool desktop_enabled = false;
  std::array<bool, 4> event_enabled{};

  static NotifySettings from_config(const config::BotConfig& config);
  // What a bot start checks with: every event on, nothing muted, no desktop notice.
  static NotifySettings at_start();
  bool enabled(NotifyEvent event) const { return event_enabled[static_cast<std::size_t>(event)]; }
  bool muted(NotifyEvent event, NotifyChannel channel) const;
};

struct RemoteChannels {
  bool discord = false;
  bool telegram = false;
  bool ntfy = false;
};
RemoteChannels configured_channels(const Notifier& notifier);

// The channels a notice of `event` goes to: none when the event is switched off.
ChannelSet route_channels(const Notifier& notifier, NotifyEvent event, const NotifySettings& settings);
void notify_route(const Notifier& notifier, NotifyEvent event, const NotifySettings& settings,
                  std::string_view title, std::string_view body);

// A bot's five channel texts, trimmed, into the hub (the last bot to write wins).
void store_channel_texts(const Notifier& notifier, const config::BotConfig& config);

// "Bot Error" for a character whose update failed, at most once per name in 30 seconds; the switch
// and the channels are checked before the last notice's time is looked at.
void notify_bot_error(const Notifier& notifier, const NotifySettings& settings,
                      std::string_view character_name, std::string_view error,
                      std::chrono::steady_clock::time_point now);

// The level-up and event-start notices of one character after a game-state update.
void notify_bot_events(const Notifier& notifier, const tovik_sf_core::gamestate::GameState& state,
                       std::string_view character_key, std::string_view character_name,
                       const NotifySettings& settings);

// "name (host)" for a key "server|name", the name alone for a key without a server part.
std::string account_label(std::string_view character_key, std::string_view character_name);
std::string_view event_display_name(tovik_sf_core::gamestate::EventKind::Kind kind);

}  // namespace tovik_sf_lib::notifications
