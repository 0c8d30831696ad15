// The accounts overview: one row per open session.

#include <fmt/format.h>

#include <bit>
#include <mutex>
#include <numeric>
#include <shared_mutex>
#include <type_traits>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/registries/text_forms.hpp"
#include "app/commands/bot.hpp"
#include "app/config/methods.hpp"
#include "app/state.hpp"
#include "core/gamestate/server_clock.hpp"
#include "core/rfc3339.hpp"
#include "core/session.hpp"
#include "core/wire/command_keys.hpp"

namespace tovik_sf_lib::commands::bot {

namespace {

namespace gs = tovik_sf_core::gamestate;
using dispatch::ReplyJson;
using tovik_sf_lib::bot::BotStatus;

// Turns an optional time into RFC 3339 text, or null when it is unset. It carries the zone so that
// the row code can write time(x), and the template accepts the different time types found in the
// state.
struct OverviewTime {
  const date::time_zone* zone;
  template <typename Time>
  ReplyJson operator()(const std::optional<Time>& time) const {
    if (!time) return nullptr;
    return tovik_sf_core::datetime_to_rfc3339(tovik_sf_core::LocalDateTime(*time), zone);
  }
};

// `get` runs only when there is a value, so the lambdas passed in may use their argument without a
// test. Both branches are made ReplyJson because the conditional needs one common type.
template <typename T, typename Get>
ReplyJson overview_or_null(const std::optional<T>& value, Get&& get) {
  return value ? ReplyJson(get(*value)) : ReplyJson(nullptr);
}

// current_action, tavern_action and busy_until of the character's action.
struct OverviewAction {
  // Both texts point at string literals, so the pointers stay valid after the struct is copied or
  // returned.
  const char* current;
  const char* tavern;
  std::optional<tovik_sf_core::LocalTime> until;
};

// The two texts can differ: a quest gives "Questing" as the current action but "Quest" for the
// tavern.
OverviewAction overview_action(const gs::CurrentAction& action) {
  using Kind = gs::CurrentAction::Kind;
  switch (action.kind) {
    case Kind::Idle:
      return {"Idle", "Idle", std::nullopt};
    case Kind::CityGuard:
      return {"City Guard", "City Guard", action.busy_until};
    case Kind::Quest:
      return {"Questing", "Quest", action.busy_until};
    case Kind::Expedition:
      // No end time is given for an expedition, so busy_until is null although the character is
      // not idle.
      return {"Expedition", "Expedition", std::nullopt};
    // Breaks out to the return below the switch, which also catches a value outside the listed
    // kinds. The tavern text is then "Idle", but the end time is still passed on.
    case Kind::Unknown:
      break;
  }
  return {"Unknown", "Idle", action.busy_until};
}

ReplyJson overview_member(const tovik_sf_lib::bot::text_forms::GuildMemberRow& member,
                          const OverviewTime& time) {
  ReplyJson row = ReplyJson::object();
  row["name"] = member.name;
  row["level"] = member.level;
  row["rank"] = member.guild_rank;
  row["last_online"] = time(member.last_online);
  row["treasure"] = member.treasure_skill;
  row["instructor"] = member.instructor_skill;
  row["pet_level"] = member.guild_pet_lvl;
  row["knights"] = member.knights;
  row["portal_fought"] = member.portal_fought;
  // Null tells a missing count apart from a real 0.
  row["battles"] = member.battles_joined ? ReplyJson(*member.battles_joined) : ReplyJson(nullptr);
  return row;
}

ReplyJson overview_chat_line(const gs::ChatMessage& line) {
  const auto minutes = line.time.count();
  ReplyJson row = ReplyJson::object();
  row["user"] = line.user;
  // Splits a count of minutes into a time of day; the remainder by 24 drops whole days. 1505
  // minutes are 25 hours and 5 minutes, shown as "01:05".
  row["time"] = fmt::format("{:02}:{:02}", (minutes / 60) % 24, minutes % 60);
  row["message"] = line.message;
  return row;
}

ReplyJson overview_attributes(const gs::Attributes& basis) {
  // The game's attribute order is Strength, Dexterity, Intelligence, Constitution, Luck.
  constexpr const char* kOverviewAttributeNames[] = {"Strength", "Dexterity", "Intelligence", "Constitution",
                                                     "Luck"};
  ReplyJson list = ReplyJson::array();
  // Each entry is a pair such as ["Strength", 12]. The loop runs over the values, so there must
  // not be more of them than the five names above.
  for (std::size_t i = 0; i < basis.size(); ++i)
    list.push_back(ReplyJson::array({kOverviewAttributeNames[i], basis[i]}));
  return list;
}

// The portrait as the game state writes it (fields in declaration order, the gender by name), built
// as a tree; a non-negative number goes in as unsigned, as the reader would read its text.
ReplyJson overview_portrait(const gs::Portrait& portrait) {
  ReplyJson out = ReplyJson::object();
  const auto number = [](auto value) {
    // The test for a negative number is compiled only for signed types. A -3 stays signed, while a
    // 7 goes in as unsigned whatever its type was.
    if constexpr (std::is_signed_v<decltype(value)>) {
      if (value < 0) return ReplyJson(static_cast<std::int64_t>(value));
    }
    return ReplyJson(static_cast<std::uint64_t>(value));
  };
// The included list uses these macros to name the portrait's fields, and each field's name doubles
// as its key. A field added to that list appears in the reply without a change here.
#define TSF_PORTRAIT_GENDER(name) out[#name] = tovik_sf_core::command::name_of(portrait.name);
#define TSF_PORTRAIT_FIELD(name, type) out[#name] = number(portrait.name);
#include "core/gamestate/portrait_fields.def"
  return out;
}

}  // namespace

// Takes no lock itself: the session is read throughout, so the caller must hold its slot's lock
// for the whole call, as get_account_overviews does.
ReplyJson account_overview_row(std::size_t index, const tovik_sf_core::session::Session& session,
                               const std::optional<BotStatus>& status, const std::string& task,
                               const std::optional<config::BotConfig>& own, const date::time_zone* zone) {
  const OverviewTime time{zone};
  const auto& username = session.label();
  const bool running = status && status->kind == BotStatus::Kind::Running;
  // Only the Error kind carries a text; a stopped bot, a running one and no bot at all give null.
  const auto error =
      status && status->kind == BotStatus::Kind::Error ? ReplyJson(status->error) : ReplyJson(nullptr);
  // Looked up by server and name, not read from the game state, so the number is also filled in
  // for a session that has not loaded.
  const auto requests = tovik_sf_core::wire::last_command_send(session.server_url.text, username);
  const auto* state = session.game_state ? &*session.game_state : nullptr;

  ReplyJson row = ReplyJson::object();
  row["index"] = index;
  row["username"] = username;
  // Until the state is loaded the login name stands in for the character's name.
  row["name"] = state ? state->character.name : username;
  row["server_url"] = session.server_url.text;
  row["logged_in"] = state != nullptr;
  row["running"] = running;
  row["error"] = error;
  // Writes the same keys as the full row below, so a reader finds each of them in both cases. A
  // key added to one branch has to be added to the other.
  if (!state) {
    // Every number 0, every list empty, every optional null, but for the few named texts.
    for (const char* key : {"guild", "guild_members", "guild_invited"})
      row[key] = nullptr;
    row["guild_member_list"] = ReplyJson::array();
    row["guild_chat"] = ReplyJson::array();
    for (const char* key :
         {"guild_rank", "guild_honor", "guild_raids", "guild_attack_until", "guild_hydra_fights"})
      row[key] = nullptr;
    row["events"] = ReplyJson::array();
    row["attributes"] = ReplyJson::array();
    for (const char* key : {"next_attribute_cost", "rank", "album_items", "album_monsters"})
      row[key] = 0;
    // Stands even when a bot is running with a task; the task text is used only in the full row.
    row["current_action"] = "Not loaded";
    row["tavern_action"] = "Idle";
    row["backpack_used"] = 0;
    row["backpack_total"] = 0;
    row["requests_last_hour"] = requests;
    for (const char* key : {"busy_until", "arena_until", "dungeon_until", "fortress_until",
                            "gem_search_until", "fortress_soldier_limit"})
      row[key] = nullptr;
    row["level"] = 0;
    row["class"] = "";
    row["race"] = "";
    row["female"] = false;
    row["special_portrait"] = 0;
    row["portrait"] = nullptr;
    for (const char* key : {"honor", "souls", "stats_bought", "mushrooms", "silver", "experience",
                            "next_level_xp", "thirst_sec", "beer_left"})
      row[key] = 0;
    // The same result as the formula of the full row with no beer drunk: 100 + 20 * 0.
    row["thirst_max_min"] = 100;
    row["mount"] = nullptr;
    row["mount_until"] = nullptr;
    row["mirror_pieces"] = 0;
    row["dice_until"] = nullptr;
    row["dice_left"] = 0;
    row["wheel_until"] = nullptr;
    row["wheel_spins_today"] = 0;
    row["lucky_coins"] = 0;
    for (const char* key : {"calendar_until", "pet_explore_until", "pet_fight_until", "underworld_until",
                            "hellevator_until", "toilet_mana", "toilet_sacrifices_left"})
      row[key] = nullptr;
    row["quicksand_glasses"] = 0;
    row["opening_phase"] = nullptr;
    row["opening_blocking"] = nullptr;
    return row;
  }

  const auto& character = state->character;
  const auto& guild = state->guild;
  const auto& tavern = state->tavern;
  row["guild"] = overview_or_null(guild, [](const gs::Guild& g) { return g.name; });
  std::uint64_t members = 0, invited = 0;
  ReplyJson member_list = ReplyJson::array();
  ReplyJson chat = ReplyJson::array();
  if (guild) {
    for (const auto& member : guild->members) {
      // Invited players are counted apart. An entry without a name that is not an invitation is
      // counted in neither number, so the two need not add up to the size of the member list.
      if (member.guild_rank == gs::GuildRank::Invited)
        ++invited;
      else if (!member.name.empty())
        ++members;
    }
    for (const auto& member : tovik_sf_lib::bot::text_forms::guild_member_rows(guild->members))
      member_list.push_back(overview_member(member, time));
    for (const auto& line : guild->chat)
      chat.push_back(overview_chat_line(line));
  }
  // Null means no guild, while 0 is a count within one; both counters start at 0, so the guild
  // itself has to be asked.
  row["guild_members"] = guild ? ReplyJson(members) : ReplyJson(nullptr);
  row["guild_invited"] = guild ? ReplyJson(invited) : ReplyJson(nullptr);
  row["guild_member_list"] = std::move(member_list);
  row["guild_chat"] = std::move(chat);
  row["guild_rank"] = overview_or_null(guild, [](const gs::Guild& g) { return g.rank; });
  row["guild_honor"] = overview_or_null(guild, [](const gs::Guild& g) { return g.honor; });
  row["guild_raids"] = overview_or_null(guild, [](const gs::Guild& g) { return g.finished_raids; });
  // The time is optional in itself, so null means either no guild or no time set.
  row["guild_attack_until"] = guild ? time(guild->next_attack_possible) : ReplyJson(nullptr);
  row["guild_hydra_fights"] =
      overview_or_null(guild, [](const gs::Guild& g) { return g.hydra.remaining_fights; });
  ReplyJson events = ReplyJson::array();
  for (const auto event : state->specials.events.active)
    events.push_back(gs::event_name(event));
  row["events"] = std::move(events);
  row["attributes"] = overview_attributes(character.attribute_basis);
  // std::accumulate adds in the type of its start value, so the 64-bit zero keeps the sum from
  // being formed in a narrower type.
  row["next_attribute_cost"] = std::accumulate(character.attribute_additions.begin(),
                                               character.attribute_additions.end(), std::uint64_t{0});
  row["rank"] = character.rank;
  row["album_items"] = character.scrapbook ? character.scrapbook->items.size() : 0;
  row["album_monsters"] = character.scrapbook ? character.scrapbook->monster.size() : 0;
  const auto action = overview_action(tavern.current_action);
  // A task replaces the game's action only while the bot runs and the text is more than white
  // space. A stopped bot's last task is therefore not shown, and tavern_action keeps reporting the
  // game's action in either case.
  const bool task_shown = running && !tovik_sf_core::trim_white_space(task).empty();
  row["current_action"] = task_shown ? task : std::string(action.current);
  row["tavern_action"] = action.tavern;
  std::uint64_t used = 0;
  // has_value() adds 1 for a filled slot and 0 for an empty one, while the total below counts
  // both.
  for (const auto& slot : character.backpack)
    used += slot.has_value();
  row["backpack_used"] = used;
  row["backpack_total"] = character.backpack.size();
  row["requests_last_hour"] = requests;
  row["busy_until"] = time(action.until);
  row["arena_until"] = time(state->arena.next_free_fight);
  row["dungeon_until"] = time(state->dungeons.next_free_fight);
  const auto& fortress = state->fortress;
  row["fortress_until"] = fortress ? time(fortress->building_upgrade.finish) : ReplyJson(nullptr);
  row["gem_search_until"] = fortress ? time(fortress->gem_search.finish) : ReplyJson(nullptr);
  // Reads the limit of the first unit entry only, so it depends on the order of `units`.
  row["fortress_soldier_limit"] =
      overview_or_null(fortress, [](const gs::Fortress& f) { return f.units[0].limit; });
  row["level"] = character.level;
  row["class"] = tovik_sf_core::command::name_of(character.class_);
  row["race"] = tovik_sf_core::command::name_of(character.race);
  // Whatever is not Male is reported as female; there is no third answer.
  row["female"] = character.portrait.gender != tovik_sf_core::command::Gender::Male;
  row["special_portrait"] = character.portrait.special_portrait;
  row["portrait"] = overview_portrait(character.portrait);
  row["honor"] = character.honor;
  // Without an underworld this is 0, whereas underworld_until below is null.
  row["souls"] = state->underworld ? state->underworld->souls_current : 0;
  std::uint32_t bought = 0;
  for (const auto times : character.attribute_times_bought)
    bought += times;
  row["stats_bought"] = bought;
  row["mushrooms"] = character.mushrooms;
  row["silver"] = character.silver;
  row["experience"] = character.experience;
  row["next_level_xp"] = character.next_level_xp;
  row["thirst_sec"] = tavern.thirst_for_adventure_sec;
  // The comparison guards the subtraction: 3 of 11 drunk leaves 8, and 12 of 11 gives 0 instead of
  // a negative or wrapped number.
  row["beer_left"] = tavern.beer_drunk < tavern.beer_max ? tavern.beer_max - tavern.beer_drunk : 0;
  // Each beer drunk adds 20 to the base of 100, so 3 beers give 160. The sum uses the beers drunk
  // and is not capped by beer_max.
  row["thirst_max_min"] = 100 + 20 * std::uint32_t{tavern.beer_drunk};
  row["mount"] = overview_or_null(character.mount, [](auto m) {
    return std::string(tovik_sf_lib::bot::text_forms::mount_text(static_cast<std::uint8_t>(m)));
  });
  row["mount_until"] = time(character.mount_end);
  // Each piece is one bit, and the mask keeps the low 13, so the result lies between 0 and 13. A
  // value of 0x2005 is cut to 0x0005 and counts as 2.
  row["mirror_pieces"] = std::popcount(static_cast<unsigned>(character.mirror & 0x1FFF));
  row["dice_until"] = time(tavern.dice_game.next_free);
  row["dice_left"] = tavern.dice_game.remaining;
  const auto& wheel = state->specials.wheel;
  row["wheel_until"] = time(wheel.next_free_spin);
  row["wheel_spins_today"] = wheel.spins_today;
  row["lucky_coins"] = wheel.lucky_coins;
  row["calendar_until"] = time(state->specials.calendar.next_possible);
  // The pets may be missing as a whole, which has to be tested before their times are read; an
  // unset time inside them gives null as well.
  row["pet_explore_until"] = state->pets ? time(state->pets->next_free_exploration) : ReplyJson(nullptr);
  row["pet_fight_until"] = state->pets ? time(state->pets->opponent.next_free_battle) : ReplyJson(nullptr);
  row["underworld_until"] = state->underworld ? time(state->underworld->upgrade_finish) : ReplyJson(nullptr);
  row["hellevator_until"] = time(state->hellevator.collect_time_end);
  const auto& toilet = tavern.toilet;
  // A pair of current and total mana, in that order.
  row["toilet_mana"] = overview_or_null(toilet, [](const gs::Toilet& t) {
    return ReplyJson::array({t.mana_currently, t.mana_total});
  });
  row["toilet_sacrifices_left"] =
      overview_or_null(toilet, [](const gs::Toilet& t) { return t.sacrifices_left; });
  row["quicksand_glasses"] = tavern.quicksand_glasses;
  // Asks the character's own configuration only. Without one, or with the server start switched
  // off in it, both keys are null, whatever the shared configuration says.
  if (own && own->server_start_enabled) {
    const auto progress = tovik_sf_lib::bot::server_start_progress(*state);
    // The phase is worked out once and passed on, so the name and the blocking text describe the
    // same phase and the same progress.
    const auto phase = tovik_sf_lib::bot::server_start_phase(progress, *own);
    row["opening_phase"] = tovik_sf_lib::bot::server_start_phase_name(phase);
    const auto blocking = tovik_sf_lib::bot::server_start_phase_status(progress, *own, phase);
    // Null here, beside a phase name, means that the phase gave no status text.
    row["opening_blocking"] = blocking ? ReplyJson(*blocking) : ReplyJson(nullptr);
  } else {
    row["opening_phase"] = nullptr;
    row["opening_blocking"] = nullptr;
  }
  return row;
}

// Works from snapshots: first the occupied slots, then the bots, then slot by slot. The locks of
// the list and of the bot map are released before any slot is locked, so a long command on one
// session does not block them.
std::vector<ReplyJson> get_account_overviews(AppState& state) {
  // Shared pointers keep a slot alive if it leaves the list while the rows are being built.
  std::vector<std::pair<std::size_t, std::shared_ptr<SessionSlot>>> noted;
  {
    std::shared_lock lock(state.sessions->lock);
    const auto& slots = state.sessions->list.slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (slots[i]) noted.emplace_back(i, slots[i]);
  }
  std::map<std::size_t, std::pair<BotStatus, std::string>> bots;
  {
    std::shared_lock lock(state.bots->lock);
    // Status and task are copied out, so the rows need neither the handles nor the map's lock.
    for (const auto& [index, handle] : state.bots->bots)
      if (handle) bots.emplace(index, std::pair{handle->status(), handle->current_task()});
  }
  const auto storage = config_storage();
  const auto* zone = tovik_sf_core::local_time_zone();
  std::vector<ReplyJson> rows;
  rows.reserve(noted.size());
  for (const auto& [index, slot] : noted) {
    std::string server, name;
    {
      std::shared_lock lock(slot->lock);
      // A slot without a session gives no row, so there may be fewer rows than noted slots; each
      // row carries its own index for that reason.
      if (!slot->session) continue;
      server = slot->session->server_url.text;
      name = slot->session->label();
    }
    // The configuration file is read with no lock held, so the bot is not kept waiting for it.
    const auto own = config::methods::load_for_character(storage, server, name);
    // Bots are matched by index. A bot whose index has no open session adds no row, and a session
    // without a bot keeps an empty status and task.
    const auto bot = bots.find(index);
    std::optional<BotStatus> status;
    std::string task;
    if (bot != bots.end()) {
      status = bot->second.first;
      task = bot->second.second;
    }
    // Locked a second time, since the lock was released for reading the file. The session may have
    // gone in the meantime, so it is tested again before it is dereferenced.
    std::shared_lock lock(slot->lock);
    if (!slot->session) continue;
    rows.push_back(account_overview_row(index, *slot->session, status, task, own, zone));
  }
  return rows;
}

CommandResult get_account_overviews(CommandContext& call, const dispatch::args::get_account_overviews&) {
  auto rows = get_account_overviews(*call.state);
  ReplyJson reply = ReplyJson::array();
  // The rows are moved one by one into a JSON array, which keeps their order; with no session open
  // the reply is an empty array, not an error.
  for (auto& row : rows)
    reply.push_back(std::move(row));
  return reply;
}

}  // namespace tovik_sf_lib::commands::bot
