// The game state dump: 31 root keys in order, every record's keys in declaration order (read back
// with the pull reader against key lists written out by hand, not taken from the field tables), the
// value forms the view does not use (big numbers, tagged values of the dump's own records), times in
// the pinned zone, and golden texts of an empty and a full state.

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command/json_form.hpp"
#include "core/gamestate/json_values.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/json/dom.hpp"
#include "core/json/reader.hpp"
#include "tests/support/full_login_state.hpp"
#include "tests/support/golden.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

// The dump as the engine writes it, with the local zone pinned: UTC where a time must end in "Z",
// else a zone whose offset is negative and has minutes.
std::string dump_json_text(const GameState& state, const char* zone = "America/St_Johns") {
  // The zone is a setting outside the state, and write_json takes no zone, so it has to be set
  // before the write and cleared after it. A caller that pinned a zone of its own finds it cleared
  // on return.
  set_local_time_zone_for_testing(date::locate_zone(zone));
  std::string out;
  state.write_json(out);
  set_local_time_zone_for_testing(nullptr);
  return out;
}

// The dump read back with its members in text order.
using DumpTree = nlohmann::ordered_json;

// Key order is what the tests look at, and nlohmann's default json type sorts the members of an
// object by name, which would hide a wrong order. The ordered type keeps them as read.
json::Result<DumpTree> dump_json_tree(std::string_view text) {
  return json::parse_tree<DumpTree>(text);
}

// A member, or an array's element, of a node that may be missing.
const DumpTree* dump_json_at(const DumpTree* node, std::string_view key) {
  // A null node is passed on as null, so calls can be nested along a path such as last_fight,
  // fights, 0, fighter_a without a check at each step. The test that uses the result asserts on it
  // once.
  return node ? json::member(*node, key) : nullptr;
}
// The type and range are checked first because operator[] of a const nlohmann array does no bounds
// check. A literal 0 as second argument picks this overload: its conversion to size_t is a
// standard one and ranks before the conversion to string_view.
const DumpTree* dump_json_at(const DumpTree* node, std::size_t index) {
  return node && node->is_array() && index < node->size() ? &(*node)[index] : nullptr;
}

// Takes the direct members only, not those of nested objects. A space follows each key, the last
// one too, so the expected lists end in a space, and an object without members gives an empty
// string.
std::string dump_json_keys(const DumpTree& object) {
  std::string keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys += it.key() + " ";
  return keys;
}

// The name becomes a path below the golden texts, so empty is compared with dumps/empty.json.
// Times carry the offset of the pinned zone, so another default zone in dump_json_text can change
// the text.
void dump_json_expect_golden(std::string_view name, const std::string& text) {
  tovik_sf_test::expect_golden("dumps/" + std::string(name) + ".json", text);
}

// The keys are compared as one string, so a key that is added, missing, renamed or moved fails the
// test. Adjacent literals are joined by the compiler, which is why each piece ends in a space.
constexpr std::string_view kDumpJsonRootKeys =
    "character tavern arena last_fight shops shop_item_lvl guild specials dungeons underworld fortress pets "
    "hellevator legendary_dungeon blacksmith witch achievements idle_game pending_unlocks hall_of_fames "
    "lookup "
    "mail language event_status world_boss payment_id webshop_id black_market last_shop_answer "
    "last_request_timestamp server_time_diff ";

// The same key list is expected for a state without content and for one after a full login, so a
// reader of the dump can rely on each root key being there.
TEST(GameStateDump, EmptyAndFullStatesKeepTheRootKeys) {
  const struct {
    const char* name;
    GameState state;
  } cases[] = {{"empty", GameState{}}, {"full_login", tovik_sf_test::full_login_state()}};
  for (const auto& c : cases) {
    const auto text = dump_json_text(c.state);
    ASSERT_TRUE(json::validate(text).has_value()) << c.name;
    const auto parsed = dump_json_tree(text);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(dump_json_keys(*parsed), kDumpJsonRootKeys) << c.name;
    dump_json_expect_golden(c.name, text);
  }
  // An empty state shows how absence is written: optional records as null, lists as []. The shops
  // are there even in a default state, each under the name of its type.
  const auto empty = dump_json_text(GameState{});
  for (const char* absent :
       {R"("last_fight":null)", R"("guild":null)", R"("idle_game":null)", R"("language":null)",
        R"("event_status":null)", R"("black_market":null)", R"("last_shop_answer":null)",
        R"("achievements":[],"idle_game":null,"pending_unlocks":[])",
        R"("shops":{"Weapon":{"typ":"Weapon",)"})
    EXPECT_NE(empty.find(absent), std::string::npos) << absent;
  EXPECT_TRUE(empty.ends_with(R"("last_request_timestamp":0,"server_time_diff":0})"));
  // The shops do not come in alphabetical order, which would put Magic first.
  EXPECT_LT(empty.find(R"("Weapon":{)"), empty.find(R"("Magic":{)"));
}

