/*
 * Decides which attribute the next point should go to. skills_basket chooses a rule by the
 * configured skill type: some only compare shares or base values, while the simulation rule lets
 * fighters with extra points fight. That rule first measures against dungeon opponents, then falls
 * back on prices if opponents exist but gave no decision, and on a fight against the character
 * itself if there are none. Both measured answers are kept in SkillsChoices per character and
 * level, with 0 as a stored "no decision". Attribute codes run from 1 to 5, so array access
 * subtracts 1.
 */
#include "app/bot/items/skills_basket.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "app/bot/items/item/seed.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "core/log.hpp"
#include "core/simulate/basket.hpp"
#include "core/simulate/builders.hpp"

namespace tovik_sf_lib::bot::skills {

namespace {

namespace sim = tovik_sf_core::simulate;
using config::SkillType;
using tovik_sf_core::gamestate::GameState;

spdlog::logger& basket_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::skills");
  return *logger;
}

// lo and hi are counts of points already bought, p_lo and p_hi the prices at those counts. Each
// band begins with the count and price where the one before ended, so the curve has no jumps; a
// changed end has to be changed in both neighbours.
struct BasketPriceBand {
  std::uint32_t lo, hi;
  double p_lo, p_hi;
};
// clang-format off
constexpr std::array<BasketPriceBand, 18> kPriceBands = {{
    {0, 100, 100, 1'400},                 {100, 195, 1'400, 8'255},
    {195, 290, 8'255, 25'400},            {290, 336, 25'400, 41'200},
    {336, 366, 41'200, 55'100},           {366, 408, 55'100, 80'500},
    {408, 422, 80'500, 90'800},           {422, 453, 90'800, 117'300},
    {453, 506, 117'300, 176'700},         {506, 558, 176'700, 256'400},
    {558, 628, 256'400, 407'500},         {628, 789, 407'500, 1'038'500},
    {789, 965, 1'038'500, 2'480'200},     {965, 987, 2'480'200, 2'741'400},
    {987, 1'500, 2'741'400, 19'400'000},  {1'500, 2'000, 19'400'000, 83'000'000},
    {2'000, 2'500, 83'000'000, 270'000'000}, {2'500, 3'155, 270'000'000, 1'000'000'000},
}};
// clang-format on
constexpr std::uint64_t kPriceBeyondCurve = 1'000'000'000;
constexpr std::uint32_t kMinMainBlock = 25;
// Upper limit for a side attribute's points, as a multiple of the main block: a block of 25 allows
// at most 500.
constexpr std::uint32_t kSideBlockFactor = 20;
constexpr std::uint64_t kMeasureStages = 3;
// One stage is enough where the question is only whether opponents exist or how strong the next
// ones are; the measurement itself uses three.
constexpr std::uint64_t kProbeStages = 1;

std::uint32_t basket_base_of(const GameState& state, AttributeType a) {
  return state.character.attribute_basis[static_cast<std::size_t>(a) - 1];
}
// Prices follow the number of points bought, not the base value, so the two arrays must not be
// swapped.
std::uint32_t basket_bought_of(const GameState& state, AttributeType a) {
  return state.character.attribute_times_bought[static_cast<std::size_t>(a) - 1];
}
// The result is used as a divisor, hence never 0.
std::uint64_t basket_price_at_least_one(const GameState& state, AttributeType a) {
  return std::max<std::uint64_t>(attribute_point_price(basket_bought_of(state, a)), 1);
}

// Compares each attribute's share of main, constitution and luck with a target share and picks the
// one furthest below it. For a Warrior with 500, 300 and 200 the gaps are 0.4 - 0.5 = -0.1, 0.4 -
// 0.3 = 0.1 and 0.2 - 0.2 = 0, so constitution is chosen.
AttributeType basket_share_rule(const GameState& state) {
  const AttributeType main = main_attribute(state.character.class_);
  const double m = basket_base_of(state, main);
  const double c = basket_base_of(state, AttributeType::Constitution);
  const double l = basket_base_of(state, AttributeType::Luck);
  const double sum = m + c + l;
  // With all three at 0 there are no shares to divide out.
  if (sum <= 0) return main;
  struct Share {
    AttributeType attribute;
    double gap;
  };
  std::array<Share, 3> order{};
  switch (state.character.class_) {
    case Class::Warrior:
    case Class::Mage:
    case Class::BattleMage:
    case Class::Berserker:
    case Class::Druid:
    case Class::Bard:
    case Class::Necromancer:
    case Class::Paladin:
      order = {{{main, 0.4 - m / sum},
                {AttributeType::Constitution, 0.4 - c / sum},
                {AttributeType::Luck, 0.2 - l / sum}}};
      break;
    // The remaining classes aim at 50 % main, 30 % luck and 20 % constitution. Luck stands second
    // here, which also gives it the better place in a tie.
    default:
      order = {{{main, 0.5 - m / sum},
                {AttributeType::Luck, 0.3 - l / sum},
                {AttributeType::Constitution, 0.2 - c / sum}}};
      break;
  }
  AttributeType best = order[0].attribute;
  // The comparisons are strict, so on equal gaps the earlier entry of the order wins.
  if (order[1].gap > order[0].gap) best = order[1].attribute;
  if (order[2].gap > order[0].gap && order[2].gap > order[1].gap) best = order[2].attribute;
  return best;
}

// Picks the lowest base value among the attributes other than the main one; on a tie the lower
// code stays. At least four codes are left after the main one is skipped, so there is always a
// result.
AttributeType basket_universal_rule(const GameState& state) {
  const AttributeType main = main_attribute(state.character.class_);
  std::optional<AttributeType> best;
  for (std::uint8_t code = 1; code <= 5; ++code) {
    const auto a = static_cast<AttributeType>(code);
    if (a == main) continue;
    if (!best || basket_base_of(state, a) < basket_base_of(state, *best)) best = a;
  }
  return *best;
}

// Chooses the attribute whose actual share lies furthest below its configured share. With ratios
// 2, 0, 0, 1, 1 and base values 300, 100, 100, 250, 250, strength should have 0.5 and has 0.3,
// while constitution and luck are at their 0.25, so strength is chosen.
std::optional<AttributeType> basket_ratio_rule(const GameState& state, const config::BotConfig& c) {
  const std::array<std::uint64_t, 5> ratios = {c.skill_strength_ratio, c.skill_dexterity_ratio,
                                               c.skill_intelligence_ratio, c.skill_constitution_ratio,
                                               c.skill_luck_ratio};
  std::uint64_t r = 0, b = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    r += ratios[i];
    b += state.character.attribute_basis[i];
  }
  // With every ratio at 0 there is no choice, and run_skills then buys nothing.
  if (r == 0) return std::nullopt;
  if (b == 0) return AttributeType::Strength;
  std::optional<std::size_t> best;
  double best_gap = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    // An attribute with ratio 0 is never chosen, though its points still count in the total the
    // shares are taken from.
    if (ratios[i] == 0) continue;
    const double gap = static_cast<double>(ratios[i]) / static_cast<double>(r) -
                       static_cast<double>(state.character.attribute_basis[i]) / static_cast<double>(b);
    if (!best || gap > best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  return static_cast<AttributeType>(*best + 1);
}

std::vector<sim::BasketEntry> basket_opponents(const GameState& state, const config::BotConfig& c,
                                               const sim::BattleFighter& own, std::uint64_t stages) {
  const auto progress = sim::progress_of(state.dungeons);
  return sim::dungeon_basket(progress.view(), c.auto_dungeon, c.auto_tower, stages, own);
}

// Works on a copy, so each candidate starts from the same unraised build. The sum is formed in 64
// bits and capped, because a wrapped value would turn a strong fighter into a weak one.
sim::BattleFighter basket_with_points(const sim::FighterBuild& build, AttributeType a, std::uint32_t points) {
  sim::FighterBuild raised = build;
  raised.equipment = sim::copy_equipment(build.equipment);
  auto& base = raised.base_attributes[static_cast<std::size_t>(a) - 1];
  base = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{base} + points, std::numeric_limits<std::uint32_t>::max()));
  return sim::BattleFighter::from_build(raised);
}

std::string basket_attribute_list(const std::array<AttributeType, 3>& attributes) {
  std::vector<std::string_view> names;
  for (AttributeType a : attributes)
    names.push_back(text_forms::attribute_text(a));
  return fmt::format("[{}]", fmt::join(names, ", "));
}

// Gives each candidate the points that the same amount of silver would buy and compares the win
// ratios against the dungeon opponents. Returns an attribute code, or 0 when there are no
// opponents or the result does not separate the candidates.
std::uint8_t basket_measure(const GameState& state, const config::BotConfig& c, Registries& regs) {
  const auto builds = sim::FighterBuild::for_character(state);
  const auto own = sim::BattleFighter::from_build(builds.character);
  const auto basket = basket_opponents(state, c, own, kMeasureStages);
  if (basket.empty()) return 0;
  const auto candidates = skills_candidates(state);
  const auto points = equal_silver_points(state);
  std::vector<sim::BattleFighter> fighters;
  // Index i means the same candidate in candidates, points, fighters, scores and rows; a change of
  // order in one has to be made in all.
  for (std::size_t i = 0; i < 3; ++i)
    fighters.push_back(basket_with_points(builds.character, candidates[i], points[i]));
  std::vector<sim::BattleFighter> companions;
  if (builds.companions)
    for (const auto& companion : *builds.companions)
      companions.push_back(sim::BattleFighter::from_build(companion));
  const auto scores = sim::basket_win_ratios(fighters, companions, basket,
                                             item::sim_seed(state, item::seed_purpose::kSkillsBasket));
  // A candidate without fights keeps an empty row and is left out of the choice, instead of
  // counting as one that lost everything.
  std::array<std::optional<BasketRow>, 3> rows{};
  for (std::size_t i = 0; i < 3 && i < scores.size(); ++i)
    if (scores[i].fights > 0) rows[i] = BasketRow{scores[i].win_ratio, scores[i].variance};
  const auto pick = basket_pick(rows, bought_counts(state, candidates));
  if (pick.outcome) regs.decision_tally.decision_tally("skills", *pick.outcome);
  if (!pick.chosen) return 0;
  const std::size_t chosen = *pick.chosen;
  basket_log().debug(
      "Skills: {} points into {} (main block {}, {}) against {} opponents ({}), buying {} ({:.0f} % won, {} "
      "of {} too close to call)",
      fmt::format("[{}]", fmt::join(points, ", ")), basket_attribute_list(candidates), points[0],
      "EqualSilver", basket.size(), basket.front().name, text_forms::attribute_text(candidates[chosen]),
      rows[chosen]->mean * 100, pick.too_close, candidates.size());
  return static_cast<std::uint8_t>(candidates[chosen]);
}

// The opponent is the character without extra points. Unlike the dungeon measurement, every
// candidate gets the same number of points here, whatever they cost; cost only comes in through
// the counts of points already bought.
std::uint8_t basket_measure_mirror(const GameState& state) {
  const auto builds = sim::FighterBuild::for_character(state);
  sim::BasketEntry mirror;
  mirror.enemies.push_back(sim::BattleFighter::from_build(builds.character));
  mirror.name = "mirror";
  mirror.weight = 1.0;
  const auto candidates = skills_candidates(state);
  const std::uint32_t block = main_block(state);
  std::vector<sim::BattleFighter> fighters;
  for (AttributeType a : candidates)
    fighters.push_back(basket_with_points(builds.character, a, block));
  const auto results =
      sim::simulate_candidates(fighters, mirror, item::sim_seed(state, item::seed_purpose::kSkillsMirror));
  const auto bought = bought_counts(state, candidates);
  std::vector<MirrorRow> rows;
  for (std::size_t i = 0; i < results.size() && i < 3; ++i)
    rows.push_back({candidates[i], results[i].first, results[i].second, bought[i]});
  // Without any results the main attribute is taken, so this measurement, unlike the dungeon one,
  // always ends in a decision.
  const auto chosen = mirror_pick(rows).value_or(candidates[0]);
  std::uint32_t most_fights = 0;
  std::vector<std::string> listed;
  for (const auto& row : rows) {
    most_fights = std::max(most_fights, row.fights);
    listed.push_back(
        fmt::format("({}, {}, {})", text_forms::attribute_text(row.attribute), row.wins, row.bought));
  }
  basket_log().debug(
      "Skills: simulated {} points into each candidate against the mirror:                  {} as "
      "(attribute, "
      "wins of {}, points already bought),                  buying {}",
      block, fmt::format("[{}]", fmt::join(listed, ", ")), most_fights, text_forms::attribute_text(chosen));
  return static_cast<std::uint8_t>(chosen);
}

std::optional<AttributeType> basket_simulation_rule(const GameState& state, const config::BotConfig& c,
                                                    std::string_view key, Registries& regs) {
  auto& choices = regs.skills_choices;
  const std::uint16_t level = state.character.level;
  std::uint8_t decision = 0;
  if (auto cached = choices.fresh(SkillsChoices::Map::Basket, key, level)) {
    decision = *cached;
  } else {
    decision = basket_measure(state, c, regs);
    // A 0 is stored as well. Otherwise a measurement without a decision would be repeated on every
    // call.
    choices.store(SkillsChoices::Map::Basket, key, level, decision);
  }
  if (decision != 0) return static_cast<AttributeType>(decision);

  // A 0 does not tell whether opponents were missing or merely gave no clear result, so a short
  // probe finds out. If there are any, the price rule decides, and it is worked out anew on each
  // call, since prices move with each point.
  const auto own = sim::BattleFighter::from_build(sim::FighterBuild::for_character(state).character);
  if (!basket_opponents(state, c, own, kProbeStages).empty())
    return skills_by_price(state, c.auto_dungeon, c.auto_tower);

  // Reached only when no dungeon opponent is left; the answer has a map of its own, so it cannot
  // be mistaken for the dungeon one.
  if (auto cached = choices.fresh(SkillsChoices::Map::Mirror, key, level)) {
    if (*cached == 0) return std::nullopt;
    return static_cast<AttributeType>(*cached);
  }
  const std::uint8_t mirror = basket_measure_mirror(state);
  choices.store(SkillsChoices::Map::Mirror, key, level, mirror);
  return static_cast<AttributeType>(mirror);
}

struct BasketScript {
  // Every bot asks each cycle; only tests set a script, so the lock is taken only once one is set.
  std::atomic<bool> set{false};
  std::mutex lock;
  SkillsBasketFn basket;
};

// Made on first use and never destroyed, so threads still running at process exit cannot meet a
// destroyed mutex.
BasketScript& basket_script() {
  static auto* made = new BasketScript;
  return *made;
}

}  // namespace

// The main attribute has to stay first: equal_silver_points takes its budget from index 0, and
// ties in the pick functions go to the earlier entry.
std::array<AttributeType, 3> skills_candidates(const GameState& state) {
  return {main_attribute(state.character.class_), AttributeType::Constitution, AttributeType::Luck};
}

// A tenth of the main base value, but at least 25: a base of 1,200 gives 120, and a base of 180
// gives 25 instead of 18.
std::uint32_t main_block(const GameState& state) {
  return std::max(kMinMainBlock, basket_base_of(state, main_attribute(state.character.class_)) / 10);
}

// Adds up what the next block of main points costs and counts how many constitution or luck points
// the same silver buys. With a budget of 10,000 and side prices of 3,000, 3,100 and 3,200, three
// points cost 9,300, and the 700 left do not pay for a fourth.
std::array<std::uint32_t, 3> equal_silver_points(const GameState& state) {
  const auto candidates = skills_candidates(state);
  const std::uint32_t block = main_block(state);
  const std::uint32_t main_bought = basket_bought_of(state, candidates[0]);
  constexpr auto kBasketU32Max = std::numeric_limits<std::uint32_t>::max();
  constexpr auto kBasketU64Max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t budget = 0;
  for (std::uint32_t k = 0; k < block; ++k) {
    // The count and the sum both stop at their type's maximum, since a wrapped budget would leave
    // the side attributes almost no points.
    const std::uint32_t at = main_bought > kBasketU32Max - k ? kBasketU32Max : main_bought + k;
    const std::uint64_t price = attribute_point_price(at);
    budget = budget > kBasketU64Max - price ? kBasketU64Max : budget + price;
  }
  std::array<std::uint32_t, 3> points{block, 0, 0};
  // Bounds both the loop and the result when a side attribute is much cheaper than the main one.
  const std::uint64_t cap = std::uint64_t{block} * kSideBlockFactor;
  for (std::size_t i = 1; i < 3; ++i) {
    // Each side attribute gets the full budget; they are alternatives and do not share it.
    std::uint64_t left = budget;
    std::uint64_t n = 0;
    const std::uint32_t from = basket_bought_of(state, candidates[i]);
    while (n < cap) {
      const std::uint64_t at = std::min<std::uint64_t>(std::uint64_t{from} + n, kBasketU32Max);
      const std::uint64_t price = attribute_point_price(static_cast<std::uint32_t>(at));
      if (price > left) break;
      left -= price;
      ++n;
    }
    points[i] = static_cast<std::uint32_t>(n);
  }
  return points;
}

std::array<std::uint32_t, 3> bought_counts(const GameState& state,
                                           const std::array<AttributeType, 3>& candidates) {
  return {basket_bought_of(state, candidates[0]), basket_bought_of(state, candidates[1]),
          basket_bought_of(state, candidates[2])};
}

// Finds the best win ratio, keeps every candidate that cannot be told apart from it, and takes the
// one with the fewest points bought. No rows at all give neither a choice nor an outcome.
BasketPick basket_pick(const std::array<std::optional<BasketRow>, 3>& rows,
                       const std::array<std::uint32_t, 3>& bought) {
  BasketPick pick;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] && (!best || rows[i]->mean >= rows[*best]->mean)) best = i;
  if (!best) return pick;
  const BasketRow& top = *rows[*best];
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    // Three standard deviations of the difference decide. With a top of 0.60 and variances of
    // 0.0001 each, the limit is 3 * sqrt(0.0002), about 0.042: a candidate at 0.57 stays in and
    // one at 0.55 drops out. The top row has a gap of 0 to itself and therefore always stays.
    if (top.mean - rows[i]->mean > 3 * std::sqrt(top.variance + rows[i]->variance)) continue;
    ++pick.too_close;
    if (!chosen || bought[i] < bought[*chosen]) chosen = i;
  }
  // If all three are alike the measurement says nothing, so no candidate is named and the caller
  // falls back on another rule. This needs three filled rows; two alike out of two count as a tie.
  if (pick.too_close == rows.size()) {
    pick.outcome = "basket_no_signal";
    return pick;
  }
  pick.chosen = chosen;
  pick.outcome = pick.too_close == 1 ? "basket_clear" : "basket_tie";
  return pick;
}

