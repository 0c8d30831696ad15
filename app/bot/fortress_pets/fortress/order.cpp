/*
 * Picks at most one fortress building to upgrade from the current state, and explains in the log
 * what holds things up when none is started. make_build_context first gathers stock, spendable
 * silver and exclusions into one context; choose_next_building then hands it to the strategy set
 * in the config. The strategies share can_upgrade_now as their test and differ in how they rank
 * the buildings that pass, while the custom order can also hold out for a building it cannot pay
 * for yet. No command is sent here and no refusal is recorded: past refusals are only asked about,
 * under the key built by refusal_key.
 */
#include "app/bot/fortress_pets/fortress/order.hpp"

#include <fmt/ranges.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "core/log.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::bot::fortress::order {

namespace {

using B = FortressBuildingType;

spdlog::logger& order_cycle_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::fortress");
  return *logger;
}

spdlog::logger& order_idle_log() {
  static auto logger = tovik_sf_core::log::get("tovik_sf_lib::bot::fortress::order");
  return *logger;
}

// The enum's numeric value doubles as the index into Fortress::buildings and the unlock table, so
// the enumerators and those arrays must keep the same order.
std::size_t order_index(B b) {
  return static_cast<std::size_t>(b);
}

B order_building(std::size_t i) {
  return static_cast<B>(i);
}

// The result is a view into the caller's text and must not outlive it; text made only of
// whitespace gives an empty view.
std::string_view order_trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Saturating sum: the test is written as a subtraction because a + b could already have wrapped. A
// wrapped total would make a huge cost look small.
std::uint64_t order_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

const tovik_sf_core::gamestate::FortressBuilding& order_at(const Fortress& f, B b) {
  return f.buildings[order_index(b)];
}

// Silver is compared with the spendable part, not the whole purse, so the reserve kept by
// save_money is respected wherever affordability is asked.
bool order_affordable(const BuildContext& c, B b) {
  const auto& cost = order_at(c.fortress, b).upgrade_cost;
  return c.wood >= cost.wood && c.stone >= cost.stone && c.spendable >= cost.silver;
}

bool order_below_cap(const Fortress& f, B b) {
  const auto cap = game_cap(f, b);
  return !cap || order_at(f, b).level < *cap;
}

bool order_excluded(const BuildContext& c, B b) {
  return std::find(c.excluded.begin(), c.excluded.end(), b) != c.excluded.end();
}

}  // namespace

// Keeps only letters and digits and lowercases them, so "Mages' Tower", "mages tower" and
// "MagesTower" all become "magestower". Works on whole UTF-8 code points rather than bytes, so
// accented letters survive.
std::string normalise_building_name(std::string_view text) {
  std::string kept;
  std::int32_t i = 0;
  // The ICU macros count in 32-bit integers, so the length is bounded before the cast; text past
  // the first 1048576 bytes is ignored.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 1 << 20));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  while (i < length) {
    UChar32 c = 0;
    // U8_NEXT advances i itself and yields a negative value for a malformed sequence, which is
    // skipped like punctuation.
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !u_isalnum(c)) continue;
    char buffer[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, 4, c, error);
    if (!error) kept.append(buffer, static_cast<std::size_t>(n));
  }
  return tovik_sf_core::wire::unicode_lower(kept);
}

// Both sides go through the same normalisation, so spacing, case and punctuation in the settings
// do not matter. The whole name has to match; a prefix or an extra digit gives nullopt.
std::optional<FortressBuildingType> parse_fortress_building(std::string_view text) {
  const auto name = normalise_building_name(text);
  for (std::size_t i = 0; i < kBuildingCount; ++i) {
    const auto b = order_building(i);
    if (name == normalise_building_name(tovik_sf_core::command::name_of(b))) return b;
  }
  return std::nullopt;
}

// Unrecognised names are dropped silently; order and duplicates are kept.
std::vector<FortressBuildingType> parse_building_list(std::span<const std::string> texts) {
  std::vector<FortressBuildingType> out;
  for (const auto& text : texts)
    if (auto b = parse_fortress_building(text)) out.push_back(*b);
  return out;
}

