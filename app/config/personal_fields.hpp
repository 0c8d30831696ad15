#pragma once
// Settings that belong to one user and one character: where its notices go, its lists of named
// players and guilds, its schedules and the autopilot's own state. Settings that come from someone
// else (a shared entry, a suggested overlay) never replace them.

#include <array>
#include <string_view>

#include "app/config/bot_config.hpp"

namespace tovik_sf_lib::config {

inline constexpr std::string_view kNotifyFieldPrefix = "notify_";

inline constexpr std::array<std::string_view, 29> kPersonalFields = {
    "config_version",
    "settings_autopilot",
    "settings_autopilot_experiments",
    "settings_autopilot_locked",
    "schedule_enabled",
    "schedule_windows",
    "active_hours_enabled",
    "active_windows",
    "humanize_enabled",
    "combat_calibration_enabled",
    "legendary_dungeon_trace",
    "use_mushrooms_legendary",
    "legendary_dungeon_revive_mushroom_budget",
    "notify_muted",
    "notify_ntfy_topic",
    "notify_ntfy_server",
    "notify_telegram_chat",
    "notify_telegram_token",
    "notify_discord_webhook",
    "guild_found_name",
    "guild_info_text",
    "ss_guild_name",
    "start_guild_raid_datetime",
    "guild_fights_favorite_guilds",
    "arena_never_attack",
    "arena_favorite_chars",
    "fortress_protect_chars",
    "fortress_attack_partner",
    "underworld_attack_favorite_chars",
};

// One of kPersonalFields, or any name that begins with "notify_" (compared byte for byte).
constexpr bool is_personal_field(std::string_view name) {
  if (name.starts_with(kNotifyFieldPrefix)) return true;
  for (const auto field : kPersonalFields)
    if (field == name) return true;
  return false;
}

// `config` with every personal field set to its value in `own`.
void keep_personal_fields(BotConfig& config, const BotConfig& own);

}  // namespace tovik_sf_lib::config
