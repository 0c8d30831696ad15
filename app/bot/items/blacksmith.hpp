#pragma once
// The Blacksmith module: spends metal and arcane on one thing per run (an upgrade of equipped or
// companion gear, a gem socket, or dismantling a bag item), always keeping a reserve back for
// pulling gems out of replaced gear later. Also the price order the item code shares.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/bot/items/blacksmith_marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/bot/shared/module_forward.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/command/command.hpp"
#include "core/error.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::blacksmith {

using config::BotConfig;
using tovik_sf_core::command::Companion;
using tovik_sf_core::command::EquipmentSlot;

inline constexpr std::chrono::seconds kSmithRest{1'800};

// Slots in the order every search visits them: Weapon, Shield, BreastPlate, FootWear, Gloves, Hat,
// Belt, Amulet, Ring, Talisman.
inline constexpr std::array<EquipmentSlot, 10> kSmithSlotOrder = {
    EquipmentSlot::Weapon, EquipmentSlot::Shield,  EquipmentSlot::BreastPlate, EquipmentSlot::FootWear,
    EquipmentSlot::Gloves, EquipmentSlot::Hat,     EquipmentSlot::Belt,        EquipmentSlot::Amulet,
    EquipmentSlot::Ring,   EquipmentSlot::Talisman};

// Orders (bag slot, item) pairs by the item's price, cheapest first unless asked for the dearest
// first; equal prices keep their order.
using PricedItem = std::pair<std::size_t, const tovik_sf_core::gamestate::Item*>;
enum class PriceOrder : bool { CheapestFirst, DearestFirst };
void sort_by_price(std::vector<PricedItem>& items, PriceOrder order = PriceOrder::CheapestFirst);

// blacksmith_keep_arcane, raised to 10,000 while the achievement engine works on "Song of the
// Blacksmith" (achievement 33) and it is not achieved yet.
std::uint64_t effective_arcane_reserve(const tovik_sf_core::gamestate::GameState& state,
                                       const BotConfig& config);

struct UpgradeChoice {
  std::optional<Companion> companion;  // none: the character's own equipment
  EquipmentSlot slot = EquipmentSlot::Weapon;
  std::uint8_t old_count = 0;
  std::uint64_t metal = 0;
  std::uint64_t arcane = 0;
  tovik_sf_core::command::Command command;
};
struct SocketChoice {
  std::optional<Companion> companion;
  EquipmentSlot slot = EquipmentSlot::Weapon;
  std::string socket_key;
  tovik_sf_core::command::Command command;
};
// Whether a slot's socket command waits for a changed world.
using SocketHeld = std::function<bool(const tovik_sf_core::command::Command&)>;

std::optional<UpgradeChoice> choose_equipped_upgrade(const tovik_sf_core::gamestate::GameState& state,
                                                     const BotConfig& config);
std::optional<UpgradeChoice> choose_companion_upgrade(const tovik_sf_core::gamestate::GameState& state,
                                                      const BotConfig& config);
// These mark the slot's 30-minute throttle key of the slot they choose (and of every slot they
// could have chosen but found throttled). A slot whose socket `held` says waits is chosen with its
// throttle left as it was: the send holds it, and no other slot goes in its place.
std::optional<SocketChoice> choose_equipped_socket(tovik_sf_core::gamestate::GameState& state,
                                                   const BotConfig& config, std::string_view character_key,
                                                   log_gate::ThrottledLogGate& gate, const SmithMarks& marks,
                                                   const SocketHeld& held = {});
std::optional<SocketChoice> choose_companion_socket(tovik_sf_core::gamestate::GameState& state,
                                                    const BotConfig& config, std::string_view character_key,
                                                    log_gate::ThrottledLogGate& gate, const SmithMarks& marks,
                                                    const SocketHeld& held = {});

std::expected<void, tovik_sf_core::GameError> run_blacksmith(module_run::DayContext& day);
std::unique_ptr<ModuleFuture> blacksmith_module(const RunContext& context, const BotConfig& config);

}  // namespace tovik_sf_lib::bot::blacksmith
