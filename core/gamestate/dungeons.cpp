/*
 * Turns number lists from the game server into dungeon, portal and Hellevator records. The methods
 * that return Read<void> assign their fields one by one as they read, with no rollback, so a read
 * that fails partway leaves the earlier fields already changed. The parse functions build a new
 * value and hand it back instead. Codes without a name of their own end up as an Unknown variant.
 */
#include "core/gamestate/dungeons.hpp"

#include <fmt/format.h>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& dungeons_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::dungeons");
  return *logger;
}

// Number of finished stages at which a dungeon counts as done. Number 14 is special in both
// worlds, 17 only in the shadow world: shadow dungeon 17 is still open at 29 stages and finished
// at 30, while light dungeon 17 is finished at 10.
std::uint16_t stage_count(std::size_t number, bool shadow) {
  if (number == 14) return shadow ? 1000 : 100;
  if (shadow && number == 17) return 30;
  return 10;
}

bool has_dungeon(std::size_t number, bool shadow) {
  if (shadow)
    return command::enum_from_number<command::ShadowDungeon>(static_cast<std::int64_t>(number)).has_value();
  return command::enum_from_number<command::LightDungeon>(static_cast<std::int64_t>(number)).has_value();
}

}  // namespace

std::string debug_text(const DungeonProgress& progress) {
  switch (progress.kind) {
    case DungeonProgress::Kind::Locked:
      return "Locked";
    case DungeonProgress::Kind::Open:
      return fmt::format("Open {{ finished: {} }}", progress.finished_stages);
    case DungeonProgress::Kind::Finished:
      break;
  }
  return "Finished";
}

HellevatorTreat treat_type_of(std::int64_t code) {
  // The check comes before the cast because a cast alone would also accept codes that have no
  // enumerator.
  if ((code >= 1 && code <= 13) || code == 230) return static_cast<HellevatorTreat>(code);
  return HellevatorTreat::Unknown;
}

Read<HellevatorTreat> read_treat_type(std::span<const std::int64_t> numbers) {
  TSF_TRY(code, read_number(numbers, 0, "hellevator shop treat"));
  const auto treat = treat_type_of(*code);
  // 230 is a code that treat_type_of lets through, so it is not reported even where it equals
  // Unknown.
  if (treat == HellevatorTreat::Unknown && *code != 230) note_unknown("hellevator shop treat", *code);
  return treat;
}

// The position in the list is the dungeon's number. Only positions present in the list are
// written, so a shorter list leaves the remaining entries as they were, and an empty one changes
// and logs nothing.
void Dungeons::update_progress(std::span<const std::int64_t> n, bool shadow_dungeons) {
  auto& list = shadow_dungeons ? shadow : light;
  std::vector<std::size_t> strange;
  std::size_t highest = 0;
  bool any = false;
  for (std::size_t p = 0; p < n.size(); ++p) {
    // The bound keeps list[p] inside the array even if an enum has a larger number.
    if (p >= kDungeonNumbers || !has_dungeon(p, shadow_dungeons)) {
      strange.push_back(p);
      continue;
    }
    highest = p;
    any = true;
    const auto v = n[p];
    if (v == -1) {
      list[p] = DungeonProgress{DungeonProgress::Kind::Locked, 0};
      continue;
    }
    const auto stages = fit_or<std::uint16_t>(v, "dungeon progress", 0);
    // Finished stores 0 instead of the count, so two finished dungeons compare equal. With 10
    // stages, 9 becomes Open with 9 and 10 becomes Finished.
    list[p] = stages < stage_count(p, shadow_dungeons) ? DungeonProgress{DungeonProgress::Kind::Open, stages}
                                                       : DungeonProgress{DungeonProgress::Kind::Finished, 0};
  }
  std::vector<std::int64_t> reported;
  for (auto p : strange) {
    // This waits until after the loop because only then is the highest known number settled. Gaps
    // below it stay silent: with 30 as the highest known and 12, 31 and 32 strange, 31 and 32 are
    // reported. Without a known dungeon in the list, highest means nothing and each position is
    // reported.
    if (!any || p > highest) reported.push_back(static_cast<std::int64_t>(p));
  }
  if (!reported.empty()) {
    dungeons_log().debug("Der Server schickt {} Verliese, die Nummern {} kennt dieser Build nicht.", n.size(),
                         bracket_list(reported));
  }
}

Read<void> Portal::update(std::span<const std::int64_t> n, std::int64_t diff) {
  TSF_TRY(fights, read_u16_or(n, 0, "portal fights", 10000));
  finished = *fights;
  TSF_TRY(hp, read_u8_or(n, 1, "portal hp", 0));
  enemy_hp_percentage = *hp;
  TSF_TRY(day, read_u32_or(n, 2, "portal day", 0));
  const auto now = server_now(diff);
  const auto days = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{days};
  // Adding 1 makes 1 January day 1, so 1 February is 31 + 1 = 32. The fallback day 0 therefore
  // never matches and leaves can_fight true.
  const auto day_of_year = (days - std::chrono::local_days{date.year() / 1 / 1}).count() + 1;
  can_fight = static_cast<std::int64_t>(*day) != day_of_year;
  return {};
}

