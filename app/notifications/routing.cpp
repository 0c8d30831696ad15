/*
 * Decides whether a bot's notice is raised and which channels it reaches. A configuration becomes
 * a NotifySettings value holding switches and a mute mask; route_channels joins that with the
 * channel texts stored in the Notifier, and notify carries out the result. The error and event
 * checks add memory between calls: the last error time per name, the last level per character and
 * the events already announced. The Notifier holds this state, and bots share it.
 */
#include "app/notifications/routing.hpp"

#include <fmt/format.h>

#include "core/misc.hpp"

namespace tovik_sf_lib::notifications {
namespace {

namespace gs = tovik_sf_core::gamestate;

// Indexed by the value of NotifyEvent, as the next table is by NotifyChannel, so both must keep
// the enums' order. Muted entries in a configuration are compared with these texts, so renaming
// one would make stored mutes stop matching.
constexpr std::array<std::string_view, 4> kRoutingEventTexts = {"level_up", "event_start", "error",
                                                                "scrapbook_target"};
constexpr std::array<std::string_view, 4> kRoutingChannelTexts = {"desktop", "discord", "telegram", "ntfy"};

// Removes repeated prefixes, not just the first. The prefix must not be empty, or the loop would
// not end.
std::string_view strip_leading(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix))
    text.remove_prefix(prefix.size());
  return text;
}

// Compared in memory only: the character key, the kind with its sub-kind, and the end time.
std::string event_key(std::string_view character_key, const gs::EventStatus& status) {
  // The theme or boss is part of the kind, and the end time tells one run from the next: the same
  // event with a new end gives a new key and is announced again.
  std::string kind(gs::name_of(status.typ.kind));
  if (status.typ.kind == gs::EventKind::Kind::LegendaryDungeon)
    kind += fmt::format("({})", gs::name_of(status.typ.theme));
  else if (status.typ.kind == gs::EventKind::Kind::WorldBoss)
    kind += fmt::format("({})", gs::name_of(status.typ.boss));
  const std::string end =
      status.end ? fmt::format("Some({})", status.end->time_since_epoch().count()) : std::string("None");
  return fmt::format("{}_{}_{}", character_key, kind, end);
}

void deliver(const Notifier& notifier, NotifyEvent event, const NotifySettings& settings,
             std::string_view title, std::string_view body) {
  const ChannelSet channels = route_channels(notifier, event, settings);
  if (channels.any())
    notify(notifier, title, body, channels,
           event == NotifyEvent::Error ? NoticeKind::Error : NoticeKind::Info);
}

}  // namespace

std::string_view event_text(NotifyEvent event) {
  return kRoutingEventTexts[static_cast<std::size_t>(event)];
}
std::string_view channel_text(NotifyChannel channel) {
  return kRoutingChannelTexts[static_cast<std::size_t>(channel)];
}

NotifySettings NotifySettings::from_config(const config::BotConfig& config) {
  NotifySettings settings;
  for (std::uint32_t event = 0; event < 4; ++event) {
    for (std::uint32_t channel = 0; channel < 4; ++channel) {
      const std::string pair = fmt::format("{}/{}", kRoutingEventTexts[event], kRoutingChannelTexts[channel]);
      for (const auto& entry : config.notify_muted) {
        // After trimming, an entry must match exactly, case included; entries that name no pair
        // are ignored.
        if (tovik_sf_core::trim_white_space(entry) == pair) {
          // Error and Telegram both have the value 2, so "error/telegram" sets bit 2 * 4 + 2 = 10,
          // which muted() finds with the same formula. The highest bit is 15.
          settings.muted_mask |= 1u << (event * 4 + channel);
          break;
        }
      }
    }
  }
  settings.desktop_enabled = config.auto_notify;
  // Listed in NotifyEvent order, because enabled() indexes by the enum's value.
  settings.event_enabled = {config.notify_level_up, config.notify_event_start, config.notify_errors,
                            config.notify_scrapbook_target};
  return settings;
}

NotifySettings NotifySettings::at_start() {
  NotifySettings settings;
  settings.event_enabled = {true, true, true, true};
  return settings;
}

bool NotifySettings::muted(NotifyEvent event, NotifyChannel channel) const {
  const auto bit = static_cast<std::uint32_t>(event) * 4 + static_cast<std::uint32_t>(channel);
  return (muted_mask >> bit) & 1u;
}

RemoteChannels configured_channels(const Notifier& notifier) {
  if (!notifier.channel_texts) return {};
  std::shared_lock lock(notifier.channel_texts->lock);
  const auto& texts = notifier.channel_texts->texts;
  // Telegram needs both token and chat. The ntfy server is not asked for, since an empty one falls
  // back to the public origin when sending.
  return {.discord = !texts.discord_webhook.empty(),
          .telegram = !texts.telegram_token.empty() && !texts.telegram_chat.empty(),
          .ntfy = !texts.ntfy_topic.empty()};
}

ChannelSet route_channels(const Notifier& notifier, NotifyEvent event, const NotifySettings& settings) {
  const RemoteChannels remote = configured_channels(notifier);
  if (!settings.enabled(event)) return {};
  return {.desktop = settings.desktop_enabled && !settings.muted(event, NotifyChannel::Desktop),
          .discord = remote.discord && !settings.muted(event, NotifyChannel::Discord),
          .telegram = remote.telegram && !settings.muted(event, NotifyChannel::Telegram),
          .ntfy = remote.ntfy && !settings.muted(event, NotifyChannel::Ntfy)};
}

void notify_route(const Notifier& notifier, NotifyEvent event, const NotifySettings& settings,
                  std::string_view title, std::string_view body) {
  deliver(notifier, event, settings, title, body);
}

