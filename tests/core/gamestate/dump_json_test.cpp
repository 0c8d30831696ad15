// The game state dump: 31 root keys in order, every record's keys in declaration order, the value
// forms the view does not use (big numbers, tagged values of the dump's own records), times in the
// pinned zone, and golden texts of an empty and a full state.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/gamestate/view_json.hpp"
#include "core/json/value.hpp"
#include "tests/core/gamestate/full_login_state.hpp"
#include "tests/support/golden.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

std::string dump_json_text(const GameState& state, const char* zone = "UTC") {
  std::string out;
  state.write_json(out, date::locate_zone(zone));
  return out;
}

std::string dump_json_keys(const json::Value& object) {
  std::string keys;
  for (const auto& [key, value] : *object.as_object())
    keys += key + " ";
  return keys;
}

void dump_json_expect_golden(std::string_view name, const std::string& text) {
  tovik_sf_test::expect_golden("dumps/" + std::string(name) + ".json", text);
}

constexpr std::string_view kDumpJsonRootKeys =
    "character tavern arena last_fight shops shop_item_lvl guild specials dungeons underworld fortress pets "
    "hellevator legendary_dungeon blacksmith witch achievements idle_game pending_unlocks hall_of_fames "
    "lookup "
    "mail language event_status world_boss payment_id webshop_id black_market last_shop_answer "
    "last_request_timestamp server_time_diff ";

TEST(GameStateDump, EmptyAndFullStatesKeepTheRootKeys) {
  const struct {
    const char* name;
    GameState state;
  } cases[] = {{"empty", GameState{}}, {"full_login", tovik_sf_test::full_login_state()}};
  for (const auto& c : cases) {
    const auto text = dump_json_text(c.state, "Europe/Berlin");
    const auto parsed = json::parse(text);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(dump_json_keys(*parsed), kDumpJsonRootKeys) << c.name;
    dump_json_expect_golden(c.name, text);
  }
  const auto empty = dump_json_text(GameState{});
  for (const char* absent :
       {R"("last_fight":null)", R"("guild":null)", R"("idle_game":null)", R"("language":null)",
        R"("event_status":null)", R"("black_market":null)", R"("last_shop_answer":null)",
        R"("achievements":[],"idle_game":null,"pending_unlocks":[])",
        R"("shops":{"Weapon":{"typ":"Weapon",)"})
    EXPECT_NE(empty.find(absent), std::string::npos) << absent;
  EXPECT_TRUE(empty.ends_with(R"("last_request_timestamp":0,"server_time_diff":0})"));
  EXPECT_LT(empty.find(R"("Weapon":{)"), empty.find(R"("Magic":{)"));
}

TEST(GameStateDump, RecordKeysInDeclarationOrder) {
  GameState state;
  state.character.name = "a";
  Fight fight;
  fight.fights.push_back(SingleFight{1, Fighter{}, std::nullopt, {FightAction{}}});
  state.last_fight = fight;
  state.idle_game = IdleGame{};
  state.event_status = EventStatus{};
  BlackMarket market;
  market.categories.push_back({});
  market.offers.push_back({});
  state.black_market = market;
  state.last_shop_answer = ShopAnswer{};
  const auto parsed = json::parse(dump_json_text(state));
  ASSERT_TRUE(parsed);
  const auto& root = *parsed;
  const struct {
    const json::Value* record;
    std::string_view keys;
  } cases[] = {
      {root.find("character"),
       "player_id name level silver mushrooms class race portrait description experience next_level_xp honor "
       "rank "
       "inventory equipment mannequin active_potions armor min_damage max_damage attribute_basis "
       "attribute_additions attribute_times_bought mount mount_end mount_dragon_refund mirror scrapbook "
       "relations "},
      {root.find("last_fight"),
       "group_attacker_name group_attacker_id group_defender_name group_defender_id fights has_player_won "
       "has_result silver_change xp_change mushroom_change honor_change rank_pre_fight rank_post_fight "
       "item_won "
       "fortress_loot "},
      {&(*root.find("last_fight")->find("fights")->as_array())[0], "winner_id fighter_a fighter_b actions "},
      {root.find("last_fight")->find("fights")->as_array()->at(0).find("fighter_a"),
       "typ id name level life attributes class "},
      {root.find("idle_game"),
       "current_money current_runes resets sacrifice_runes merchant_new_goods merchant_offer_valid_until "
       "merchant "
       "total_gained gained_this_session buildings "},
      {root.find("idle_game")->find("buildings"),
       "Seat PopcornStand ParkingLot Trap Drinks DeadlyTrap VIPSeat Snacks StrayingMonsters Toilet "},
      {root.find("idle_game")->find("buildings")->find("Seat"),
       "level earning cycle_start cycle_end golden upgrade_cost upgrade_cost_10x upgrade_cost_25x "
       "upgrade_cost_100x "},
      {root.find("event_status"), "typ start end extra_end "},
      {root.find("black_market"), "categories offers read_at "},
      {&root.find("black_market")->find("categories")->as_array()->at(0),
       "identifier refresh_at refresh_at_text offers "},
      {&root.find("black_market")->find("offers")->as_array()->at(0),
       "identifier internal_identifier category cost content bought limit active "},
      {root.find("last_shop_answer"), "success completed order_id reason "},
      {root.find("character")->find("attribute_basis"), "Strength Dexterity Intelligence Constitution Luck "},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.record, nullptr) << c.keys;
    EXPECT_EQ(dump_json_keys(*c.record), c.keys);
  }
}

