#pragma once
// Which fortress building goes up next: the game's rules for when a building may be upgraded, the
// Even, guide and custom orders, the names users type into the settings, and the log line that says
// why nothing is being built.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bot/fortress_pets/fortress/marks.hpp"
#include "app/bot/registries/log_gate.hpp"
#include "app/config/bot_config.hpp"
#include "core/gamestate/fortress.hpp"
#include "core/misc.hpp"

namespace tovik_sf_lib::bot::fortress::order {

using tovik_sf_core::command::FortressBuildingType;
using tovik_sf_core::gamestate::Fortress;

inline constexpr std::size_t kBuildingCount = 12;

// Letters and digits only (Unicode), fully lower-cased.
std::string normalise_building_name(std::string_view text);
std::optional<FortressBuildingType> parse_fortress_building(std::string_view text);
std::vector<FortressBuildingType> parse_building_list(std::span<const std::string> texts);
// At the last ":" followed by a decimal level (an optional "+"); otherwise the whole entry, trimmed.
std::pair<std::string, std::optional<std::uint32_t>> split_custom_entry(std::string_view entry);

struct CustomOrderEntry {
  FortressBuildingType building = FortressBuildingType::Fortress;
  std::optional<std::uint32_t> target;
  bool operator==(const CustomOrderEntry&) const = default;
};
std::vector<CustomOrderEntry> parse_custom_order(std::span<const std::string> texts);

// What a custom order does next over its pending entries, in list order.
struct OrderDecision {
  enum class Kind : std::uint8_t { Upgrade, Wait, NothingPending };
  Kind kind = Kind::NothingPending;
  std::size_t index = 0;  // into the pending entries
};
// `upgradeable`: one flag per pending entry.
OrderDecision custom_order_decision(const std::vector<bool>& upgradeable, bool no_wait);

struct BuildContext {
  std::string key;  // the character key
  const Fortress& fortress;
  const config::BotConfig& config;
  UpgradeRefusals& refusals;
  log_gate::ThrottledLogGate& log_gate;
  tovik_sf_core::LocalDateTime now;
  std::uint16_t fortress_level = 0;
  std::uint64_t wood = 0;
  std::uint64_t stone = 0;
  std::uint64_t spendable = 0;
  std::uint64_t total_silver = 0;
  std::vector<FortressBuildingType> excluded;
};

// The silver a character may spend: less 100 x min_gold while Save Money is on.
std::uint64_t spendable_silver(std::uint64_t silver, const config::BotConfig& config);
BuildContext make_build_context(std::string key, const Fortress& fortress, std::uint64_t silver,
                                const config::BotConfig& config, UpgradeRefusals& refusals,
                                log_gate::ThrottledLogGate& log_gate, tovik_sf_core::LocalDateTime now);

std::string refusal_key(std::string_view character_key, FortressBuildingType building);
// The level at or above which the game upgrades the building no more; none without a cap.
std::optional<std::uint32_t> game_cap(const Fortress& fortress, FortressBuildingType building);
std::uint16_t unlock_level(FortressBuildingType building);
bool gem_search_running(const Fortress& fortress);

std::optional<std::string> fortress_prerequisite_text(const Fortress& fortress, FortressBuildingType building,
                                                      bool mine_during_search,
                                                      tovik_sf_core::LocalDateTime now);
bool held_at_max_level(const Fortress& fortress, const config::BotConfig& config,
                       FortressBuildingType building);
bool upgrade_refused_recently(UpgradeRefusals& refusals, std::string_view character_key,
                              FortressBuildingType building);
bool can_upgrade_now(const BuildContext& context, FortressBuildingType building);

std::optional<FortressBuildingType> choose_even(const BuildContext& context);
std::optional<FortressBuildingType> guide_pass(const BuildContext& context, int pass);
std::optional<FortressBuildingType> choose_guide(const BuildContext& context);
// The custom order with its warehouse warnings and saving line.
std::optional<FortressBuildingType> choose_custom(const BuildContext& context);
std::optional<FortressBuildingType> choose_next_building(const BuildContext& context);

// Why nothing is built, at most one info line per 5 minutes.
void explain_idle(const BuildContext& context);

}  // namespace tovik_sf_lib::bot::fortress::order