// Three standard deviations of the difference between two win counts. A count over n fights has a
// variance of at most n / 4, so two together have n / 2. For 1,000 fights this is 3 * sqrt(500) =
// 67.08, rounded up to 68.
std::uint32_t mirror_margin(std::uint32_t fights) {
  const double margin = std::ceil(3 * std::sqrt(static_cast<double>(fights) * 0.5));
  if (!(margin > 0)) return 0;
  // Capped before the cast, because converting a double that does not fit the integer type is
  // undefined.
  if (margin >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(margin);
}

// Among the rows within the margin of the most wins, takes the one with the fewest points bought,
// the earlier on a tie. With 1,000 fights and 560, 500 and 480 wins the margin of 68 keeps the
// first two. Unlike basket_pick it still chooses when all rows are close; only an empty list gives
// none.
std::optional<AttributeType> mirror_pick(const std::vector<MirrorRow>& rows) {
  std::uint32_t most_fights = 0, most_wins = 0;
  for (const auto& row : rows) {
    most_fights = std::max(most_fights, row.fights);
    most_wins = std::max(most_wins, row.wins);
  }
  const std::uint32_t margin = mirror_margin(most_fights);
  const MirrorRow* chosen = nullptr;
  for (const auto& row : rows) {
    if (most_wins - row.wins > margin) continue;
    if (!chosen || row.bought < chosen->bought) chosen = &row;
  }
  if (!chosen) return std::nullopt;
  return chosen->attribute;
}

// Interpolates between the ends of a band by a constant growth factor per point. For 50 bought,
// halfway through the first band, this gives 100 * 14^0.5 = 374.17, so 374. Past the last band the
// price stays flat. The curve serves to compare attributes; run_skills judges what it can afford
// by its own price floors.
std::uint64_t attribute_point_price(std::uint32_t bought) {
  if (bought == 0) return 100;
  for (const auto& band : kPriceBands) {
    // The upper end belongs to the band, so 100 bought is still in the first one and gives 1,400,
    // the same as the start of the second.
    if (band.hi < bought) continue;
    const double share = static_cast<double>(bought - band.lo) / static_cast<double>(band.hi - band.lo);
    const double price = std::round(band.p_lo * std::pow(band.p_hi / band.p_lo, share));
    if (!(price > 0)) return 0;
    if (price >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(price);
  }
  return kPriceBeyondCurve;
}

AttributeType main_attribute(Class c) {
  // The simulation counts attributes from 0, AttributeType from 1.
  return static_cast<AttributeType>(sim::class_main_attribute(sim::class_of(c)) + 1);
}

// Weighs the use of a point against its price. Constitution below 60 % of the main attribute goes
// first whatever it costs; otherwise main, constitution and luck compete with weights 1, 0.8 and
// 0.4 divided by their prices. At prices of 10,000, 7,000 and 3,000 the scores are about 0.00010,
// 0.00011 and 0.00013, and luck wins.
AttributeType skills_by_price(const GameState& state, bool with_dungeons, bool with_tower) {
  const AttributeType main = main_attribute(state.character.class_);
  const double m = basket_base_of(state, main);
  if (m == 0) return main;
  const double c = basket_base_of(state, AttributeType::Constitution);
  if (0.6 * m > c) return AttributeType::Constitution;

  const auto builds = sim::FighterBuild::for_character(state);
  const auto own = sim::BattleFighter::from_build(builds.character);
  const auto progress = sim::progress_of(state.dungeons);
  std::uint16_t strongest = 0;
  for (const auto& entry : sim::dungeon_basket(progress.view(), with_dungeons, with_tower, kProbeStages, own))
    for (const auto& enemy : entry.enemies)
      strongest = std::max(strongest, enemy.level);
  // Luck is measured against the higher of the character's level and the strongest next
  // opponent's. The luck value comes from the built fighter, not from the base attributes used for
  // the other two.
  const double level = std::max(strongest, state.character.level);
  const double luck = own.attributes[static_cast<std::size_t>(AttributeType::Luck) - 1];

  AttributeType best = main;
  double best_score = 1.0 / static_cast<double>(basket_price_at_least_one(state, main));
  bool other = false;
  // Constitution competes only up to 80 % of the main attribute; beyond that a low price no longer
  // helps it.
  if (c <= 0.8 * m) {
    other = true;
    const double score =
        0.8 / static_cast<double>(basket_price_at_least_one(state, AttributeType::Constitution));
    if (score >= best_score) {
      best = AttributeType::Constitution;
      best_score = score;
    }
  }
  // At level 100 luck competes only while it is below 2,000. An equal score goes to the later
  // candidate here, as it does for constitution.
  if (luck < 20 * level) {
    other = true;
    const double score = 0.4 / static_cast<double>(basket_price_at_least_one(state, AttributeType::Luck));
    if (score >= best_score) best = AttributeType::Luck;
  }
  return other ? best : main;
}

bool SkillsChoices::is_fresh(const Entry& entry) const {
  const auto now = clock_.steady_now();
  // An entry dated after the current reading counts as fresh, which keeps the difference from
  // going negative.
  return entry.at > now || now - entry.at < kChoiceFresh;
}

std::optional<std::uint8_t> SkillsChoices::fresh(Map map, std::string_view character_key,
                                                 std::uint16_t level) {
  auto& mutex = map == Map::Basket ? basket_mutex_ : mirror_mutex_;
  auto& entries = map == Map::Basket ? basket_ : mirror_;
  std::lock_guard lock(mutex);
  // The level is part of the key, so a level-up misses the old entry and leads to a new
  // measurement.
  const auto found = entries.find(fmt::format("{}|{}", character_key, level));
  if (found == entries.end() || !is_fresh(found->second)) return std::nullopt;
  return found->second.attribute;
}

void SkillsChoices::store(Map map, std::string_view character_key, std::uint16_t level,
                          std::uint8_t attribute) {
  auto& mutex = map == Map::Basket ? basket_mutex_ : mirror_mutex_;
  auto& entries = map == Map::Basket ? basket_ : mirror_;
  std::lock_guard lock(mutex);
  // Clears stale entries of all characters on each store; without it the entries of past levels
  // would pile up.
  std::erase_if(entries, [&](const auto& entry) { return !is_fresh(entry.second); });
  entries[fmt::format("{}|{}", character_key, level)] = Entry{attribute, clock_.steady_now()};
}

std::optional<AttributeType> skills_basket(const GameState& state, const config::BotConfig& config,
                                           std::string_view character_key, Registries& regs) {
  SkillsBasketFn scripted;
  if (auto& hook = basket_script(); hook.set.load(std::memory_order_acquire)) {
    std::lock_guard lock(hook.lock);
    // The function is copied under the lock and called after it is released, so a slow script does
    // not block other threads and may itself set a new one.
    scripted = hook.basket;
  }
  if (scripted) return scripted(state, config);
  switch (config.skill_type) {
    case SkillType::Auto:
      if (config.skill_auto_by_price) return skills_by_price(state, config.auto_dungeon, config.auto_tower);
      return basket_share_rule(state);
    case SkillType::Universal:
      return basket_universal_rule(state);
    case SkillType::UniversalDungeon:
      // A tie goes to constitution.
      return basket_base_of(state, AttributeType::Constitution) <= basket_base_of(state, AttributeType::Luck)
                 ? AttributeType::Constitution
                 : AttributeType::Luck;
    case SkillType::Ratio:
      return basket_ratio_rule(state, config);
    case SkillType::Simulation:
      break;
  }
  return basket_simulation_rule(state, config, character_key, regs);
}

std::optional<AttributeType> skills_basket(const GameState& state, const config::BotConfig& config,
                                           std::string_view character_key) {
  return skills_basket(state, config, character_key, process_registries());
}

void set_skills_basket_for_testing(SkillsBasketFn basket) {
  auto& hook = basket_script();
  std::lock_guard lock(hook.lock);
  hook.basket = std::move(basket);
  // Set last and with release order, so a thread that sees the flag also finds the function in
  // place. An empty function clears the flag and brings the configured rules back.
  hook.set.store(static_cast<bool>(hook.basket), std::memory_order_release);
}

}  // namespace tovik_sf_lib::bot::skills
