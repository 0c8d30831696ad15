// Reading commands from their JSON text: the accepted shapes, and the exact message and place of
// every kind of refusal.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/command/json_form.hpp"

namespace tovik_sf_core::command {
namespace {

Command parsed(std::string_view text) {
  auto command = parse_command_json(text);
  EXPECT_TRUE(command) << text << ": " << command.error().to_string();
  return command ? *command : Command{};
}

TEST(CommandJsonRead, AcceptedShapesGiveTheSameCommand) {
  struct Case {
    const char* text;
    Command command;
  };
  const Command fight = cmd::Fight{"a", false};
  const Case cases[] = {
      {R"("Update")", cmd::Update{}},
      {R"({"Update":null})", cmd::Update{}},
      {" \t\r\n{ \"Update\" :\n null } \n", cmd::Update{}},
      {R"("\u0055pdate")", cmd::Update{}},
      {R"("WorldBossPreviewInternationalReward")", cmd::WorldBossPreviewInternationalReward{}},
      {R"({"Fight":{"name":"a","use_mushroom":false}})", fight},
      {R"({"Fight":{"use_mushroom":false,"name":"a"}})", fight},
      {R"({ "Fight" : { "use_mushroom" : false , "name" : "a" } })", fight},
      {R"({"Fight":["a",false]})", fight},
      {R"({"Fight":{"Name":{"x":[1,{"y":null}]},"name":"a","login_count":[],"use_mushroom":false}})", fight},
      {R"({"Fight":{"n\u0061me":"a","use_mushroom":false}})", fight},
      {R"({"FinishQuest":{}})", cmd::FinishQuest{}},
      {R"({"FinishQuest":{"skip":null}})", cmd::FinishQuest{}},
      {R"({"FinishQuest":[null]})", cmd::FinishQuest{}},
      {R"({"FinishQuest":{"skip":"Glass"}})", cmd::FinishQuest{TimeSkip::Glass}},
      {R"({"FinishQuest":{"skip":{"Mushroom":null}}})", cmd::FinishQuest{TimeSkip::Mushroom}},
      {R"({"UpdateFlag":{}})", cmd::UpdateFlag{}},
      {R"({"StartWork":{"hours":255}})", cmd::StartWork{255}},
      {R"({"WitchEnchant":{"enchantment":1}})", cmd::WitchEnchant{EnchantmentIdent{1}}},
      {R"({"WitchEnchantCompanion":[255,"Scout"]})",
       cmd::WitchEnchantCompanion{EnchantmentIdent{255}, Companion::Scout}},
      {R"({"MessageOpen":{"pos":-2147483648}})", cmd::MessageOpen{std::numeric_limits<std::int32_t>::min()}},
      {R"({"PlayerNewsView":{"news_id":-5}})", cmd::PlayerNewsView{-5}},
      {R"({"GambleSilver":{"amount":18446744073709551615}})",
       cmd::GambleSilver{std::numeric_limits<std::uint64_t>::max()}},
      {R"({"Custom":{"cmd_name":"x","arguments":[]}})", cmd::Custom{"x", {}}},
      {R"({"SendMessage":{"to":"","msg":"\"\n\u00e9"}})", cmd::SendMessage{"", "\"\n\xC3\xA9"}},
      {R"({"Register":["u","p","Female","Orc","Druid"]})",
       cmd::Register{"u", "p", Gender::Female, Race::Orc, Class::Druid}},
      {R"({"BuyMount":{"mount":"Cow"}})", cmd::BuyMount{Mount::Cow}},
      {R"({"BuyMount":{"mount":{"Dragon":null}}})", cmd::BuyMount{Mount::Dragon}},
      {R"({"LegendaryDungeonPlayRPC":{"choice":"\u0050aper"}})",
       cmd::LegendaryDungeonPlayRPC{RpsChoice::Paper}},
      {R"({"LegendaryDungeonPlayRPC":{"choice":{ "Scissors" : null }}})",
       cmd::LegendaryDungeonPlayRPC{RpsChoice::Scissors}},
      {R"({"LegendaryDungeonPickDoor":{"pos":0,"typ":"Unknown"}})",
       cmd::LegendaryDungeonPickDoor{0, DoorType::Unknown}},
      {R"({"LegendaryDungeonPickDoor":{"pos":0,"typ":"Wheel"}})",
       cmd::LegendaryDungeonPickDoor{0, DoorType::Wheel}},
      {R"({"IdleUpgrade":{"typ":"Toilet","amount":"Max"}})",
       cmd::IdleUpgrade{IdleBuildingType::Toilet, IdleUpgradeAmount::Max}},
      {R"({"SetPlayerRelation":{"player_id":1,"relation":"Ignored"}})",
       cmd::SetPlayerRelation{1, Relationship::Ignored}},
      {R"({"UnderworldUpgradeCancel":{"building":"Troll"}})",
       cmd::UnderworldUpgradeCancel{UnderworldUnitType::Troll}},
      {R"({"FightDungeon":{"dungeon":{"Light":"Tower"},"use_mushroom":true}})",
       cmd::FightDungeon{Dungeon{static_cast<LightDungeon>(14)}, true}},
      {R"({"FightDungeon":[{"Shadow":"Twister"},false]})",
       cmd::FightDungeon{Dungeon{static_cast<ShadowDungeon>(14)}, false}},
      {R"({"FightDungeon":[{"Shadow":{"Hell":null}},false]})",
       cmd::FightDungeon{Dungeon{static_cast<ShadowDungeon>(11)}, false}},
      {R"({"FightDungeon":[{"Light":"TrainingCamp"},false]})",
       cmd::FightDungeon{Dungeon{static_cast<LightDungeon>(30)}, false}},
      {R"({"FightDungeon":[{"Light":"PyramidsofMadness"},false]})",
       cmd::FightDungeon{Dungeon{static_cast<LightDungeon>(8)}, false}},
      {R"({"FightDungeon":[{"Class":"Necromancer"},false]})",
       cmd::FightDungeon{Dungeon{ClassDungeon::Necromancer}, false}},
      {R"({"RollDice":{"payment":"Hourglass","dices":["Silver","Silver","Wood","Souls","Hourglass"]}})",
       cmd::RollDice{
           RollDicePrice::Hourglass,
           {DiceType::Silver, DiceType::Silver, DiceType::Wood, DiceType::Souls, DiceType::Hourglass}}},
      {R"({"ToiletDrop":{"item_pos":["Equipment",3]}})", cmd::ToiletDrop{{PlayerItemPlace::Equipment, 3}}},
      {R"({"ToiletDrop":{"item_pos":{"position":3,"x":[[],{}],"place":{"MainInventory":null}}}})",
       cmd::ToiletDrop{{PlayerItemPlace::MainInventory, 3}}},
      {R"({"BuyShop":[["Magic",1],{"place":"ExtendedInventory","position":2},[255,4294967295,0,1]]})",
       cmd::BuyShop{{ShopType::Magic, 1}, {PlayerItemPlace::ExtendedInventory, 2}, {255, 4294967295u, 0, 1}}},
      {R"({"UnlockFeature":{"unlockable":{"main_ident":-5,"sub_ident":9223372036854775807}}})",
       cmd::UnlockFeature{{-5, std::numeric_limits<std::int64_t>::max()}}},
      {R"({"GuildSetInfo":{"description":"d","emblem":{"raw":""}}})", cmd::GuildSetInfo{"d", Emblem{""}}},
      {R"({"CircusStartBattle":[1,7,true]})", cmd::CircusStartBattle{1, 7, true}},
      {R"({"ShopCheckout":{"product_id":""}})", cmd::ShopCheckout{""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parsed(c.text), c.command) << c.text;
}