// Splits at the last colon: "Wall: +12" gives {"Wall", 12}. If what follows is not a plain number
// that fits 32 bits, the entire entry comes back as the name without a target. "Wall:" therefore
// still parses as the Wall, since normalising drops the colon, while "Wall:abc" becomes "wallabc",
// matches no building and is dropped by parse_custom_order.
std::pair<std::string, std::optional<std::uint32_t>> split_custom_entry(std::string_view entry) {
  const auto colon = entry.rfind(':');
  if (colon != std::string_view::npos) {
    auto number = order_trim(entry.substr(colon + 1));
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::uint32_t level = 0;
    // all_of is true for an empty range, so emptiness has to be tested separately.
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                       [](char ch) { return ch >= '0' && ch <= '9'; });
    if (digits) {
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
      if (error == std::errc() && end == number.data() + number.size())
        return {std::string(order_trim(entry.substr(0, colon))), level};
    }
  }
  return {std::string(order_trim(entry)), std::nullopt};
}

std::vector<CustomOrderEntry> parse_custom_order(std::span<const std::string> texts) {
  std::vector<CustomOrderEntry> out;
  for (const auto& text : texts) {
    auto [name, target] = split_custom_entry(text);
    if (auto b = parse_fortress_building(name)) out.push_back({*b, target});
  }
  return out;
}

// Without no_wait only the first pending entry counts: {false, true} gives Wait at 0. With no_wait
// the first affordable one is taken, here Upgrade at 1, and Wait at 0 is left for when none is.
// The index refers to the caller's pending list, which runs parallel to this vector.
OrderDecision custom_order_decision(const std::vector<bool>& upgradeable, bool no_wait) {
  if (upgradeable.empty()) return {};
  if (!no_wait) return {upgradeable[0] ? OrderDecision::Kind::Upgrade : OrderDecision::Kind::Wait, 0};
  for (std::size_t i = 0; i < upgradeable.size(); ++i)
    if (upgradeable[i]) return {OrderDecision::Kind::Upgrade, i};
  return {OrderDecision::Kind::Wait, 0};
}

// With save_money on, min_gold times 100 is held back in silver: min_gold 5 and 700 silver leave
// 200 to spend, and 400 silver leaves 0. The reserve saturates, so an enormous setting blocks all
// spending instead of wrapping round to a small reserve.
std::uint64_t spendable_silver(std::uint64_t silver, const config::BotConfig& config) {
  if (!config.save_money) return silver;
  const std::uint64_t kept = config.min_gold > std::numeric_limits<std::uint64_t>::max() / 100
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : config.min_gold * 100;
  return silver > kept ? silver - kept : 0;
}

BuildContext make_build_context(std::string key, const Fortress& fortress, std::uint64_t silver,
                                const config::BotConfig& config, UpgradeRefusals& refusals,
                                log_gate::ThrottledLogGate& log_gate, tovik_sf_core::LocalDateTime now) {
  // Positional initialisation: the zeros and the empty list must line up with the field order of
  // BuildContext. They are filled in below.
  BuildContext c{std::move(key), fortress, config, refusals, log_gate, now, 0, 0, 0, 0, 0, {}};
  c.fortress_level = order_at(fortress, B::Fortress).level;
  c.wood = fortress.resources[0].current;
  c.stone = fortress.resources[1].current;
  c.spendable = spendable_silver(silver, config);
  // Kept beside spendable so that explain_idle can tell how much silver the reserve is holding
  // back.
  c.total_silver = silver;
  c.excluded = parse_building_list(config.fortress_exclude);
  return c;
}

// One entry per character and building. A refusal is found again only if it was recorded under
// exactly this key.
std::string refusal_key(std::string_view character_key, FortressBuildingType building) {
  return fmt::format("{}|{}", character_key, tovik_sf_core::command::name_of(building));
}

// nullopt means no cap is known, which order_below_cap treats as room to grow. The Gem Mine and
// Treasury ignore building_max_lvl. The four buildings capped at 15 follow it only when it is
// lower: 10 gives 10, while 20 and 0 both give 15. For the rest, 0 means unknown.
std::optional<std::uint32_t> game_cap(const Fortress& fortress, FortressBuildingType building) {
  const std::uint32_t max = fortress.building_max_lvl;
  switch (building) {
    case B::GemMine:
      return 100;
    case B::Treasury:
      return 45;
    case B::LaborersQuarters:
    case B::ArcheryGuild:
    case B::Barracks:
    case B::MagesTower:
      return max != 0 && max < 15 ? max : 15;
    default:
      break;
  }
  if (max == 0) return std::nullopt;
  return max;
}

