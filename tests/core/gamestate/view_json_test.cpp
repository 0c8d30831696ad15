// The JSON forms of the game state's records: exact fragments of small states, keys in byte order,
// enumerations by name, every fixed key present.

#include "core/gamestate/view_json.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/json/reader.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

// Writes with UTC as the zone, so expected times end in Z whatever zone the machine is set to. The
// key order defaults to bytes; declaration order is asked for only where that form is checked.
template <typename T>
std::string view_json_text(const T& value, json::Writer::KeyOrder order = json::Writer::KeyOrder::Bytes) {
  std::string out;
  json::Writer w(out, date::locate_zone("UTC"), order);
  write_json(w, value);
  return out;
}

// Equipment has a writer under its own name, so the template above cannot be used for it.
std::string view_json_equipment(const Equipment& equipment) {
  std::string out;
  json::Writer w(out, date::locate_zone("UTC"));
  write_equipment_json(w, equipment);
  return out;
}

// The attributes hold five different values, so a value written under the wrong name shows up.
// Sorting by name puts Constitution's 4 first and Strength's 1 last.
Item view_json_plain_item() {
  Item item;
  item.typ = ItemType::of(ItemType::Kind::Hat);
  item.price = 10;
  item.model_id = 3;
  item.attributes = {1, 2, 3, 4, 5};
  return item;
}

TEST(ViewJson, ItemKeysInByteOrder) {
  EXPECT_EQ(
      view_json_text(view_json_plain_item()),
      R"({"attributes":{"Constitution":4,"Dexterity":2,"Intelligence":3,"Luck":5,"Strength":1},)"
      R"("class":null,"color":0,"enchantment":null,"full_model_id":0,"gem_slot":null,"is_washed":false,)"
      R"("item_quality":0,"model_id":3,"mushroom_price":0,"price":10,"rune":null,"typ":"Hat",)"
      R"("type_specific_val":0,"upgrade_count":0})");
  // The dump's order is the declaration order of the same table.
  EXPECT_TRUE(
      view_json_text(view_json_plain_item(), json::Writer::KeyOrder::Declaration)
          .starts_with(R"({"typ":"Hat","price":10,"mushroom_price":0,"full_model_id":0,"model_id":3,)"));
}

