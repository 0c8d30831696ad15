// The second level of the key dispatch: blacksmith, pets, the looked-up player's extras, the inbox
// and combat log, the portal's enemy level, fortress values and a hall-of-fame count.

#include <fmt/format.h>

#include "core/gamestate/mod.hpp"
#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& world_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::keys_world");
  return *logger;
}

using Result = std::expected<void, GameError>;

// The "legendaries" texts already reported, for the whole process; bounded, since each entry is a
// text from the answer.
constexpr std::size_t kMaxReportedLegendaries = 1000;

detail::ReportedOnce<std::string>& reported_legendaries() {
  static detail::ReportedOnce<std::string> reported(kMaxReportedLegendaries);
  return reported;
}

// Warns once per distinct text. Values of nothing but A stop at the first test, so they take no
// room in the bounded set of reported texts.
void note_legendaries(std::string_view text) {
  if (!holds_other_than_a(text)) return;
  if (!reported_legendaries().first_time(std::string(text))) return;
  // The first 64 characters (UTF-8 sequences kept whole) and the length in characters.
  std::size_t chars = 0;
  // Stays at the full length for a text of 64 characters or fewer, which is then logged whole.
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Skipping them makes chars count
    // characters, so a two-byte "é" counts once and the cut cannot fall inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // True at the first byte of the 65th character. The loop goes on after it because the message
    // also gives the full character count.
    if (chars == 64) cut = std::min(cut, i);
    ++chars;
  }
  world_log().warn(
      "A legendaries value that is not all A: {} ({} characters).                              Nothing reads "
      "this "
      "field yet; it is noted in case it starts                              meaning something.",
      text.substr(0, cut), chars);
}

using detail::ok;

// Creates the expedition when there is none, so the state, monster, halftime and crossroad keys
// fill the same one whichever of them comes first.
Expedition& active_expedition(Expeditions& e) {
  return e.active ? *e.active : e.active.emplace();
}

// The list is read by fixed position and stored step by step, so on an error the fields read
// before it keep their new values.
Result read_expedition_state(Expeditions& expeditions, std::string_view value, std::int64_t diff) {
  TSF_TRY(n, into_list(value, "exp state"));
  auto& e = active_expedition(expeditions);
  TSF_TRY(stage, read_number(*n, 2, "floor stage"));
  e.floor_stage = *stage;
  TSF_TRY(target, read_number(*n, 3, "expedition target"));
  auto thing = expedition_thing_from(*target);
  // A target number without a known meaning is noted and kept as Unknown; it does not fail the
  // answer.
  if (!thing) note_unknown("expedition target", *target);
  e.target_thing = thing.value_or(ExpeditionThing::Unknown);
  TSF_TRY(current, read_u8_or(*n, 7, "exp current", 100));
  e.target_current = *current;
  TSF_TRY(amount, read_u8_or(*n, 8, "exp target", 100));
  e.target_amount = *amount;
  TSF_TRY(floor, read_u8_or(*n, 0, "clearing", 0));
  e.current_floor = *floor;
  TSF_TRY(heroism, read_i32(*n, 13, "heroism"));
  e.heroism = *heroism;
  TSF_TRY(since, read_time_at(*n, 15, "exp start", diff));
  e.busy_since = *since;
  TSF_TRY(until, read_time_at(*n, 16, "exp busy", diff));
  e.busy_until = *until;
  // The items are at indexes 9 to 12. The list goes on with the heroism and the times, so without
  // the limit of four those would be read as items too.
  TSF_TRY(items, skip_numbers(*n, 9, "exp items"));
  for (std::size_t i = 0; i < std::min<std::size_t>(items->size(), 4); ++i) {
    const auto number = (*items)[i];
    auto item = expedition_thing_from(number);
    if (!item) world_log().debug("Unknown item: {}", number);
    e.items[i] = item.value_or(ExpeditionThing::Unknown);
  }
  return ok();
}