std::uint16_t unlock_level(FortressBuildingType building) {
  // The lowest Fortress level each building needs, indexed by enum value; a change to the enum's
  // order must be mirrored here.
  static constexpr std::array<std::uint16_t, kBuildingCount> kUnlock = {0, 1, 1, 1, 3, 6, 5, 4, 7, 2, 1, 4};
  return kUnlock[order_index(building)];
}

bool gem_search_running(const Fortress& fortress) {
  return fortress.gem_search.start.has_value() || fortress.gem_search.finish.has_value();
}

// Returns the first reason the game would not allow the upgrade, or nullopt when nothing stands in
// the way. Cost, level cap and the user's own limits are not looked at; can_upgrade_now adds
// those.
std::optional<std::string> fortress_prerequisite_text(const Fortress& f, FortressBuildingType b,
                                                      bool mine_during_search,
                                                      tovik_sf_core::LocalDateTime now) {
  // The Fortress would otherwise be compared with its own level and be blocked for good.
  if (b == B::Fortress) return std::nullopt;
  const auto fortress_level = order_at(f, B::Fortress).level;
  const auto level = order_at(f, b).level;
  // From Fortress level 20 the Gem Mine and Treasury may outgrow it. With both at 19 the mine is
  // refused; with both at 20 it passes.
  if (!((b == B::GemMine || b == B::Treasury) && fortress_level >= 20) && level >= fortress_level)
    return "it already stands at the Fortress's own level, and nothing may exceed it";
  if (fortress_level < unlock_level(b)) return "the Fortress is not high enough for it yet";
  constexpr std::string_view kBusy = "it is busy: units are training in it, or a gem search is running";
  if (b == B::GemMine && gem_search_running(f) && !mine_during_search) return std::string(kBusy);
  std::optional<std::size_t> unit;
  if (b == B::Barracks) unit = 0;
  if (b == B::MagesTower) unit = 1;
  if (b == B::ArcheryGuild) unit = 2;
  // The numbers above are positions in Fortress::units. A finish time already past no longer
  // blocks the building, even if the finished units are still listed.
  if (unit) {
    const auto& finish = f.units[*unit].training.finish;
    if (finish && *finish > now) return std::string(kBusy);
  }
  if (b == B::Smithy) {
    for (const auto needed : {B::ArcheryGuild, B::Barracks, B::MagesTower, B::Wall})
      if (order_at(f, needed).level == 0)
        return "the Smithy needs the Barracks, Archery Guild, Mages' Tower and Wall to exist first";
  }
  return std::nullopt;
}

// A configured value below 1 means no limit. Names are matched through parse_fortress_building, so
// an unknown name has no effect, and with several entries for one building the lowest positive
// value decides.
bool held_at_max_level(const Fortress& fortress, const config::BotConfig& config,
                       FortressBuildingType building) {
  const auto level = order_at(fortress, building).level;
  for (const auto& [name, value] : config.fortress_max_levels)
    if (value >= 1 && level >= value && parse_fortress_building(name) == building) return true;
  return false;
}

bool upgrade_refused_recently(UpgradeRefusals& refusals, std::string_view character_key,
                              FortressBuildingType building) {
  return refusals.refused_recently(refusal_key(character_key, building));
}

// Every condition must hold, with cost checked last. choose_custom repeats the same conditions
// except cost to tell a blocked building from one merely waiting for resources; a condition added
// only here would let the custom order wait on a building that cannot start.
bool can_upgrade_now(const BuildContext& c, FortressBuildingType b) {
  return order_below_cap(c.fortress, b) && !upgrade_refused_recently(c.refusals, c.key, b) &&
         !fortress_prerequisite_text(c.fortress, b, c.config.fortress_mine_upgrade_during_search, c.now) &&
         !order_excluded(c, b) && !held_at_max_level(c.fortress, c.config, b) && order_affordable(c, b);
}