TEST(ViewJson, ValueForms) {
  // Each case starts from a new plain item and changes one property, so nothing is left over from
  // the case before.
  const auto item_with = [](auto change) {
    Item item = view_json_plain_item();
    change(item);
    return item;
  };
  const auto fragment = [](const std::string& text, std::string_view key) {
    // The value of a top-level key up to the next top-level key (the cases' values hold no quotes
    // of that shape).
    const auto at = text.find(fmt::format("\"{}\":", key));
    // The search takes the first match. In byte order gem_slot and rune come before the item's own
    // typ and can hold a typ key themselves, so the cases that look up "typ" must leave both null.
    if (at == std::string::npos) return std::string("<missing>");
    // The 3 covers two quotes and the colon: for "rune" the value starts seven characters after
    // the opening quote.
    const auto start = at + key.size() + 3;
    int depth = 0;
    for (auto k = start; k < text.size(); ++k) {
      const char c = text[k];
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        // A closing bracket at depth 0 belongs to the surrounding object, so the value was that
        // object's last one.
        if (depth == 0) return text.substr(start, k - start);
        --depth;
      }
      // Commas inside nested values are skipped: in {"Weapon":{"max_dmg":40,"min_dmg":20}} the
      // comma lies at depth 2, so the whole object is returned.
      if (c == ',' && depth == 0) return text.substr(start, k - start);
    }
    return text.substr(start);
  };
  // Two forms recur here. A kind without data is written as its bare name, like "QuickSandGlass";
  // a kind with data becomes an object with the name as its single key, like {"Unknown":99}.
  const struct {
    Item item;
    std::string_view key;
    std::string_view value;
  } cases[] = {
      {item_with([](Item& i) { i.gem_slot = GemSlot{}; }), "gem_slot", R"("Empty")"},
      {item_with([](Item& i) {
         i.gem_slot = GemSlot{Gem{GemType::Legendary, 7}};
       }),
       "gem_slot", R"({"Filled":{"typ":"Legendary","value":7}})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::Weapon);
         i.typ.min_dmg = 20;
         i.typ.max_dmg = 40;
       }),
       "typ", R"({"Weapon":{"max_dmg":40,"min_dmg":20}})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::Unknown);
         i.typ.unknown = 99;
       }),
       "typ", R"({"Unknown":99})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::Potion);
         i.typ.potion = Potion{PotionType::EternalLife, PotionSize::Large, std::nullopt};
       }),
       "typ", R"({"Potion":{"expires":null,"size":"Large","typ":"EternalLife"}})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::PetItem);
         i.typ.pet_item = PetItemType{PetItemType::Kind::Egg, command::HabitatType::Fire};
       }),
       "typ", R"({"PetItem":{"typ":{"Egg":"Fire"}}})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::PetItem);
         // A habitat is set here as well, but a nest does not write it, so the kind alone decides
         // the form.
         i.typ.pet_item = PetItemType{PetItemType::Kind::Nest, command::HabitatType::Fire};
       }),
       "typ", R"({"PetItem":{"typ":"Nest"}})"},
      {item_with([](Item& i) {
         i.typ = ItemType::of(ItemType::Kind::Resource);
         i.typ.amount = 3;
         i.typ.resource = ResourceType::Metal;
       }),
       "typ", R"({"Resource":{"amount":3,"typ":"Metal"}})"},
      {item_with([](Item& i) { i.typ = ItemType::of(ItemType::Kind::QuickSandGlass); }), "typ",
       R"("QuickSandGlass")"},
      {item_with([](Item& i) {
         i.rune = Rune{RuneType::ColdResistence, 5};
       }),
       "rune", R"({"typ":"ColdResistence","value":5})"},
      {item_with([](Item& i) { i.enchantment = Enchantment::TheGraveRobbersPrayer; }), "enchantment",
       R"("TheGraveRobbersPrayer")"},
      {item_with([](Item& i) { i.class_ = Class::Bloodweaver; }), "class", R"("Bloodweaver")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fragment(view_json_text(c.item), c.key), c.value) << c.key;
}

TEST(ViewJson, EquipmentAndPotions) {
  // Empty slots are written as null and not left out, so a reader finds the same ten keys for any
  // equipment.
  EXPECT_EQ(view_json_equipment(Equipment{}),
            R"({"Amulet":null,"Belt":null,"BreastPlate":null,"FootWear":null,"Gloves":null,"Hat":null,)"
            R"("Ring":null,"Shield":null,"Talisman":null,"Weapon":null})");
  Character character;
  // Filling the middle slot shows that the array keeps positions: the empty slots on both sides
  // are written as null.
  character.active_potions[1] =
      Potion{PotionType::Luck, PotionSize::Small,
             LocalTime{std::chrono::sys_days(std::chrono::year(2025) / 3 / 1).time_since_epoch()} + 18h};
  const auto text = view_json_text(character);
  EXPECT_NE(
      text.find(
          R"("active_potions":[null,{"expires":"2025-03-01T18:00:00Z","size":"Small","typ":"Luck"},null])"),
      std::string::npos)
      << text;
  // Optional parts that are not set must still appear, with null as their value.
  for (const char* absent :
       {R"("mannequin":null)", R"("mount":null)", R"("scrapbook":null)", R"("mount_end":null)"})
    EXPECT_NE(text.find(absent), std::string::npos) << absent;
  EXPECT_TRUE(json::validate(text).has_value()) << text;
}

TEST(ViewJson, AlbumSetsAscending) {
  Character character;
  ScrapBook book;
  // Given out of order on purpose. The output is sorted as numbers, 4, 30, 1000; sorted as text,
  // 1000 would come first.
  book.monster = {30, 4, 1000};
  // The fields are model, colour, class and type. Class 255 becomes null and class 0 Warrior; type
  // 1 is Weapon and 6 is Hat. The item with model 5 goes in first but is written after the one
  // with model 2.
  book.items.insert(ScrapbookItem{5, 1, 255, 1});
  book.items.insert(ScrapbookItem{2, 3, 0, 6});
  character.scrapbook = book;
  const auto text = view_json_text(character);
  EXPECT_NE(text.find(R"("scrapbook":{"items":[{"class":"Warrior","color":3,"model_id":2,"typ":"Hat"},)"
                      R"({"class":null,"color":1,"model_id":5,"typ":"Weapon"}],"monster":[4,30,1000]})"),
            std::string::npos)
      << text;
}