void store_channel_texts(const Notifier& notifier, const config::BotConfig& config) {
  if (!notifier.channel_texts) return;
  ChannelTexts texts{
      .discord_webhook = std::string(tovik_sf_core::trim_white_space(config.notify_discord_webhook)),
      .telegram_token = std::string(tovik_sf_core::trim_white_space(config.notify_telegram_token)),
      .telegram_chat = std::string(tovik_sf_core::trim_white_space(config.notify_telegram_chat)),
      .ntfy_server = std::string(tovik_sf_core::trim_white_space(config.notify_ntfy_server)),
      .ntfy_topic = std::string(tovik_sf_core::trim_white_space(config.notify_ntfy_topic))};
  // Every bot stores them each cycle, and they seldom change: the bots' routing reads them meanwhile.
  {
    // A shared lock cannot be turned into an exclusive one, so comparing and writing lock
    // separately. Another bot may write in between; the whole set is replaced at once, so the
    // texts of two bots do not mix.
    std::shared_lock lock(notifier.channel_texts->lock);
    if (notifier.channel_texts->texts == texts) return;
  }
  std::unique_lock lock(notifier.channel_texts->lock);
  notifier.channel_texts->texts = std::move(texts);
}

void notify_bot_error(const Notifier& notifier, const NotifySettings& settings,
                      std::string_view character_name, std::string_view error,
                      std::chrono::steady_clock::time_point now) {
  // With no channel to reach, no time is recorded, so an error nobody was told of does not start
  // the 30 seconds.
  if (!route_channels(notifier, NotifyEvent::Error, settings).any() || !notifier.errors_sent) return;
  const bool due = notifier.errors_sent->with(character_name, [&](auto& sent) {
    auto [it, fresh] = sent.try_emplace(std::string(character_name), now);
    if (fresh) return true;
    // A suppressed error leaves the stored time alone. Errors at 0, 10, 20 and 30 seconds give
    // notices at 0 and 30; refreshing the time here would silence a steadily failing character for
    // good.
    if (now - it->second < std::chrono::seconds(30)) return false;
    it->second = now;
    return true;
  });
  if (!due) return;
  notify_route(notifier, NotifyEvent::Error, settings, "Bot Error",
               fmt::format("{} encountered an error: {}", character_name, error));
}

std::string account_label(std::string_view character_key, std::string_view character_name) {
  const auto bar = character_key.find('|');
  // A key without a bar, or with nothing before it, has no host to show. Otherwise "w1/|Ann" with
  // the name "Ann" gives "Ann (w1)".
  if (bar == std::string_view::npos || bar == 0) return std::string(character_name);
  std::string_view host = strip_leading(character_key.substr(0, bar), "https://");
  host = strip_leading(host, "http://");
  while (host.ends_with('/'))
    host.remove_suffix(1);
  return fmt::format("{} ({})", character_name, host);
}

std::string_view event_display_name(gs::EventKind::Kind kind) {
  switch (kind) {
    case gs::EventKind::Kind::LegendaryDungeon:
      return "Legendary Dungeon";
    case gs::EventKind::Kind::Hellevator:
      return "Hellevator";
    case gs::EventKind::Kind::DrivingDungeon:
      return "Driving Dungeon";
    case gs::EventKind::Kind::TravelingCircus:
      return "Traveling Circus";
    case gs::EventKind::Kind::WorldBoss:
      return "World Boss";
    case gs::EventKind::Kind::Unknown:
      break;
  }
  return "Special Event";
}

void notify_bot_events(const Notifier& notifier, const gs::GameState& state, std::string_view character_key,
                       std::string_view character_name, const NotifySettings& settings) {
  const std::string label = account_label(character_key, character_name);
  const std::uint16_t level = state.character.level;
  std::uint16_t gained = 0;
  // The level is recorded before any switch is looked at, so gains made while notices are off are
  // not reported later. The first sighting only sets the baseline; 41 followed by 43 gives gained
  // = 2. A lower level is stored without a notice, and the comparison keeps the subtraction from
  // going negative.
  if (notifier.levels_seen) {
    notifier.levels_seen->with(character_key, [&](auto& seen) {
      auto [it, fresh] = seen.try_emplace(std::string(character_key), level);
      if (!fresh && it->second < level) gained = static_cast<std::uint16_t>(level - it->second);
      it->second = level;
    });
  }

  const RemoteChannels remote = configured_channels(notifier);
  // Leaving here does not mark the event as announced, so it can still be announced once a channel
  // is available.
  if (!remote.discord && !remote.telegram && !remote.ntfy && !settings.desktop_enabled) return;

  if (gained > 0 && settings.enabled(NotifyEvent::LevelUp))
    deliver(notifier, NotifyEvent::LevelUp, settings, "Level Up!",
            fmt::format("{} reached level {} (+{} levels)", label, level, gained));

  if (!state.event_status || !settings.enabled(NotifyEvent::EventStart) || !notifier.events_announced) return;
  const std::string key = event_key(character_key, *state.event_status);
  // The key's shard is held while routing: a second bot seeing the same key waits and then finds it
  // announced.
  auto& shard = notifier.events_announced->of(key);
  std::lock_guard lock(shard.mutex);
  if (shard.map.contains(key)) return;
  deliver(
      notifier, NotifyEvent::EventStart, settings, "Event Started!",
      fmt::format("{} event is now active for {}", event_display_name(state.event_status->typ.kind), label));
  // Stored after the delivery, so an exception on the way leaves the event to be tried again at
  // the next update.
  shard.map.emplace(key, true);
}

}  // namespace tovik_sf_lib::notifications