// Laborers' Quarters go first while they lag behind the Fortress, but only if they can start now;
// nothing is saved up for them. After that the lowest level wins and cheaper silver breaks ties:
// level 3 beats level 4 whatever it costs. The stable sort leaves full ties in enum order.
std::optional<FortressBuildingType> choose_even(const BuildContext& c) {
  if (order_at(c.fortress, B::LaborersQuarters).level < c.fortress_level &&
      can_upgrade_now(c, B::LaborersQuarters))
    return B::LaborersQuarters;
  std::vector<B> candidates;
  for (std::size_t i = 0; i < kBuildingCount; ++i)
    if (can_upgrade_now(c, order_building(i))) candidates.push_back(order_building(i));
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(), [&](B a, B b) {
    const auto& x = order_at(c.fortress, a);
    const auto& y = order_at(c.fortress, b);
    if (x.level != y.level) return x.level < y.level;
    return x.upgrade_cost.silver < y.upgrade_cost.silver;
  });
  return candidates.front();
}

// Walks the fixed order and takes the first building that can start now, so an unaffordable one is
// passed over rather than waited for. Laborers' Quarters are not in the list because choose_guide
// tries them beforehand.
std::optional<FortressBuildingType> guide_pass(const BuildContext& c, int pass) {
  static constexpr std::array<B, 11> kGuide = {B::Fortress, B::WoodcuttersHut, B::Quarry,     B::GemMine,
                                               B::Barracks, B::ArcheryGuild,   B::MagesTower, B::Academy,
                                               B::Smithy,   B::Wall,           B::Treasury};
  for (const auto b : kGuide) {
    // In pass 1 the Woodcutter's Hut and Quarry stop at level 10, so they do not crowd out the
    // entries after them; pass 2 lets them continue once nothing else can start.
    if (pass == 1 && (b == B::WoodcuttersHut || b == B::Quarry) && order_at(c.fortress, b).level >= 10)
      continue;
    if (can_upgrade_now(c, b)) return b;
  }
  return std::nullopt;
}

std::optional<FortressBuildingType> choose_guide(const BuildContext& c) {
  if (order_at(c.fortress, B::LaborersQuarters).level < c.fortress_level &&
      can_upgrade_now(c, B::LaborersQuarters))
    return B::LaborersQuarters;
  if (auto b = guide_pass(c, 1)) return b;
  if (auto b = guide_pass(c, 2)) return b;
  return choose_even(c);
}