// One row per refusal: the text, the message and the place (line 0: no place).
struct Refusal {
  const char* text;
  const char* message;
  std::size_t line;
  std::size_t column;
};

const Refusal kRefusals[] = {
    // The outer form.
    {"", "EOF while parsing a value", 1, 0},
    {"   ", "EOF while parsing a value", 1, 3},
    {"{}", "expected value", 1, 2},
    {"[]", "expected value", 1, 1},
    {"null", "expected value", 1, 1},
    {"{5:null}", "key must be a string", 1, 2},
    {R"("StartQuest")", "invalid type: unit variant, expected struct variant", 0, 0},
    {R"({"Update":null,"BuyBeer":null})", "expected value", 1, 14},
    {R"({"StartQuest":{"quest_pos":0,"overwrite_inv":false})", "EOF while parsing an object", 1, 51},
    {R"({"StartQuest":{"quest_pos":0,"overwrite_inv":false},"x":1})", "expected value", 1, 51},
    {R"({"Update")", "EOF while parsing an object", 1, 9},
    {R"({"Update":null)", "EOF while parsing an object", 1, 14},
    {R"({"Update" null})", "expected `:`", 1, 11},
    {R"("Update" x)", "trailing characters", 1, 10},
    {R"({"Update":{}})", "invalid type: map, expected unit", 1, 10},
    {R"({"Update":[]})", "invalid type: sequence, expected unit", 1, 10},
    {R"({"Update":5})", "invalid type: integer `5`, expected unit", 1, 11},
    {R"({"Update":true})", "invalid type: boolean `true`, expected unit", 1, 14},
    {R"({"Update":"x"})", "invalid type: string \"x\", expected unit", 1, 13},
    {R"({"Update":nul})", "expected ident", 1, 14},
    {R"({"Update":})", "expected value", 1, 11},
    // The content of a variant with fields.
    {R"({"Fight":{}})", "missing field `name`", 1, 11},
    {R"({"Fight":{"use_mushroom":false}})", "missing field `name`", 1, 31},
    {R"({"Fight":{"Name":"a","use_mushroom":false}})", "missing field `name`", 1, 42},
    {R"({"Fight":{"name":"a"}})", "missing field `use_mushroom`", 1, 21},
    {R"({"Fight":{"name":"a","name":"b"}})", "duplicate field `name`", 1, 27},
    {R"({"Fight":{"name":"a","name" :5}})", "duplicate field `name`", 1, 28},
    {R"({"Fight":["a"]})", "invalid length 1, expected struct variant Command::Fight with 2 elements", 1, 14},
    {R"({"Fight":[]})", "invalid length 0, expected struct variant Command::Fight with 2 elements", 1, 11},
    {R"({"Fight":["a",false,4]})", "trailing characters", 1, 21},
    {R"({"Fight":["a",false,]})", "trailing comma", 1, 21},
    {R"({"Fight":["a",]})", "trailing comma", 1, 15},
    {R"({"Fight":["a" false]})", "expected `,` or `]`", 1, 15},
    {R"({"Fight":["a",false)", "EOF while parsing a list", 1, 19},
    {R"({"Fight":["a",)", "EOF while parsing a value", 1, 14},
    {R"({"Fight":{"name":"a",})", "trailing comma", 1, 22},
    {R"({"Fight":{"name":"a" "x")", "expected `,` or `}`", 1, 22},
    {R"({"Fight":{"name" "a"})", "expected `:`", 1, 18},
    {R"({"Fight":{"name":"a")", "EOF while parsing an object", 1, 20},
    {R"({"Fight":{"x":[1,}})", "expected value", 1, 18},
    {R"({"Fight":{"x":tru}})", "expected ident", 1, 18},
    {R"({"Fight":null})", "invalid type: null, expected struct variant Command::Fight", 1, 13},
    {R"({"Fight":5})", "invalid type: integer `5`, expected struct variant Command::Fight", 1, 10},
    {R"({"Fight":)", "EOF while parsing a value", 1, 9},
    {R"({"Fight":{"name":5}})", "invalid type: integer `5`, expected a string", 1, 18},
    {R"({"Fight":{"name":null}})", "invalid type: null, expected a string", 1, 21},
    {R"({"Fight":["a",0]})", "invalid type: integer `0`, expected a boolean", 1, 15},
    {R"({"Fight":["a",null]})", "invalid type: null, expected a boolean", 1, 18},
    {R"({"Fight":{"use_mushroom":1,"use_mushroom":true}})", "invalid type: integer `1`, expected a boolean",
     1, 26},
    {R"({"StartWork":{"hours":2.0}})", "invalid type: floating point `2.0`, expected u8", 1, 25},
    {R"({"StartWork":{"hours":"2"}})", "invalid type: string \"2\", expected u8", 1, 25},
    {R"({"StartWork":{"hours":-1}})", "invalid value: integer `-1`, expected u8", 1, 24},
    {R"({"StartWork":{"hours":256}})", "invalid value: integer `256`, expected u8", 1, 25},
    {R"({"StartWork":{"hours":01}})", "invalid number", 1, 24},
    {R"({"ViewPet":{"pet_id":65536}})", "invalid value: integer `65536`, expected u16", 1, 26},
    {R"({"MessageOpen":{"pos":2147483648}})", "invalid value: integer `2147483648`, expected i32", 1, 32},
    {R"({"MessageOpen":{"pos":-2147483649}})", "invalid value: integer `-2147483649`, expected i32", 1, 33},
    {R"({"HallOfFamePage":{"page":-1}})", "invalid value: integer `-1`, expected usize", 1, 28},
    {R"({"FinishQuest":[]})", "invalid length 0, expected struct variant Command::FinishQuest with 1 element",
     1, 17},
    {R"({"FinishQuest":{"skip":null,"skip":"Glass"}})", "duplicate field `skip`", 1, 34},
    {R"({"FinishQuest":{"skip":"glass"}})", "unknown variant `glass`, expected `Mushroom` or `Glass`", 1, 30},
    {R"({"FinishQuest":{"skip":nil}})", "expected ident", 1, 25},
    {R"({"Custom":{"cmd_name":"x","arguments":[1]}})", "invalid type: integer `1`, expected a string", 1, 40},
    {R"({"Custom":{"cmd_name":"x","arguments":"a"}})", "invalid type: string \"a\", expected a sequence", 1,
     41},
    // Register carries a password: the name found is withheld.
    {R"({"Register":["u","p","Human","Male","Warrior"]})",
     "unknown variant `<redacted>`, expected `Female` or `Male`", 1, 28},
    {R"({"Register":{"gender":null}})", "expected value", 1, 23},
    {R"({"FightTower":{"current_level":12.0,"use_mush":false}})",
     "invalid type: floating point `12.0`, expected u8", 1, 35},
    {R"({"FightTower":{"use_mush":1}})", "invalid type: integer `1`, expected a boolean", 1, 27},
    {R"({"FightTower":{"Current_Level":1,"use_mush":true}})", "missing field `current_level`", 1, 49},
    {R"({"FightPetDungeon":{}})", "missing field `use_mush`", 1, 21},
    {R"({"FightTower":5})", "invalid type: integer `5`, expected struct variant Command::FightTower", 1, 15},
    {R"({"GambleSilver":[]})",
     "invalid length 0, expected struct variant Command::GambleSilver with 1 element", 1, 18},
    {R"({"CollectEventTaskReward":{"pos":-1}})", "invalid value: integer `-1`, expected usize", 1, 35},
    {R"({"ExpeditionStart":{"pos":1.0}})", "invalid type: floating point `1.0`, expected usize", 1, 29},
    {R"({"FortressGatherSecretStorage":{"stone":-1,"wood":0}})", "invalid value: integer `-1`, expected u64",
     1, 42},
    {R"({"FortressSecretDepotCollect":{"resource":256,"amount":0}})",
     "invalid value: integer `256`, expected u8", 1, 45},
    {R"({"ShopCheckout":{"product_id":5}})", "invalid type: integer `5`, expected a string", 1, 31},
    {R"({"LegendaryDungeonBuyLife":{"theme":"Unknown","full":true}})", "missing field `mushrooms`", 1, 58},
    // The witch's enchantment is a non-zero byte.
    {R"({"WitchEnchant":{"enchantment":0}})", "invalid value: integer `0`, expected a nonzero u8", 1, 32},
    {R"({"WitchEnchant":{"enchantment":256}})", "invalid value: integer `256`, expected a nonzero u8", 1, 34},
    {R"({"WitchEnchant":{"enchantment":-3}})", "invalid value: integer `-3`, expected a nonzero u8", 1, 33},
    {R"({"WitchEnchant":{"enchantment":5.0}})", "invalid type: floating point `5.0`, expected a nonzero u8",
     1, 34},
    {R"({"WitchEnchant":{"enchantment":"5"}})", "invalid type: string \"5\", expected a nonzero u8", 1, 34},
    {R"({"WitchEnchantCompanion":[0,"Mage"]})", "invalid value: integer `0`, expected a nonzero u8", 1, 27},
    // Enumerations.
    {R"({"LegendaryDungeonPlayRPC":{"choice":"rock"}})",
     "unknown variant `rock`, expected one of `Rock`, `Paper`, `Scissors`", 1, 43},
    {R"({"LegendaryDungeonPlayRPC":{"choice":" Rock"}})",
     "unknown variant ` Rock`, expected one of `Rock`, `Paper`, `Scissors`", 1, 44},
    {R"({"WorldBossProjectileBuy":{"offer_idx":0,"amount":"Medium"}})",
     "unknown variant `Medium`, expected `Small` or `Large`", 1, 58},
    {R"({"WorldBossChangeTarget":{"target":null}})", "expected value", 1, 36},
    {R"({"WorldBossChangeTarget":{"target":1}})", "expected value", 1, 36},
    {R"({"WorldBossChangeTarget":{"target":true}})", "expected value", 1, 36},
    {R"({"WorldBossChangeTarget":{"target":["Top"]}})", "expected value", 1, 36},
    {R"({"WorldBossChangeTarget":{"target":{"Top":0}}})", "invalid type: integer `0`, expected unit", 1, 43},
    {R"({"WorldBossChangeTarget":{"target":{"Top":null,"x":null}}})", "expected value", 1, 46},
    {R"({"WorldBossChangeTarget":{"target":{}}})", "expected value", 1, 37},
    {R"({"WorldBossChangeTarget":{"target":{"Top":null)", "EOF while parsing an object", 1, 46},
    {R"({"SetQuestsInsteadOfExpeditions":{"value":"Unknown"}})",
     "unknown variant `Unknown`, expected `PreferExpeditions` or `PreferQuests`", 1, 51},
    {R"({"IdleUpgrade":{"typ":"Seat","amount":"Twenty"}})",
     "unknown variant `Twenty`, expected one of `Max`, `One`, `Ten`, `TwentyFive`, `Hundred`", 1, 46},
    {R"({"SetClientLanguage":{"language":"de"}})",
     "unknown variant `de`, expected one of `English`, `German`, `French`, `Italian`, `Slovak`, `Czech`, "
     "`Spanish`, "
     "`Hungarian`, `Polish`",
     1, 37},
    {R"({"UnderworldUpgradeCancel":{"building":"GoldPit"}})",
     "unknown variant `GoldPit`, expected one of `Goblin`, `Troll`, `Keeper`", 1, 48},
    {R"({"BuyMount":{"mount":"cow"}})",
     "unknown variant `cow`, expected one of `Cow`, `Horse`, `Tiger`, `Dragon`", 1, 26},
    {R"({"RollDice":{"payment":"hourglass"}})",
     "unknown variant `hourglass`, expected one of `Free`, `Mushrooms`, `Hourglass`", 1, 34},
    {R"({"RollDice":{"payment":{"Mushrooms":1}}})", "invalid type: integer `1`, expected unit", 1, 37},
    // The dungeon.
    {R"({"FightDungeon":{"dungeon":"Light"}})", "invalid type: unit variant, expected newtype variant", 1,
     34},
    {R"({"FightDungeon":{"dungeon":"Dark"}})",
     "unknown variant `Dark`, expected one of `Light`, `Shadow`, `Class`", 1, 33},
    {R"({"FightDungeon":{"dungeon":{}}})", "expected value", 1, 29},
    {R"({"FightDungeon":{"dungeon":5}})", "expected value", 1, 28},
    {R"({"FightDungeon":{"dungeon":{"Class":"Druid"}}})",
     "unknown variant `Druid`, expected one of `Warrior`, `Mage`, `Scout`, `Necromancer`", 1, 43},
    {R"({"FightDungeon":{"dungeon":{"Class":"Mage","Light":"Hell"}}})", "expected value", 1, 42},
    {R"({"FightDungeon":{"dungeon":{"Class" "Mage"}}})", "expected `:`", 1, 37},
    // The dice.
    {R"({"RollDice":{"payment":"Free","dices":["Silver","Silver","Wood","Souls"]}})",
     "invalid length 4, expected an array of length 5", 1, 72},
    {R"({"RollDice":{"payment":"Free","dices":[]}})", "invalid length 0, expected an array of length 5", 1,
     40},
    {R"({"RollDice":{"payment":"Free","dices":["Wood","Wood","Wood","Wood","Wood","Wood"]}})",
     "trailing characters", 1, 75},
    {R"({"RollDice":{"payment":"Free","dices":"Silver"}})",
     "invalid type: string \"Silver\", expected an array of length 5", 1, 46},
    {R"({"RollDice":{"payment":"Free","dices":["Wood",5,]}})", "expected value", 1, 47},
    // Argument records.
    {R"({"ToiletDrop":{"item_pos":{}}})", "missing field `place`", 1, 28},
    {R"({"ToiletDrop":{"item_pos":{"place":"Equipment"}}})", "missing field `position`", 1, 47},
    {R"({"ToiletDrop":{"item_pos":{"place":"Equipment","place":"Equipment"}}})", "duplicate field `place`", 1,
     54},
    {R"({"ToiletDrop":{"item_pos":["Equipment"]}})",
     "invalid length 1, expected struct PlayerItemPosition with 2 elements", 1, 39},
    {R"({"ToiletDrop":{"item_pos":["Equipment",1,2]}})", "trailing characters", 1, 42},
    {R"({"ToiletDrop":{"item_pos":["WeaponShop",1]}})",
     "unknown variant `WeaponShop`, expected one of `Equipment`, `MainInventory`, `ExtendedInventory`", 1,
     39},
    {R"({"ToiletDrop":{"item_pos":["Equipment",-1]}})", "invalid value: integer `-1`, expected usize", 1, 41},
    {R"({"ToiletDrop":{"item_pos":null}})", "invalid type: null, expected struct PlayerItemPosition", 1, 30},
    {R"({"UsePotion":{"from":["ExtendedInventory",1]}})",
     "unknown variant `ExtendedInventory`, expected one of `Equipment`, `MainInventory`, `WeaponShop`, "
     "`MageShop`, "
     "`FortressChest`",
     1, 41},
    {R"({"BuyShop":{"shop_pos":null}})", "invalid type: null, expected struct ShopPosition", 1, 27},
    {R"({"BuyShop":{"shop_pos":["Armor",1]}})", "unknown variant `Armor`, expected `Weapon` or `Magic`", 1,
     31},
    {R"({"SellShop":{"item_ident":{}}})", "missing field `typ`", 1, 28},
    {R"({"SellShop":{"item_ident":{"typ":256}}})", "invalid value: integer `256`, expected u8", 1, 36},
    {R"({"SellShop":{"item_ident":[1,2,-1,0]}})", "invalid value: integer `-1`, expected u32", 1, 33},
    {R"({"UnlockFeature":{"unlockable":{"main_ident":9223372036854775808}}})",
     "invalid value: integer `9223372036854775808`, expected i64", 1, 64},
    {R"({"GuildSetInfo":{"description":"","emblem":[]}})",
     "invalid length 0, expected struct Emblem with 1 element", 1, 45},
    {R"({"GuildSetInfo":{"description":"","emblem":{"raw":5}}})",
     "invalid type: integer `5`, expected a string", 1, 51},
    {R"({"GuildSetInfo":{"description":"","emblem":"e"}})",
     "invalid type: string \"e\", expected struct Emblem", 1, 46},
    // Strings.
    {R"({"Fight":{"name":"a\x"}})", "invalid escape", 1, 21},
    {"{\"Fight\":{\"name\":\"a\x01\"}}", "control character (\\u0000-\\u001F) found while parsing a string",
     1, 20},
    {R"({"Fight":{"name":"a)", "EOF while parsing a string", 1, 19},
    // Lines count line feeds; columns count bytes from the last one.
    {"{\n  \"Fight\": {\n    \"name\": 5}}", "invalid type: integer `5`, expected a string", 3, 13},
    {"{\"Fight\":{\"name\":\"\xC3\xA9\",\"use_mushroom\":0}}",
     "invalid type: integer `0`, expected a boolean", 1, 38},
};

