#pragma once
// The Toilet module: per run either flushes the full toilet (and sells what the flush brought) or
// drops one bag item into it, the cheapest by the settings' rules (gems first, epics after 23:00 or
// saved for Tidy Toilet Time); locked items and items of a held slot never go.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {
namespace slot_holds {
class SlotHolds;
}
}  // namespace tovik_sf_lib::bot

namespace tovik_sf_lib::bot::toilet {

using Bag = std::vector<std::optional<tovik_sf_core::gamestate::Item>>;

struct ToiletCandidate {
  std::size_t slot = 0;
  std::uint32_t price = 0;
  bool epic = false;
  bool gem = false;
};

// 0 off; 1 saving epics for Tidy Toilet Time while it runs; 2 saving them while it does not.
enum class EventMode : std::uint8_t { Off = 0, EventRunning = 1, Waiting = 2 };

// Every bag item but the locked ones and those of a slot an achievement holds, in bag order.
std::vector<ToiletCandidate> toilet_candidates(const Bag& bag, std::string_view character_key,
                                               const slot_holds::SlotHolds& holds);
EventMode toilet_event_mode(const tovik_sf_core::gamestate::GameState& state,
                            const config::BotConfig& config);
std::optional<std::size_t> choose_toilet_item(const std::vector<ToiletCandidate>& candidates,
                                              const config::BotConfig& config, bool after_23);
std::optional<std::size_t> choose_toilet_item_event(const std::vector<ToiletCandidate>& candidates,
                                                    const config::BotConfig& config, bool after_23,
                                                    EventMode mode);
// The bag slots that hold an item, ascending.
std::vector<std::size_t> bag_positions(const Bag& bag);
// 23:00:00 local time or later.
bool after_23(tovik_sf_core::LocalDateTime now);

std::expected<void, tovik_sf_core::GameError> run_toilet(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> toilet_module(const RunContext& context, const config::BotConfig& config);

}  // namespace tovik_sf_lib::bot::toilet
