// The last level of the key dispatch: the character's own save, the tavern and calendar specials,
// the arena, the guild's character values and the looked-up player's extras; every key that no
// level knows is logged here.

#include <fmt/format.h>

#include <unordered_set>

#include "core/gamestate/mod.hpp"
#include "core/gamestate/reader_support.hpp"
#include "core/log.hpp"
#include "core/rfc3339.hpp"

namespace tovik_sf_core::gamestate {
namespace {

// The logger is looked up on the first call, not at program start, and the static keeps the
// handle, so the returned reference stays valid for later calls.
spdlog::logger& character_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate::keys_character");
  return *logger;
}

using Result = std::expected<void, GameError>;
using Numbers = std::span<const std::int64_t>;

using detail::ok;

// Keys dropped without a log line, matched by their whole text. The set holds views of string
// literals, which live as long as the program, so storing views is sound; a key built at run time
// must not be added this way.
bool ignored_exactly(std::string_view key) {
  static const std::unordered_set<std::string_view> keys = {
      "iamap", "titleinfos", "ialootitem", "deedshelves", "tavernspecial", "fortresschances",
      "titleplayerinfos", "tavernspecialend", "tavernspecialsub", "iadungeonchances", "subscriptionstatus",
      "deedsandtitlesplayersave",
      // Accepted by the rules for unknown keys.
      "deeds", "expgathered", "titledetails", "rewardsubevents", "battlerewarditem", "soulsperhournextlevel",
      "expeditionrewarditems", "ranklistplayerposition"};
  return keys.contains(key);
}

// Families of keys dropped by shape rather than by full name. The first test needs both parts: a
// key with "average" somewhere in it is dropped only if it also ends with "level".
bool ignored_by_pattern(std::string_view key) {
  if (key.find("average") != std::string_view::npos && key.ends_with("level")) return true;
  if (key.find("dungeonenemies") != std::string_view::npos) return true;
  if (key.starts_with("attbonus")) return true;
  return key.starts_with("fightequipment") || key.starts_with("fightdecoration") ||
         key.starts_with("externaltoolequipment");
}

// Fills the character from fixed positions of the save list. Each field is stored as soon as it is
// read, so an error further down leaves the earlier fields updated and the later ones as they
// were.
Result read_own_save(GameState& s, Numbers n, std::int64_t diff) {
  auto& c = s.character;
  TSF_TRY(payment, read_u64_or(n, 0, "payment id", 0));
  s.payment_id = *payment;
  TSF_TRY(id, read_u32_or(n, 1, "player id", 0));
  c.player_id = *id;
  TSF_TRY(level, read_u16_with(n, 3, "level", true));
  c.level = *level;
  TSF_TRY(xp, read_u64_or(n, 4, "experience", 0));
  c.experience = *xp;
  TSF_TRY(next, read_u64_or(n, 5, "xp to next lvl", 0));
  c.next_level_xp = *next;
  TSF_TRY(honor, read_u32_or(n, 6, "honor", 0));
  c.honor = *honor;
  TSF_TRY(rank, read_u32_or(n, 7, "rank", 0));
  c.rank = *rank;
  // The portrait takes the tail from position 8, or an empty span when the list ends before it,
  // because subspan past the end is undefined. A portrait that does not parse becomes the default
  // one instead of failing the save.
  auto portrait = Portrait::parse(n.size() > 8 ? n.subspan(8) : Numbers{});
  c.portrait = portrait ? *portrait : Portrait{};
  // Race, class and the portal damage bonus share one rule: a list that is too short is an error
  // for the caller, while a value that is present but not accepted is logged and replaced by a
  // default.
  auto race = read_race(n);
  if (race) {
    c.race = *race;
  } else if (race.error().kind() == GameError::Kind::TooShortResponse) {
    return std::unexpected(std::move(race).error());
  } else {
    // A race this build does not know must not cost the login.
    character_log().warn("unknown character race ({}) — falling back to the default.", race.error());
    c.race = Race::Human;
  }
  auto cls = read_character_class(n);
  if (cls) {
    c.class_ = *cls;
  } else if (cls.error().kind() == GameError::Kind::TooShortResponse) {
    return std::unexpected(std::move(cls).error());
  } else {
    character_log().warn(
        "unknown character class ({}) — falling back to the default. This build predates that class; combat "
        "estimates for it will be wrong until it is added.",
        cls.error());
    c.class_ = Class::Warrior;
  }
  TSF_TRY(mount, read_number(n, 21, "character mount"));
  c.mount = mount_from(*mount, "character mount");
  // Bits 8 to 20 of the mount number are the mirror value: the shift drops the low eight bits and
  // the mask keeps thirteen. For example 515 (0x203) gives 2. The cast to unsigned comes first so
  // that a negative number is shifted as a plain bit pattern, without sign extension.
  c.mirror = static_cast<std::uint16_t>((static_cast<std::uint64_t>(*mount) >> 8) & 0x1FFF);
  TSF_TRY(armor, read_u64_or(n, 23, "total armor", 0));
  c.armor = *armor;
  TSF_TRY(min_dmg, read_u32_or(n, 24, "min damage", 0));
  c.min_damage = *min_dmg;
  TSF_TRY(max_dmg, read_u32_or(n, 25, "max damage", 0));
  c.max_damage = *max_dmg;
  auto bonus = read_portal_dmg_bonus(n);
  if (bonus) {
    s.guild_or_new().portal.damage_bonus = *bonus;
  } else if (bonus.error().kind() == GameError::Kind::TooShortResponse) {
    return std::unexpected(std::move(bonus).error());
  } else {
    character_log().warn("portal damage bonus out of range ({}) — falling back to the default.",
                         bonus.error());
    // The bonus is overwritten with 0 rather than left alone, so a value from an earlier answer
    // does not linger after an unreadable one.
    s.guild_or_new().portal.damage_bonus = 0;
  }
  TSF_TRY(hp_bonus, read_u16_with(n, 28, "portal hp bonus", false));
  s.portal_or_new().player_hp_bonus = *hp_bonus;
  TSF_TRY(mount_end, read_time_at(n, 29, "mount end", diff));
  c.mount_end = *mount_end;
  // The three attribute blocks start five numbers apart, at 30, 35 and 40: the basis, the
  // additions and the times bought.
  TSF_TRY(basis, skip_numbers(n, 30, "char attr basis"));
  read_attributes(*basis, c.attribute_basis);
  TSF_TRY(adds, skip_numbers(n, 35, "char attr adds"));
  read_attributes(*adds, c.attribute_additions);
  TSF_TRY(bought, skip_numbers(n, 40, "char attr tb"));
  read_attributes(*bought, c.attribute_times_bought);
  return ok();
}

// Spreads one status list over the tavern, the calendar, the pets and the dungeon timers. As with
// the own save, fields read before an error keep their new values.
Result read_status(GameState& s, Numbers n, std::int64_t diff) {
  TSF_TRY(action, read_number(n, 1, "action id"));
  TSF_TRY(seconds, read_number(n, 2, "action sec"));
  TSF_TRY(until, read_time_at(n, 3, "current action time", diff));
  s.tavern.current_action = CurrentAction::parse(*action, *seconds, *until);
  // This has to follow the parse, since the assignment above replaces the whole current_action and
  // would discard a stamp set earlier. The stamp is the number as it came, without the conversion
  // that diff takes part in.
  s.tavern.current_action.busy_until_stamp = n[3];
  TSF_TRY(beer_max, read_u8_or(n, 5, "beer total", 0));
  s.tavern.beer_max = *beer_max;
  TSF_TRY(thirst, read_u32_or(n, 6, "remaining ALU", 0));
  s.tavern.thirst_for_adventure_sec = *thirst;
  TSF_TRY(beer, read_u8_or(n, 7, "beer drunk count", 0));
  s.tavern.beer_drunk = *beer;
  TSF_TRY(collected, read_u64_or(n, 8, "calendar collected", 245));
  s.specials.calendar.collected = *collected;
  TSF_TRY(calendar_next, read_time_at(n, 9, "calendar next", diff));
  s.specials.calendar.next_possible = *calendar_next;
  s.specials.calendar.next_possible_stamp = n[9];
  TSF_TRY(pet_next, read_time_at(n, 20, "pet next free exp", diff));
  s.pets_or_new().next_free_exploration = *pet_next;
  TSF_TRY(dungeon, read_time_at(n, 21, "dungeon timer", diff));
  s.dungeons.next_free_fight = *dungeon;
  TSF_TRY(healing, read_time_at(n, 22, "dungeon timer", diff));
  // Without a healing time the legendary dungeon is not touched: active_or_new is not called, and
  // a healing_start stored earlier stays.
  if (*healing) s.legendary_dungeon.active_or_new().healing_start = *healing;
  return ok();
}

}  // namespace