TEST(CommandJsonRead, RefusalsHaveTheirMessageAndPlace) {
  for (const auto& r : kRefusals) {
    auto command = parse_command_json(r.text);
    ASSERT_FALSE(command) << r.text;
    EXPECT_EQ(command.error().message, r.message) << r.text;
    EXPECT_EQ(command.error().line, r.line) << r.text;
    EXPECT_EQ(command.error().column, r.column) << r.text;
  }
}

TEST(CommandJsonRead, UnknownNamesListEveryVariant) {
  std::string all;
  for (const auto name : command_names())
    all += fmt::format("{}`{}`", all.empty() ? "one of " : ", ", name);
  struct Case {
    const char* text;
    const char* name;
    std::size_t line;
    std::size_t column;
  };
  const Case cases[] = {
      {R"("update")", "update", 1, 8},
      {R"("")", "", 1, 2},
      {R"("Update ")", "Update ", 1, 9},
      {R"("UPDATE")", "UPDATE", 1, 8},
      {R"("Fire")", "Fire", 1, 6},
      {R"("WorldBossPreviewInternationalReward1")", "WorldBossPreviewInternationalReward1", 1, 38},
      {"{\n\"update\":null}", "update", 2, 8},
      {R"({"StartQuest ":{}})", "StartQuest ", 1, 14},
  };
  for (const auto& c : cases) {
    auto command = parse_command_json(c.text);
    ASSERT_FALSE(command) << c.text;
    EXPECT_EQ(command.error().message, fmt::format("unknown variant `{}`, expected {}", c.name, all));
    EXPECT_EQ(command.error().line, c.line) << c.text;
    EXPECT_EQ(command.error().column, c.column) << c.text;
  }
  EXPECT_EQ(command_variant_by_name("ShopCheckout"), CommandKind::ShopCheckout);
  EXPECT_EQ(command_variant_by_name("Custom"), CommandKind::Custom);
  EXPECT_FALSE(command_variant_by_name(std::string_view("Fight\0", 6)));
}

