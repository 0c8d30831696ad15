// The game state dump: the whole state as one compact JSON object, every record written by its
// field table in declaration order, straight into the caller's buffer. The records the view does
// not show (the last fight, the idle game, unlocks, language, event status, black market and the
// last shop answer) have their tables here.

#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"

namespace tovik_sf_core::gamestate {

TSF_GS_DEFINE_NAME_OF(FighterType::Kind, TSF_FIGHTER_KINDS)
TSF_GS_DEFINE_NAME_OF(FightActionKind, TSF_FIGHT_ACTION_KINDS)
TSF_GS_DEFINE_NAME_OF(EventDungeonTheme, TSF_EVENT_DUNGEON_THEMES)
TSF_GS_DEFINE_NAME_OF(WorldBossKind, TSF_WORLD_BOSS_KINDS)
TSF_GS_DEFINE_NAME_OF(EventKind::Kind, TSF_EVENT_KINDS)
TSF_GS_DEFINE_NAME_OF(BlackMarketCurrency::Kind, TSF_BLACK_MARKET_CURRENCIES)
TSF_GS_DEFINE_NAME_OF(BlackMarketGoods::Kind, TSF_BLACK_MARKET_GOODS)

namespace {

using json::Writer;

// --- the last fight ----------------------------------------------------------------------------------

void dump_json_fighter_type(Writer& w, const FighterType& typ) {
  using K = FighterType::Kind;
  if (typ.kind != K::Monster && typ.kind != K::Companion) return w.string(name_of(typ.kind));
  w.begin_variant(name_of(typ.kind));
  if (typ.kind == K::Monster) {
    w.unsigned_number(typ.monster_id);
  } else {
    write_json(w, typ.companion);
  }
  w.end_object();
}

constexpr json::FieldTable<Fighter, 7> kDumpJsonFighterFields{std::array{
    TSF_JSON_FIELD_WITH(Fighter, "typ", typ, dump_json_fighter_type),
    TSF_JSON_FIELD(Fighter, "id", id),
    TSF_JSON_FIELD(Fighter, "name", name),
    TSF_JSON_FIELD(Fighter, "level", level),
    TSF_JSON_FIELD(Fighter, "life", life),
    TSF_JSON_FIELD_WITH(Fighter, "attributes", attributes, write_attributes_json),
    TSF_JSON_FIELD(Fighter, "class", class_),
}};

constexpr json::FieldTable<FightAction, 3> kDumpJsonActionFields{std::array{
    TSF_JSON_FIELD(FightAction, "acting_id", acting_id),
    TSF_JSON_FIELD(FightAction, "other_new_life", other_new_life),
    TSF_JSON_FIELD(FightAction, "action", action),
}};

constexpr json::FieldTable<SingleFight, 4> kDumpJsonSingleFightFields{std::array{
    TSF_JSON_FIELD(SingleFight, "winner_id", winner_id),
    json::Field<SingleFight>{"fighter_a",
                             [](Writer& w, const SingleFight& v) {
                               write_optional_record(w, v.fighter_a, kDumpJsonFighterFields);
                             }},
    json::Field<SingleFight>{"fighter_b",
                             [](Writer& w, const SingleFight& v) {
                               write_optional_record(w, v.fighter_b, kDumpJsonFighterFields);
                             }},
    json::Field<SingleFight>{
        "actions",
        [](Writer& w, const SingleFight& v) { write_records(w, v.actions, kDumpJsonActionFields); }},
}};

constexpr json::FieldTable<FortressLoot, 2> kDumpJsonLootFields{std::array{
    TSF_JSON_FIELD(FortressLoot, "wood", wood),
    TSF_JSON_FIELD(FortressLoot, "stone", stone),
}};

constexpr json::FieldTable<Fight, 15> kDumpJsonFightFields{std::array{
    TSF_JSON_FIELD(Fight, "group_attacker_name", group_attacker_name),
    TSF_JSON_FIELD(Fight, "group_attacker_id", group_attacker_id),
    TSF_JSON_FIELD(Fight, "group_defender_name", group_defender_name),
    TSF_JSON_FIELD(Fight, "group_defender_id", group_defender_id),
    json::Field<Fight>{
        "fights", [](Writer& w, const Fight& v) { write_records(w, v.fights, kDumpJsonSingleFightFields); }},
    TSF_JSON_FIELD(Fight, "has_player_won", has_player_won),
    TSF_JSON_FIELD(Fight, "has_result", has_result),
    TSF_JSON_FIELD(Fight, "silver_change", silver_change),
    TSF_JSON_FIELD(Fight, "xp_change", xp_change),
    TSF_JSON_FIELD(Fight, "mushroom_change", mushroom_change),
    TSF_JSON_FIELD(Fight, "honor_change", honor_change),
    TSF_JSON_FIELD(Fight, "rank_pre_fight", rank_pre_fight),
    TSF_JSON_FIELD(Fight, "rank_post_fight", rank_post_fight),
    TSF_JSON_FIELD(Fight, "item_won", item_won),
    json::Field<Fight>{
        "fortress_loot",
        [](Writer& w, const Fight& v) { write_optional_record(w, v.fortress_loot, kDumpJsonLootFields); }},
}};

// --- the idle game -----------------------------------------------------------------------------------

constexpr json::FieldTable<IdleMerchantOffer, 2> kDumpJsonMerchantFields{std::array{
    TSF_JSON_FIELD(IdleMerchantOffer, "item", item),
    TSF_JSON_FIELD(IdleMerchantOffer, "price", price),
}};

void dump_json_merchant(Writer& w, const std::array<std::optional<IdleMerchantOffer>, 3>& offers) {
  w.begin_array();
  for (const auto& offer : offers)
    write_optional_record(w, offer, kDumpJsonMerchantFields);
  w.end_array();
}

constexpr json::FieldTable<IdleBuilding, 9> kDumpJsonIdleBuildingFields{std::array{
    TSF_JSON_FIELD(IdleBuilding, "level", level),
    TSF_JSON_FIELD_WITH(IdleBuilding, "earning", earning, write_big_number_json),
    TSF_JSON_FIELD(IdleBuilding, "cycle_start", cycle_start),
    TSF_JSON_FIELD(IdleBuilding, "cycle_end", cycle_end),
    TSF_JSON_FIELD(IdleBuilding, "golden", golden),
    TSF_JSON_FIELD_WITH(IdleBuilding, "upgrade_cost", upgrade_cost, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleBuilding, "upgrade_cost_10x", upgrade_cost_10x, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleBuilding, "upgrade_cost_25x", upgrade_cost_25x, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleBuilding, "upgrade_cost_100x", upgrade_cost_100x, write_big_number_json),
}};

void dump_json_idle_buildings(Writer& w, const std::array<IdleBuilding, 10>& buildings) {
  static const auto names = command_names<command::IdleBuildingType, 10>();
  static const auto by_key = names_by_key(names);
  write_keyed(w, names, by_key, [&](Writer& out, std::size_t at) {
    json::write_record(out, kDumpJsonIdleBuildingFields, buildings[at]);
  });
}

constexpr json::FieldTable<IdleGame, 10> kDumpJsonIdleGameFields{std::array{
    TSF_JSON_FIELD_WITH(IdleGame, "current_money", current_money, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleGame, "current_runes", current_runes, write_big_number_json),
    TSF_JSON_FIELD(IdleGame, "resets", resets),
    TSF_JSON_FIELD_WITH(IdleGame, "sacrifice_runes", sacrifice_runes, write_big_number_json),
    TSF_JSON_FIELD(IdleGame, "merchant_new_goods", merchant_new_goods),
    TSF_JSON_FIELD(IdleGame, "merchant_offer_valid_until", merchant_offer_valid_until),
    TSF_JSON_FIELD_WITH(IdleGame, "merchant", merchant, dump_json_merchant),
    TSF_JSON_FIELD_WITH(IdleGame, "total_gained", total_gained, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleGame, "gained_this_session", gained_this_session, write_big_number_json),
    TSF_JSON_FIELD_WITH(IdleGame, "buildings", buildings, dump_json_idle_buildings),
}};

constexpr json::FieldTable<Unlockable, 2> kDumpJsonUnlockableFields{std::array{
    TSF_JSON_FIELD(Unlockable, "main_ident", main_ident),
    TSF_JSON_FIELD(Unlockable, "sub_ident", sub_ident),
}};

// --- event status, black market, shop answer ---------------------------------------------------------

void dump_json_event_kind(Writer& w, const EventKind& typ) {
  using K = EventKind::Kind;
  if (typ.kind != K::LegendaryDungeon && typ.kind != K::WorldBoss) return w.string(name_of(typ.kind));
  w.begin_variant(name_of(typ.kind));
  if (typ.kind == K::LegendaryDungeon) {
    write_json(w, typ.theme);
  } else {
    write_json(w, typ.boss);
  }
  w.end_object();
}

constexpr json::FieldTable<EventStatus, 4> kDumpJsonEventStatusFields{std::array{
    TSF_JSON_FIELD_WITH(EventStatus, "typ", typ, dump_json_event_kind),
    TSF_JSON_FIELD(EventStatus, "start", start),
    TSF_JSON_FIELD(EventStatus, "end", end),
    TSF_JSON_FIELD(EventStatus, "extra_end", extra_end),
}};

// A unit name, or {"Unknown": the game's text}.
template <typename V>
void dump_json_named_or_text(Writer& w, const V& value) {
  if (value.kind != decltype(value.kind)::Unknown) return w.string(name_of(value.kind));
  write_text_object_json(w, name_of(value.kind), value.unknown);
}

constexpr json::FieldTable<BlackMarketPrice, 2> kDumpJsonPriceFields{std::array{
    json::Field<BlackMarketPrice>{
        "currency", [](Writer& w, const BlackMarketPrice& v) { dump_json_named_or_text(w, v.currency); }},
    TSF_JSON_FIELD(BlackMarketPrice, "amount", amount),
}};

constexpr json::FieldTable<BlackMarketContent, 2> kDumpJsonContentFields{std::array{
    json::Field<BlackMarketContent>{
        "goods", [](Writer& w, const BlackMarketContent& v) { dump_json_named_or_text(w, v.goods); }},
    TSF_JSON_FIELD(BlackMarketContent, "amount", amount),
}};

constexpr json::FieldTable<BlackMarketCategory, 4> kDumpJsonCategoryFields{std::array{
    TSF_JSON_FIELD(BlackMarketCategory, "identifier", identifier),
    TSF_JSON_FIELD(BlackMarketCategory, "refresh_at", refresh_at),
    TSF_JSON_FIELD(BlackMarketCategory, "refresh_at_text", refresh_at_text),
    TSF_JSON_FIELD(BlackMarketCategory, "offers", offers),
}};

constexpr json::FieldTable<BlackMarketOffer, 8> kDumpJsonOfferFields{std::array{
    TSF_JSON_FIELD(BlackMarketOffer, "identifier", identifier),
    TSF_JSON_FIELD(BlackMarketOffer, "internal_identifier", internal_identifier),
    TSF_JSON_FIELD(BlackMarketOffer, "category", category),
    json::Field<BlackMarketOffer>{
        "cost", [](Writer& w, const BlackMarketOffer& v) { write_records(w, v.cost, kDumpJsonPriceFields); }},
    json::Field<BlackMarketOffer>{
        "content",
        [](Writer& w, const BlackMarketOffer& v) { write_records(w, v.content, kDumpJsonContentFields); }},
    TSF_JSON_FIELD(BlackMarketOffer, "bought", bought),
    TSF_JSON_FIELD(BlackMarketOffer, "limit", limit),
    TSF_JSON_FIELD(BlackMarketOffer, "active", active),
}};

constexpr json::FieldTable<BlackMarket, 3> kDumpJsonBlackMarketFields{std::array{
    json::Field<BlackMarket>{
        "categories",
        [](Writer& w, const BlackMarket& v) { write_records(w, v.categories, kDumpJsonCategoryFields); }},
    json::Field<BlackMarket>{
        "offers", [](Writer& w, const BlackMarket& v) { write_records(w, v.offers, kDumpJsonOfferFields); }},
    TSF_JSON_FIELD(BlackMarket, "read_at", read_at),
}};

constexpr json::FieldTable<ShopAnswer, 4> kDumpJsonShopAnswerFields{std::array{
    TSF_JSON_FIELD(ShopAnswer, "success", success),
    TSF_JSON_FIELD(ShopAnswer, "completed", completed),
    TSF_JSON_FIELD(ShopAnswer, "order_id", order_id),
    TSF_JSON_FIELD(ShopAnswer, "reason", reason),
}};

// --- the root ----------------------------------------------------------------------------------------

constexpr json::FieldTable<GameState, 31> kDumpJsonRootFields{std::array{
    TSF_JSON_FIELD(GameState, "character", character),
    TSF_JSON_FIELD(GameState, "tavern", tavern),
    TSF_JSON_FIELD(GameState, "arena", arena),
    json::Field<GameState>{
        "last_fight",
        [](Writer& w, const GameState& v) { write_optional_record(w, v.last_fight, kDumpJsonFightFields); }},
    TSF_JSON_FIELD_WITH(GameState, "shops", shops, write_shops_json),
    TSF_JSON_FIELD(GameState, "shop_item_lvl", shop_item_lvl),
    TSF_JSON_FIELD(GameState, "guild", guild),
    TSF_JSON_FIELD(GameState, "specials", specials),
    TSF_JSON_FIELD(GameState, "dungeons", dungeons),
    TSF_JSON_FIELD(GameState, "underworld", underworld),
    TSF_JSON_FIELD(GameState, "fortress", fortress),
    TSF_JSON_FIELD(GameState, "pets", pets),
    TSF_JSON_FIELD(GameState, "hellevator", hellevator),
    TSF_JSON_FIELD(GameState, "legendary_dungeon", legendary_dungeon),
    TSF_JSON_FIELD(GameState, "blacksmith", blacksmith),
    TSF_JSON_FIELD(GameState, "witch", witch),
    TSF_JSON_FIELD(GameState, "achievements", achievements),
    json::Field<GameState>{"idle_game",
                           [](Writer& w, const GameState& v) {
                             write_optional_record(w, v.idle_game, kDumpJsonIdleGameFields);
                           }},
    json::Field<GameState>{"pending_unlocks",
                           [](Writer& w, const GameState& v) {
                             write_records(w, v.pending_unlocks, kDumpJsonUnlockableFields);
                           }},
    TSF_JSON_FIELD(GameState, "hall_of_fames", hall_of_fames),
    TSF_JSON_FIELD(GameState, "lookup", lookup),
    TSF_JSON_FIELD(GameState, "mail", mail),
    TSF_JSON_FIELD(GameState, "language", language),
    json::Field<GameState>{"event_status",
                           [](Writer& w, const GameState& v) {
                             write_optional_record(w, v.event_status, kDumpJsonEventStatusFields);
                           }},
    TSF_JSON_FIELD(GameState, "world_boss", world_boss),
    TSF_JSON_FIELD(GameState, "payment_id", payment_id),
    TSF_JSON_FIELD(GameState, "webshop_id", webshop_id),
    json::Field<GameState>{"black_market",
                           [](Writer& w, const GameState& v) {
                             write_optional_record(w, v.black_market, kDumpJsonBlackMarketFields);
                           }},
    json::Field<GameState>{
        "last_shop_answer",
        [](Writer& w,
           const GameState& v) { write_optional_record(w, v.last_shop_answer, kDumpJsonShopAnswerFields); }},
    TSF_JSON_FIELD(GameState, "last_request_timestamp", last_request_timestamp),
    TSF_JSON_FIELD(GameState, "server_time_diff", server_time_diff),
}};

}  // namespace

void write_big_number_json(Writer& w, const BigInt& number) {
  // Amounts up to 2048 bits are written from the stack; only a larger one asks the heap.
  std::array<std::uint32_t, 64> small;
  std::vector<std::uint32_t> large;
  std::span<std::uint32_t> words(small);
  const auto count = number.magnitude_words(words);
  if (count > small.size()) {
    large.resize(count);
    words = large;
    number.magnitude_words(words);
  }
  w.begin_array();
  w.signed_number(number.sign());
  w.begin_array();
  for (const auto word : words.first(count))
    w.unsigned_number(word);
  w.end_array();
  w.end_array();
}

void write_text_object_json(Writer& w, std::string_view key, std::string_view text) {
  w.begin_variant(key);
  w.string(text);
  w.end_object();
}

void write_number_entry_json(Writer& w, std::string_view key, std::uint32_t number) {
  w.key(key);
  write_field_json(w, number);
}

void GameState::write_json(std::string& out) const {
  write_json(out, local_time_zone());
}

void GameState::write_json(std::string& out, const date::time_zone* zone) const {
  Writer w(out, zone, Writer::KeyOrder::Declaration);
  json::write_record(w, kDumpJsonRootFields, *this);
}

}  // namespace tovik_sf_core::gamestate