// Tries the keys one after another, and a matched key returns from its own branch. Keys with the
// prefix wb or ia that match nothing inside their block fall out of it and reach the ignore lists
// at the end. An unknown key is no error. Looked-up player values go to pending, not to this
// state, and answer is consulted only to see whether another key came along.
Result GameState::update_character(const AnswerKey& k, Pending& pending, std::int64_t diff,
                                   const AnswerView& answer) {
  const auto key = k.key;
  const auto value = k.value;
  // The name only labels the list being read; it does not select anything, and it need not equal
  // the key.
  auto list = [&](std::string_view name) { return into_list(value, name); };

  if (key == "ownplayersavecharacter") {
    TSF_TRY(n, list("char save"));
    return read_own_save(*this, *n, diff);
  }
  if (key == "ownplayersavepotions") {
    TSF_TRY(n, list("potions"));
    character.active_potions = read_other_potions(*n, diff);
    return ok();
  }
  if (key == "characterstatus") {
    TSF_TRY(n, list("char status"));
    return read_status(*this, *n, diff);
  }
  if (key == "adventure") {
    TSF_TRY(n, list("char save"));
    TSF_TRY(rest, skip_numbers(*n, 2, "quests"));
    // Only whole groups of seven numbers count, and at most three of them. With 15 numbers left,
    // 15 / 7 gives two quests and the last number is unused; with 28, the limit cuts four to
    // three. Quests beyond the groups received keep their former content.
    const auto groups = std::min<std::size_t>(rest->size() / 7, 3);
    for (std::size_t q = 0; q < groups; ++q)
      Quest::parse(rest->subspan(q * 7).first<7>(), tavern.quests[q]);
    return ok();
  }
  if (key == "arcanetoilet") {
    TSF_TRY(n, list("toilet"));
    TSF_TRY(level, read_number(*n, 0, "toilet lvl"));
    // A level of zero or less returns before anything is created, so the optional toilet stays
    // empty until a positive level arrives. One that already exists is left unchanged.
    if (*level <= 0) return ok();
    // An existing toilet is updated in place; emplace on a filled optional would destroy it and
    // start from a default one.
    auto& toilet = tavern.toilet ? *tavern.toilet : tavern.toilet.emplace();
    return Toilet::parse(*n, toilet, diff);
  }
  if (key == "dice") {
    TSF_TRY(n, list("dice"));
    TSF_TRY(next, read_time_at(*n, 0, "dice next", diff));
    tavern.dice_game.next_free = *next;
    tavern.dice_game.next_free_stamp = (*n)[0];
    TSF_TRY(left, read_u8_or(*n, 1, "rem dice games", 0));
    tavern.dice_game.remaining = *left;
    return ok();
  }
  if (key == "wheel") {
    TSF_TRY(n, list("wheel"));
    TSF_TRY(spins, read_u8_or(*n, 1, "lucky turns", 0));
    specials.wheel.spins_today = *spins;
    TSF_TRY(next, read_time_at(*n, 2, "next lucky turn", diff));
    specials.wheel.next_free_spin = *next;
    return ok();
  }
  if (key == "events") {
    TSF_TRY(n, list("events"));
    // A short list leaves the known events and their end as they are. The check must precede the
    // clear and the direct read of position 1 below.
    if (n->size() < 8) return ok();
    auto& events = specials.events;
    // The set is rebuilt from the bits, so an event whose bit is no longer set disappears.
    events.active.clear();
    const auto bits = static_cast<std::uint64_t>((*n)[1]);
    // Bit b stands for the Event with the value b, for b from 0 to 19. For example 5 (binary 101)
    // inserts the events 0 and 2; higher bits are ignored.
    for (unsigned b = 0; b < 20; ++b) {
      if ((bits >> b) & 1u) events.active.insert(static_cast<Event>(b));
    }
    TSF_TRY(ends, read_time_at(*n, 4, "event end", diff));
    events.ends = *ends;
    return ok();
  }
  if (key == "adventscalendar") {
    TSF_TRY(n, list("advent door"));
    // An empty list or a zero first number means there is no reward, and one stored earlier is
    // removed.
    if (n->empty() || (*n)[0] == 0) {
      specials.advent_calendar.reset();
      return ok();
    }
    auto amount = read_u64_or(*n, 1, "reward amount", 0);
    // An amount that cannot be read also clears the reward instead of returning an error, so no
    // reward is kept with a made-up amount.
    specials.advent_calendar =
        amount ? std::optional<Reward>(Reward{reward_type_from((*n)[0]), *amount}) : std::nullopt;
    return ok();
  }
  if (key == "arena") {
    TSF_TRY(n, list("arena"));
    TSF_TRY(next, read_time_at(*n, 0, "next battle time", diff));
    arena.next_free_fight = *next;
    TSF_TRY(fights, read_u8_or(*n, 1, "arena xp fights", 0));
    arena.fights_for_xp = *fights;
    // The three enemy ids sit at positions 2, 3 and 4.
    for (std::size_t i = 0; i < 3; ++i) {
      TSF_TRY(enemy, read_u32_or(*n, 2 + i, "arena enemy id", 0));
      arena.enemy_ids[i] = *enemy;
    }
    return ok();
  }
  if (key == "charactergroup") {
    auto& g = guild_or_new();
    TSF_TRY(n, list("c group"));
    TSF_TRY(treasure, read_u16_or(*n, 0, "own treasure skill", 0));
    g.own_treasure_skill = *treasure;
    TSF_TRY(instructor, read_u16_or(*n, 1, "own instruction skill", 0));
    g.own_instructor_skill = *instructor;
    TSF_TRY(battle, read_time_at(*n, 2, "pet battle", diff));
    g.hydra.next_battle = *battle;
    TSF_TRY(fights, read_u16_or(*n, 3, "remaining pet battles", 0));
    g.hydra.remaining_fights = *fights;
    TSF_TRY(pet, read_u16_or(*n, 4, "own pet lvl", 0));
    g.own_pet_lvl = *pet;
    TSF_TRY(joined, read_time_at(*n, 5, "guild joined", diff));
    g.joined = *joined;
    return ok();
  }
  if (key == "fortress" || key == "fortressunits" || key == "fortressstorage") {
    auto& f = fortress_or_new();
    // The lengths tell the three keys apart: fortress has 8 characters, fortressunits 13 and
    // fortressstorage 15. A further key in the condition above needs a length of its own, or else
    // a comparison by text.
    const std::string_view name =
        key.size() == 8 ? "fortress" : (key.size() == 13 ? "ft units" : "ft resources");
    TSF_TRY(n, list(name));
    if (key.size() == 8) return f.update_main(*n, diff);
    if (key.size() == 13) return f.update_units(*n, diff);
    return f.update_resources(*n, diff);
  }
  if (key.starts_with("wb")) {
    // The world boss is created at the first use of this lambda. The handlers that read a list or
    // a number call it only after that has succeeded, so a malformed value does not create one.
    auto boss = [&]() -> WorldBoss& { return world_boss ? *world_boss : world_boss.emplace(); };
    auto ranking = [&](std::string_view name, std::optional<std::uint32_t> WorldBoss::*field) -> Result {
      TSF_TRY(number, into_i64(value, name));
      // A count below 0 or above 4294967295 is stored as 0, not as an empty optional. The member
      // pointer lets the three ranking keys share this code.
      boss().*field = std::in_range<std::uint32_t>(*number) ? static_cast<std::uint32_t>(*number) : 0;
      return ok();
    };
    if (key == "wbcharacter") {
      TSF_TRY(n, list("wb character"));
      return boss().update_character(*n, diff);
    }
    if (key == "wbtower") {
      boss().update_tower(value);
      return ok();
    }
    if (key == "wbupgrade") {
      TSF_TRY(n, list("wb catapult"));
      boss().update_catapult(*n, diff);
      return ok();
    }
    if (key == "wbupgradestore") {
      TSF_TRY(n, list("wb upgrade store"));
      boss().update_upgrade_store(*n);
      return ok();
    }
    if (key == "wbammo") {
      TSF_TRY(n, list("wb ammo"));
      return boss().update_ammo(*n);
    }
    if (key == "wbammostore") {
      TSF_TRY(n, list("wb ammo store"));
      boss().update_ammo_store(*n);
      return ok();
    }
    if (key == "wbdailychests") {
      TSF_TRY(n, list("wb daily chests"));
      return boss().update_daily_chests(*n);
    }
    if (key == "wbrankingworldmax") return ranking("wb world rank max", &WorldBoss::max_world_ranks);
    if (key == "wbrankingfightermax") return ranking("wb fighter rank max", &WorldBoss::max_fighter_ranks);
    if (key == "wbrankinginternationalmax")
      return ranking("wb international rank max", &WorldBoss::max_international_ranks);
  }
  if (key.starts_with("ia")) {
    auto& ld = legendary_dungeon;
    if (key == "iadungeon") {
      TSF_TRY(n, list("iadungeon"));
      auto& run = ld.active_or_new();
      TSF_TRY(updated, run.update(*n));
      // Pending items come under a key of their own. When the answer lacks it, nothing else would
      // empty the list, so it is cleared here; when the answer has it, that handler replaces the
      // list, whichever key is handled first.
      if (!answer.contains("iapendingitems")) run.pending_items.clear();
      return ok();
    }
    if (key == "iadungeontime") {
      TSF_TRY(n, list("iadungeontime"));
      TSF_TRY(theme, theme_from(*n));
      ld.theme = *theme;
      TSF_TRY(start, read_time_at(*n, 1, "ld start", diff));
      ld.start = *start;
      TSF_TRY(end, read_time_at(*n, 2, "ld end", diff));
      ld.end = *end;
      TSF_TRY(close, read_time_at(*n, 3, "ld closes", diff));
      ld.close = *close;
      return ok();
    }
    if (key == "iadungeonstats") {
      auto& run = ld.active_or_new();
      TSF_TRY(n, list("iadungeonstats"));
      auto stats = Stats::parse(*n);
      // Stats that fail to parse fall back to default ones, whereas a failure of the totals below
      // is returned to the caller.
      run.stats = stats ? *stats : Stats{};
      return ok();
    }
    if (key == "iadungeonstatstotal") {
      auto& run = ld.active_or_new();
      TSF_TRY(n, list("iadungeonstatstotal"));
      TSF_TRY(total, TotalStats::parse(*n));
      run.total_stats = *total;
      return ok();
    }
    if (key == "iadungeonsoulstones") {
      auto& run = ld.active_or_new();
      TSF_TRY(n, list("iamerchant"));
      run.active_gems = collect_active_gems(*n);
      run.available_gems = collect_available_gems(*n);
      return ok();
    }
    if (key == "iadungeon20cost") {
      TSF_TRY(cost, into_u32(value, "iadungeon20cost"));
      ld.active_or_new().heal_quarter_cost = *cost;
      return ok();
    }
    if (key == "iamerchant") {
      TSF_TRY(n, list("iamerchant"));
      ld.active_or_new().merchant_offers = collect_merchant_offers(*n);
      return ok();
    }
    if (key == "iapendingitems") {
      auto& run = ld.active_or_new();
      // Clearing comes before any parsing, so an amount below 1 or a malformed list leaves no
      // items from an earlier answer.
      run.pending_items.clear();
      TSF_TRY(n, list("iapendingitems"));
      TSF_TRY(amount, read_number(*n, 0, "pending amount"));
      if (*amount < 1) return ok();
      TSF_TRY(rest, skip_numbers(*n, 1, "ld items"));
      // The loop follows the numbers present, not the amount, which only decides whether there are
      // items at all. An incomplete group at the end is skipped.
      for (std::size_t g = 0; g + kItemNumbers <= rest->size(); g += kItemNumbers) {
        TSF_TRY(item, Item::parse(rest->subspan(g, kItemNumbers)));
        // Two outcomes are kept apart: a parse error has already left the function through
        // TSF_TRY, with the items pushed so far kept, while an empty result is logged and the next
        // group is tried.
        if (*item) {
          run.pending_items.push_back(std::move(**item));
        } else {
          character_log().warn("Could not parse pending ld item");
        }
      }
      return ok();
    }
  }
  if (key == "fightablegroups") return guild_or_new().read_fightable_guilds(value);
  if (key == "eventstatus") {
    TSF_TRY(n, list("event status"));
    // At least five numbers are needed, as positions 0 to 4 are used below. A shorter list leaves
    // the previous event status in place.
    if (n->size() <= 4) return ok();
    // The state's own offset, as the event times are read with it.
    auto event_time = [&](std::size_t i) -> std::optional<LocalTime> {
      // A stamp of zero or less means that the time is absent, not a moment at or before the
      // epoch.
      if (i >= n->size() || (*n)[i] <= 0) return std::nullopt;
      return server_time_to_local(server_time_diff, (*n)[i], "event status");
    };
    EventStatus status{EventKind{}, event_time(2), event_time(3), event_time(4)};
    // The level is tested first so that the zone lookup and the formatting of three times are
    // skipped when debug output is off.
    if (character_log().should_log(spdlog::level::debug)) {
      const auto* zone = local_time_zone();
      auto shown = [zone](const std::optional<LocalTime>& t) {
        return t ? fmt::format("Some({})", datetime_to_rfc3339(LocalDateTime{*t}, zone))
                 : std::string("None");
      };
      character_log().debug("Event status: type {}/{} running {} -> {} (extra {})", (*n)[0], (*n)[1],
                            shown(status.start), shown(status.end), shown(status.extra_end));
    }
    event_status = status;
    return ok();
  }
  if (key == "dungeonprogressclass") {
    TSF_TRY(n, list("class dungeon progress"));
    // The class dungeons are shared with the classportalprogress key. Whichever comes first
    // creates them, and the other must not emplace again, or it would wipe the half already
    // stored.
    auto& cd = dungeons.class_dungeons ? *dungeons.class_dungeons : dungeons.class_dungeons.emplace();
    cd.progress.clear();
    for (auto v : *n) {
      using K = DungeonProgress::Kind;
      // One entry is pushed per number, so positions in progress match those in the list. The
      // value -1 is locked, 10 is finished, and another number is open at that progress: the list
      // -1, 3, 10 gives Locked, Open with 3, Finished.
      if (v == -1) {
        cd.progress.push_back({K::Locked, 0});
      } else if (v == 10) {
        cd.progress.push_back({K::Finished, 0});
      } else {
        cd.progress.push_back({K::Open, fit_or<std::uint16_t>(v, "dungeon progress", 0)});
      }
    }
    return ok();
  }
  if (key == "classportalprogress") {
    TSF_TRY(n, list("class portal progress"));
    auto& cd = dungeons.class_dungeons ? *dungeons.class_dungeons : dungeons.class_dungeons.emplace();
    // The list belongs to this call and is not used again, so it is moved instead of copied. It
    // replaces the former progress as a whole.
    cd.portal_progress = std::move(*n);
    return ok();
  }
  if (key == "vipstatus") {
    // The text itself is compared, without parsing a number: exactly "0" gives false, and a
    // different text gives true.
    pending.player_or_new().is_vip = value != "0";
    return ok();
  }
  if (key == "otherplayerfortressinfo") {
    auto& p = pending.player_or_new();
    TSF_TRY(n, list("other ft"));
    // The fortress is reused if the pending player has one, so the fields not set here survive.
    auto& f = p.fortress ? *p.fortress : p.fortress.emplace();
    TSF_TRY(upgrades, read_u32_or(*n, 0, "other ft upgrades", 0));
    f.upgrade_count = *upgrades;
    TSF_TRY(fortifications, read_u16_or(*n, 1, "other soldier fortifications", 0));
    f.fortifications_level = *fortifications;
    TSF_TRY(archers, read_u16_or(*n, 2, "other mage count", 0));
    f.archer_count = *archers;
    TSF_TRY(mages, read_u16_or(*n, 3, "other soldier advice", 0));
    f.mage_count = *mages;
    TSF_TRY(wood, read_u64_or(*n, 4, "other lootable wood", 0));
    f.lootable_wood = *wood;
    TSF_TRY(stone, read_u64_or(*n, 5, "other lootable stone", 0));
    f.lootable_stone = *stone;
    return ok();
  }
  // This comes after all handlers, so a key listed here that also gains a handler above is
  // handled, not ignored. Names such as iamap pass through the ia block first and are dropped
  // here.
  if (ignored_exactly(key) || ignored_by_pattern(key)) return ok();
  character_log().debug("Update ignored {} -> {}", key, ResponseVal{k.value, k.sub_key}.debug_text());
  return ok();
}

}  // namespace tovik_sf_core::gamestate
