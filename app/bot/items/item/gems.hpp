#pragma once
// Gem socketing: which bag gem goes into which socket next, first the character's own worn items
// (empty sockets before any replacement), then the three companions'; and the gem rules the selling
// choice shares (which kinds are wanted, whether a gem fits the user's ratio, what a gem is worth).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/bot/items/item/actions.hpp"
#include "app/bot/items/item/score.hpp"
#include "core/command/command.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot::item {

using tovik_sf_core::gamestate::GemType;

inline constexpr Weights kDefaultGemWeights{3.0, 2.5, 2.0, 0.5};

// The user's gem ratio: the dynamic main share, the five attribute weights in ratio order
// (Strength, Dexterity, Constitution, Intelligence, Luck) and the All gems' weight.
struct GemRatio {
  std::uint32_t main = 0;
  std::array<std::uint32_t, 5> weights{};
  std::uint32_t black = 0;
};
GemRatio gem_ratio_of(const config::BotConfig& config);
// The dynamic main share added to the class's main attribute (and cleared).
GemRatio fold_main_share(GemRatio ratio, Class c);
// Strength 0, Dexterity 1, Intelligence 3, Constitution 2, Luck 4, All 5, Legendary 6.
std::size_t ratio_position(GemType gem);
// Ratio mode is on and some ratio is set.
bool ratio_in_force(const config::BotConfig& config);

bool gem_kind_wanted(GemType gem, const config::BotConfig& config, Class c);
bool gem_fits_ratio(const GemRatio& ratio, const Equipment& worn, std::size_t position, bool black_wanted,
                    bool legendary_wanted);
double gem_worth(std::uint32_t value, GemType gem, AttributeType main, const Weights& weights);
bool gem_replace_better(std::uint32_t old_value, GemType old_gem, std::uint32_t new_value, GemType new_gem,
                        AttributeType main, const config::BotConfig& config, double slot_factor,
                        const Weights& weights);

// The character's gem weights: `measured` when the settings ask for measured weights and there is a
// measurement, else the fixed ones.
Weights character_gem_weights(const config::BotConfig& config, const std::optional<Weights>& measured);

// The next socketing: an Equip or EquipCompanion of a bag gem, or none. Locked gems stay in the bag.
// A companion's socketing carries its line in `announce`, for its send to write.
std::optional<ItemAction> next_gem_socket(const tovik_sf_core::gamestate::GameState& state,
                                          const config::BotConfig& config, std::string_view character_key,
                                          const Weights& character_weights);

// Whether a gem like this would still go into a socket of the character's or a companion's worn
// items (an empty socket it is wanted for, or a weaker gem it would replace).
bool gem_still_useful(const tovik_sf_core::gamestate::GameState& state, std::uint32_t value, GemType gem,
                      const config::BotConfig& config, const Weights& character_weights);

}  // namespace tovik_sf_lib::bot::item
