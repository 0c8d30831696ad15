#include "core/gamestate/dungeons.hpp"

#include <fmt/format.h>

#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& dungeons_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::dungeons");
  return *logger;
}

#define TSF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())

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

HellevatorTreat treat_type_of(std::int64_t code) {
  if ((code >= 1 && code <= 13) || code == 230) return static_cast<HellevatorTreat>(code);
  return HellevatorTreat::Unknown;
}

Read<HellevatorTreat> read_treat_type(std::span<const std::int64_t> numbers) {
  TSF_TRY(code, read_number(numbers, 0, "hellevator shop treat"));
  const auto treat = treat_type_of(*code);
  if (treat == HellevatorTreat::Unknown && *code != 230) note_unknown("hellevator shop treat", *code);
  return treat;
}

void Dungeons::update_progress(std::span<const std::int64_t> n, bool shadow_dungeons) {
  auto& list = shadow_dungeons ? shadow : light;
  std::vector<std::size_t> strange;
  std::size_t highest = 0;
  bool any = false;
  for (std::size_t p = 0; p < n.size(); ++p) {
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
    list[p] = stages < stage_count(p, shadow_dungeons) ? DungeonProgress{DungeonProgress::Kind::Open, stages}
                                                       : DungeonProgress{DungeonProgress::Kind::Finished, 0};
  }
  std::vector<std::int64_t> reported;
  for (auto p : strange) {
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
  for (std::size_t k = 0; k < shop_items.size(); ++k) {
    TSF_TRY(rest, skip_numbers(n, 8 + k, "shop item start"));
    auto& item = shop_items[k];
    TSF_TRY(treat, read_treat_type(*rest));
    item.typ = *treat;
    TSF_TRY(special, read_number(*rest, 3, "hellevator shop special"));
    item.is_special = *special > 0;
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

}  // namespace tovik_sf_core::gamestate
