/*
 * Applies server answers to a player's game state: each key of an answer is matched to a handler
 * that parses its text and writes the result into GameState. apply_response drives the work: it
 * takes the clock offset first, then runs the keys in order, then merges what was gathered in
 * Pending, and last drops parts of the state that the character does not have. Keys found in the
 * handler table are dealt with here, and other keys go on to update_world. A failing key does not
 * stop the ones after it; the errors are collected and returned at the end. The remaining
 * functions derive things from stored state and a given time, such as the hellevator status, the
 * expedition stage and the server's time of day.
 */
#include "core/gamestate/mod.hpp"
#include "core/gamestate/server_clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "core/gamestate/reader_support.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& state_log() {
  // The static makes the lookup run once, on the first call; later calls reuse the same logger.
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

spdlog::logger& command_log() {
  static const auto logger = log::get("tovik_sf_core::command");
  return *logger;
}

using Result = std::expected<void, GameError>;

using detail::ok;
using detail::split;

// An empty code means no language and is not logged, while a code that matches no enum variant is
// logged and also gives nullopt. Callers therefore cannot tell the two apart from the result.
std::optional<Language> language_from(std::string_view code) {
  if (code.empty()) return std::nullopt;
  for (const auto& v : command::enum_info<Language>().variants) {
    const auto value = static_cast<Language>(v.number);
    if (command::code_of(value) == code) return value;
  }
  command_log().warn("Invalid language value: {}", code);
  return std::nullopt;
}

// "friendlist": entries "id,name,guild,level,relation"; bad entries are logged and skipped.
void read_relations(Character& character, std::string_view value) {
  // The value carries the whole list, so the old relations go first; an empty value leaves the
  // character with none.
  character.relations.clear();
  // Trailing separators are cut so that "a;b;" splits into two entries. Otherwise the empty piece
  // after the last semicolon would be logged as a bad entry.
  while (!value.empty() && value.back() == ';')
    value.remove_suffix(1);
  if (value.empty()) return;
  for (auto entry : split(value, ';')) {
    const auto f = split(entry, ',');
    std::optional<Relation> relation;
    // Fields past the fifth are ignored. For "7,x,y,50,-1" the id is 7, the level 50 and the kind
    // Ignored; a fifth field other than "1" or "-1" leaves kind empty, and the entry is rejected.
    if (f.size() >= 5) {
      auto id = parse_number<std::uint32_t>(f[0]);
      auto level = parse_number<std::uint16_t>(f[3]);
      std::optional<Relationship> kind;
      if (f[4] == "1") kind = Relationship::Friend;
      if (f[4] == "-1") kind = Relationship::Ignored;
      if (id && level && kind) relation = Relation{*id, std::string(f[1]), std::string(f[2]), *level, *kind};
    }
    if (relation) {
      character.relations.push_back(std::move(*relation));
    } else {
      state_log().warn("bad friendslist entry: {}", entry);
    }
  }
}

// Reads two slash-separated fields, position 0 for the language and position 4 for the questing
// preference. The language is stored before position 4 is read, so it stays updated even if the
// second read fails.
Result read_user_settings(GameState& s, std::string_view value) {
  const auto texts = split(value, '/');
  TSF_TRY(lang, read_text_at(texts, 0, "client lang"));
  s.language = language_from(*lang);
  TSF_TRY(pref, read_text_at(texts, 4, "questing setting"));
  if (*pref == "a") {
    s.tavern.questing_preference = command::ExpeditionSetting::PreferExpeditions;
  } else {
    // "0" and "b" are the expected values for preferring quests. Anything else but "a" gets the
    // same result, with a log entry.
    if (*pref != "0" && *pref != "b") state_log().error("Weird expedition settings: {}", *pref);
    s.tavern.questing_preference = command::ExpeditionSetting::PreferQuests;
  }
  return ok();
}

// Parses value as a T and hands it to set only on success, so a failed parse leaves the target
// untouched. The name labels the value in the parser's error. T must be one of the six types
// listed; with another type the inner lambda would return void and the code would not compile.
template <typename T, typename Set>
Result set_number(std::string_view value, std::string_view name, Set set) {
  auto number = [&] {
    if constexpr (std::is_same_v<T, std::uint8_t>) return into_u8(value, name);
    if constexpr (std::is_same_v<T, std::uint16_t>) return into_u16(value, name);
    if constexpr (std::is_same_v<T, std::uint32_t>) return into_u32(value, name);
    if constexpr (std::is_same_v<T, std::uint64_t>) return into_u64(value, name);
    if constexpr (std::is_same_v<T, std::int32_t>) return into_i32(value, name);
    if constexpr (std::is_same_v<T, std::int64_t>) return into_i64(value, name);
  }();
  if (!number) return std::unexpected(std::move(number).error());
  set(*number);
  return ok();
}

// What a handler gets for one key. It is built as a temporary for a single call and holds
// references, so a handler must not keep it. Writes to s take effect at once, while writes to
// pending wait until apply_response has gone through the keys.
struct Ctx {
  GameState& s;
  const AnswerKey& k;
  Pending& pending;
  std::int64_t diff;
  const AnswerView& answer;
};
using Handler = Result (*)(const Ctx&);

// Accepts a key without reading it. Listing a key with this handler also keeps it from falling
// through to update_world.
Result ignore(const Ctx&) {
  return ok();
}

