#pragma once
// The tavern module: one small daily chore per run, in a fixed order of priority: a free web-shop
// gift, the inbox, the free wheel turn, the calendar, the task chests, paid wheel turns and the
// two gambles. The first chore whose conditions hold is done and the run ends.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/bot/registries/tavern_marks.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::module_run {
struct DayContext;
}

namespace tovik_sf_lib::bot::tavern {

using config::BotConfig;
using TavernResult = std::expected<void, tovik_sf_core::GameError>;

inline constexpr std::chrono::seconds kGambleGap{299};

using config::CalendarCollectType;

// True when some title holds a code candidate not in `redeemed` (any candidate with an empty set).
bool inbox_has_unredeemed_coupon(std::span<const tovik_sf_core::gamestate::InboxEntry> inbox,
                                 const std::set<std::string, std::less<>>& redeemed);

// 40 while LuckyDay or EpicGoodLuckExtravaganza runs, else 20.
std::uint32_t wheel_daily_cap(const tovik_sf_core::gamestate::Events& events);
// One of the eight events that multiply the wheel runs.
bool wheel_event_running(const tovik_sf_core::gamestate::GameState& state);
bool wheel_event_limit_applies(const tovik_sf_core::gamestate::GameState& state, bool event_planner,
                               bool event_wheel_coins);
// The turn limit L of one run: the configured limit for the situation within the cap, raised to
// what the event-task plan still wants (`plan_spins` more than `spins_today`).
std::uint32_t wheel_turn_limit(const tovik_sf_core::gamestate::GameState& state, const BotConfig& config,
                               std::uint32_t plan_spins);

// The silver stake (0: none) and the mushroom stake (0: none).
std::uint64_t silver_stake(std::uint64_t silver, const BotConfig& config);
std::uint64_t mushroom_stake(std::uint32_t mushrooms, const BotConfig& config);

// SipHash-1-3 (keys 0) over each reward's kind text, 0xFF and its amount in 8 little-endian bytes.
std::uint64_t calendar_fingerprint(std::span<const tovik_sf_core::gamestate::CalendarReward> rewards);
// "Attribute(Luck)", "Fruit(Water)", "Potion(Strength)", else the kind's name.
std::string calendar_reward_text(const tovik_sf_core::gamestate::CalendarReward& reward);
// None means collect.
std::optional<std::string> calendar_skip_reason(
    CalendarCollectType type, std::span<const tovik_sf_core::gamestate::CalendarReward> rewards,
    std::uint64_t collected, std::optional<CalendarLeft> left, std::uint64_t fingerprint, std::int64_t today);

// The calendar step: none when it sent nothing, else the result of the one command it sent.
std::optional<TavernResult> run_calendar(module_run::DayContext& day);

TavernResult run_tavern(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> tavern_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::tavern
