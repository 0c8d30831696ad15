#pragma once
// The kinds of notice and the channels they can go to, in the order of the mute mask's bits.

#include <cstdint>

namespace tovik_sf_lib::notifications {

enum class NotifyEvent : std::uint8_t { LevelUp, EventStart, Error, ScrapbookTarget };
enum class NotifyChannel : std::uint8_t { Desktop, Discord, Telegram, Ntfy };

}  // namespace tovik_sf_lib::notifications