// A fixed label for a template argument.
template <std::size_t N>
struct Label {
  // Copies the literal into the object, because a string literal cannot itself be a template
  // argument. N counts the closing zero, which view() leaves out: "fortress units" has N = 15 and
  // a view of 14 characters.
  constexpr Label(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N];
};

// Makes one handler for each Fortress update method that takes a list of numbers. The method and
// its error label are template arguments, so the result is still a plain function that fits
// Handler. The fortress is created if absent; apply_response removes it again below level 25.
template <auto Update, Label Name>
Result fortress_list(const Ctx& c) {
  auto& fortress = c.s.fortress_or_new();
  TSF_TRY(numbers, into_list(c.k.value, Name.view()));
  return (fortress.*Update)(*numbers);
}

// Spreads one list over several parts of the state, each amount at a fixed position. Fields are
// written as they are read, so an error part way keeps the earlier ones. The blacksmith, fortress,
// pets and underworld are created here if absent, and the checks at the end of apply_response
// remove the last three again when the character does not have them.
Result read_resources(const Ctx& c) {
  TSF_TRY(numbers, into_list(c.k.value, "resources"));
  const auto& n = *numbers;
  auto& s = c.s;
  TSF_TRY(mushrooms, read_u32_or(n, 1, "mushrooms", 0));
  s.character.mushrooms = *mushrooms;
  TSF_TRY(silver, read_u64_or(n, 2, "player silver", 0));
  s.character.silver = *silver;
  TSF_TRY(glasses, read_u32_or(n, 4, "quicksand glass count", 0));
  s.tavern.quicksand_glasses = *glasses;
  TSF_TRY(coins, read_u32_or(n, 3, "lucky coins", 0));
  s.specials.wheel.lucky_coins = *coins;
  auto& smith = s.blacksmith ? *s.blacksmith : s.blacksmith.emplace();
  TSF_TRY(metal, read_u64_or(n, 9, "bs metal", 0));
  smith.metal = *metal;
  TSF_TRY(arcane, read_u64_or(n, 10, "bs arcane", 0));
  smith.arcane = *arcane;
  auto& fortress = s.fortress_or_new();
  TSF_TRY(wood, read_u64_or(n, 5, "saved wood ", 0));
  fortress.resources[0].current = *wood;
  TSF_TRY(stone, read_u64_or(n, 7, "saved stone", 0));
  fortress.resources[1].current = *stone;
  auto& pets = s.pets_or_new();
  // Fruits sit side by side from position 12, one number for each habitat, directly after the
  // souls at position 11.
  for (std::size_t h = 0; h < pets.habitats.size(); ++h) {
    TSF_TRY(fruits, read_u16_or(n, 12 + h, "fruits", 0));
    pets.habitats[h].fruits = *fruits;
  }
  TSF_TRY(souls, read_u64_or(n, 11, "uu souls saved", 0));
  s.underworld_or_new().souls_current = *souls;
  return ok();
}

// Wraps a ranking page reader as a handler. The reader gives back no result that is looked at
// here, so such a key never adds an error to the response.
template <auto Page>
Result hof_page(const Ctx& c) {
  Page(c.s.hall_of_fames, c.k.value);
  return ok();
}

Result read_tower(const Ctx& c) {
  TSF_TRY(numbers, into_list(c.k.value, "tower"));
  auto& dungeons = c.s.dungeons;
  auto& companions = dungeons.companions ? *dungeons.companions : dungeons.companions.emplace();
  // Position of each companion's level. The blocks are 148 numbers apart and the attributes start
  // 4 after the level, so they begin at 7, 155 and 303. The loop below indexes this array by
  // companion, so there must not be more than three companions.
  constexpr std::array<std::size_t, 3> kLevelAt = {3, 151, 299};
  for (std::size_t i = 0; i < companions.size(); ++i) {
    TSF_TRY(level, read_number(*numbers, kLevelAt[i], "comp level"));
    companions[i].level = *level;
    TSF_TRY(attrs, skip_numbers(*numbers, kLevelAt[i] + 4, "comp attrs"));
    read_attributes(*attrs, companions[i].attributes);
  }
  // The same list also carries the underworld's data, so the full list is passed on, not the part
  // left after the companions.
  return c.s.underworld_or_new().update_save(*numbers, c.diff);
}

Result read_companion_equipment(const Ctx& c) {
  TSF_TRY(numbers, into_list(c.k.value, "quest items"));
  auto& dungeons = c.s.dungeons;
  auto& companions = dungeons.companions ? *dungeons.companions : dungeons.companions.emplace();
  for (std::size_t i = 0; i < companions.size(); ++i) {
    // Each companion's equipment takes up 190 numbers, so the parses start at 0, 190 and 380 and
    // so on. An error at one companion keeps the equipment already stored for those before it.
    TSF_TRY(rest, skip_numbers(*numbers, 190 * i, "companion item"));
    TSF_TRY(equipment, parse_equipment(*rest));
    companions[i].equipment = std::move(*equipment);
  }
  return ok();
}

Result read_quest_items(const Ctx& c) {
  TSF_TRY(numbers, into_list(c.k.value, "quest items"));
  std::span<const std::int64_t> rest(*numbers);
  // Reads up to three items, one after the other. A remainder shorter than one item ends the loop
  // without an error, and the quests not reached keep the item they had.
  for (std::size_t q = 0; q < 3 && rest.size() >= kItemNumbers; ++q) {
    TSF_TRY(item, Item::parse(rest.first(kItemNumbers)));
    c.s.tavern.quests[q].item = std::move(*item);
    rest = rest.subspan(kItemNumbers);
  }
  return ok();
}

