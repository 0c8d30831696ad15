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
using tovik_sf_core::gamestate::UpgradeOffer;
using tovik_sf_core::gamestate::WorldBoss;

inline constexpr std::uint16_t kWorldBossUnlockLevel = 5;
inline constexpr std::uint32_t kCatapultHoursStart = 10;
inline constexpr std::uint32_t kCatapultHoursFloor = 4;
inline constexpr std::uint64_t kUpgradeBuySpacingSecs = 11;

// The module's memory per character key, each concern behind its own mutex.
class WorldBossMarks {
 public:
  explicit WorldBossMarks(const tovik_sf_core::clock::Clock& clock) : clock_(clock) {}

  // At most one unlock probe per 600 s; an allowed probe moves the mark to now.
  bool world_boss_enter_probe_allowed(std::string_view key);
  // A level-up: every probe mark of keys beginning with "{character key}|" goes.
  void forget_enter_probes(std::string_view character_key);

  void mark_upgrade_buy(std::string_view key);
  std::uint64_t upgrade_buy_wait_secs(std::string_view key) const;

  void note_offer_refusal(std::string_view key, const UpgradeOffer& offer, std::string_view refusal_text,
                          std::uint32_t catalysts);
  std::optional<std::string> wb_cannot_now_cooldown(std::string_view key, const UpgradeOffer& offer) const;
  void forget_offer_refusals(std::string_view key);

  void mark_reroll_refused(std::string_view key);
  bool reroll_refused_recently(std::string_view key) const;
  void forget_reroll_refused(std::string_view key);

  std::uint32_t catapult_build_hours(std::string_view key);
  std::uint32_t catapult_hours_after_refusal(std::string_view key);

  void mark_daily_chests_skipped(std::string_view key);
  bool daily_chests_skipped_recently(std::string_view key) const;
  void record_reroll(std::string_view key);
  std::size_t rerolls_in_last_hour(std::string_view key);
  std::uint64_t count_upgrade_bought(std::string_view key);

 private:
  using Instant = std::chrono::steady_clock::time_point;
  struct OfferRefusal {
    bool short_of_resources = false;
    std::optional<std::uint32_t> catalysts_then;
    std::optional<Instant> until;
  };
  bool within(const std::unordered_map<std::string, Instant>& marks, std::string_view key,
              std::chrono::seconds window) const;

  const tovik_sf_core::clock::Clock& clock_;
  std::mutex probe_mutex_;
  std::map<std::string, Instant, std::less<>> probes_;
  mutable std::mutex buy_mutex_;
  std::unordered_map<std::string, Instant> buys_;
  mutable std::mutex refusal_mutex_;
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, OfferRefusal>> refusals_;
  mutable std::mutex shop_mutex_;
  std::unordered_map<std::string, Instant> shop_left_;
  std::mutex hours_mutex_;
  std::unordered_map<std::string, std::uint32_t> hours_;
  mutable std::mutex chest_mutex_;
  std::unordered_map<std::string, Instant> chests_skipped_;
  std::mutex reroll_mutex_;
  std::unordered_map<std::string, std::vector<Instant>> rerolls_;
  std::mutex count_mutex_;
  std::unordered_map<std::string, std::uint64_t> bought_;
};

// --- queries ---------------------------------------------------------------------------------------

bool world_boss_event_live(const tovik_sf_core::gamestate::GameState& state,
                           tovik_sf_core::LocalDateTime now);
bool is_event_not_running_refusal(std::string_view text);
// The level of the first filled slot of that type and restriction (0: unrestricted only).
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