TEST(GameStateDump, RecordKeysInDeclarationOrder) {
  // The nested records exist in the text only when their optional is set or their list has an
  // element, so default ones are put in to have keys to compare.
  GameState state;
  state.character.name = "a";
  Fight fight;
  // This fight has no second fighter, and its key fighter_b must still be written.
  fight.fights.push_back(SingleFight{1, Fighter{}, std::nullopt, {FightAction{}}});
  state.last_fight = fight;
  state.idle_game = IdleGame{};
  state.event_status = EventStatus{};
  BlackMarket market;
  market.categories.push_back({});
  market.offers.push_back({});
  state.black_market = market;
  state.last_shop_answer = ShopAnswer{};
  const auto parsed = dump_json_tree(dump_json_text(state));
  ASSERT_TRUE(parsed);
  // The pointers in the table below point into this tree, so it has to live until the loop is
  // done.
  const auto& root = *parsed;
  const struct {
    const DumpTree* record;
    std::string_view keys;
  } cases[] = {
      {dump_json_at(&root, "character"),
       "player_id name level silver mushrooms class race portrait description experience next_level_xp honor "
       "rank "
       "inventory equipment mannequin active_potions armor min_damage max_damage attribute_basis "
       "attribute_additions attribute_times_bought mount mount_end mount_dragon_refund mirror scrapbook "
       "relations "},
      {dump_json_at(&root, "last_fight"),
       "group_attacker_name group_attacker_id group_defender_name group_defender_id fights has_player_won "
       "has_result silver_change xp_change mushroom_change honor_change rank_pre_fight rank_post_fight "
       "item_won "
       "fortress_loot "},
      {dump_json_at(dump_json_at(dump_json_at(&root, "last_fight"), "fights"), 0),
       "winner_id fighter_a fighter_b actions "},
      {dump_json_at(dump_json_at(dump_json_at(dump_json_at(&root, "last_fight"), "fights"), 0), "fighter_a"),
       "typ id name level life attributes class "},
      {dump_json_at(&root, "idle_game"),
       "current_money current_runes resets sacrifice_runes merchant_new_goods merchant_offer_valid_until "
       "merchant "
       "total_gained gained_this_session buildings "},
      {dump_json_at(dump_json_at(&root, "idle_game"), "buildings"),
       "Seat PopcornStand ParkingLot Trap Drinks DeadlyTrap VIPSeat Snacks StrayingMonsters Toilet "},
      {dump_json_at(dump_json_at(dump_json_at(&root, "idle_game"), "buildings"), "Seat"),
       "level earning cycle_start cycle_end golden upgrade_cost upgrade_cost_10x upgrade_cost_25x "
       "upgrade_cost_100x "},
      {dump_json_at(&root, "event_status"), "typ start end extra_end "},
      {dump_json_at(&root, "black_market"), "categories offers read_at "},
      {dump_json_at(dump_json_at(dump_json_at(&root, "black_market"), "categories"), 0),
       "identifier refresh_at refresh_at_text offers "},
      {dump_json_at(dump_json_at(dump_json_at(&root, "black_market"), "offers"), 0),
       "identifier internal_identifier category cost content bought limit active "},
      {dump_json_at(&root, "last_shop_answer"), "success completed order_id reason "},
      {dump_json_at(dump_json_at(&root, "character"), "attribute_basis"),
       "Strength Dexterity Intelligence Constitution Luck "},
  };
  for (const auto& c : cases) {
    // A step missing from the path arrives here as null and stops the test before the pointer is
    // used; the expected keys in the message tell which record it was.
    ASSERT_NE(c.record, nullptr) << c.keys;
    EXPECT_EQ(dump_json_keys(*c.record), c.keys);
  }
}

// The result is dereferenced without a check, so the text has to be a decimal number, with a minus
// sign in front if it is negative.
BigInt dump_json_big(std::string_view text) {
  return *BigInt::from_text(text);
}

TEST(GameStateDump, ValueForms) {
  // The expected form is a sign of -1, 0 or 1 and the magnitude in words of 32 bits, lowest word
  // first. So 4294967296, which is 2^32, gives the words 0, 1, and 18446744073709551617, which is
  // 2^64 + 1, gives 1, 0, 1. Zero has sign 0 and no words.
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
  // 2^2047 and 2^2048: the last that fits the writer's stack words and the first that does not.
  const auto power_of_two = [](std::size_t exponent) {
    // Doubles a decimal text exponent times, because these numbers have more than 600 digits and
    // fit no built-in type.
    std::string digits = "1";  // least significant digit first
    for (std::size_t k = 0; k < exponent; ++k) {
      // Digits are doubled from the lowest up. For 512, stored as 215: 2 gives 4, 1 gives 2, 5
      // gives 10, so 0 stays and 1 is carried; the store is then 4201, read backwards 1024.
      int carry = 0;
      for (auto& d : digits) {
        const int twice = (d - '0') * 2 + carry;
        d = static_cast<char>('0' + twice % 10);
        carry = twice / 10;
      }
      // The largest step is 9 * 2 + 1 = 19, so a carry is at most 1 and a single digit 1 is
      // enough.
      if (carry != 0) digits.push_back('1');
    }
    return std::string(digits.rbegin(), digits.rend());
  };
  // 2047 is 63 * 32 + 31, which gives 63 zero words and a top word of 2^31 = 2147483648, 64 words
  // in all. 2048 is 64 * 32, which gives 64 zero words and a top word of 1, 65 in all.
  for (const std::size_t zero_words : {63u, 64u}) {
    std::string want = "[1,[";
    for (std::size_t k = 0; k < zero_words; ++k)
      want += "0,";
    want += zero_words == 63 ? "2147483648]]" : "1]]";
    EXPECT_EQ(big(power_of_two(zero_words == 63 ? 2047 : 2048)), want);
  }

  // The values from here on show the two ways a tagged value is written: a variant with a payload
  // becomes an object with the variant as its one key, as in Monster with 12, and one without
  // becomes a plain string, as in DeedShelf.
  FighterType monster{FighterType::Kind::Monster, 12, {}};
  FighterType companion{FighterType::Kind::Companion, 0, command::Companion::Mage};
  Fighter fighter;
  GameState state;
  Fight fight;
  fighter.typ = monster;
  // Both fighters are copies made while the type is still Monster. Changing fighter_b afterwards
  // leaves fighter_a alone, so one fight shows both types.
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
  // The variant is kept even though its payload is absent, so the result is an object holding null
  // and not a bare null.
  state.tavern.current_action = CurrentAction{CurrentAction::Kind::Unknown, 0, 0, std::nullopt};
  state.tavern.gamble_result = GambleResult{GambleResult::Kind::SilverChange, -500};
  WorldBoss boss;
  boss.catapult = Catapult{};
  // Slot 1 alone is filled. The array keeps its four places and writes null for the empty ones, so
  // the position of an upgrade stays readable.
  boss.catapult->upgrades[1] = CatapultUpgrade{UpgradeType::Motor, 1, std::nullopt, 2};
  state.world_boss = boss;
  Guild guild;
  // The braced list needs one element type, so the empty value is spelled as an optional of
  // BattlesJoined instead of nullopt. Each member then holds one of the four states, and the empty
  // one is written as null.
  for (const auto joined : {std::optional<BattlesJoined>{}, std::optional{BattlesJoined::Defense},
                            std::optional{BattlesJoined::Attack}, std::optional{BattlesJoined::Both}}) {
    GuildMember member;
    member.battles_joined = joined;
    guild.members.push_back(member);
  }
  // The initialiser gives user, message, time, while the dump writes user, time, message. A time
  // of 9 h 5 min is written as 09:05:00, with no date and no zone.
  guild.chat = {{"u", "m", 9h + 5min}};
  state.guild = guild;
  state.idle_game = IdleGame{};
  // Index 9 is Toilet, the last of the ten buildings, so the expected fragment also ties the array
  // index to the right key. The earning is 2^32 and needs two words.
  state.idle_game->buildings[9].earning = dump_json_big("4294967296");
  state.language = command::Language::German;
  const auto text = dump_json_text(state);
  // Fragments are looked for anywhere in the text, so most carry a key along with the value to be
  // found at the record meant. One that ends in the closing brace also fixes the last key of its
  // record, as with fortress_loot.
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
  EXPECT_TRUE(dump_json_tree(text).has_value());
}