TEST(ViewJson, DungeonWorlds) {
  Dungeons dungeons;
  // One entry in each world leaves the default state, in different ways, so both the object form
  // and the bare name appear. The counts further down depend on there being exactly one change per
  // world.
  dungeons.light[8] = DungeonProgress{DungeonProgress::Kind::Open, 3};
  dungeons.shadow[14] = DungeonProgress{DungeonProgress::Kind::Finished, 0};
  dungeons.class_dungeons = ClassDungeons{{}, {-1, 4}};
  const auto text = view_json_text(dungeons);
  ASSERT_TRUE(json::validate(text).has_value()) << text;
  EXPECT_NE(text.find(R"("PyramidsofMadness":{"Open":{"finished":3}})"), std::string::npos);
  EXPECT_NE(text.find(R"("Twister":"Finished")"), std::string::npos);
  EXPECT_NE(text.find(R"("class_world":{"portal_raw":[-1,4],"stages":[]})"), std::string::npos);
  EXPECT_NE(text.find(R"("companions":null)"), std::string::npos);
  // Cuts out the light world by using the key order: next_free_fight follows light directly in
  // byte order. The shadow part simply runs to the end of the text.
  const auto light =
      text.substr(text.find(R"("light":)"), text.find(R"("next_free_fight")") - text.find(R"("light":)"));
  const auto shadow = text.substr(text.find(R"("shadow":)"));
  const auto count = [](const std::string& t, std::string_view what) {
    std::size_t n = 0;
    for (auto at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
      ++n;
    return n;
  };
  // One entry per world is not locked, hence the + 1: 35 locked make 36 light dungeons, and 34
  // make 35 shadow ones.
  EXPECT_EQ(count(light, "\"Locked\"") + 1, 36u);
  EXPECT_EQ(count(shadow, "\"Locked\"") + 1, 35u);
  // The two worlds do not share one name list; these three names must not turn up among the shadow
  // dungeons.
  for (const char* only_light : {"\"TrainingCamp\"", "\"Sandstorm\"", "\"Tower\""}) {
    EXPECT_NE(light.find(only_light), std::string::npos) << only_light;
    EXPECT_EQ(shadow.find(only_light), std::string::npos) << only_light;
  }
  EXPECT_EQ(light.find("ContinuousLoopofIdols"), std::string::npos);
  EXPECT_NE(shadow.find("\"ContinuousLoopofIdols\""), std::string::npos);
  // The shadow list spells this name with a capital O, the light list with a small one. Both
  // spellings are part of the output.
  EXPECT_NE(shadow.find("\"PyramidsOfMadness\""), std::string::npos);
}

TEST(ViewJson, LookupMapsSortByKeyText) {
  Lookup lookup;
  // Chosen so that number order and text order differ: 987 is the smaller number, but "1002" sorts
  // first because '1' comes before '9'.
  for (std::uint32_t id : {987u, 1002u}) {
    OtherPlayer p;
    p.player_id = id;
    p.name = fmt::format("p{}", id);
    // Inserting a player also fills the map from name to id, which is checked below without being
    // set by hand.
    lookup.insert_player(p);
  }
  const auto text = view_json_text(lookup);
  EXPECT_LT(text.find("\"1002\":"), text.find("\"987\":"));
  EXPECT_NE(text.find(R"("name_to_id":{"p1002":1002,"p987":987})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("fortress":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("scrapbook_count":null)"), std::string::npos);
  // Empty maps are written as empty objects, not as null.
  EXPECT_EQ(view_json_text(Lookup{}), R"({"guilds":{},"name_to_id":{},"players":{}})");
}

TEST(ViewJson, HallOfFameAndSmallRecords) {
  HallOfFames hof;
  hof.players.push_back(HallOfFamePlayer{1, "a", std::nullopt, 2, 3, Class::Mage, std::nullopt});
  // players_total is a plain number and starts at 0, while the other totals are null until they
  // are known.
  EXPECT_EQ(view_json_text(hof),
            R"({"fortresses":[],"fortresses_total":null,"guilds":[],"guilds_total":null,"hellevator":[],)"
            R"("hellevator_total":null,"pets":[],"pets_total":null,"players":[{"class":"Mage","flag":null,)"
            R"("guild":null,"honor":3,"level":2,"name":"a","rank":1}],"players_total":0,"underworlds":[],)"
            R"("underworlds_total":null})");
  EXPECT_EQ(view_json_text(Blacksmith{5, 6, 7, std::nullopt}),
            R"({"arcane":6,"dismantle_left":7,"last_dismantled":null,"metal":5})");
  Witch witch;
  // Index 0 belongs to SwordOfVengeance, yet it is written sixth, since the names are sorted. The
  // eight others must appear as null.
  witch.enchantments[0] = 3;
  EXPECT_EQ(
      view_json_text(witch),
      R"({"cauldron_bubbling":false,"enchantment_price":0,"enchantments":{"AdventurersArchaeologicalAura":null,)"
      R"("ManyFeetBoots":null,"MariosBeard":null,"RobberBaronRitual":null,"ShadowOfTheCowboy":null,)"
      R"("SwordOfVengeance":3,"TheGraveRobbersPrayer":null,"ThirstyWanderer":null,"UnholyAcquisitiveness":null},)"
      R"("progress":0,"required_item":null})");
  // The initialiser follows the order of the struct's fields, while the output is sorted, so the 4
  // given last is written before the empty time.
  EXPECT_EQ(view_json_text(Arena{{1, 2, 3}, std::nullopt, 4}),
            R"({"enemy_ids":[1,2,3],"fights_for_xp":4,"next_free_fight":null})");
}

TEST(ViewJson, HellevatorKeyOrders) {
  Hellevator event;
  // Without a running event the active part is null, not an object full of default values.
  EXPECT_EQ(view_json_text(event), R"({"active":null,"collect_time_end":null,"end":null,"start":null})");
  HellevatorActive active;
  // Fruit carries a habitat and is written as an object, LuckyCoin as a bare name. The rewards
  // stay in the order of the list and are not sorted.
  active.monster_rewards = {
      MonsterReward{MonsterRewardType{MonsterRewardType::Kind::Fruit, command::HabitatType::Shadow}, 1},
      MonsterReward{MonsterRewardType{MonsterRewardType::Kind::LuckyCoin, {}}, 2}};
  active.current_monster = HellevatorMonster{-5, 3, HellevatorMonsterType::Cold};
  // Assigning copies active, so it has to be filled completely before this line.
  event.active = active;
  const auto text = view_json_text(event);
  // Compares the start of the text as well as its content, so a new key that sorts before the raid
  // times changes the expected string.
  EXPECT_TRUE(text.starts_with(
      R"({"active":{"brackets":[],"current_floor":0,"current_monster":{"id":-5,"level":3,"typ":"Cold"},)"
      R"("current_treat":null,"daily_treat_bonus":null,"earned_today":0,"earned_yesterday":0,)"
      R"("guild_points_today":0,"guild_raid_floors":[],"guild_raid_signup_start":"1970-01-01T00:00:00Z",)"))
      << text;
  EXPECT_NE(
      text.find(
          R"("monster_rewards":[{"amount":1,"typ":{"Fruit":"Shadow"}},{"amount":2,"typ":"LuckyCoin"}])"),
      std::string::npos)
      << text;
  // Shop items never set still appear, with zeros and the type Unknown.
  EXPECT_NE(
      text.find(
          R"("shop_items":[{"duration":0,"effect_strength":0,"is_special":false,"price":0,"typ":"Unknown"},)"),
      std::string::npos)
      << text;
}

TEST(ViewJson, MailAndRewards) {
  Mail mail;
  mail.inbox_capacity = 100;
  mail.combat_log.push_back(
      CombatLogEntry{-3, "x", true, CombatLogType::FortressDefenseAlreadyCountered, LocalTime{}});
  OpenClaimable opened;
  // A reward type has three parts: the kind, a habitat and a mount. Fruit writes its habitat and
  // Mount its mount; the last kind needs neither and becomes a bare name.
  opened.resources = {Reward{RewardType{RewardType::Kind::Fruit, command::HabitatType::Water, {}}, 1},
                      Reward{RewardType{RewardType::Kind::Mount, {}, command::Mount::Dragon}, 2},
                      Reward{RewardType{RewardType::Kind::QuicksandGlass, {}, {}}, 3}};
  mail.open_claimable = opened;
  EXPECT_EQ(
      view_json_text(mail),
      R"({"claimables":[],"combat_log":[{"battle_type":"FortressDefenseAlreadyCountered","msg_id":-3,)"
      R"("player_name":"x","time":"1970-01-01T00:00:00Z","won":true}],"inbox":[],"inbox_capacity":100,)"
      R"("news_inbox":[],"open_claimable":{"items":[],"resources":[{"amount":1,"typ":{"Fruit":"Water"}},)"
      R"({"amount":2,"typ":{"Mount":"Dragon"}},{"amount":3,"typ":"QuicksandGlass"}]},"open_msg":null})");
}

// The name lists the view writes: counts and the game's own spellings, letter for letter.
TEST(ViewJson, EnumerationNames) {
  // The counts guard against an entry being added to or lost from a list without the JSON form
  // being considered.
  EXPECT_EQ(command::enum_info<Class>().names.size(), 13u);
  EXPECT_EQ(command::enum_info<command::Race>().names.size(), 8u);
  EXPECT_EQ(command::enum_info<command::Flag>().names.size(), 65u);
  EXPECT_EQ(command::enum_info<command::LightDungeon>().names.size(), 36u);
  EXPECT_EQ(command::enum_info<command::ShadowDungeon>().names.size(), 35u);
  EXPECT_EQ(command::enum_info<command::HellevatorTreat>().names.size(), 14u);
// Each list macro applies the macro handed to it to its entries, so every entry turns into +1 and
// the sum is the number of entries. The variadic form accepts entries with any number of
// arguments.
#define TSF_VIEW_JSON_COUNT(...) +1
  EXPECT_EQ(0 TSF_RUNE_TYPES(TSF_VIEW_JSON_COUNT), 12);
  EXPECT_EQ(0 TSF_ENCHANTMENTS(TSF_VIEW_JSON_COUNT), 9);
  EXPECT_EQ(0 TSF_REWARD_KINDS(TSF_VIEW_JSON_COUNT), 25);
  EXPECT_EQ(0 TSF_COMBAT_LOG_TYPES(TSF_VIEW_JSON_COUNT), 18);
  EXPECT_EQ(0 TSF_MONSTER_REWARD_KINDS(TSF_VIEW_JSON_COUNT), 12);
#undef TSF_VIEW_JSON_COUNT
  // These spellings go into the JSON as they stand, so correcting one in the enumeration would
  // rename a value that readers match on.
  EXPECT_EQ(name_of(RuneType::ColdResistence), "ColdResistence");
  EXPECT_EQ(name_of(RuneType::TotalResistence), "TotalResistence");
  // The item kind has a capital S in the middle and the reward kind a small one; merging the two
  // names would change one of the outputs.
  EXPECT_EQ(name_of(ItemType::Kind::QuickSandGlass), "QuickSandGlass");
  EXPECT_EQ(name_of(RewardType::Kind::QuicksandGlass), "QuicksandGlass");
  EXPECT_EQ(command::name_of(command::LightDungeon::PyramidsofMadness), "PyramidsofMadness");
  EXPECT_EQ(command::name_of(command::ShadowDungeon::PyramidsOfMadness), "PyramidsOfMadness");
  EXPECT_EQ(name_of(GuildRank::Invited), "Invited");
  EXPECT_EQ(name_of(HellevatorMonsterType::Unknown), "Unknown");
}

TEST(ViewJson, BadTextsStayValidJson) {
  Character character;
  character.name = std::string("a\xff\"b\x01", 5);
  // The first two bytes of a three-byte character, so the text breaks off in the middle of it.
  character.description = "\xe2\x82";
  const auto text = view_json_text(character);
  EXPECT_NE(text.find("\"name\":\"a\xEF\xBF\xBD\\\"b\\u0001\""), std::string::npos) << text;
  // Only the beginning of the value is compared, so the number of replacement characters for the
  // broken sequence is left open.
  EXPECT_NE(text.find("\"description\":\"\xEF\xBF\xBD"), std::string::npos) << text;
  EXPECT_TRUE(json::validate(text).has_value());
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
