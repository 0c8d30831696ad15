/*
 * Turns the number lists sent by the server into the tavern's state and answers whether the player
 * is free to act. The readers map numbers to enums by range check, switch or list lookup, and most
 * bad values become a default, while the toilet and the dice reward can fail and hand the error to
 * the caller. Readers that take a target object write straight into it, so its other fields keep
 * what they held. Unknown expedition targets go through one process-wide record that limits how
 * often they are reported.
 */
#include "core/gamestate/tavern.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& tavern_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::tavern");
  return *logger;
}

// Unknown expedition targets are reported once each, up to this many.
constexpr std::size_t kMaxReportedTargets = 1000;

// Built on the first call and shared from then on, so the offer reader and the reset at the end of
// the file work on the same set.
detail::ReportedOnce<std::int64_t>& reported_expedition_targets() {
  static detail::ReportedOnce<std::int64_t> reported(kMaxReportedTargets);
  return reported;
}

}  // namespace

// Leaves the item alone; only the six plain fields are replaced. A monster sent as -139 is stored
// as 139.
void Quest::parse(std::span<const std::int64_t, 7> n, Quest& quest) {
  // The server sends the monster negated; negating the smallest number would overflow.
  std::int64_t monster = 0;
  if (__builtin_sub_overflow(std::int64_t{0}, n[2], &monster))
    monster = std::numeric_limits<std::int64_t>::min();
  // The smallest 64-bit number, kept above for the overflow case, does not fit 16 bits and so
  // takes the fallback too.
  quest.monster_id = fit_or<std::uint16_t>(monster, "quest monster id", 0);
  // The cast is valid only because the places are numbered 1 to 21 without gaps. A new place needs
  // this bound raised, and the one in location_or_first.
  if (n[3] >= 1 && n[3] <= 21) {
    quest.location_id = static_cast<Location>(n[3]);
  } else {
    note_unknown("quest location id", n[3]);
    quest.location_id = Location::SprawlingJungle;
  }
  quest.base_length = fit_or<std::uint32_t>(n[4], "quest length", 100'000);
  quest.base_experience = fit_or<std::uint32_t>(n[5], "quest xp", 0);
  quest.base_silver = fit_or<std::uint32_t>(n[6], "quest silver", 0);
}

// Maps the server's action ids by switch, since they have a gap at 3 and do not match the order of
// Kind. The stamp stays at 0 here.
CurrentAction CurrentAction::parse(std::int64_t action, std::int64_t value,
                                   std::optional<LocalTime> busy_until) {
  // An absent time stands for the start of 1970 on the local clock.
  const LocalTime until = busy_until.value_or(LocalTime{});
  CurrentAction out;
  switch (action) {
    case 0:
      out.kind = Kind::Idle;
      break;
    case 1:
      out.kind = Kind::CityGuard;
      out.hours = fit_or<std::uint8_t>(value, "city guard time", 10);
      out.busy_until = until;
      break;
    case 2:
      out.kind = Kind::Quest;
      out.quest_idx = fit_or<std::uint8_t>(value, "quest index", 0);
      out.busy_until = until;
      break;
    case 4:
      // No end time is taken over: a running expedition keeps its own in Expedition::busy_until,
      // which is the one is_idle looks at.
      out.kind = Kind::Expedition;
      break;
    default:
      out.kind = Kind::Unknown;
      out.busy_until = until;
      tavern_log().error("Unknown action id combination: {}, {}", action,
                         datetime_to_rfc3339(LocalDateTime{until}, local_time_zone()));
  }
  return out;
}

// Fields are written as they are read, so an error at a later number leaves the earlier ones
// already changed. The count of sacrifices left is not touched.
Read<void> Toilet::parse(std::span<const std::int64_t> n, Toilet& toilet, std::int64_t server_time_diff) {
  auto aura = read_u32_or(n, 0, "aura level", 0);
  if (!aura) return std::unexpected(aura.error());
  toilet.aura = *aura;
  auto now = read_u32_or(n, 1, "mana now", 0);
  if (!now) return std::unexpected(now.error());
  toilet.mana_currently = *now;
  // The time itself is not stored, but failing to read it still ends the parse before the total is
  // set.
  auto time = read_time_at(n, 2, "mana time", server_time_diff);
  if (!time) return std::unexpected(time.error());
  auto total = read_u32_or(n, 3, "mana missing", 1000);
  if (!total) return std::unexpected(total.error());
  toilet.mana_total = *total;
  return {};
}

Read<void> DiceGame::update_reward(std::span<const std::int32_t> n) {
  // Widened to 64 bits so that subtracting one cannot overflow, even for the smallest 32-bit code.
  const std::vector<std::int64_t> wide(n.begin(), n.end());
  if (wide.empty()) return std::unexpected(too_short("dice reward", 0, wide));
  if (wide.size() < 2) return std::unexpected(too_short("dice reward amount", 1, wide));
  // The server counts reward types from 1 and DiceType from 0: 1 becomes 0 and 7 becomes 6. A code
  // of 0 is refused and shown as 4294967295.
  const auto code = wide[0] - 1;
  if (code < 0 || code > 6) {
    // Shown as the unsigned number the server's code minus one makes.
    return std::unexpected(
        GameError::parsing_error("dice reward", fmt::format("{}", static_cast<std::uint32_t>(wide[0]) - 1u)));
  }
  reward = DiceReward{static_cast<DiceType>(code), static_cast<std::uint32_t>(n[1])};
  return {};
}

// All or nothing: one value above 6 empties the list, so callers never see part of a throw.
void DiceGame::update_dice(std::span<const std::uint8_t> n) {
  current_dice.clear();
  for (auto d : n) {
    if (d > 6) {
      current_dice.clear();
      return;
    }
    current_dice.push_back(static_cast<DiceType>(d));
  }
}

// The list expands to one case per row, so a number used twice there does not compile. Gaps such
// as 4 or 1005 give nothing, while 0 is a known row and gives Unknown.
std::optional<ExpeditionThing> expedition_thing_from(std::int64_t number) {
#define TSF_TAVERN_THING_CASE(Variant, Number) \
  case Number:                                 \
    return ExpeditionThing::Variant;
  switch (number) {
    TSF_EXPEDITION_THINGS(TSF_TAVERN_THING_CASE)
    default:
      return std::nullopt;
  }
#undef TSF_TAVERN_THING_CASE
}

namespace {

Location location_or_first(std::int64_t number, std::string_view name) {
  if (number >= 1 && number <= 21) return static_cast<Location>(number);
  note_unknown(name, number);
  return Location::SprawlingJungle;
}

}  // namespace

// Numbers 1 to 3 of the group are not read. An unknown target still yields an offer, with target
// left at Unknown.
AvailableExpedition AvailableExpedition::parse(std::span<const std::int64_t, 8> n) {
  AvailableExpedition offer;
  const auto target = n[0];
  if (auto thing = expedition_thing_from(target)) {
    offer.target = *thing;
  } else {
    note_unknown("expedition typ", target);
    // Each unknown target is reported once per process; the set is bounded.
    if (reported_expedition_targets().first_time(target)) {
      static const auto world = log::get("tovik_sf_core::gamestate::keys_world");
      world->info("Expedition target {} is not in ExpeditionThing yet", target);
    }
  }
  offer.location_1 = location_or_first(n[4], "exp loc 1");
  offer.location_2 = location_or_first(n[5], "exp loc 2");
  offer.thirst_for_adventure_sec = fit_or<std::uint32_t>(n[6], "exp alu", 600);
  switch (n[7]) {
    case 1:
      offer.special = ExpeditionSpecial::Egg;
      break;
    case 2:
      offer.special = ExpeditionSpecial::DailyTask;
      break;
    // The offer is kept with no special set.
    default:
      note_unknown("exp special", n[7]);
  }
  return offer;
}

std::vector<AvailableExpedition> AvailableExpedition::parse_list(std::span<const std::int64_t> n) {
  std::vector<AvailableExpedition> out;
  // Adding to the position, not subtracting from the size, keeps a list shorter than 8 from
  // wrapping around. Of 19 numbers, two offers are read and the last 3 ignored.
  for (std::size_t at = 0; at + 8 <= n.size(); at += 8)
    out.push_back(parse(n.subspan(at).first<8>()));
  return out;
}

void Expedition::update_encounters(std::span<const std::int64_t> n) {
  // An odd count is only reported; the whole pairs are still read. Five numbers give two
  // encounters and the fifth is dropped.
  if (n.size() % 2 != 0) tavern_log().warn("weird encounters: {}", bracket_list(n));
  encounters.clear();
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    ExpeditionEncounter e;
    if (auto thing = expedition_thing_from(n[i])) {
      e.typ = *thing;
    } else {
      // The encounter stays in the list as Unknown, so its heroism is not lost.
      tavern_log().debug("Unknown encounter: {}", n[i]);
    }
    e.heroism = fit_or<std::int32_t>(n[i + 1], "e heroism", 0);
    encounters.push_back(e);
  }
}

bool Tavern::is_idle(LocalDateTime now) const {
  switch (current_action.kind) {
    case CurrentAction::Kind::Idle:
      return true;
    case CurrentAction::Kind::Expedition: {
      if (!expeditions.active) return true;
      const auto& e = *expeditions.active;
      // Only the finished stage counts: waiting past its end on the last floor.
      if (e.floor_stage != 4) return false;
      // A missing end time counts as not waiting. At stage 4 on floor 10 the player is idle once
      // now reaches busy_until; on floor 9 never.
      const bool waiting = e.busy_until && now < *e.busy_until;
      return !waiting && e.current_floor == 10;
    }
    default:
      return false;
  }
}

void forget_reported_expedition_targets_for_testing() {
  reported_expedition_targets().forget();
}

}  // namespace tovik_sf_core::gamestate