// The shop is parsed completely before it replaces the old one, so bad data leaves the previous
// offers in place. The index picks the slot in GameState::shops and has to agree with typ: weapons
// use 0 and magic uses 1.
Result read_shop(const Ctx& c, std::string_view name, command::ShopType typ, std::size_t index) {
  TSF_TRY(numbers, into_list(c.k.value, name));
  TSF_TRY(shop, parse_shop_items(*numbers, typ));
  c.s.shops[index] = std::move(*shop);
  return ok();
}

// Assigns target only after both parsing steps succeed, so on an error the old equipment stays.
Result read_equipment(const Ctx& c, std::string_view name, Equipment& target) {
  TSF_TRY(numbers, into_list(c.k.value, name));
  TSF_TRY(equipment, parse_equipment(*numbers));
  target = std::move(*equipment);
  return ok();
}

// Maps key names to handlers, built once on first use. The map stores views, not strings, so every
// name in it must be a literal or something else that lives as long as the program. Lookups are
// exact, including upper and lower case, which is why both spellings of the fortress ranking key
// have a row.
const std::unordered_map<std::string_view, Handler>& top_level_keys() {
  static const std::unordered_map<std::string_view, Handler> table = [] {
    std::unordered_map<std::string_view, Handler> t;
    for (std::string_view ignored : {"sucess",
                                     "Success",
                                     "cryptoid",
                                     "sfhomeid",
                                     "chattime",
                                     "timestamp",
                                     "sessionid",
                                     "cryptokey",
                                     "cidstring",
                                     "login count",
                                     "preregister",
                                     "shadowlevel",
                                     "dailyreward",
                                     "mailinvoice",
                                     "mountexpired",
                                     "dungeonlevel",
                                     "trust_counter",
                                     "ownplayersave",
                                     "owntowerlevel",
                                     "serverversion",
                                     "owngroupattack",
                                     "calenderreward",
                                     "owngroupdefense",
                                     "languagecodelist",
                                     "systemmessagelist",
                                     "tutorial_game_entry",
                                     "owngrouprequirement",
                                     "othergrouprequirement",
                                     "witch",
                                     "magicregistration"}) {
      t.emplace(ignored, &ignore);
    }
    const std::initializer_list<std::pair<const std::string_view, Handler>> rows = {
        {"cryptoid not found",
         [](const Ctx&) -> Result { return std::unexpected(GameError::connection_error()); }},
        {"ownplayername",
         [](const Ctx& c) -> Result {
           c.s.character.name = std::string(c.k.value);
           return ok();
         }},
        {"owndescription",
         [](const Ctx& c) -> Result {
           c.s.character.description = unescape_server_text(c.k.value);
           return ok();
         }},
        {"backpack",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "backpack"));
           TSF_TRY(slots, Item::parse_slots(*numbers));
           c.s.character.backpack = std::move(*slots);
           return ok();
         }},
        {"ownplayersaveequipment",
         [](const Ctx& c) { return read_equipment(c, "player equipment", c.s.character.equipment); }},
        {"dummieequipment",
         [](const Ctx& c) {
           // Parsed into a local first, so that a failed parse leaves the stored mannequin as it
           // was.
           Equipment mannequin{};
           auto r = read_equipment(c, "mannequin", mannequin);
           if (r) c.s.character.mannequin = std::move(mannequin);
           return r;
         }},
        {"friendlist",
         [](const Ctx& c) -> Result {
           read_relations(c.s.character, c.k.value);
           return ok();
         }},
        {"dragongoldbonus",
         [](const Ctx& c) {
           return set_number<std::uint64_t>(c.k.value, "dragon gold",
                                            [&](auto v) { c.s.character.mount_dragon_refund = v; });
         }},
        {"skipallow",
         [](const Ctx& c) {
           // Read as a signed number and not as a flag: any value but 0 allows the skip.
           return set_number<std::int32_t>(c.k.value, "skip allow",
                                           [&](auto v) { c.s.tavern.mushroom_skip_allowed = v != 0; });
         }},
        {"wagesperhour",
         [](const Ctx& c) {
           return set_number<std::uint64_t>(c.k.value, "tavern wage",
                                            [&](auto v) { c.s.tavern.guard_wage = v; });
         }},
        {"toiletstate",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "toilet state"));
           // A list with fewer than three numbers is accepted and changes nothing. In particular,
           // no toilet is created for it.
           if (numbers->size() < 3) return ok();
           auto& tavern = c.s.tavern;
           auto& toilet = tavern.toilet ? *tavern.toilet : tavern.toilet.emplace();
           toilet.sacrifices_left = fit_or<std::uint32_t>((*numbers)[2], "toilet state", 0);
           return ok();
         }},
        {"questofferitems", &read_quest_items},
        {"gamblegoldvalue",
         [](const Ctx& c) {
           return set_number<std::int64_t>(c.k.value, "gold gamble", [&](auto v) {
             // Silver and mushroom results share this one field, and Kind tells them apart. If an
             // answer holds both keys, the later one replaces the earlier.
             c.s.tavern.gamble_result = GambleResult{GambleResult::Kind::SilverChange, v};
           });
         }},
        {"gamblecoinvalue",
         [](const Ctx& c) {
           return set_number<std::int32_t>(c.k.value, "gold gamble", [&](auto v) {
             c.s.tavern.gamble_result = GambleResult{GambleResult::Kind::MushroomChange, v};
           });
         }},
        {"usersettings", [](const Ctx& c) { return read_user_settings(c.s, c.k.value); }},
        {"maxrank",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "player count",
                                            [&](auto v) { c.s.hall_of_fames.players_total = v; });
         }},
        {"maxrankgroup",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "guild max",
                                            [&](auto v) { c.s.hall_of_fames.guilds_total = v; });
         }},
        {"maxrankFortress",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "fortress max",
                                            [&](auto v) { c.s.hall_of_fames.fortresses_total = v; });
         }},
        {"maxrankPets",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "pet rank max",
                                            [&](auto v) { c.s.hall_of_fames.pets_total = v; });
         }},
        {"Ranklistplayer", &hof_page<read_hof_players>},
        {"ranklistgroup", &hof_page<read_hof_guilds>},
        {"ranklistfortress", &hof_page<read_hof_fortresses>},
        {"Ranklistfortress", &hof_page<read_hof_fortresses>},
        {"ranklistunderworld", &hof_page<read_hof_underworlds>},
        {"RanklistPets", &hof_page<read_hof_pets>},
        {"newslist",
         [](const Ctx& c) -> Result {
           read_news(c.s.mail, c.k.value, c.diff);
           return ok();
         }},
        {"inboxcapacity",
         [](const Ctx& c) {
           return set_number<std::uint16_t>(c.k.value, "inbox cap",
                                            [&](auto v) { c.s.mail.inbox_capacity = v; });
         }},
        {"owngroupname",
         [](const Ctx& c) -> Result {
           // Several guild keys may arrive before or after this one, and each of them creates the
           // guild on demand. The name decides whether it survives: apply_response drops a guild
           // whose name is still empty at the end.
           c.s.guild_or_new().name = std::string(c.k.value);
           return ok();
         }},
        {"owngrouprank",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "group rank",
                                            [&](auto v) { c.s.guild_or_new().rank = v; });
         }},
        {"owngroupsave", [](const Ctx& c) { return c.s.guild_or_new().update_save(c.k.value, c.diff); }},
        {"owngroupmember",
         [](const Ctx& c) -> Result {
           c.s.guild_or_new().update_member_names(c.k.value);
           return ok();
         }},
        {"owngrouppotion",
         [](const Ctx& c) -> Result {
           c.s.guild_or_new().update_member_potions(c.k.value);
           return ok();
         }},
        {"owngroupknights",
         [](const Ctx& c) -> Result {
           c.s.guild_or_new().update_member_knights(c.k.value);
           return ok();
         }},
        {"owngroupdescription",
         [](const Ctx& c) -> Result {
           c.s.guild_or_new().update_description(c.k.value);
           return ok();
         }},
        {"groupskillprice",
         [](const Ctx& c) -> Result {
           auto& guild = c.s.guild_or_new();
           TSF_TRY(numbers, into_list(c.k.value, "guild skill prices"));
           return guild.update_upgrade_prices(*numbers);
         }},
        {"chathistory",
         [](const Ctx& c) -> Result {
           auto chat = parse_chat(c.k.value);
           c.s.guild_or_new().chat = std::move(chat);
           return ok();
         }},
        {"chatwhisper",
         [](const Ctx& c) -> Result {
           auto chat = parse_chat(c.k.value);
           c.s.guild_or_new().whispers = std::move(chat);
           return ok();
         }},
        {"maxpetlevel",
         [](const Ctx& c) {
           return set_number<std::uint16_t>(c.k.value, "max pet lvl",
                                            [&](auto v) { c.s.pets_or_new().max_pet_level = v; });
         }},
        {"owntower", &read_tower},
        {"companionequipment", &read_companion_equipment},
        {"Arenarank",
         [](const Ctx& c) -> Result {
           // Kept in pending because the underworld may only be created by a later key. A value
           // that does not parse leaves the suggestion empty and raises no error.
           c.pending.lure_suggestion = parse_number<std::uint32_t>(c.k.value);
           return ok();
         }},
        {"underworldprice",
         [](const Ctx& c) -> Result {
           auto& underworld = c.s.underworld_or_new();
           TSF_TRY(numbers, into_list(c.k.value, "ub prices"));
           return underworld.update_building_prices(*numbers);
         }},
        {"underworldupgradeprice",
         [](const Ctx& c) -> Result {
           auto& underworld = c.s.underworld_or_new();
           TSF_TRY(numbers, into_list(c.k.value, "underworld upgrade prices"));
           return underworld.update_unit_prices(*numbers);
         }},
        {"fortresswalllevel",
         [](const Ctx& c) {
           return set_number<std::uint16_t>(c.k.value, "fortress wall lvl",
                                            [&](auto v) { c.s.fortress_or_new().wall_combat_lvl = v; });
         }},
        {"fortresspricereroll",
         [](const Ctx& c) {
           return set_number<std::uint64_t>(c.k.value, "fortress reroll",
                                            [&](auto v) { c.s.fortress_or_new().opponent_reroll_price = v; });
         }},
        {"woodperhournextlevel",
         [](const Ctx& c) {
           return set_number<std::uint64_t>(c.k.value, "wood next lvl", [&](auto v) {
             // Index 0 is wood and index 1 is stone, the same order that read_resources uses.
             c.s.fortress_or_new().resources[0].production.per_hour_next_lvl = v;
           });
         }},
        {"stoneperhournextlevel",
         [](const Ctx& c) {
           return set_number<std::uint64_t>(c.k.value, "stone next lvl", [&](auto v) {
             c.s.fortress_or_new().resources[1].production.per_hour_next_lvl = v;
           });
         }},
        {"fortressprice", &fortress_list<&Fortress::update_prices, "fortress upgrade prices">},
        {"unitprice", &fortress_list<&Fortress::update_unit_prices, "fortress units">},
        {"unitlevel", &fortress_list<&Fortress::update_unit_levels, "fortress unit levels">},
        {"upgradeprice",
         &fortress_list<&Fortress::update_unit_upgrade_prices, "fortress unit upgrade prices">},
        {"resources", &read_resources},
        {"calenderinfo",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "calendar"));
           c.s.specials.calendar.update_rewards(*numbers);
           return ok();
         }},
        {"wheelsactive",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "wheels active"));
           return c.s.specials.wheel.update_active(*numbers, c.diff, server_now(0));
         }},
        {"wheelsconfig",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "wheels config"));
           return c.s.specials.wheel.update_layouts(*numbers);
         }},
        {"wheelsresource",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "wheels resource"));
           c.s.specials.wheel.update_resource(*numbers);
           return ok();
         }},
        {"wheelresult",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "wheel result"));
           // Looks the other key up in the whole answer, so it is found even when it comes after
           // this one.
           const auto* active = c.answer.find("wheelsactive");
           const std::string_view active_value = active != nullptr ? active->value : std::string_view{};
           const bool guess = c.s.character.level >= 125 && c.s.underworld.has_value();
           // A null pointer says that the key is absent, which differs from a key that is present
           // with an empty value. The pointer refers to a local, so it is valid only during this
           // call.
           return c.s.specials.wheel.update_result(*numbers, active != nullptr ? &active_value : nullptr,
                                                   c.diff, server_now(0), guess);
         }},
        {"dicereward",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list_i32(c.k.value, "dice reward"));
           return c.s.tavern.dice_game.update_reward(*numbers);
         }},
        {"dicestatus",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list_u8(c.k.value, "dice status"));
           c.s.tavern.dice_game.update_dice(*numbers);
           return ok();
         }},
        {"achievement",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "achievements"));
           c.s.achievements = parse_achievements(*numbers);
           return ok();
         }},
        {"unlockfeature",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "unlock"));
           c.s.pending_unlocks = parse_unlocks(*numbers);
           return ok();
         }},
        {"witchshop",
         [](const Ctx& c) -> Result {
           auto& witch = c.s.witch ? *c.s.witch : c.s.witch.emplace();
           TSF_TRY(numbers, into_list(c.k.value, "witch"));
           return witch.update(*numbers);
         }},
        {"gttime",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "gttime"));
           return c.s.hellevator.update_times(*numbers, c.diff);
         }},
        {"gtsave",
         [](const Ctx& c) -> Result {
           auto& h = c.s.hellevator;
           auto& active = h.active ? *h.active : h.active.emplace();
           TSF_TRY(numbers, into_list(c.k.value, "gtsave"));
           return active.update(*numbers, c.diff);
         }},
        {"dungeonprogresslight",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "dungeon progress light"));
           // The flag picks which progress is updated: false for light and true for shadow.
           c.s.dungeons.update_progress(*numbers, false);
           return ok();
         }},
        {"dungeonprogressshadow",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "dungeon progress shadow"));
           c.s.dungeons.update_progress(*numbers, true);
           return ok();
         }},
        {"portalprogress",
         [](const Ctx& c) -> Result {
           auto& portal = c.s.portal_or_new();
           TSF_TRY(numbers, into_list(c.k.value, "portal progress"));
           return portal.update(*numbers, c.diff);
         }},
        {"idle",
         [](const Ctx& c) -> Result {
           // These numbers are read as BigInt because the idle game's amounts can outgrow 64 bits.
           TSF_TRY(numbers, into_big_list(c.k.value, "idle game"));
           // When parse returns no game, that empty result is stored too and replaces an earlier
           // game, and the key still counts as applied.
           c.s.idle_game = IdleGame::parse(*numbers, c.diff);
           return ok();
         }},
        {"storeitemsshakes",
         [](const Ctx& c) { return read_shop(c, "weapon store", command::ShopType::Weapon, 0); }},
        {"storeitemsfidget",
         [](const Ctx& c) { return read_shop(c, "magic store", command::ShopType::Magic, 1); }},
        {"itemlevelshop",
         [](const Ctx& c) {
           return set_number<std::uint32_t>(c.k.value, "shop lvl", [&](auto v) { c.s.shop_item_lvl = v; });
         }},
        {"webshopid",
         [](const Ctx& c) -> Result {
           // The id is whatever number follows the first "$r": in "x$r42" the marker is at 1, so
           // the text from 3 on, "42", is parsed. Without a marker or a number the old id stays
           // and no error is raised.
           const auto at = c.k.value.find("$r");
           if (at == std::string_view::npos) return ok();
           if (auto id = parse_number<std::uint64_t>(trim_white_space(c.k.value.substr(at + 2))))
             c.s.webshop_id = *id;
           return ok();
         }},
        {"oktoberfest",
         [](const Ctx& c) -> Result {
           if (!c.k.value.empty()) state_log().warn("oktoberfest response is not empty: {}", c.k.value);
           return ok();
         }},
        {"otherplayername",
         [](const Ctx& c) -> Result {
           c.pending.player_or_new().name = std::string(c.k.value);
           return ok();
         }},
        {"otherdescription",
         [](const Ctx& c) -> Result {
           c.pending.player_or_new().description = unescape_server_text(c.k.value);
           return ok();
         }},
        {"otherplayergroupname",
         [](const Ctx& c) -> Result {
           auto& p = c.pending.player_or_new();
           // An empty name means that the player has no guild, which is stored as no value and not
           // as an empty string.
           if (c.k.value.empty()) {
             p.guild.reset();
           } else {
             p.guild = std::string(c.k.value);
           }
           return ok();
         }},
        {"otherplayersaveequipment",
         [](const Ctx& c) -> Result {
           TSF_TRY(numbers, into_list(c.k.value, "other player equipment"));
           TSF_TRY(equipment, parse_equipment(*numbers));
           c.pending.player_or_new().equipment = std::move(*equipment);
           return ok();
         }},
        {"soldieradvice",
         [](const Ctx& c) {
           return set_number<std::uint16_t>(c.k.value, "soldier advice", [&](auto v) {
             // Zero returns before player_or_new is called, so the key alone does not create a
             // pending player that would end up in the lookup.
             if (v == 0) return;
             auto& p = c.pending.player_or_new();
             auto& f = p.fortress ? *p.fortress : p.fortress.emplace();
             f.soldier_advice = v;
           });
         }},
        {"othergroupattack",
         [](const Ctx& c) -> Result {
           c.pending.guild_or_new().attacks = std::string(c.k.value);
           return ok();
         }},
        {"othergroupdefense",
         [](const Ctx& c) -> Result {
           c.pending.guild_or_new().defends_against = std::string(c.k.value);
           return ok();
         }},
    };
    // insert keeps an existing entry, so a key that is also in the ignored list above would stay
    // ignored and its row here would have no effect.
    for (const auto& row : rows)
      t.insert(row);
    return t;
  }();
  return table;
}

}  // namespace

