#pragma once
// The Guild module: the opening's guild step, the guild screen, founding, the daily portal, battle
// ready-ups, the timed and weekly raids, favourite-guild attacks, the description, invitations, the
// adviser's move, the plain raid, the hydra, the catapult and the guild skills, in that order. Apart
// from the screen refresh and a refused portal, a step that sends a command ends the run; a step
// whose watched action the wait holds did nothing this cycle.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::guild {

inline constexpr std::uint16_t kPortalLevel = 99;
inline constexpr std::uint8_t kPortalBosses = 50;
inline constexpr std::int64_t kPortalRetrySecs = 3'600;
inline constexpr std::int64_t kRaidWindowSecs = 43'200;
inline constexpr std::size_t kDescriptionChars = 240;
inline constexpr std::uint8_t kGuildFull = 50;
inline constexpr std::int64_t kInvitePauseSecs = 1'800;

std::unique_ptr<ModuleFuture> guild_module(const RunContext& context, const config::BotConfig& config);

// How long the portal stays latched after an attempt: to five past the server's midnight, at most a
// day, from the server's wall-clock time now.
std::int64_t portal_latch_span(tovik_sf_core::LocalDateTime server_now);
// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);
// The weekly raid's latest occurrence at or before `now` (a stamp), for day 1 Monday to 7 Sunday and
// minutes after local midnight.
std::int64_t weekly_raid_occurrence(std::int64_t now_stamp, std::uint8_t day, std::uint32_t minutes);
// Whether the local minute of the day lies 1 to 90 minutes after `start` (round the clock).
bool favourite_attack_due(tovik_sf_core::LocalDateTime now, std::uint32_t start);

}  // namespace tovik_sf_lib::bot::guild
