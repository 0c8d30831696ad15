#pragma once
// The least of the bot's neighbours that the engine calls: the session outcomes, the notification
// queue and router. Each keeps the name its later owner gives it, so that owner replaces the body,
// not the call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/engine/server_start.hpp"
#include "app/config/bot_config.hpp"
#include "app/notifications/kinds.hpp"
#include "app/state.hpp"
#include "app/twitch/account_handover.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {

// The game-window handover's sets, as the loop reads and marks them.
using account_handover::handover_is_marked;
using account_handover::handover_mark;
using account_handover::HandoverSet;

// Outcomes that modules report, per character key: (kind code, amount).
enum class TallyKind : std::uint32_t {
  ArenaWin = 0,
  ArenaLoss = 1,
  DungeonWin = 2,
  DungeonLoss = 3,
  QuestCompleted = 4,
  ScrapbookWin = 5,
  ScrapbookLoss = 6,
  ScrapbookItems = 7,  // the amount is the number of album items
};
namespace session_tally {
// Only ScrapbookItems carries an amount; the others push 0.
using TallyKind = bot::TallyKind;
inline void add(std::string_view character_key, TallyKind kind, std::uint32_t amount = 0);
void add(std::string_view character_key, std::uint32_t kind, std::uint32_t amount);
std::vector<std::pair<std::uint32_t, std::uint32_t>> take(std::string_view character_key);
inline void add(std::string_view character_key, TallyKind kind, std::uint32_t amount) {
  add(character_key, static_cast<std::uint32_t>(kind), amount);
}
}  // namespace session_tally
// Empties the handover sets, the session outcomes and the notification queue.
void forget_neighbour_memories_for_testing();

using notifications::NotifyEvent;

// Notices modules raise for a character, routed by its bot at the end of the cycle.
struct QueuedNotification {
  std::string character_key;
  std::string title;
  std::string body;
  NotifyEvent event = NotifyEvent::Error;
};
namespace notification_queue {
void push(QueuedNotification notification);
std::vector<QueuedNotification> take(std::string_view character_key);
}  // namespace notification_queue

}  // namespace tovik_sf_lib::bot