// Scans from the front, so with duplicate keys the first one wins. Returns null if the key is
// absent; the pointer refers to an element of the view's keys and must not outlive them.
const AnswerKey* AnswerView::find(std::string_view key) const {
  for (const auto& k : keys_) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// Returns server time minus local time in whole seconds, truncated toward zero. Stamp 100 received
// at 97.4 is 2.6 apart: the whole seconds give 3, and the fraction lowers that to 2. Stamp 95
// received at 97.4 is -2.4 apart, and the -2 from whole seconds is already right.
std::int64_t server_time_diff_of(std::int64_t stamp, LocalDateTime received_at) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(received_at);
  const bool fraction = received_at != whole;
  std::int64_t d = 0;
  // A difference that does not fit in 64 bits is clamped to the end of the range on the stamp's
  // side, since signed overflow would be undefined.
  if (__builtin_sub_overflow(stamp, whole.time_since_epoch().count(), &d)) {
    return stamp > 0 ? INT64_MAX : INT64_MIN;
  }
  // The fraction lies between whole seconds: truncating toward zero drops it below, keeps it above.
  return fraction && d > 0 ? d - 1 : d;
}

Result GameState::update(const AnswerKey& key, Pending& pending, std::int64_t time_diff,
                         const AnswerView& answer) {
  const auto& table = top_level_keys();
  // The table comes first, so update_world only sees keys that have no entry there. The Ctx
  // temporary lives until the handler returns.
  if (auto it = table.find(key.key); it != table.end())
    return it->second(Ctx{*this, key, pending, time_diff, answer});
  return update_world(key, pending, time_diff, answer);
}