Read<void> Hellevator::update_times(std::span<const std::int64_t> n, std::int64_t diff) {
  TSF_TRY(s, read_number(n, 0, "event start"));
  start = server_time_to_local(diff, *s, "event start");
  TSF_TRY(e, read_number(n, 1, "event end"));
  end = server_time_to_local(diff, *e, "event end");
  TSF_TRY(c, read_number(n, 3, "claim time end"));
  collect_time_end = server_time_to_local(diff, *c, "claim time end");
  return {};
}

Read<void> HellevatorActive::update(std::span<const std::int64_t> n, std::int64_t diff) {
  TSF_TRY(cards, read_u32_or(n, 0, "h key cards", 0));
  key_cards = *cards;
  TSF_TRY(next_card, read_time_at(n, 1, "next card", diff));
  next_card_generated = *next_card;
  TSF_TRY(reset, read_time_at(n, 2, "h next reset", diff));
  next_reset = *reset;
  TSF_TRY(floor, read_u32_or(n, 3, "h current floor", 0));
  current_floor = *floor;
  TSF_TRY(pts, read_u32_or(n, 4, "h points", 0));
  points = *pts;
  TSF_TRY(contrib, read_time_at(n, 5, "start contrib", diff));
  start_contrib_date = *contrib;
  TSF_TRY(final_reward, read_number(n, 6, "hellevator final"));
  has_final_reward = *final_reward == 1;
  TSF_TRY(best, read_u32_or(n, 7, "hellevator best rank", 0));
  own_best_floor = *best;
  // The shop is laid out by column: three treats, then three special flags, prices, durations and
  // effects. For k = 1 the span starts at 9, and its offsets 0, 3, 6, 9 and 12 reach positions 9,
  // 12, 15, 18 and 21. The last item ends at 22, right before the current treat at 23, so the
  // offsets hold only for three items.
  for (std::size_t k = 0; k < shop_items.size(); ++k) {
    TSF_TRY(rest, skip_numbers(n, 8 + k, "shop item start"));
    auto& item = shop_items[k];
    TSF_TRY(treat, read_treat_type(*rest));
    item.typ = *treat;
    TSF_TRY(special, read_number(*rest, 3, "hellevator shop special"));
    item.is_special = *special > 0;
    // The fallback is the largest 32-bit value, so a missing price does not look like a free item.
    TSF_TRY(price, read_u32_or(*rest, 6, "hellevator shop price", 0xFFFFFFFFu));
    item.price = *price;
    TSF_TRY(duration, read_u32_or(*rest, 9, "hellevator shop duration", 0));
    item.duration = *duration;
    TSF_TRY(effect, read_u32_or(*rest, 12, "hellevator effect str", 0));
    item.effect_strength = *effect;
  }
  TSF_TRY(current, read_number(n, 23, "current ctyp"));
  if (*current <= 0) {
    current_treat.reset();
  } else {
    // Filled as a local and assigned last, so a failed read leaves the previous current_treat
    // whole. No price is read for it, which leaves that field at 0.
    HellevatorShopItem treat;
    treat.typ = treat_type_of(*current);
    TSF_TRY(special, read_number(n, 24, "current item special"));
    treat.is_special = *special > 0;
    TSF_TRY(remaining, read_u32_or(n, 25, "current item remaini", 0));
    treat.duration = *remaining;
    TSF_TRY(effect, read_u32_or(n, 26, "current item effectp", 0));
    treat.effect_strength = *effect;
    current_treat = treat;
  }
  TSF_TRY(today, read_u32_or(n, 27, "points earned todays", 0));
  earned_today = *today;
  TSF_TRY(yesterday, read_u32_or(n, 29, "points earned yd", 0));
  earned_yesterday = *yesterday;
  return {};
}

LocalTime local_epoch() {
  // The instant is converted to the local zone, so where clocks were one hour ahead of UTC the
  // result reads 01:00 on 1 January 1970.
  const auto zoned = local_time_zone()->to_local(date::sys_seconds{});
  return LocalTime{zoned.time_since_epoch()};
}

std::optional<HellevatorDailyReward> HellevatorDailyReward::parse(std::span<const std::int64_t> n) {
  // The reads below index the span directly, so this guard has to cover the highest index, 9.
  // Numbers after the tenth are ignored.
  if (n.size() <= 9) return std::nullopt;
  HellevatorDailyReward r;
  r.start_level = fit_or<std::uint16_t>(n[0], "start level", 0);
  r.end_level = fit_or<std::uint16_t>(n[1], "end level", 0);
  r.gold_chests = fit_or<std::uint16_t>(n[2], "gold chests", 0);
  r.fortress_chests = fit_or<std::uint16_t>(n[3], "ft chests", 0);
  r.blacksmith_chests = fit_or<std::uint16_t>(n[4], "bs chests", 0);
  r.silver = fit_or<std::uint64_t>(n[5], "silver reward", 0);
  r.wood = fit_or<std::uint64_t>(n[6], "wood reward", 0);
  r.stone = fit_or<std::uint64_t>(n[7], "stone reward", 0);
  r.arcane = fit_or<std::uint64_t>(n[8], "arcane reward", 0);
  r.metal = fit_or<std::uint64_t>(n[9], "metal reward", 0);
  return r;
}

