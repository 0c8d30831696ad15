#include "core/gamestate/mod.hpp"

#include <fmt/format.h>

#include <unordered_map>

#include "core/log.hpp"

namespace tovik_sf_core::gamestate {
namespace {

spdlog::logger& state_log() {
  static const auto logger = log::get("tovik_sf_core::gamestate");
  return *logger;
}

spdlog::logger& command_log() {
  static const auto logger = log::get("tovik_sf_core::command");
  return *logger;
}

using Result = std::expected<void, GameError>;
using Handler = Result (*)(GameState&, const AnswerKey&, Pending&, std::int64_t, const AnswerView&);

#define TSF_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var).error())

Result ok() {
  return {};
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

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
  character.relations.clear();
  while (!value.empty() && value.back() == ';')
    value.remove_suffix(1);
  if (value.empty()) return;
  for (auto entry : split(value, ';')) {
    const auto f = split(entry, ',');
    std::optional<Relation> relation;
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

Result read_user_settings(GameState& s, std::string_view value) {
  const auto texts = split(value, '/');
  TSF_TRY(lang, read_text_at(texts, 0, "client lang"));
  s.language = language_from(*lang);
  TSF_TRY(pref, read_text_at(texts, 4, "questing setting"));
  if (*pref == "a") {
    s.tavern.questing_preference = command::ExpeditionSetting::PreferExpeditions;
  } else {
    if (*pref != "0" && *pref != "b") state_log().error("Weird expedition settings: {}", *pref);
    s.tavern.questing_preference = command::ExpeditionSetting::PreferQuests;
  }
  return ok();
}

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

#define TSF_KEY(text)                                                                                \
  {text, [](GameState & s [[maybe_unused]], const AnswerKey& k [[maybe_unused]],                     \
            Pending& pending [[maybe_unused]], std::int64_t diff [[maybe_unused]],                      \
            const AnswerView& answer [[maybe_unused]]) -> Result
#define TSF_END }

const std::unordered_map<std::string_view, Handler>& top_level_keys() {
  static const std::unordered_map<std::string_view, Handler>
      table =
          [] {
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
              t.emplace(ignored, [](GameState&, const AnswerKey&, Pending&, std::int64_t, const AnswerView&) {
                return ok();
              });
            }
            const std::initializer_list<std::pair<const std::string_view, Handler>> rows = {
                TSF_KEY("cryptoid not found"){return std::unexpected(GameError::connection_error());
          } TSF_END,
      TSF_KEY("ownplayername") {
    s.character.name = std::string(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("owndescription") {
    s.character.description = unescape_server_text(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("backpack") {
    TSF_TRY(numbers, into_list(k.value, "backpack"));
    TSF_TRY(slots, Item::parse_slots(*numbers));
    s.character.backpack = std::move(*slots);
    return ok();
  }
  TSF_END, TSF_KEY("ownplayersaveequipment") {
    TSF_TRY(numbers, into_list(k.value, "player equipment"));
    TSF_TRY(equipment, parse_equipment(*numbers));
    s.character.equipment = std::move(*equipment);
    return ok();
  }
  TSF_END, TSF_KEY("dummieequipment") {
    TSF_TRY(numbers, into_list(k.value, "mannequin"));
    TSF_TRY(equipment, parse_equipment(*numbers));
    s.character.mannequin = std::move(*equipment);
    return ok();
  }
  TSF_END, TSF_KEY("friendlist") {
    read_relations(s.character, k.value);
    return ok();
  }
  TSF_END, TSF_KEY("dragongoldbonus") {
    return set_number<std::uint64_t>(k.value, "dragon gold",
                                     [&](auto v) { s.character.mount_dragon_refund = v; });
  }
  TSF_END, TSF_KEY("skipallow") {
    return set_number<std::int32_t>(k.value, "skip allow",
                                    [&](auto v) { s.tavern.mushroom_skip_allowed = v != 0; });
  }
  TSF_END, TSF_KEY("wagesperhour") {
    return set_number<std::uint64_t>(k.value, "tavern wage", [&](auto v) { s.tavern.guard_wage = v; });
  }
  TSF_END, TSF_KEY("toiletstate") {
    TSF_TRY(numbers, into_list(k.value, "toilet state"));
    if (numbers->size() < 3) return ok();
    auto& toilet = s.tavern.toilet ? *s.tavern.toilet : s.tavern.toilet.emplace();
    toilet.sacrifices_left = fit_or<std::uint32_t>((*numbers)[2], "toilet state", 0);
    return ok();
  }
  TSF_END, TSF_KEY("questofferitems") {
    TSF_TRY(numbers, into_list(k.value, "quest items"));
    std::span<const std::int64_t> rest(*numbers);
    for (std::size_t q = 0; q < 3 && rest.size() >= kItemNumbers; ++q) {
      TSF_TRY(item, Item::parse(rest.first(kItemNumbers)));
      s.tavern.quests[q].item = std::move(*item);
      rest = rest.subspan(kItemNumbers);
    }
    return ok();
  }
  TSF_END, TSF_KEY("gamblegoldvalue") {
    return set_number<std::int64_t>(k.value, "gold gamble", [&](auto v) {
      s.tavern.gamble_result = GambleResult{GambleResult::Kind::SilverChange, v};
    });
  }
  TSF_END, TSF_KEY("gamblecoinvalue") {
    return set_number<std::int32_t>(k.value, "gold gamble", [&](auto v) {
      s.tavern.gamble_result = GambleResult{GambleResult::Kind::MushroomChange, v};
    });
  }
  TSF_END, TSF_KEY("usersettings") {
    return read_user_settings(s, k.value);
  }
  TSF_END, TSF_KEY("maxrank") {
    return set_number<std::uint32_t>(k.value, "player count",
                                     [&](auto v) { s.hall_of_fames.players_total = v; });
  }
  TSF_END, TSF_KEY("maxrankgroup") {
    return set_number<std::uint32_t>(k.value, "guild max", [&](auto v) { s.hall_of_fames.guilds_total = v; });
  }
  TSF_END, TSF_KEY("maxrankFortress") {
    return set_number<std::uint32_t>(k.value, "fortress max",
                                     [&](auto v) { s.hall_of_fames.fortresses_total = v; });
  }
  TSF_END, TSF_KEY("maxrankPets") {
    return set_number<std::uint32_t>(k.value, "pet rank max",
                                     [&](auto v) { s.hall_of_fames.pets_total = v; });
  }
  TSF_END, TSF_KEY("newslist") {
    read_news(s.mail, k.value, diff);
    return ok();
  }
  TSF_END, TSF_KEY("inboxcapacity") {
    return set_number<std::uint16_t>(k.value, "inbox cap", [&](auto v) { s.mail.inbox_capacity = v; });
  }
  TSF_END, TSF_KEY("owngroupname") {
    s.guild_or_new().name = std::string(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("owngrouprank") {
    return set_number<std::uint32_t>(k.value, "group rank", [&](auto v) { s.guild_or_new().rank = v; });
  }
  TSF_END, TSF_KEY("maxpetlevel") {
    return set_number<std::uint16_t>(k.value, "max pet lvl",
                                     [&](auto v) { s.pets_or_new().max_pet_level = v; });
  }
  TSF_END, TSF_KEY("Arenarank") {
    // Only an underworld that a key before this one created takes the suggestion.
    if (s.underworld) s.underworld->lure_suggestion = parse_number<std::uint32_t>(trim_white_space(k.value));
    return ok();
  }
  TSF_END, TSF_KEY("fortresswalllevel") {
    return set_number<std::uint16_t>(k.value, "fortress wall lvl",
                                     [&](auto v) { s.fortress_or_new().wall_combat_lvl = v; });
  }
  TSF_END, TSF_KEY("fortresspricereroll") {
    return set_number<std::uint64_t>(k.value, "fortress reroll",
                                     [&](auto v) { s.fortress_or_new().opponent_reroll_price = v; });
  }
  TSF_END, TSF_KEY("woodperhournextlevel") {
    return set_number<std::uint64_t>(k.value, "wood next lvl",
                                     [&](auto v) { s.fortress_or_new().wood_per_hour_next_lvl = v; });
  }
  TSF_END, TSF_KEY("stoneperhournextlevel") {
    return set_number<std::uint64_t>(k.value, "stone next lvl",
                                     [&](auto v) { s.fortress_or_new().stone_per_hour_next_lvl = v; });
  }
  TSF_END, TSF_KEY("storeitemsshakes") {
    TSF_TRY(numbers, into_list(k.value, "weapon store"));
    TSF_TRY(shop, parse_shop_items(*numbers, command::ShopType::Weapon));
    s.shops[0] = std::move(*shop);
    return ok();
  }
  TSF_END, TSF_KEY("storeitemsfidget") {
    TSF_TRY(numbers, into_list(k.value, "magic store"));
    TSF_TRY(shop, parse_shop_items(*numbers, command::ShopType::Magic));
    s.shops[1] = std::move(*shop);
    return ok();
  }
  TSF_END, TSF_KEY("itemlevelshop") {
    return set_number<std::uint32_t>(k.value, "shop lvl", [&](auto v) { s.shop_item_lvl = v; });
  }
  TSF_END, TSF_KEY("webshopid") {
    const auto at = k.value.find("$r");
    if (at == std::string_view::npos) return ok();
    if (auto id = parse_number<std::uint64_t>(trim_white_space(k.value.substr(at + 2)))) s.webshop_id = *id;
    return ok();
  }
  TSF_END, TSF_KEY("oktoberfest") {
    if (!k.value.empty()) state_log().warn("oktoberfest response is not empty: {}", k.value);
    return ok();
  }
  TSF_END, TSF_KEY("otherplayername") {
    pending.player_or_new().name = std::string(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("otherdescription") {
    pending.player_or_new().description = unescape_server_text(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("otherplayergroupname") {
    auto& p = pending.player_or_new();
    if (k.value.empty()) {
      p.guild.reset();
    } else {
      p.guild = std::string(k.value);
    }
    return ok();
  }
  TSF_END, TSF_KEY("otherplayersaveequipment") {
    TSF_TRY(numbers, into_list(k.value, "other player equipment"));
    TSF_TRY(equipment, parse_equipment(*numbers));
    pending.player_or_new().equipment = std::move(*equipment);
    return ok();
  }
  TSF_END, TSF_KEY("soldieradvice") {
    return set_number<std::uint16_t>(k.value, "soldier advice", [&](auto v) {
      if (v == 0) return;
      auto& p = pending.player_or_new();
      auto& f = p.fortress ? *p.fortress : p.fortress.emplace();
      f.soldier_advice = v;
    });
  }
  TSF_END, TSF_KEY("othergroupattack") {
    pending.guild_or_new().attacks = std::string(k.value);
    return ok();
  }
  TSF_END, TSF_KEY("othergroupdefense") {
    pending.guild_or_new().defends_against = std::string(k.value);
    return ok();
  }
  TSF_END,
};
for (const auto& row : rows)
  t.insert(row);
return t;
}
();
return table;
}

#undef TSF_KEY
#undef TSF_END

}  // namespace

const AnswerKey* AnswerView::find(std::string_view key) const {
  for (const auto& k : keys_) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

Read<FortressCost> read_fortress_cost(std::span<const std::int64_t> numbers) {
  constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();
  FortressCost cost;
  TSF_TRY(time, read_u64_or(numbers, 0, "fortress time", 0));
  cost.time = std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(*time, INT64_MAX)));
  TSF_TRY(silver, read_u64_or(numbers, 1, "silver cost", kAll));
  cost.silver = *silver;
  TSF_TRY(wood, read_u64_or(numbers, 2, "wood cost", kAll));
  cost.wood = *wood;
  TSF_TRY(stone, read_u64_or(numbers, 3, "stone cost", kAll));
  cost.stone = *stone;
  return cost;
}

std::int64_t server_time_diff_of(std::int64_t stamp, LocalDateTime received_at) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(received_at);
  const bool fraction = received_at != whole;
  std::int64_t d = 0;
  if (__builtin_sub_overflow(stamp, whole.time_since_epoch().count(), &d)) {
    return stamp > 0 ? INT64_MAX : INT64_MIN;
  }
  // The fraction lies between whole seconds: truncating toward zero drops it below, keeps it above.
  return fraction && d > 0 ? d - 1 : d;
}

Result GameState::update(const AnswerKey& key, Pending& pending, std::int64_t time_diff,
                         const AnswerView& answer) {
  const auto& table = top_level_keys();
  if (auto it = table.find(key.key); it != table.end())
    return it->second(*this, key, pending, time_diff, answer);
  return update_world(key, pending, time_diff, answer);
}

Result GameState::apply_response(const AnswerView& answer) {
  if (const auto* stamp_key = answer.find("timestamp")) {
    TSF_TRY(stamp, into_i64(stamp_key->value, "server time stamp"));
    // Past about ±30,000 years the calendar types cannot hold the date.
    constexpr std::int64_t kCalendarLimit = 30'000LL * 366 * 86'400;
    if (*stamp > kCalendarLimit || *stamp < -kCalendarLimit)
      return std::unexpected(GameError::parsing_error("server time stamp", fmt::format("{}", *stamp)));
    last_request_timestamp = *stamp;
    server_time_diff = server_time_diff_of(*stamp, answer.received_at());
  }

  last_fight.reset();
  mail.open_claimable.reset();

  Pending pending;
  std::vector<GameError> errors;
  const auto diff = server_time_diff;
  for (const auto& key : answer.keys()) {
    auto applied = update(key, pending, diff, answer);
    if (!applied) errors.push_back(std::move(applied).error());
  }

  if (pending.guild) {
    auto name = pending.guild->name;
    lookup.guilds.insert_or_assign(std::move(name), std::move(*pending.guild));
  }
  if (pending.player) lookup.insert_player(std::move(*pending.player));

  const auto level = character.level;
  if (level < 99) dungeons.portal.reset();
  if (pets && pets->rank == 0) pets.reset();
  if (guild && guild->name.empty()) guild.reset();
  if (fortress && level < 25) fortress.reset();
  if (fortress) {
    using B = command::FortressBuildingType;
    auto building = [&](B b) { return fortress->buildings[static_cast<std::size_t>(b)].level; };
    fortress->units[0].limit = static_cast<std::uint16_t>(building(B::Barracks) * 3u);
    fortress->units[1].limit = building(B::MagesTower);
    fortress->units[2].limit = static_cast<std::uint16_t>(building(B::ArcheryGuild) * 2u);
  }
  if (underworld && underworld->buildings[0].level == 0) underworld.reset();
  if (witch && level < 66) witch.reset();

  if (errors.empty()) return ok();
  if (errors.size() == 1) return std::unexpected(std::move(errors.front()));
  return std::unexpected(GameError::multiple_errors(std::move(errors)));
}

std::expected<GameState, GameError> GameState::create(const AnswerView& answer) {
  GameState state;
  TSF_TRY(applied, state.apply_response(answer));
  if (state.character.level == 0 || state.character.name.empty())
    return std::unexpected(GameError::parsing_error("response did not contain full player state", ""));
  return state;
}

}  // namespace tovik_sf_core::gamestate