// Sorts each entry into one of three groups: finished or blocked (ignored), unreachable because
// its cost can never be gathered (skipped with a warning), or pending. Only pending entries reach
// custom_order_decision, so one impossible entry does not stall the whole order.
std::optional<FortressBuildingType> choose_custom(const BuildContext& c) {
  const auto entries = parse_custom_order(c.config.fortress_custom_order);
  const auto& f = c.fortress;
  const auto& wood = f.resources[0];
  const auto& stone = f.resources[1];
  std::vector<B> pending;
  std::vector<bool> upgradeable;
  std::vector<B> unreachable;
  for (const auto& entry : entries) {
    const auto b = entry.building;
    const auto& building = order_at(f, b);
    // These entries step aside instead of being waited for, including temporary blocks such as a
    // running training. An entry without a target stays active until another limit stops it.
    const bool done = !order_below_cap(f, b) || upgrade_refused_recently(c.refusals, c.key, b) ||
                      fortress_prerequisite_text(f, b, c.config.fortress_mine_upgrade_during_search, c.now) ||
                      order_excluded(c, b) || held_at_max_level(f, c.config, b) ||
                      (entry.target && building.level >= *entry.target);
    if (done) continue;
    const auto& cost = building.upgrade_cost;
    // A limit of 0 counts as no limit. With a limit of 5000, a cost of 8000 fits only if 8000 is
    // already held.
    const bool fits = (wood.limit == 0 || wood.limit >= cost.wood || c.wood >= cost.wood) &&
                      (stone.limit == 0 || stone.limit >= cost.stone || c.stone >= cost.stone);
    // Each resource must either be covered by stock plus last_collectable, or have some
    // production. How long the gathering would take plays no part.
    const bool grows =
        (order_add(c.wood, wood.production.last_collectable) >= cost.wood || wood.production.per_hour != 0) &&
        (order_add(c.stone, stone.production.last_collectable) >= cost.stone ||
         stone.production.per_hour != 0);
    if (!(fits && grows)) {
      unreachable.push_back(b);
      continue;
    }
    pending.push_back(b);
    // pending and upgradeable must grow together, because the decision's index into one is used on
    // the other.
    upgradeable.push_back(can_upgrade_now(c, b));
  }
  if (!unreachable.empty() && c.log_gate.log_throttled(c.key + "|ft_unreachable", 30)) {
    for (const auto b : unreachable) {
      const auto& cost = order_at(f, b).upgrade_cost;
      // The exact opposite of the fits test above, used to choose between the two warnings; keep
      // both in step.
      const bool over_limit = (wood.limit != 0 && cost.wood > wood.limit && cost.wood > c.wood) ||
                              (stone.limit != 0 && cost.stone > stone.limit && cost.stone > c.stone);
      if (over_limit)
        order_cycle_log().warn(
            "Fortress: {} needs {} wood / {} stone, but the warehouse only holds {} / {}: it can never be "
            "paid "
            "for at this storage level. Skipping it and building further down your order; upgrade the "
            "Fortress itself to raise the limit.",
            tovik_sf_core::command::name_of(b), cost.wood, cost.stone, wood.limit, stone.limit);
      else
        order_cycle_log().warn(
            "Fortress: {} needs {} wood / {} stone, we hold {} / {}, and nothing produces the rest "
            "(Woodcutter's Hut {} per hour, Quarry {} per hour). Waiting would never end, so it is skipped "
            "and the next building in your order comes first.",
            tovik_sf_core::command::name_of(b), cost.wood, cost.stone, c.wood, c.stone,
            wood.production.per_hour, stone.production.per_hour);
    }
  }
  const auto decision = custom_order_decision(upgradeable, c.config.fortress_custom_no_wait);
  switch (decision.kind) {
    case OrderDecision::Kind::Upgrade:
      return pending[decision.index];
    case OrderDecision::Kind::Wait: {
      const auto b = pending[decision.index];
      if (c.log_gate.log_throttled(c.key + "|ft_saving", 30)) {
        const auto& cost = order_at(f, b).upgrade_cost;
        order_cycle_log().info(
            "Fortress: saving up for {} (next in your build order): needs {} wood / {} stone / {} silver, "
            "have {} / {} / {}. Nothing else is built while it is first in the list, unless \"Do not wait\" "
            "is on.",
            tovik_sf_core::command::name_of(b), cost.wood, cost.stone, cost.silver, c.wood, c.stone,
            c.spendable);
      }
      // Returning here, before the fallback, is what makes the order wait: nothing else is built
      // while resources gather.
      return std::nullopt;
    }
    case OrderDecision::Kind::NothingPending:
      break;
  }
  // Also reached when every remaining entry is unreachable, so the fallback can still keep the
  // fortress growing.
  return c.config.fortress_custom_building_fallback ? choose_even(c) : std::nullopt;
}

std::optional<FortressBuildingType> choose_next_building(const BuildContext& c) {
  using config::BuildingOrder;
  switch (c.config.fortress_building_order) {
    case BuildingOrder::SFTavern:
      return choose_guide(c);
    case BuildingOrder::Custom:
      // An empty custom order falls through to choose_even instead of leaving the fortress idle.
      if (!c.config.fortress_custom_order.empty()) return choose_custom(c);
      break;
    default:
      break;
  }
  return choose_even(c);
}