// Takes groups of four numbers and ignores an incomplete group at the end. It only appends, so
// both callers clear the list first.
Result read_tasks(std::vector<Task>& tasks, std::span<const std::int64_t> n) {
  for (std::size_t at = 0; at + 4 <= n.size(); at += 4)
    tasks.push_back(Task::parse(n.subspan(at).first<4>()));
  return ok();
}

}  // namespace

// Sorted by key length: a new key must stand under the case of its exact length or it never
// matches. A key matched here returns; the others break out and go on to update_fights.
Result GameState::update_world(const AnswerKey& k, Pending& pending, std::int64_t diff,
                               const AnswerView& answer) {
  const auto key = k.key;
  const auto value = k.value;
  switch (key.size()) {
    case 5:
      if (key == "smith") {
        TSF_TRY(n, into_list(value, "smith"));
        auto& smith = blacksmith ? *blacksmith : blacksmith.emplace();
        TSF_TRY(left, read_u8_or(*n, 0, "dismantles left", 0));
        smith.dismantle_left = *left;
        TSF_TRY(time, read_time_at(*n, 1, "bs time", diff));
        smith.last_dismantled = *time;
        return ok();
      }
      break;
    case 7:
      if (key == "ownpets") {
        TSF_TRY(n, into_list(value, "own pets"));
        auto& p = pets_or_new();
        TSF_TRY(applied, p.update(*n, diff));
        // Stored only after update has succeeded, and moved last because update still needs the
        // numbers. "#ownpets" later patches this list.
        p.raw = std::move(*n);
        return ok();
      }
      break;
    case 8:
      if (key == "#ownpets") {
        // Changes mean something only against a full list; until "ownpets" has brought one they
        // are ignored.
        if (!pets || pets->raw.empty()) return ok();
        TSF_TRY(changes, into_list(value, "own pets changes"));
        // The value holds pairs of position and new number: with raw 5, 7, 9 the changes 1, 8 give
        // 5, 8, 9. The copy replaces raw only once update accepts it, so a failure keeps the old
        // base for the next changes.
        auto copy = pets->raw;
        for (std::size_t i = 0; i + 1 < changes->size(); i += 2) {
          const auto at = (*changes)[i];
          // Positions outside the list are skipped; the changes never make it longer.
          if (at >= 0 && static_cast<std::uint64_t>(at) < copy.size())
            copy[static_cast<std::size_t>(at)] = (*changes)[i + 1];
        }
        TSF_TRY(applied, pets->update(copy, diff));
        pets->raw = std::move(copy);
        return ok();
      }
      if (key == "petsrank") {
        TSF_TRY(rank, into_u32(value, "pet rank"));
        pets_or_new().rank = *rank;
        return ok();
      }
      break;
    case 9:
      if (key == "scrapbook") {
        character.scrapbook = ScrapBook::parse(value);
        return ok();
      }
      break;
    case 10:
      // Recognised but not stored. Returning here keeps the key from going down the rest of the
      // dispatch; the other bare returns in this switch do the same.
      if (key == "workreward") return ok();
      break;
    case 11:
      if (key == "expeditions") {
        TSF_TRY(n, into_list(value, "exp event"));
        // A size that is not a multiple of 8 is only logged; the list is still parsed and replaces
        // the stored one.
        if (n->size() % 8 != 0)
          world_log().warn("Available expeditions have weird size: {} {}", bracket_list(*n), n->size());
        tavern.expeditions.available = AvailableExpedition::parse_list(*n);
        return ok();
      }
      if (key == "legendaries") {
        note_legendaries(value);
        return ok();
      }
      if (key == "shadowfaces") return ok();
      if (key == "messagelist") {
        read_inbox(mail, value, diff);
        return ok();
      }
      if (key == "messagetext") {
        mail.open_msg = unescape_server_text(value);
        return ok();
      }
      if (key == "otherplayer") {
        TSF_TRY(n, into_list(value, "other player"));
        auto& p = pending.player_or_new();
        // Of this list only the number at index 166, the time of joining the guild, is used here.
        TSF_TRY(joined, read_time_at(*n, 166, "other joined guild", diff));
        p.guild_joined = *joined;
        return ok();
      }
      break;
    case 12:
      if (key == "dungeonfaces") return ok();
      if (key == "ownpetsstats") {
        auto& p = pets_or_new();
        TSF_TRY(n, into_list(value, "pet stats"));
        p.update_stats(*n);
        return ok();
      }
      break;
    case 13:
      if (key == "eventtasklist") {
        TSF_TRY(n, into_list(value, "etl"));
        specials.tasks.event.tasks.clear();
        return read_tasks(specials.tasks.event.tasks, *n);
      }
      if (key == "dailytasklist") {
        TSF_TRY(n, into_list(value, "daily tasks list"));
        specials.tasks.daily.tasks.clear();
        // The daily list has one number before its groups of four, the event list above has none:
        // nine daily numbers give two tasks.
        TSF_TRY(rest, skip_numbers(*n, 1, "daily tasks"));
        return read_tasks(specials.tasks.daily.tasks, *rest);
      }
      if (key == "eventtaskinfo") {
        TSF_TRY(n, into_list(value, "eti"));
        auto& event = specials.tasks.event;
        TSF_TRY(theme, event_theme_from(*n));
        event.theme = *theme;
        TSF_TRY(start, read_time_at(*n, 0, "event t start", diff));
        event.start = *start;
        TSF_TRY(end, read_time_at(*n, 1, "event t end", diff));
        event.end = *end;
        return ok();
      }
      if (key == "combatloglist") {
        read_combat_log(mail, value, diff);
        return ok();
      }
      break;
    case 15:
      if (key == "expeditionevent") {
        TSF_TRY(n, into_list(value, "exp event"));
        TSF_TRY(start, read_time_at(*n, 0, "expedition start", diff));
        tavern.expeditions.start = *start;
        TSF_TRY(end, read_time_at(*n, 1, "expedition end", diff));
        tavern.expeditions.end = *end;
        return ok();
      }
      if (key == "expeditionstate") return read_expedition_state(tavern.expeditions, value, diff);
      if (key == "maxupgradelevel") {
        TSF_TRY(level, into_u8(value, "max upgrade lvl"));
        fortress_or_new().building_max_lvl = *level;
        return ok();
      }
      if (key == "petsdefensetype") {
        TSF_TRY(number, into_i64(value, "pet def typ"));
        // The numbers 1 to 5 become the enum values 0 to 4. The range is tested first, since the
        // cast itself would let other numbers through.
        if (*number < 1 || *number > 5)
          return std::unexpected(GameError::parsing_error("pet def typ", fmt::format("{}", *number)));
        pets_or_new().opponent.habitat = static_cast<HabitatType>(*number - 1);
        return ok();
      }
      break;
    case 16:
      if (key == "expeditionreward") return ok();
      break;
    case 17:
      if (key == "expeditionmonster") {
        TSF_TRY(n, into_list(value, "expedition monster"));
        auto& e = active_expedition(tavern.expeditions);
        TSF_TRY(raw, read_number(*n, 0, "expedition monster"));
        // The server sends the boss negated; the smallest number has no negation.
        std::int64_t id = 0;
        // The builtin reports the overflow instead of running into undefined behaviour: -45
        // becomes 45, and the smallest 64-bit number becomes 0.
        if (__builtin_sub_overflow(std::int64_t{0}, *raw, &id)) id = 0;
        e.boss.id = id;
        e.boss.items = fit_or<std::uint8_t>(n->size() >= 2 ? (*n)[1] : 0, "exp monster items", 3);
        return ok();
      }
      if (key == "maxrankUnderworld") {
        TSF_TRY(count, into_u32(value, "mrank under"));
        hall_of_fames.underworlds_total = *count;
        return ok();
      }
      break;
    case 18:
      if (key == "fortressGroupPrice") {
        TSF_TRY(n, into_list(value, "hall of knights prices"));
        TSF_TRY(cost, read_fortress_cost(*n));
        fortress_or_new().hall_of_knights_upgrade_price = *cost;
        return ok();
      }
      if (key == "underworldmaxsouls") return ok();
      if (key == "expeditionhalftime") {
        TSF_TRY(n, into_list(value, "halftime exp"));
        auto& e = active_expedition(tavern.expeditions);
        TSF_TRY(boss, read_number(*n, 0, "halftime for boss id"));
        std::int64_t negated = 0;
        if (__builtin_sub_overflow(std::int64_t{0}, *boss, &negated)) negated = 0;
        e.halftime_for_boss_id = negated;
        TSF_TRY(choice, skip_numbers(*n, 1, "halftime choice"));
        // After the boss id come pairs, so a last single number is cut off: five numbers leave two
        // pairs.
        e.rewards = rewards_from_pairs(choice->first(choice->size() - choice->size() % 2));
        return ok();
      }
      break;
    case 19:
      if (key == "expeditioncrossroad") {
        TSF_TRY(n, into_list(value, "cross"));
        active_expedition(tavern.expeditions).update_encounters(*n);
        return ok();
      }
      if (key == "otherplayerpetbonus") {
        auto& p = pending.player_or_new();
        TSF_TRY(n, into_list_i32(value, "o pet bonus"));
        return read_pet_bonus(*n, p);
      }
      break;
    case 20:
      if (key == "goldperhournextlevel") return ok();
      if (key == "otherplayerunitlevel") {
        TSF_TRY(n, into_list(value, "other player unit level"));
        TSF_TRY(wall, read_u16_or(*n, 0, "wall_lvl", 0));
        pending.player_or_new().wall_combat_lvl = *wall;
        return ok();
      }
      break;
    case 22:
      if (key == "dailytaskrewardpreview" || key == "eventtaskrewardpreview") {
        TSF_TRY(n, into_list(value, "event task reward preview"));
        // The key has already been matched in full, so its first letter is enough to pick the
        // daily or the event rewards.
        auto& target = key.front() == 'd' ? specials.tasks.daily.rewards : specials.tasks.event.rewards;
        target = RewardChest::parse_three(*n);
        return ok();
      }
      if (key == "singleportalenemylevel") {
        // An unreadable level is kept as the largest one rather than failing the answer.
        const auto level = into_u32(value, "portal lvl").value_or(0xFFFFFFFFu);
        portal_or_new().enemy_level = level;
        return ok();
      }
      if (key == "otherplayersavepotions") {
        TSF_TRY(n, into_list(value, "other potions"));
        pending.player_or_new().active_potions = read_other_potions(*n, diff);
        return ok();
      }
      break;
    case 23:
      if (key == "otherplayerfriendstatus") {
        TSF_TRY(number, into_i32(value, "other friend"));
        pending.player_or_new().relationship = relationship_from(*number);
        return ok();
      }
      if (key == "otherplayerfortressrank") {
        TSF_TRY(number, into_i64(value, "other player fortress rank"));
        // A negative rank is accepted but not stored, and the return comes before the pending
        // player is asked for.
        if (*number < 0) return ok();
        const auto rank = std::in_range<std::uint32_t>(*number) ? static_cast<std::uint32_t>(*number) : 1u;
        auto& p = pending.player_or_new();
        auto& f = p.fortress ? *p.fortress : p.fortress.emplace();
        f.rank = rank;
        return ok();
      }
      break;
    case 24:
      if (key == "otherplayersavecharacter") {
        auto& p = pending.player_or_new();
        TSF_TRY(n, into_list(value, "other player"));
        // Fills the pending player in place, since the other "otherplayer" keys write to the same
        // one.
        return OtherPlayer::parse(p, *n, diff);
      }
      break;
    case 25:
      if (key == "expeditionrewardresources") return ok();
      break;
    default:
      break;
  }
  return update_fights(k, pending, diff, answer);
}

// After this, a legendaries text seen before is reported again. The set is shared by the whole
// process, so without it one test could silence the warning another one waits for.
void forget_reported_legendaries_for_testing() {
  reported_legendaries().forget();
}

}  // namespace tovik_sf_core::gamestate