// The order matters here: the clock offset must be set before keys are read, since handlers use it
// to convert times, and the cleanup must follow the last key, since handlers create parts freely.
// A bad time stamp returns before anything is changed. Errors from single keys are returned only
// at the end, so an error result can still mean that most of the state was updated.
Result GameState::apply_response(const AnswerView& answer) {
  if (const auto* stamp_key = answer.find("timestamp")) {
    TSF_TRY(stamp, into_i64(stamp_key->value, "server time stamp"));
    // Past about ±30,000 years the calendar types cannot hold the date.
    constexpr std::int64_t kCalendarLimit = 30'000LL * 366 * 86'400;
    // Checked before the stamp is stored, so a rejected stamp leaves the previous time and offset
    // in force.
    if (*stamp > kCalendarLimit || *stamp < -kCalendarLimit)
      return std::unexpected(GameError::parsing_error("server time stamp", fmt::format("{}", *stamp)));
    last_request_timestamp = *stamp;
    server_time_diff = server_time_diff_of(*stamp, answer.received_at());
  }

  // A leading JSON object is the shop service's answer.
  const auto text = answer.text();
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && text[start] == '{') {
    // Only the JSON value itself is passed on, without the text that follows it. If no complete
    // value is found at the start, the shop data is left alone and no error is raised.
    if (const auto length = json::value_prefix_length(text.substr(start))) {
      BlackMarket::parse(black_market, last_shop_answer, text.substr(start, *length), answer.received_at());
    }
  }

  // These two describe a single answer, so they are cleared before the keys run; otherwise a value
  // from an earlier answer would look like part of this one.
  last_fight.reset();
  mail.open_claimable.reset();

  Pending pending;
  std::vector<GameError> errors;
  // Without a time stamp in this answer, this is still the offset from an earlier one.
  const auto diff = server_time_diff;
  for (const auto& key : answer.keys()) {
    auto applied = update(key, pending, diff, answer);
    if (!applied) errors.push_back(std::move(applied).error());
  }

  if (pending.guild) {
    // The name is copied and not moved, because it becomes the map key while the guild that is
    // moved in next to it must keep its own name. An entry with the same name is replaced.
    auto name = pending.guild->name;
    lookup.guilds.insert_or_assign(std::move(name), std::move(*pending.guild));
  }
  if (pending.player) lookup.insert_player(std::move(*pending.player));
  // Applied once every key is read, so the keys' order does not matter.
  if (pending.lure_suggestion && underworld) underworld->lure_suggestion = *pending.lure_suggestion;

  const auto level = character.level;
  // Handlers create these parts whenever a key mentions them, even for a character that has not
  // unlocked them. The checks below remove those again, so that a part being present can be taken
  // to mean that the player has it.
  if (level < 99) dungeons.portal.reset();
  if (pets && pets->rank == 0) pets.reset();
  if (guild && guild->name.empty()) guild.reset();
  if (fortress && level < 25) fortress.reset();
  if (fortress) {
    using B = command::FortressBuildingType;
    auto building = [&](B b) { return fortress->buildings[static_cast<std::size_t>(b)].level; };
    // Unit limits are not read from the answer but follow from building levels, so they are
    // computed again after each response. With the three buildings at level 5 the limits are 15, 5
    // and 10.
    fortress->units[0].limit = static_cast<std::uint16_t>(building(B::Barracks) * 3u);
    fortress->units[1].limit = building(B::MagesTower);
    fortress->units[2].limit = static_cast<std::uint16_t>(building(B::ArcheryGuild) * 2u);
  }
  if (underworld && underworld->buildings[0].level == 0) underworld.reset();
  if (witch && level < 66) witch.reset();

  if (errors.empty()) return ok();
  // A single error is returned as it is, so callers see its real kind; only two or more are
  // wrapped together.
  if (errors.size() == 1) return std::unexpected(std::move(errors.front()));
  return std::unexpected(GameError::multiple_errors(std::move(errors)));
}