// Looks for the nearest obstacle and logs a single line for it. The loop sorts the buildings that
// are below their cap; the branches after it run from the most concrete reason to the least, and
// the first that applies returns.
void explain_idle(const BuildContext& c) {
  if (!c.log_gate.log_throttled(c.key + "|fortress_idle", 5)) return;
  const auto& f = c.fortress;
  std::size_t held = 0, at_fortress = 0;
  std::optional<B> cheapest;
  std::uint64_t cheapest_sum = 0;
  bool any_candidate = false;
  for (std::size_t i = 0; i < kBuildingCount; ++i) {
    const auto b = order_building(i);
    if (!order_below_cap(f, b)) continue;
    if (order_excluded(c, b) || held_at_max_level(f, c.config, b)) {
      ++held;
      continue;
    }
    const auto& building = order_at(f, b);
    // Same exemption as in fortress_prerequisite_text: above level 19 is the same as from level
    // 20. If one changes, the other must too.
    if (b != B::Fortress && building.level >= c.fortress_level &&
        !((b == B::GemMine || b == B::Treasury) && c.fortress_level > 19)) {
      ++at_fortress;
      continue;
    }
    // Set before the unlock test so that the code after the loop can tell "only locked buildings
    // remain" from "no candidate at all".
    any_candidate = true;
    if (b != B::Fortress && c.fortress_level < unlock_level(b)) continue;
    const auto& cost = building.upgrade_cost;
    // The three costs are added as a rough price: 100 + 50 + 500 = 650 beats 300 + 300 + 200 =
    // 800. Saturation keeps an overflowing sum from looking cheapest.
    const auto sum = order_add(order_add(cost.wood, cost.stone), cost.silver);
    if (!cheapest || sum < cheapest_sum) {
      cheapest = b;
      cheapest_sum = sum;
    }
  }
  if (any_candidate && !cheapest) {
    order_idle_log().info(
        "Fortress: nothing can be upgraded yet: every remaining building needs a higher fortress level than "
        "{}. Upgrade the Fortress itself first.",
        c.fortress_level);
    return;
  }
  if (cheapest) {
    const auto& cost = order_at(f, *cheapest).upgrade_cost;
    std::vector<std::string> lacking;
    // Each subtraction runs only after its own comparison, so the unsigned difference cannot wrap.
    if (cost.wood > c.wood) lacking.push_back(fmt::format("{} wood (have {})", cost.wood - c.wood, c.wood));
    if (cost.stone > c.stone)
      lacking.push_back(fmt::format("{} stone (have {})", cost.stone - c.stone, c.stone));
    if (cost.silver > c.spendable)
      lacking.push_back(fmt::format("{} silver (spendable {})", cost.silver - c.spendable, c.spendable));
    // The loop does not test refusals, running training or the Smithy's requirements, so a
    // building held by one of those can also end up here.
    if (lacking.empty()) {
      order_idle_log().info(
          "Fortress: {} looks affordable but was not started. A gem search or the build order is holding it "
          "back. See the lines above.",
          tovik_sf_core::command::name_of(*cheapest));
      return;
    }
    // Mentioned only when the reserve really withholds something: 700 silver with 200 spendable
    // reports 500 held back.
    const std::string suffix = c.config.save_money && c.total_silver > c.spendable
                                   ? fmt::format(" (Save Money is holding back {} silver of your {})",
                                                 c.total_silver - c.spendable, c.total_silver)
                                   : std::string();
    order_idle_log().info("Fortress: waiting to upgrade {}: still needs {}{}.",
                          tovik_sf_core::command::name_of(*cheapest), fmt::join(lacking, ", "), suffix);
    return;
  }
  if (at_fortress > 0) {
    const auto& cost = order_at(f, B::Fortress).upgrade_cost;
    order_idle_log().info(
        "Fortress: {} building(s) already stand at the Fortress's own level ({}) and nothing may exceed it, "
        "so "
        "the Fortress itself has to go up first. That costs {} wood / {} stone / {} silver, and we hold {} / "
        "{} / {} spendable.",
        at_fortress, c.fortress_level, cost.wood, cost.stone, cost.silver, c.wood, c.stone, c.spendable);
    return;
  }
  if (held > 0) {
    order_idle_log().info(
        "Fortress: nothing is being built because every building that could be is on the \"never upgrade\" "
        "list or held at its chosen level ({} of them). Change that in Settings to let the fortress move "
        "again.",
        held);
    return;
  }
  // Reached only when order_below_cap failed for every building, since any other outcome in the
  // loop leads to an earlier return.
  order_idle_log().info("Fortress: every building is at its maximum level. Nothing left to upgrade.");
}

}  // namespace tovik_sf_lib::bot::fortress::order
