#pragma once
// The World Boss module: probes for the event, joins it, keeps the character's part in the battle
// going (catapult, chests, aim, ammunition) and buys catapult upgrades without ever paying with
// mushrooms; a purchase or reroll after which the mushrooms are lower latches buying off for good.
// Also the registries and the persisted latch that the interface's world-boss commands read.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bot/engine/session_port.hpp"
#include "app/bot/registries/world_boss_marks.hpp"
#include "app/config/bot_config.hpp"
#include "app/files/state_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {
class ModuleFuture;
struct RunContext;
struct Registries;
}  // namespace tovik_sf_lib::bot

namespace tovik_sf_lib::bot::world_boss {

using config::BotConfig;
using tovik_sf_core::gamestate::WorldBoss;

inline constexpr std::uint16_t kWorldBossUnlockLevel = 5;
inline constexpr std::uint32_t kCatapultHoursStart = 10;
inline constexpr std::uint32_t kCatapultHoursFloor = 4;
inline constexpr std::uint64_t kUpgradeBuySpacingSecs = 11;

// --- queries ---------------------------------------------------------------------------------------

bool is_event_not_running_refusal(std::string_view text);
// The level of the first filled slot of that type and restriction (0: unrestricted only): the
// typed event_marks::catapult_upgrade_level in the wire's bytes.
std::optional<std::uint8_t> catapult_upgrade_level(const WorldBoss& boss, std::uint8_t typ,
                                                   std::uint8_t restriction);
bool catapult_can_improve(const WorldBoss& boss, std::uint32_t level_cap);
// A type the catapult lacks first, then any offer that passes the cap, the segment and `skip`.
std::optional<std::size_t> pick_upgrade_offer(const WorldBoss& boss, std::uint32_t level_cap,
                                              const std::set<std::size_t>& skip);
std::uint64_t offer_id(const UpgradeOffer& offer);
std::uint8_t restriction_byte(const std::optional<tovik_sf_core::gamestate::WorldBossSegment>& segment);

// The ammunition choice: (offer position, option size 1 Small or 2 Large) with the best value per
// catalyst within the budget.
std::optional<std::pair<std::size_t, std::uint8_t>> choose_ammunition(const WorldBoss& boss,
                                                                      std::uint32_t max_catalysts_spend);

// --- the run ---------------------------------------------------------------------------------------

// What one locked step tells the run: go on, pause 120 ms, take the next iteration (after `wait`),
// or end with `result`.
struct WbStep {
  enum class Kind : std::uint8_t { Go, Pause, Next, End } kind = Kind::Go;
  std::expected<void, tovik_sf_core::GameError> result{};
  std::chrono::seconds wait{};

  static WbStep go() { return {}; }
  static WbStep pause() { return {Kind::Pause, {}, {}}; }
  static WbStep next(std::chrono::seconds wait = {}) { return {Kind::Next, {}, wait}; }
  static WbStep done() { return {Kind::End, {}, {}}; }
  static WbStep failed(tovik_sf_core::GameError e) { return {Kind::End, std::unexpected(std::move(e)), {}}; }
};

// A run over a session that each step locks for itself (and releases before every pause).
struct WbEnv {
  std::function<WbStep(const std::function<WbStep(session_port::SessionPort&)>&)> with_session;
  Registries& regs;
  tovik_sf_core::clock::Clock& clock;
  std::stop_token stop;
  std::string key;
};

std::expected<void, tovik_sf_core::GameError> run_world_boss(WbEnv& env, const BotConfig& config);
std::unique_ptr<ModuleFuture> world_boss_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::world_boss
