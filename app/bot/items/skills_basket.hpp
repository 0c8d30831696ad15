#pragma once
// The attribute choice: which attribute's next purchased point is worth most for the character, by
// the configured skill type: plain rules on the character's numbers, value per silver, or simulated
// fights of candidate point blocks against the dungeon basket (then against the character's mirror).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bot/items/skills_marks.hpp"
#include "app/config/bot_config.hpp"
#include "core/clock.hpp"
#include "core/command/arguments.hpp"
#include "core/gamestate/mod.hpp"

namespace tovik_sf_lib::bot {
struct Registries;
}

namespace tovik_sf_lib::bot::skills {

using tovik_sf_core::command::AttributeType;
using tovik_sf_core::command::Class;

// How long a simulated decision stands for one character at one level.
inline constexpr std::chrono::seconds kChoiceFresh{600};

// Silver for the next point of an attribute of which `bought` points were bought already.
std::uint64_t attribute_point_price(std::uint32_t bought);
// Strength, Dexterity or Intelligence, from the simulator's class table.
AttributeType main_attribute(Class c);
// Value per silver: the main attribute, Constitution or Luck.
AttributeType skills_by_price(const tovik_sf_core::gamestate::GameState& state, bool with_dungeons,
                              bool with_tower);

// The simulated choice's parts. Candidates: the main attribute, Constitution, Luck.
std::array<AttributeType, 3> skills_candidates(const tovik_sf_core::gamestate::GameState& state);
// max(25, main base value / 10).
std::uint32_t main_block(const tovik_sf_core::gamestate::GameState& state);
// The main block, and as many Constitution and Luck points as the main block's price buys of them
// (at most 20 main blocks each).
std::array<std::uint32_t, 3> equal_silver_points(const tovik_sf_core::gamestate::GameState& state);
std::array<std::uint32_t, 3> bought_counts(const tovik_sf_core::gamestate::GameState& state,
                                           const std::array<AttributeType, 3>& candidates);

struct BasketRow {
  double mean = 0;
  double variance = 0;
};
struct BasketPick {
  std::optional<std::size_t> chosen;
  std::size_t too_close = 0;
  // The decision tally's outcome: "basket_clear", "basket_tie", "basket_no_signal"; none when
  // nothing was measured.
  std::optional<std::string_view> outcome;
};
// Rows of unmeasured candidates are empty. Among the candidates within noise of the best, the one
// with the fewest points bought; nothing when all three are within noise.
BasketPick basket_pick(const std::array<std::optional<BasketRow>, 3>& rows,
                       const std::array<std::uint32_t, 3>& bought);

struct MirrorRow {
  AttributeType attribute = AttributeType::Strength;
  std::uint32_t wins = 0;
  std::uint32_t fights = 0;
  std::uint32_t bought = 0;
};
// Wins behind the best that still count as close: ceil(3 * sqrt(fights / 2)).
std::uint32_t mirror_margin(std::uint32_t fights);
// The close row with the fewest points bought; none without rows.
std::optional<AttributeType> mirror_pick(const std::vector<MirrorRow>& rows);

// Reads only; sends nothing. None when nothing should or can be bought. The simulated branch keeps
// its decisions and tallies in `regs`.
std::optional<AttributeType> skills_basket(const tovik_sf_core::gamestate::GameState& state,
                                           const config::BotConfig& config, std::string_view character_key,
                                           Registries& regs);
// The same on the process's registries.
std::optional<AttributeType> skills_basket(const tovik_sf_core::gamestate::GameState& state,
                                           const config::BotConfig& config, std::string_view character_key);

using SkillsBasketFn = std::function<std::optional<AttributeType>(const tovik_sf_core::gamestate::GameState&,
                                                                  const config::BotConfig&)>;
// Tests only: a scripted answer in place of the choice; an empty function restores it.
void set_skills_basket_for_testing(SkillsBasketFn basket);

}  // namespace tovik_sf_lib::bot::skills