BigInt dump_json_big(std::string_view text) {
  return *BigInt::from_text(text);
}

TEST(GameStateDump, ValueForms) {
  const auto big = [](std::string_view text) {
    std::string out;
    json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
    write_big_number_json(w, dump_json_big(text));
    return out;
  };
  EXPECT_EQ(big("0"), "[0,[]]");
  EXPECT_EQ(big("5"), "[1,[5]]");
  EXPECT_EQ(big("-7"), "[-1,[7]]");
  EXPECT_EQ(big("4294967296"), "[1,[0,1]]");
  EXPECT_EQ(big("18446744073709551616"), "[1,[0,0,1]]");
  EXPECT_EQ(big("-18446744073709551617"), "[-1,[1,0,1]]");

  FighterType monster{FighterType::Kind::Monster, 12, {}};
  FighterType companion{FighterType::Kind::Companion, 0, command::Companion::Mage};
  Fighter fighter;
  GameState state;
  Fight fight;
  fighter.typ = monster;
  SingleFight single{3, fighter, fighter, {}};
  single.fighter_b->typ = companion;
  fight.fights = {single};
  state.last_fight = fight;
  EventStatus status;
  status.typ = EventKind{EventKind::Kind::LegendaryDungeon, EventDungeonTheme::WinterSpectacle, {}};
  state.event_status = status;
  state.legendary_dungeon.theme = LegendaryDungeonTheme::MassiveWinterSpectacle;
  BlackMarketOffer offer;
  offer.cost = {{BlackMarketCurrency{BlackMarketCurrency::Kind::Unknown, "Gold\"x"}, 3}};
  offer.content = {{BlackMarketGoods{BlackMarketGoods::Kind::DeedShelf, {}}, 1}};
  state.black_market = BlackMarket{{}, {offer}, std::nullopt};
  state.character.name = "q\"\n\x01";
  state.tavern.current_action = CurrentAction{CurrentAction::Kind::Unknown, 0, 0, std::nullopt};
  state.tavern.gamble_result = GambleResult{GambleResult::Kind::SilverChange, -500};
  WorldBoss boss;
  boss.catapult = Catapult{};
  boss.catapult->upgrades[1] = CatapultUpgrade{UpgradeType::Motor, 1, std::nullopt, 2};
  state.world_boss = boss;
  Guild guild;
  for (const auto joined : {std::optional<BattlesJoined>{}, std::optional{BattlesJoined::Defense},
                            std::optional{BattlesJoined::Attack}, std::optional{BattlesJoined::Both}}) {
    GuildMember member;
    member.battles_joined = joined;
    guild.members.push_back(member);
  }
  guild.chat = {{"u", "m", 9h + 5min}};
  state.guild = guild;
  state.idle_game = IdleGame{};
  state.idle_game->buildings[9].earning = dump_json_big("4294967296");
  state.language = command::Language::German;
  const auto text = dump_json_text(state);
  for (const char* fragment : {
           R"("typ":{"Monster":12})",
           R"("item_won":null,"fortress_loot":null})",
           R"("typ":{"Companion":"Mage"})",
           R"("typ":{"LegendaryDungeon":"WinterSpectacle"})",
           R"("theme":"MassiveWinterSpectacle")",
           R"("currency":{"Unknown":"Gold\"x"},"amount":3)",
           R"("goods":"DeedShelf")",
           R"("name":"q\"\n\u0001")",
           R"("current_action":{"Unknown":null})",
           R"("gamble_result":{"SilverChange":-500})",
           R"("upgrades":[null,{"typ":"Motor","amount":1,"restriction":null,"effect_val":2},null,null])",
           R"({"name":"","battles_joined":null,)",
           R"("battles_joined":"Defense")",
           R"("battles_joined":"Attack")",
           R"("battles_joined":"Both")",
           R"({"user":"u","time":"09:05:00","message":"m"})",
           R"("Toilet":{"level":0,"earning":[1,[0,1]],)",
           R"("language":"German")",
       })
    EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
  EXPECT_TRUE(json::parse(text).has_value());
}

TEST(GameStateDump, TimesInThePinnedZone) {
  GameState state;
  const LocalTime noon{std::chrono::sys_days(std::chrono::year(2025) / 1 / 15).time_since_epoch() + 12h};
  state.arena.next_free_fight = noon;
  BlackMarket market;
  market.read_at = LocalDateTime{noon.time_since_epoch()} + 250ms;
  market.categories = {BlackMarketCategory{"c", LocalDateTime{noon.time_since_epoch()} + 1us, {}, {}},
                       BlackMarketCategory{"d", LocalDateTime{noon.time_since_epoch()} + 1ns, {}, {}}};
  state.black_market = market;
  const auto utc = dump_json_text(state, "UTC");
  EXPECT_NE(utc.find(R"("next_free_fight":"2025-01-15T12:00:00Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("read_at":"2025-01-15T12:00:00.250Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("refresh_at":"2025-01-15T12:00:00.000001Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("refresh_at":"2025-01-15T12:00:00.000000001Z")"), std::string::npos);
  const auto st_johns = dump_json_text(state, "America/St_Johns");
  EXPECT_NE(st_johns.find(R"("next_free_fight":"2025-01-15T12:00:00-03:30")"), std::string::npos);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