std::optional<IdleGame> IdleGame::parse(std::span<const BigInt> n, std::int64_t diff) {
  // The highest position read below is 108 + i, which for ten buildings is 117, so 118 numbers are
  // needed. With this check done, the indexing needs no further bounds tests.
  if (n.size() < 118) return std::nullopt;
  auto i64 = [&](std::size_t at) { return n[at].to_i64(); };
  auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    auto v = i64(at);
    // Negative numbers and numbers above the 32-bit range count as unreadable, and the callers
    // then give up on the whole game instead of storing a wrapped value.
    if (!v || !std::in_range<std::uint32_t>(*v)) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  };
  static const BigInt kOne(1);
  IdleGame g;
  for (std::size_t k = 0; k < 3; ++k) {
    auto item = i64(65 + k);
    auto price = i64(68 + k);
    if (!item || !price) return std::nullopt;
    // An offer needs both a positive item and a positive price. Otherwise the slot stays empty,
    // which is not an error.
    if (*item > 0 && *price > 0) g.merchant[k] = IdleMerchantOffer{*item, *price};
  }
  auto resets = u32(2);
  if (!resets) return std::nullopt;
  g.resets = *resets;
  auto goods = i64(63);
  if (!goods) return std::nullopt;
  g.merchant_new_goods = server_time_to_local(diff, *goods, "trader time");
  // This time is required, so failing to convert it rejects the game. The offer end below may stay
  // empty.
  if (!g.merchant_new_goods) return std::nullopt;
  auto valid = i64(64);
  if (!valid) return std::nullopt;
  g.merchant_offer_valid_until = server_time_to_local(diff, *valid, "trader offer end");
  g.current_money = n[72];
  g.total_gained = n[73];
  g.gained_this_session = n[74];
  g.sacrifice_runes = n[75];
  g.current_runes = n[76];
  // The data is laid out by field and not by building: each field has its own run of ten numbers,
  // and i picks the building within it. For building 2 the level is at 5, the earning at 15 and
  // the first upgrade cost at 80.
  for (std::size_t i = 0; i < g.buildings.size(); ++i) {
    auto& b = g.buildings[i];
    auto level = u32(3 + i);
    auto start = i64(23 + i);
    auto end = i64(33 + i);
    if (!level || !start || !end) return std::nullopt;
    b.level = *level;
    b.earning = n[13 + i];
    b.cycle_start = server_time_to_local(diff, *start, "idle cycle start time");
    b.cycle_end = server_time_to_local(diff, *end, "idle cycle end time");
    // A marker of any size is read: only exactly 1 makes a building golden.
    b.golden = n[53 + i] == kOne;
    b.upgrade_cost = n[78 + i];
    b.upgrade_cost_10x = n[88 + i];
    b.upgrade_cost_25x = n[98 + i];
    b.upgrade_cost_100x = n[108 + i];
  }
  return g;
}