// The game's numbers as the readers map them, and the value forms of the lower records.
TEST(GameStateDump, ValueFormsOfTheGamesNumbers) {
  auto state = tovik_sf_test::full_login_state();
  // emplace puts a fresh default record in place of whatever the login state had, so the fields
  // not set here have their default values, as the null slots in the expected fragments show.
  auto& run = state.legendary_dungeon.active.emplace();
  // The mapping functions return an optional, and value_or turns a number without a value into
  // Unknown. The numbers 6 and 999 must both be written as Unknown.
  run.doors[0].typ = door_type_from(6).value_or(DoorType::Unknown);
  run.doors[1].typ = door_type_from(999).value_or(DoorType::Unknown);
  // Number 103 maps to Panderous. The 1, 2 and 3 are remaining uses, max uses and strength, and
  // the slots before and after stay null.
  run.blessings[1] = DungeonEffect{effect_type_from(103).value_or(DungeonEffectType::Unknown), 1, 2, 3};
  auto& expedition = state.tavern.expeditions.active.emplace();
  expedition.target_thing = expedition_thing_from(0).value_or(ExpeditionThing::Unknown);
  // The list holds the optional results as they are: 1002 and 22 become DragonBounty and Dragon,
  // and an empty slot is null. The target above is a plain value, so number 0 is written there as
  // Unknown and not as null.
  expedition.items = {expedition_thing_from(1002), expedition_thing_from(22), std::nullopt, std::nullopt};
  auto& hellevator = state.hellevator.active.emplace();
  // Treat numbers need no value_or: treat_type_of gives a value for 4, written as ChillIceCream,
  // and also for 230, written as Unknown.
  hellevator.shop_items[0].typ = treat_type_of(4);
  hellevator.current_treat = HellevatorShopItem{};
  hellevator.current_treat->typ = treat_type_of(230);
  state.tavern.current_action = CurrentAction{CurrentAction::Kind::CityGuard, 2, 0, std::nullopt};
  Item egg;
  // The type of a pet item is nested: PetItem holds a typ, and the variant Egg in it holds the
  // habitat Fire, so three objects stand inside each other.
  egg.typ = ItemType::of(ItemType::Kind::PetItem);
  egg.typ.pet_item = PetItemType{PetItemType::Kind::Egg, HabitatType::Fire};
  Item odd;
  odd.typ = ItemType::of(ItemType::Kind::Unknown);
  // An item of kind Unknown carries its number along, so 99 stays readable in the dump.
  odd.typ.unknown = 99;
  // The gap in the middle is an empty slot. It is written as null, so the items behind it keep
  // their places.
  state.character.backpack = {egg, std::nullopt, odd};
  auto& witch = state.witch.emplace();
  // Index 1 is MariosBeard. Enchantments that were not set keep their key and are written as null,
  // as its two neighbours show.
  witch.enchantments[1] = 3;
  const auto text = dump_json_text(state);
  ASSERT_TRUE(json::validate(text).has_value());
  for (const char* fragment : {
           R"("doors":[{"typ":"Unknown","trap":null},{"typ":"Unknown","trap":null}])",
           R"("blessings":[null,{"typ":"Panderous","remaining_uses":1,"max_uses":2,"strength":3},null])",
           R"("items":["DragonBounty","Dragon",null,null],"target_thing":"Unknown",)",
           R"("shop_items":[{"is_special":false,"typ":"ChillIceCream",)",
           R"("current_treat":{"is_special":false,"typ":"Unknown",)",
           R"("current_action":{"CityGuard":{"hours":2,"busy_until":null}})",
           R"("backpack":[{"typ":{"PetItem":{"typ":{"Egg":"Fire"}}},)",
           R"(null,{"typ":{"Unknown":99},)",
           R"("enchantments":{"SwordOfVengeance":null,"MariosBeard":3,"ManyFeetBoots":null,)",
       })
    EXPECT_NE(text.find(fragment), std::string::npos) << fragment;

  // A duration is split into whole seconds and the rest in nanoseconds: 90500 ms is 90 s and
  // 500000000 ns. Both keys are written for zero as well.
  const auto duration = [](std::chrono::nanoseconds d) {
    std::string out;
    json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
    write_duration_json(w, d);
    return out;
  };
  EXPECT_EQ(duration(std::chrono::milliseconds(90'500)), R"({"secs":90,"nanos":500000000})");
  EXPECT_EQ(duration(std::chrono::nanoseconds(0)), R"({"secs":0,"nanos":0})");
}

// The dungeon maps have one key per dungeon, Tower and Twister at the same place of their lists.
TEST(GameStateDump, DungeonMapsHaveEveryDungeon) {
  const auto parsed = dump_json_tree(dump_json_text(GameState{}));
  ASSERT_TRUE(parsed);
  const struct {
    const char* list;
    std::size_t count;
    const char* fifteenth;
  } cases[] = {{"light", 36, "Tower"}, {"shadow", 35, "Twister"}};
  for (const auto& c : cases) {
    const auto* dungeons = dump_json_at(dump_json_at(&*parsed, "dungeons"), c.list);
    ASSERT_TRUE(dungeons && dungeons->is_object()) << c.list;
    EXPECT_EQ(dungeons->size(), c.count) << c.list;
    // Member order in this tree is text order, so stepping 14 places from the first key reaches
    // the fifteenth dungeon of the list.
    EXPECT_EQ(std::next(dungeons->begin(), 14).key(), c.fifteenth) << c.list;
  }
}

// Every variant of the enumerations that commands carry, written as the dump writes it, reads back
// through the command reader as the same value.
template <typename E>
void dump_json_expect_read_back() {
  // Goes by the variant table of the enumeration, so a variant added there is covered without a
  // change here.
  for (const auto& variant : command::enum_info<E>().variants) {
    const auto value = static_cast<E>(variant.number);
    std::string out;
    json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
    write_json(w, value);
    json::Reader reader(out);
    const auto back = command::read_enum_json<E>(reader);
    // A failed ASSERT leaves this function only, so the calls for the other enumerations still
    // run. The message carries the type name, since the same line serves all of them.
    ASSERT_TRUE(back.has_value()) << command::enum_info<E>().type_name << " " << out;
    EXPECT_EQ(*back, value) << command::enum_info<E>().type_name << " " << out;
  }
}

TEST(GameStateDump, SharedEnumerationNamesReadBackAsCommands) {
// The included list uses these macros once per enumeration, and their bodies here turn each
// opening entry into a call for that type. The names are undefined right after, so that a later
// include of the list can give them other bodies.
#define TSF_ENUM_BEGIN(Name, Underlying) dump_json_expect_read_back<command::Name>();
#define TSF_CODE_ENUM_BEGIN(Name) dump_json_expect_read_back<command::Name>();
#include "core/command/arguments.def"
#undef TSF_ENUM_BEGIN
#undef TSF_CODE_ENUM_BEGIN
#undef TSF_ENUM_VALUE
#undef TSF_ENUM_END
#undef TSF_CODE_ENUM_VALUE
#undef TSF_CODE_ENUM_END
  // A treat code outside the game's thirteen is kept, and comes back as Unknown.
  std::string out;
  json::Writer w(out, nullptr, json::Writer::KeyOrder::Declaration);
  // The number 230 is not part of the text, so reading it back gives the plain Unknown value: the
  // round trip keeps the variant but not the number.
  write_json(w, treat_type_of(230));
  EXPECT_EQ(out, R"("Unknown")");
  json::Reader reader(out);
  EXPECT_EQ(command::read_enum_json<command::HellevatorTreat>(reader), command::HellevatorTreat::Unknown);
}

// Hash maps and sets come out in ascending key order, numbers as numbers, so equal states give
// equal texts; the album's item models carry a null class when they belong to none.
TEST(GameStateDump, MapsAndSetsInAscendingKeyOrder) {
  GameState state;
  // Insertion order, number order and text order all differ for 10, 9 and 100. The player map must
  // come out by number, 9, 10, 100, and the map by name in text order, p10, p100, p9.
  for (const std::uint32_t id : {10u, 9u, 100u}) {
    OtherPlayer player;
    player.player_id = id;
    player.name = "p" + std::to_string(id);
    state.lookup.insert_player(std::move(player));
  }
  auto& book = state.character.scrapbook.emplace();
  // The third number is the class: 255 stands for none and gives null, 1 gives Mage. The item
  // named second here must be written first, and the monsters 12, 3, 200 come out as 3, 12, 200.
  book.items = {ScrapbookItem{7, 1, 255, 1}, ScrapbookItem{3, 2, 1, 2}};
  book.monster = {12, 3, 200};
  const auto text = dump_json_text(state);
  const auto at = [&](std::string_view fragment) { return text.find(fragment); };
  // The opening quote in the fragment keeps it from matching the end of a longer key such as p9,
  // and the brace limits the match to keys whose value is an object.
  EXPECT_LT(at(R"("9":{)"), at(R"("10":{)"));
  EXPECT_LT(at(R"("10":{)"), at(R"("100":{)"));
  EXPECT_NE(at(R"("name_to_id":{"p10":10,"p100":100,"p9":9})"), std::string::npos);
  EXPECT_NE(at(R"("scrapbook":{"items":[{"class":"Mage","typ":"Shield","model_id":3,"color":2},)"
               R"({"class":null,"typ":"Weapon","model_id":7,"color":1}],"monster":[3,12,200]})"),
            std::string::npos);
}

TEST(GameStateDump, TimesInThePinnedZone) {
  GameState state;
  // This is wall clock time without a zone: the writer adds the zone's offset but does not move
  // the clock. Noon is therefore 12:00:00Z in UTC and 12:00:00-03:30 in St. John's.
  const LocalTime noon{std::chrono::sys_days(std::chrono::year(2025) / 1 / 15).time_since_epoch() + 12h};
  state.arena.next_free_fight = noon;
  BlackMarket market;
  // Fractions are written in groups of three digits, as many as the value needs: 250 ms gives
  // .250, 1 us gives .000001 and 1 ns gives .000000001. The whole second of the arena time above
  // has no fraction.
  market.read_at = MarketTime{noon.time_since_epoch()} + 250ms;
  market.categories = {BlackMarketCategory{"c", MarketTime{noon.time_since_epoch()} + 1us, {}, {}},
                       BlackMarketCategory{"d", MarketTime{noon.time_since_epoch()} + 1ns, {}, {}}};
  state.black_market = market;
  const auto utc = dump_json_text(state, "UTC");
  EXPECT_NE(utc.find(R"("next_free_fight":"2025-01-15T12:00:00Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("read_at":"2025-01-15T12:00:00.250Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("refresh_at":"2025-01-15T12:00:00.000001Z")"), std::string::npos);
  EXPECT_NE(utc.find(R"("refresh_at":"2025-01-15T12:00:00.000000001Z")"), std::string::npos);
  const auto st_johns = dump_json_text(state, "America/St_Johns");
  EXPECT_NE(st_johns.find(R"("next_free_fight":"2025-01-15T12:00:00-03:30")"), std::string::npos);
}

// The catalogue's receipt and restock are instants: written with the offset the zone has at each,
// the restock the receipt's seconds later whatever the clocks did, a receipt in the hour shown
// twice its first showing.
TEST(GameStateDump, TheBlackMarketTimesKeepTheirInstantAcrossAChangeOfTheClocks) {
  using namespace std::chrono;
  // The expected texts hold their own quotes, because the last case expects a bare null. Autumn by
  // numbers: 01:30+02:00 is 23:30 UTC, 7200 s later is 01:30 UTC, and by then the zone is at
  // +01:00, so the clock shows 02:30, one hour on and not two.
  const struct {
    const char* name;
    LocalDateTime received;  // Berlin wall clock
    int seconds;
    const char* read_at;
    const char* refresh_at;
  } cases[] = {
      {"a summer day", local_days{2026y / May / 1} + 12h, 3600, R"("2026-05-01T12:00:00+02:00")",
       R"("2026-05-01T13:00:00+02:00")"},
      {"autumn, before the clocks go back", local_days{2026y / October / 25} + 90min, 7200,
       R"("2026-10-25T01:30:00+02:00")", R"("2026-10-25T02:30:00+01:00")"},
      {"autumn, in the hour shown twice", local_days{2026y / October / 25} + 150min, 3600,
       R"("2026-10-25T02:30:00+02:00")", R"("2026-10-25T02:30:00+01:00")"},
      {"spring, before the clocks go forward", local_days{2026y / March / 29} + 90min, 3600,
       R"("2026-03-29T01:30:00+01:00")", R"("2026-03-29T03:30:00+02:00")"},
      {"spring, in the hour skipped", local_days{2026y / March / 29} + 150min, 3600, "null", "null"},
  };
  // Spring by numbers: 01:30+01:00 is 00:30 UTC, 3600 s later is 01:30 UTC and the zone is at
  // +02:00, so the clock shows 03:30. The reading 02:30 does not occur that day, so neither the
  // receipt nor the restock has an instant and both are null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameState state;
    // Parsing turns the wall clock receipt into an instant, so the zone has to be pinned for this
    // step too. dump_json_text then pins it again for the way back, since the offset is chosen
    // when writing.
    set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
    BlackMarket::parse(state.black_market, state.last_shop_answer,
                       R"({"catalog":{"categories":[{"identifier":"BlackMarketMixed","refreshAtInSeconds":)" +
                           std::to_string(c.seconds) + R"(}]}})",
                       c.received);
    set_local_time_zone_for_testing(nullptr);
    ASSERT_TRUE(state.black_market);
    const auto text = dump_json_text(state, "Europe/Berlin");
    // The value is joined to its key, since read_at and refresh_at stand in the same text and a
    // search for the time alone could hit the wrong one.
    EXPECT_NE(text.find(std::string(R"("refresh_at":)") + c.refresh_at), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(R"("read_at":)") + c.read_at), std::string::npos) << text;
  }
}

// Every object of the text by its path ("tavern.quests[]" for the elements of a list, the first
// element's keys kept), its keys joined by spaces in the order they stand.
class DumpKeysWalker {
 public:
  explicit DumpKeysWalker(std::string_view text) : reader_(text) {}

  // Good for one call: the reader is at the end of the text afterwards, and the map is moved out
  // to the caller.
  std::map<std::string, std::string> walk() {
    value("");
    EXPECT_TRUE(reader_.finish().has_value());
    return std::move(objects_);
  }

 private:
  // Reads one value and stops behind it, calling itself for members and elements, so the caller
  // can go on with the next key or element of its own container. A failed ASSERT returns from this
  // level only, and the levels above run on.
  void value(const std::string& path) {
    const auto next = reader_.peek_ws();
    ASSERT_TRUE(next.has_value()) << path;
    if (*next == '{') {
      reader_.bump();
      std::string keys;
      bool first = true;
      while (true) {
        auto key = reader_.map_next_key(first);
        ASSERT_TRUE(key.has_value()) << path << ": " << key.error().to_string();
        // There are two layers here: an error in the outer result has ended the function above,
        // while an empty inner value means that the object has no further key.
        if (!*key) break;
        const std::string name(**key);
        keys += (keys.empty() ? "" : " ") + name;
        // The root has the empty path, so its members start without a dot: tavern first, then
        // tavern.toilet.
        value(path.empty() ? name : path + "." + name);
      }
      // Runs after the members, so inner objects are entered before the one that holds them.
      // try_emplace leaves an existing path alone, so a later list element cannot replace the keys
      // of the first. It can still add deeper paths: character.inventory.backpack[].typ has Potion
      // from one item, while the path ending in typ.Gem comes from another.
      objects_.try_emplace(path, keys);
    } else if (*next == '[') {
      reader_.bump();
      bool first = true;
      while (true) {
        auto more = reader_.seq_has_next(first);
        ASSERT_TRUE(more.has_value()) << path << ": " << more.error().to_string();
        if (!*more) break;
        // Elements share one path, without an index, so the number of elements does not show in
        // the result.
        value(path + "[]");
      }
    } else {
      // Strings, numbers, true, false and null leave no entry. An absent optional record therefore
      // has no path at all, and a row for it in the list of records would not be found.
      ASSERT_TRUE(reader_.skip_value().has_value()) << path;
    }
  }

  json::Reader reader_;
  // Filled by value at each depth. An object without members is entered too, with an empty key
  // list.
  std::map<std::string, std::string> objects_;
};

// The full login state with every optional record present and every list holding one element.
GameState dump_keys_state() {
  // The login state is the base, and the lines below add what the walker needs to see, since null
  // and an empty list give it no object to read. resize(1) adds a default element to an empty list
  // and cuts a longer one down to its first.
  auto state = tovik_sf_test::full_login_state();
  auto& c = state.character;
  c.scrapbook = ScrapBook{};
  c.scrapbook->items.insert(ScrapbookItem{1, 2, 255, 1});
  c.scrapbook->monster.insert(3);
  auto& ex = state.tavern.expeditions;
  ex.available.resize(1);
  // Assigned before the lines that reach into it, since using -> on an empty optional is
  // undefined.
  ex.active = Expedition{};
  ex.active->rewards.resize(1);
  ex.active->encounters.resize(1);
  Fight fight;
  // This fight has both fighters, so fighter_b is an object with keys of its own and not null.
  fight.fights.push_back(SingleFight{1, Fighter{}, Fighter{}, {FightAction{}}});
  fight.fortress_loot = FortressLoot{};
  state.last_fight = fight;
  state.idle_game = IdleGame{};
  state.idle_game->merchant[0] = IdleMerchantOffer{};
  state.pending_unlocks.resize(1);
  auto& hof = state.hall_of_fames;
  hof.players.resize(1);
  hof.guilds.resize(1);
  hof.fortresses.resize(1);
  hof.pets.resize(1);
  hof.hellevator.resize(1);
  hof.underworlds.resize(1);
  state.mail.open_claimable = OpenClaimable{{Item{}}, {Reward{}}};
  state.mail.combat_log.resize(1);
  state.mail.inbox.resize(1);
  state.mail.news_inbox.resize(1);
  state.mail.claimables.resize(1);
  state.event_status = EventStatus{};
  BlackMarket market;
  market.categories.resize(1);
  market.offers.resize(1);
  // Cost and content are lists inside the offer, so the offer has to exist before they can be
  // sized.
  market.offers[0].cost.resize(1);
  market.offers[0].content.resize(1);
  state.black_market = market;
  state.last_shop_answer = ShopAnswer{};
  return state;
}

// Each record once: the first object at each path, with one path for the members of a map by an
// enumeration or by a key.
TEST(GameStateDumpKeys, EveryRecordInItsOrder) {
  // Paths are written as the walker builds them. The light and shadow names differ in places by
  // one capital, as PyramidsofMadness and PyramidsOfMadness, and have to stand here exactly as the
  // dump writes them. For a tagged value the key is the variant, so tavern.current_action has the
  // key CityGuard and its fields are one level deeper.
  const struct {
    const char* path;
    const char* keys;
  } records[] = {
      {"",
       "character tavern arena last_fight shops shop_item_lvl guild specials dungeons underworld fortress "
       "pets hellevator legendary_dungeon blacksmith witch achievements idle_game pending_unlocks "
       "hall_of_fames lookup mail language event_status world_boss payment_id webshop_id black_market "
       "last_shop_answer last_request_timestamp server_time_diff"},
      {"arena", "enemy_ids next_free_fight fights_for_xp"},
      {"black_market", "categories offers read_at"},
      {"black_market.categories[]", "identifier refresh_at refresh_at_text offers"},
      {"black_market.offers[]", "identifier internal_identifier category cost content bought limit active"},
      {"black_market.offers[].content[]", "goods amount"},
      {"black_market.offers[].cost[]", "currency amount"},
      {"blacksmith", "metal arcane dismantle_left last_dismantled"},
      {"character",
       "player_id name level silver mushrooms class race portrait description experience next_level_xp honor "
       "rank inventory equipment mannequin active_potions armor min_damage max_damage attribute_basis "
       "attribute_additions attribute_times_bought mount mount_end mount_dragon_refund mirror scrapbook "
       "relations"},
      {"character.active_potions[]", "typ size expires"},
      {"character.attribute_additions", "Strength Dexterity Intelligence Constitution Luck"},
      {"character.attribute_basis", "Strength Dexterity Intelligence Constitution Luck"},
      {"character.attribute_times_bought", "Strength Dexterity Intelligence Constitution Luck"},
      {"character.equipment", "Hat BreastPlate Gloves FootWear Amulet Belt Ring Talisman Weapon Shield"},
      {"character.equipment.Amulet",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"character.equipment.Shield.typ", "Shield"},
      {"character.equipment.Shield.typ.Shield", "block_chance"},
      {"character.inventory", "backpack"},
      {"character.inventory.backpack[]",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"character.inventory.backpack[].typ", "Potion"},
      {"character.inventory.backpack[].typ.Gem", "typ value"},
      {"character.inventory.backpack[].typ.PetItem.typ", "Fruit"},
      {"character.mannequin", "Hat BreastPlate Gloves FootWear Amulet Belt Ring Talisman Weapon Shield"},
      {"character.mannequin.BreastPlate",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"character.portrait",
       "gender hair_color hair mouth brows eyes beards nose ears extra horns special_portrait"},
      {"character.relations[]", "id name guild level relation"},
      {"character.scrapbook", "items monster"},
      {"character.scrapbook.items[]", "class typ model_id color"},
      {"dungeons", "next_free_fight light shadow portal companions class_world"},
      {"dungeons.companions", "Warrior Mage Scout"},
      {"dungeons.companions.Mage", "level equipment attributes"},
      {"dungeons.companions.Mage.equipment",
       "Hat BreastPlate Gloves FootWear Amulet Belt Ring Talisman Weapon Shield"},
      {"dungeons.companions.Mage.equipment.Hat",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"dungeons.companions.Scout.equipment.Hat.typ", "Weapon"},
      {"dungeons.companions.Scout.equipment.Hat.typ.Weapon", "min_dmg max_dmg"},
      {"dungeons.light",
       "DesecratedCatacombs MinesOfGloria RuinsOfGnark CutthroatGrotto EmeraldScaleAltar ToxicTree "
       "MagmaStream FrostBloodTemple PyramidsofMadness BlackSkullFortress CircusOfHorror Hell The13thFloor "
       "Easteros Tower TimeHonoredSchoolofMagic Hemorridor NordicGods MountOlympus "
       "TavernoftheDarkDoppelgangers DragonsHoard HouseOfHorrors ThirdLeagueOfSuperheroes "
       "DojoOfChildhoodHeroes MonsterGrotto CityOfIntrigues SchoolOfMagicExpress AshMountain DizorEvoduHQ "
       "TrainingCamp Sandstorm ArcadeOfTheOldPixelIcons TheServerRoom WorkshopOfTheHunters RetroTVLegends "
       "MeetingRoom"},
      {"dungeons.portal", "finished can_fight enemy_level enemy_hp_percentage player_hp_bonus"},
      {"dungeons.shadow",
       "DesecratedCatacombs MinesOfGloria RuinsOfGnark CutthroatGrotto EmeraldScaleAltar ToxicTree "
       "MagmaStream FrostBloodTemple PyramidsOfMadness BlackSkullFortress CircusOfHorror Hell The13thFloor "
       "Easteros Twister TimeHonoredSchoolOfMagic Hemorridor ContinuousLoopofIdols NordicGods MountOlympus "
       "TavernOfTheDarkDoppelgangers DragonsHoard HouseOfHorrors ThirdLeagueofSuperheroes "
       "DojoOfChildhoodHeroes MonsterGrotto CityOfIntrigues SchoolOfMagicExpress AshMountain DizorEvoduHQ "
       "ArcadeOfTheOldPixelIcons TheServerRoom WorkshopOfTheHunters RetroTVLegends MeetingRoom"},
      {"event_status", "typ start end extra_end"},
      {"fortress",
       "buildings units resources last_collectable_updated building_max_lvl wall_combat_lvl building_upgrade "
       "upgrades honor rank gem_search gem_search_target_raw hall_of_knights_level "
       "hall_of_knights_upgrade_price attack_target attack_free_reroll opponent_reroll_price"},
      {"fortress.building_upgrade", "start finish cost target"},
      {"fortress.building_upgrade.cost", "time wood stone silver"},
      {"fortress.building_upgrade.cost.time", "secs nanos"},
      {"fortress.buildings",
       "Fortress LaborersQuarters WoodcuttersHut Quarry GemMine Academy ArcheryGuild Barracks MagesTower "
       "Treasury Smithy Wall"},
      {"fortress.buildings.Academy", "level upgrade_cost"},
      {"fortress.buildings.Academy.upgrade_cost", "time wood stone silver"},
      {"fortress.buildings.Academy.upgrade_cost.time", "secs nanos"},
      {"fortress.gem_search", "start finish cost target"},
      {"fortress.gem_search.cost", "time wood stone silver"},
      {"fortress.gem_search.cost.time", "secs nanos"},
      {"fortress.hall_of_knights_upgrade_price", "time wood stone silver"},
      {"fortress.hall_of_knights_upgrade_price.time", "secs nanos"},
      {"fortress.resources", "Wood Stone Experience"},
      {"fortress.resources.Experience", "current limit limit_next_level production secret_storage"},
      {"fortress.resources.Experience.production", "last_collectable limit per_hour per_hour_next_lvl"},
      {"fortress.resources.Experience.secret_storage", "amount limit"},
      {"fortress.units", "Soldier Magician Archer"},
      {"fortress.units.Archer", "level count in_training limit training upgrade_cost upgrade_next_lvl"},
      {"fortress.units.Archer.training", "start finish cost target"},
      {"fortress.units.Archer.training.cost", "time wood stone silver"},
      {"fortress.units.Archer.training.cost.time", "secs nanos"},
      {"fortress.units.Archer.upgrade_cost", "time wood stone silver"},
      {"fortress.units.Archer.upgrade_cost.time", "secs nanos"},
      {"guild",
       "id name description emblem honor rank joined own_treasure_skill total_treasure_skill "
       "own_instructor_skill total_instructor_skill upgrade_price finished_raids defending attacking "
       "next_attack_possible pet_id own_pet_lvl pet_max_lvl hydra portal member_count members chat whispers "
       "fightable_guilds"},
      {"guild.emblem", "raw"},
      {"guild.hydra", "last_battle last_full next_battle remaining_fights current_life max_life attributes"},
      {"guild.portal", "damage_bonus defeated_count life_percentage"},
      {"guild.upgrade_price", "Treasure Instructor Pet"},
      {"guild.upgrade_price.Instructor", "silver mushrooms"},
      {"hall_of_fames",
       "players_total players guilds_total guilds fortresses_total fortresses pets_total pets "
       "hellevator_total hellevator underworlds_total underworlds"},
      {"hall_of_fames.fortresses[]", "name rank guild upgrade honor"},
      {"hall_of_fames.guilds[]", "name rank leader member_count honor is_attacked"},
      {"hall_of_fames.hellevator[]", "rank name tokens"},
      {"hall_of_fames.pets[]", "name rank guild collected honor unknown"},
      {"hall_of_fames.players[]", "rank name guild level honor class flag"},
      {"hall_of_fames.underworlds[]", "rank name guild upgrade honor unknown"},
      {"hellevator", "start end collect_time_end active"},
      {"hellevator.active",
       "key_cards current_floor points has_final_reward guild_points_today guild_rank guild_rank_of "
       "guild_raid_floors guild_raid_signup_start guild_raid_start monster_rewards own_best_floor shop_items "
       "current_treat next_card_generated next_reset start_contrib_date rewards_yesterday rewards_today "
       "rewards_next daily_treat_bonus current_monster earned_today earned_yesterday brackets"},
      {"hellevator.active.guild_raid_floors[]",
       "today yesterday point_reward silver_reward today_assigned yesterday_assigned"},
      {"hellevator.active.shop_items[]", "is_special typ price duration effect_strength"},
      {"idle_game",
       "current_money current_runes resets sacrifice_runes merchant_new_goods merchant_offer_valid_until "
       "merchant total_gained gained_this_session buildings"},
      {"idle_game.buildings",
       "Seat PopcornStand ParkingLot Trap Drinks DeadlyTrap VIPSeat Snacks StrayingMonsters Toilet"},
      {"idle_game.buildings.Seat",
       "level earning cycle_start cycle_end golden upgrade_cost upgrade_cost_10x upgrade_cost_25x "
       "upgrade_cost_100x"},
      {"idle_game.merchant[]", "item price"},
      {"last_fight",
       "group_attacker_name group_attacker_id group_defender_name group_defender_id fights has_player_won "
       "has_result silver_change xp_change mushroom_change honor_change rank_pre_fight rank_post_fight "
       "item_won fortress_loot"},
      {"last_fight.fights[]", "winner_id fighter_a fighter_b actions"},
      {"last_fight.fights[].actions[]", "acting_id other_new_life action"},
      {"last_fight.fights[].fighter_a", "typ id name level life attributes class"},
      {"last_fight.fights[].fighter_b", "typ id name level life attributes class"},
      {"last_fight.fortress_loot", "wood stone"},
      {"last_shop_answer", "success completed order_id reason"},
      {"legendary_dungeon", "theme start end close active"},
      {"legendary_dungeon.active",
       "stats total_stats current_hp pre_battle_hp max_hp blessings curses stage current_floor max_floor "
       "keys heal_quarter_cost merchant_offers active_gems doors room_type encounter pending_items "
       "available_gems health_status healing_start"},
      {"legendary_dungeon.active.active_gems[]",
       "typ advantage advantage_pwr disadvantage disadvantage_pwr disadvantage_effect"},
      {"legendary_dungeon.active.available_gems[]",
       "typ advantage advantage_pwr disadvantage disadvantage_pwr disadvantage_effect"},
      {"legendary_dungeon.active.blessings[]", "typ remaining_uses max_uses strength"},
      {"legendary_dungeon.active.curses[]", "typ remaining_uses max_uses strength"},
      {"legendary_dungeon.active.doors[]", "typ trap"},
      {"legendary_dungeon.active.encounter", "Monster"},
      {"legendary_dungeon.active.merchant_offers[]", "typ max_uses strength keys"},
      {"legendary_dungeon.active.pending_items[]",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"legendary_dungeon.active.stats", "items_found epics_found keys_found silver_found attempts"},
      {"legendary_dungeon.active.total_stats",
       "legendaries_found attempts_best_run enemies_defeated epics_found gold_found"},
      {"lookup", "players name_to_id guilds"},
      {"lookup.guilds", "Bears"},
      {"lookup.guilds.Bears",
       "name attacks defends_against rank attack_cost description emblem honor finished_raids member_count "
       "members"},
      {"lookup.guilds.Bears.emblem", "raw"},
      {"lookup.guilds.Bears.members[]", "name instructor_lvl treasure_lvl rank level pet_lvl last_active"},
      {"lookup.name_to_id", "Rival"},
      {"lookup.players", "9001"},
      {"lookup.players.9001",
       "player_id name level description guild guild_joined mount mount_end portrait relationship "
       "wall_combat_lvl equipment experience next_level_xp honor rank portal_hp_bonus portal_dmg_bonus "
       "attribute_basis attribute_additions attribute_times_bought attribute_pet_bonus class race "
       "scrapbook_count active_potions armor min_damage max_damage fortress gladiator_lvl is_vip"},
      {"lookup.players.9001.equipment",
       "Hat BreastPlate Gloves FootWear Amulet Belt Ring Talisman Weapon Shield"},
      {"lookup.players.9001.fortress",
       "upgrade_count soldier_advice fortifications_level lootable_wood lootable_stone archer_count "
       "mage_count rank"},
      {"lookup.players.9001.portrait",
       "gender hair_color hair mouth brows eyes beards nose ears extra horns special_portrait"},
      {"mail", "combat_log inbox_capacity inbox news_inbox claimables open_msg open_claimable"},
      {"mail.claimables[]", "msg_id typ status name received claimable_until"},
      {"mail.combat_log[]", "msg_id player_name won battle_type time"},
      {"mail.inbox[]", "msg_typ from msg_id title date read"},
      {"mail.news_inbox[]", "news_id title date read"},
      {"mail.open_claimable", "items resources"},
      {"mail.open_claimable.resources[]", "typ amount"},
      {"pending_unlocks[]", "main_ident sub_ident"},
      {"pets", "total_collected rank honor max_pet_level opponent habitats next_free_exploration atr_bonus"},
      {"pets.atr_bonus", "Strength Dexterity Intelligence Constitution Luck"},
      {"pets.habitats", "Shadow Light Earth Fire Water"},
      {"pets.habitats.Earth", "exploration fruits battled_opponent pets"},
      {"pets.habitats.Earth.exploration", "Exploring"},
      {"pets.habitats.Earth.exploration.Exploring", "fights_won next_fight_lvl"},
      {"pets.habitats.Earth.pets[]", "id level fruits_today element stats can_be_found"},
      {"pets.opponent", "id pet_count level_total next_free_battle reroll_date habitat"},
      {"shops", "Weapon Magic"},
      {"shops.Magic", "typ items"},
      {"shops.Magic.items[]",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"shops.Magic.items[].typ", "Potion"},
      {"shops.Magic.items[].typ.Gem", "typ value"},
      {"specials", "events tasks calendar wheel advent_calendar"},
      {"specials.calendar", "collected rewards next_possible"},
      {"specials.events", "active ends"},
      {"specials.tasks", "daily event"},
      {"specials.tasks.daily", "tasks rewards"},
      {"specials.tasks.daily.rewards[]", "opened required_points rewards"},
      {"specials.tasks.event", "theme start end tasks rewards"},
      {"specials.tasks.event.rewards[]", "opened required_points rewards"},
      {"specials.wheel", "lucky_coins spins_today next_free_spin result upgraded active layouts"},
      {"tavern",
       "quests thirst_for_adventure_sec mushroom_skip_allowed beer_drunk quicksand_glasses current_action "
       "guard_wage toilet dice_game expeditions questing_preference gamble_result beer_max"},
      {"tavern.current_action", "CityGuard"},
      {"tavern.current_action.CityGuard", "hours busy_until"},
      {"tavern.dice_game", "remaining next_free current_dice reward"},
      {"tavern.expeditions", "start end available active"},
      {"tavern.expeditions.active",
       "items target_thing target_current target_amount current_floor heroism floor_stage rewards "
       "halftime_for_boss_id boss encounters busy_until busy_since"},
      {"tavern.expeditions.active.boss", "id items"},
      {"tavern.expeditions.active.encounters[]", "typ heroism"},
      {"tavern.expeditions.active.rewards[]", "typ amount"},
      {"tavern.expeditions.available[]", "target thirst_for_adventure_sec location_1 location_2 special"},
      {"tavern.quests[]", "base_length base_silver base_experience item location_id monster_id"},
      {"tavern.quests[].item",
       "typ price mushroom_price full_model_id model_id class type_specific_val attributes gem_slot rune "
       "enchantment color upgrade_count item_quality is_washed"},
      {"tavern.quests[].item.typ", "Weapon"},
      {"tavern.quests[].item.typ.Weapon", "min_dmg max_dmg"},
      {"tavern.toilet", "aura mana_currently mana_total sacrifices_left"},
      {"underworld",
       "buildings units production last_collectable_update souls_current souls_limit upgrade_building "
       "upgrade_finish upgrade_begin lure_level lured_today lure_suggestion"},
      {"underworld.buildings",
       "HeartOfDarkness Gate GoldPit SoulExtractor GoblinPit TortureChamber GladiatorTrainer TrollBlock "
       "Adventuromatic Keeper"},
      {"underworld.buildings.Adventuromatic", "level upgrade_cost"},
      {"underworld.buildings.Adventuromatic.upgrade_cost", "time silver souls"},
      {"underworld.buildings.Adventuromatic.upgrade_cost.time", "secs nanos"},
      {"underworld.production", "Souls Silver ThirstForAdventure"},
      {"underworld.production.Silver", "last_collectable limit per_hour"},
      {"underworld.units", "Goblin Troll Keeper"},
      {"underworld.units.Goblin",
       "level count total_attributes upgraded_amount upgrade_cost upgrade_next_lvl"},
      {"underworld.units.Goblin.upgrade_cost", "time silver souls"},
      {"underworld.units.Goblin.upgrade_cost.time", "secs nanos"},
      {"witch", "required_item cauldron_bubbling progress enchantment_price enchantments"},
      {"witch.enchantments",
       "SwordOfVengeance MariosBeard ManyFeetBoots ShadowOfTheCowboy AdventurersArchaeologicalAura "
       "ThirstyWanderer UnholyAcquisitiveness TheGraveRobbersPrayer RobberBaronRitual"},
      {"world_boss",
       "catalysts medals rank current_segment battle_reward_chests attack_timer next_battle_loot_issued "
       "damage_per_hour damage_per_attack damage_comparative loot_per_hour battle projectile_offers "
       "upgrade_offers catapult projectile max_international_ranks max_world_ranks max_fighter_ranks "
       "available_daily_chests"},
      {"world_boss.available_daily_chests",
       "BattleLoot WeakPointChest KillStealChest DamageMasterChest SingleHitChest"},
      {"world_boss.battle", "boss_nr unknown weak_point weak_point_hit segments"},
      {"world_boss.battle.segments", "Top Middle Bottom"},
      {"world_boss.battle.segments.Bottom",
       "signed_up_heroes joint_damage max_health remaining_health active_special_attacks most_damage_heroes "
       "most_special_atk_heroes"},
      {"world_boss.catapult", "breaks upgrades"},
      {"world_boss.catapult.upgrades[]", "typ amount restriction effect_val"},
      {"world_boss.projectile", "typ amount extra_dmg"},
      {"world_boss.projectile_offers[]", "typ buy_options effect_val"},
      {"world_boss.projectile_offers[].buy_options", "Small Large"},
      {"world_boss.projectile_offers[].buy_options.Large", "amount price"},
      {"world_boss.upgrade_offers[]",
       "typ restriction price_gold price_mushrooms effect_val target_level max_level"},
  };
  set_local_time_zone_for_testing(date::locate_zone("UTC"));
  std::string text;
  dump_keys_state().write_json(text);
  set_local_time_zone_for_testing(nullptr);
  const auto objects = DumpKeysWalker(text).walk();
  for (const auto& record : records) {
    // The listed paths are the ones looked up. A path of the dump without a row is passed over, so
    // a new record needs a row of its own to be covered.
    const auto found = objects.find(record.path);
    ASSERT_NE(found, objects.end()) << record.path;
    EXPECT_EQ(found->second, record.keys) << record.path;
  }
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