Read<HellevatorTreatBonus> HellevatorTreatBonus::parse(std::span<const std::int64_t> n) {
  TSF_TRY(typ, read_number(n, 0, "hellevator treat bonus"));
  HellevatorTreatBonus bonus;
  bonus.typ = *typ == 14 ? Type::ExtraDamage : Type::Unknown;
  if (*typ != 14 && *typ != 240) note_unknown("hellevator treat bonus", *typ);
  TSF_TRY(amount, read_u32_or(n, 1, "hellevator treat bonus a", 0));
  bonus.amount = *amount;
  return bonus;
}

Read<HellevatorMonster> HellevatorMonster::parse(std::span<const std::int64_t> n) {
  HellevatorMonster m;
  TSF_TRY(id, read_number(n, 0, "h monster id"));
  m.id = *id;
  TSF_TRY(level, read_u32_or(n, 1, "h monster level", 0));
  m.level = *level;
  TSF_TRY(typ, read_number(n, 2, "h monster typ"));
  // 240 is listed as the number of Unknown itself, so it is cast like the named types and not
  // noted.
  if ((*typ >= 1 && *typ <= 3) || *typ == 240) {
    m.typ = static_cast<HellevatorMonsterType>(*typ);
  } else {
    note_unknown("h monster typ", *typ);
    m.typ = HellevatorMonsterType::Unknown;
  }
  return m;
}

MonsterRewardType monster_reward_type_from(std::int64_t p) {
  using K = MonsterRewardType::Kind;
  // The cast relies on the order of TSF_MONSTER_REWARD_KINDS: 1 becomes Points, 4 Silver and 10
  // Souls.
  if (p >= 1 && p <= 10) return {static_cast<K>(p - 1), HabitatType::Shadow};
  if (p >= 11 && p <= 15) return {K::Fruit, static_cast<HabitatType>(p - 11)};
  return {};
}

void HellevatorActive::update_monster_rewards(std::span<const std::int64_t> n) {
  static const auto fights = log::get("tovik_sf_core::gamestate::keys_fights");
  monster_rewards.clear();
  // Rewards come in threes: type, a number that is only logged when not 0, and amount. Seven
  // numbers give the groups at 0 and 3, and the seventh is ignored. A type of 0 or below marks a
  // group to skip.
  for (std::size_t i = 0; i + 3 <= n.size(); i += 3) {
    if (n[i] <= 0) continue;
    const auto t = fit_or<std::int32_t>(n[i + 1], "gt monster reward typ", 0);
    if (t != 0) fights->warn("hellevator monster t: {}", t);
    monster_rewards.push_back(
        {monster_reward_type_from(n[i]), fit_or<std::uint64_t>(n[i + 2], "gt monster reward amount", 0)});
  }
}

Read<void> HellevatorActive::update_raid_floors(std::span<const std::int64_t> n, std::int64_t diff) {
  TSF_TRY(signup, read_number(n, 0, "h raid signup start"));
  guild_raid_signup_start =
      server_time_to_local(diff, *signup, "h raid signup start").value_or(local_epoch());
  TSF_TRY(start, read_time_at(n, 1, "h raid next attack", diff));
  guild_raid_start = start->value_or(local_epoch());
  TSF_TRY(rest, skip_numbers(n, 2, "hellevator_fights"));
  // Each floor takes five numbers, the first of which is not stored. A list of 13 leaves 11 after
  // the two times: two floors and one number left over.
  auto floors = rest->size() / 5;
  if (floors > kMaxRaidFloors) {
    static const auto fights = log::get("tovik_sf_core::gamestate::keys_fights");
    fights->warn("gtraidfights names {} raid floors, past the {} a guild can have; the rest is skipped.",
                 floors, kMaxRaidFloors);
    floors = kMaxRaidFloors;
  }
  // The list only grows and floors are updated in place, so the assigned names survive, as do
  // floors beyond a shorter answer.
  if (guild_raid_floors.size() < floors) guild_raid_floors.resize(floors);
  for (std::size_t k = 0; k < floors; ++k) {
    const auto g = rest->subspan(5 * k, 5);
    auto& floor = guild_raid_floors[k];
    floor.today = g[1];
    floor.yesterday = g[2];
    floor.point_reward = fit_or<std::uint32_t>(g[3], "floor t-reward", 0);
    floor.silver_reward = fit_or<std::uint64_t>(g[4], "floor c-reward", 0);
  }
  return {};
}

}  // namespace tovik_sf_core::gamestate