// Works out the status from the event times and the player's own run. Both ends are exclusive, so
// at the exact start or end the event is not running. Once it is over, a reward can be claimed
// only by a player who has a run, has no final reward yet and is still before the collection
// deadline. If that deadline is unknown, the result is NotAvailable.
HellevatorStatus hellevator_status(const Hellevator& h, LocalDateTime now) {
  const bool running = h.start && h.end && *h.start < now && now < *h.end;
  if (!h.active) return running ? HellevatorStatus::NotEntered : HellevatorStatus::NotAvailable;
  if (running)
    return h.active->current_floor != 0 ? HellevatorStatus::Climbing : HellevatorStatus::NotEntered;
  if (h.collect_time_end && !h.active->has_final_reward && now < *h.collect_time_end)
    return HellevatorStatus::RewardClaimable;
  return HellevatorStatus::NotAvailable;
}

ExpeditionStage expedition_stage(const Expedition& e, LocalDateTime now) {
  using K = ExpeditionStage::Kind;
  ExpeditionStage stage;
  switch (e.floor_stage) {
    case 1:
      stage.kind = K::Encounters;
      stage.encounters = e.encounters;
      break;
    case 2:
      stage.kind = K::Boss;
      stage.boss = e.boss;
      break;
    case 3:
      stage.kind = K::Rewards;
      stage.rewards = e.rewards;
      break;
    case 4:
      // Stage 4 has three outcomes, and the waiting time is tested first: on floor 10 the
      // expedition is Finished only once busy_until has passed or is not set. On lower floors the
      // end of the wait leads back to the encounters.
      if (e.busy_until && now < *e.busy_until) {
        stage.kind = K::Waiting;
        // A missing start time falls back to a default LocalTime, so waiting_from is only
        // meaningful when busy_since was set.
        stage.waiting_from = e.busy_since.value_or(LocalTime{});
        stage.waiting_until = *e.busy_until;
      } else if (e.current_floor == 10) {
        stage.kind = K::Finished;
      } else {
        stage.kind = K::Encounters;
        stage.encounters = e.encounters;
      }
      break;
    default:
      stage.kind = K::Unknown;
  }
  return stage;
}