TEST(CommandJsonRead, ErrorTextNamesThePlace) {
  EXPECT_EQ(parse_command_json(R"({"Fight":{}})").error().to_string(),
            "missing field `name` at line 1 column 11");
  EXPECT_EQ(parse_command_json(R"("StartQuest")").error().to_string(),
            "invalid type: unit variant, expected struct variant");
}

// The credential commands never repeat a wrongly typed value of their text fields.
TEST(CommandJsonRead, CredentialValuesAreNotRepeated) {
  const Refusal cases[] = {
      {R"({"Login":{"username":"u","pw_hash":12345678,"login_count":1}})",
       "invalid type: <redacted>, expected a string", 1, 43},
      {R"({"SSOLogin":["id","char",["secret-token"]]})", "invalid type: <redacted>, expected a string", 1,
       25},
      {R"({"Register":{"password":true}})", "invalid type: <redacted>, expected a string", 1, 28},
      {R"({"ChangePassword":["u","old",99.5]})", "invalid type: <redacted>, expected a string", 1, 33},
      {R"({"ChangeMailAddress":{"old_mail":"a@b.c","new_mail":{"x":1}}})",
       "invalid type: <redacted>, expected a string", 1, 52},
      // A password in the wrong place of the array, or as the whole content.
      {R"({"Register":["u","Female","pw-secret","Orc","Druid"]})",
       "unknown variant `<redacted>`, expected `Female` or `Male`", 1, 37},
      {R"({"Register":["u","p",{"Female":"pw-secret"}]})", "invalid type: <redacted>, expected unit", 1, 42},
      {R"({"Login":"pw-secret"})", "invalid type: <redacted>, expected struct variant Command::Login", 1, 20},
      {R"({"Login":{"username":"u","pw_hash":"h","login_count":-1}})",
       "invalid value: <redacted>, expected u32", 1, 55},
      // Not a value: said as it is.
      {R"({"Login":{"username":"u","pw_hash":"\q"}})", "invalid escape", 1, 38},
  };
  for (const auto& r : cases) {
    auto command = parse_command_json(r.text);
    ASSERT_FALSE(command) << r.text;
    EXPECT_EQ(command.error().message, r.message) << r.text;
    EXPECT_EQ(command.error().line, r.line) << r.text;
    EXPECT_EQ(command.error().column, r.column) << r.text;
  }
  // Other commands keep the value in the message.
  EXPECT_EQ(parse_command_json(R"({"ViewPlayer":{"ident":12345678}})").error().message,
            "invalid type: integer `12345678`, expected a string");
}