// Needs both times to be known, and like hellevator_status it excludes the exact start and end.
bool expedition_event_running(const Expeditions& e, LocalDateTime now) {
  return e.start && e.end && *e.start < now && now < *e.end;
}

// Turns the response into a list in the order for_each visits it, which is then the order in which
// the keys are applied.
std::vector<AnswerKey> answer_keys(const Response& response) {
  std::vector<AnswerKey> keys;
  keys.reserve(response.size());
  response.for_each([&](std::string_view key, const ResponseVal& val) {
    keys.push_back({key, val.value, val.sub_key});
  });
  return keys;
}

Result GameState::apply_response(const Response& response) {
  // A named local, so that the list outlives the view built on it for the call below.
  const auto keys = answer_keys(response);
  return apply_response(AnswerView(keys, response.text(), response.received_at()));
}

std::expected<GameState, GameError> GameState::create(Response response) {
  const auto keys = answer_keys(response);
  return create(AnswerView(keys, response.text(), response.received_at()));
}

// Stricter than apply_response on an existing state: any error discards the new state, even if
// most keys were read.
std::expected<GameState, GameError> GameState::create(const AnswerView& answer) {
  GameState state;
  TSF_TRY(applied, state.apply_response(answer));
  // Handlers work on whatever keys arrive, so an answer without the player's data can pass without
  // an error. A level of 0 or an empty name shows that the data was not there.
  if (state.character.level == 0 || state.character.name.empty())
    return std::unexpected(GameError::parsing_error("response did not contain full player state", ""));
  return state;
}

// The result lies between 0 and 86,399. The offset is added before the day is cut off, so the day
// is the server's: local 23:59:50 with an offset of 20 gives 00:00:10 and so 10. Using floor, and
// not a cast, keeps this right for times before the epoch as well.
std::uint32_t server_seconds_of_day(std::int64_t server_time_diff, LocalDateTime local_now) {
  const auto server = local_now + std::chrono::seconds(server_time_diff);
  const auto since =
      std::chrono::floor<std::chrono::seconds>(server - std::chrono::floor<std::chrono::days>(server));
  return static_cast<std::uint32_t>(since.count());
}

std::uint32_t server_seconds_of_day(const GameState& state) {
  const auto server = server_now(state.server_time_diff);
  // The offset already went into server_now, so 0 is passed here; passing it again would count it
  // twice.
  return server_seconds_of_day(0, server);
}

std::string_view event_name(Event event) {
#define TSF_MOD_EVENT_COUNT(...) +1
  // The list macro turns each event into "+1", so three events give 0 +1 +1 +1 = 3, and the count
  // follows the list when it grows. The comparison below relies on events being numbered from 0
  // without gaps; a value outside the range gives an empty name and never reaches name_of.
  constexpr std::size_t kEvents = 0 TSF_EVENTS(TSF_MOD_EVENT_COUNT);
#undef TSF_MOD_EVENT_COUNT
  return static_cast<std::size_t>(event) < kEvents ? name_of(event) : std::string_view();
}

}  // namespace tovik_sf_core::gamestate