// The deepest command uses four levels; the rest of the budget is taken beforehand.
TEST(CommandJsonRead, NestingBudgetAllowsOneLevelLessThanItHolds) {
  constexpr std::string_view kText =
      R"({"ToiletDrop":{"item_pos":{"place":{"Equipment":null},"position":1}}})";
  for (std::uint32_t taken : {123u, 124u}) {
    json::Reader reader(kText, kCommandJsonDepth);
    for (std::uint32_t k = 0; k < taken; ++k)
      ASSERT_TRUE(reader.enter());
    auto command = read_command_json(reader);
    if (taken + 4 < kCommandJsonDepth) {
      ASSERT_TRUE(command) << command.error().to_string();
      EXPECT_EQ(*command, Command(cmd::ToiletDrop{{PlayerItemPlace::Equipment, 1}}));
      // Every level taken by the command is given back.
      EXPECT_EQ(reader.depth_left(), kCommandJsonDepth - taken);
    } else {
      ASSERT_FALSE(command);
      EXPECT_EQ(command.error(), (json::Error{"recursion limit exceeded", 1, 36}));
    }
  }
}

TEST(CommandJsonRead, DeepSkippedValuesTakeNoLevels) {
  constexpr std::size_t kDepth = 10'000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (std::size_t k = 0; k < kDepth; ++k)
    objects += R"({"a":)";
  objects += "null" + std::string(kDepth, '}');
  for (const auto& deep : {arrays, objects}) {
    const std::string text = R"({"Fight":{"extra":)" + deep + R"(,"name":"a","use_mushroom":true}})";
    EXPECT_EQ(parsed(text), Command(cmd::Fight{"a", true}));
  }
}

}  // namespace
}  // namespace tovik_sf_core::command
