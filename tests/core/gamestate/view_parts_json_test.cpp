// The JSON forms of the tavern, fortress, underworld, pets, guild, specials, legendary dungeon and
// world boss: exact fragments of small states, fixed keys and lengths kept, variants by name.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/gamestate/server_clock.hpp"
#include "core/gamestate/view_json.hpp"
#include "core/json/dom.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;

// Returns the JSON that write_json gives for one value. With UTC as the writer's zone,
// kViewPartsNoon comes out with a trailing Z. The validity check is an EXPECT, so a malformed text
// is reported and printed but still returned to the caller's own checks.
template <typename T>
std::string view_parts_text(const T& value) {
  std::string out;
  json::Writer w(out, date::locate_zone("UTC"));
  write_json(w, value);
  EXPECT_TRUE(json::validate(out).has_value()) << out;
  return out;
}

// Looks for each fragment by plain substring search, so neither the order of the fragments nor the
// text between them matters. Inside one fragment the keys must stand next to each other exactly as
// spelled, which pins their order. A miss does not stop the loop; it prints the fragment and the
// whole text.
void view_parts_expect_has(const std::string& text, std::initializer_list<std::string_view> fragments) {
  for (const auto fragment : fragments)
    EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n in " << text;
}

// The days from the epoch to the first of March 2025, plus twelve hours. The texts below show it
// as 2025-03-01T12:00:00Z.
const LocalTime kViewPartsNoon{std::chrono::sys_days(std::chrono::year(2025) / 3 / 1).time_since_epoch() +
                               12h};

TEST(ViewPartsJson, Tavern) {
  Tavern tavern;
  // Only the location is set. The fragment for this quest shows what the untouched fields write:
  // zeros for the numbers and null for the item.
  tavern.quests[1].location_id = Location::RottenLands;
  // The 4 is the hours and the 0 the quest index. CityGuard writes the hours and leaves the index
  // out; the Quest case further down, with 0 and 2, does the reverse.
  tavern.current_action = CurrentAction{CurrentAction::Kind::CityGuard, 4, 0, kViewPartsNoon};
  tavern.gamble_result = GambleResult{GambleResult::Kind::MushroomChange, -1};
  Expedition running;
  // An empty slot is written as null rather than skipped, so the four entries keep their
  // positions.
  running.items = {ExpeditionThing::BaloonBounty, std::nullopt, ExpeditionThing::LoveBirdBounty,
                   std::nullopt};
  running.encounters = {{ExpeditionThing::WinnersPodium, -2}};
  tavern.expeditions.active = running;
  tavern.expeditions.available = {
      {ExpeditionThing::DragonBounty, 600, Location::SkullIsland, Location::PlainsOfOzKorr, std::nullopt}};
  tavern.questing_preference = command::ExpeditionSetting::PreferExpeditions;
  const auto text = view_parts_text(tavern);
  view_parts_expect_has(
      text,
      {R"("current_action":{"CityGuard":{"busy_until":"2025-03-01T12:00:00Z","hours":4}})",
       R"("gamble_result":{"MushroomChange":-1})", R"("items":["BaloonBounty",null,"LoveBirdBounty",null])",
       R"("encounters":[{"heroism":-2,"typ":"WinnersPodium"}])",
       R"("available":[{"location_1":"SkullIsland","location_2":"PlainsOfOzKorr","special":null,"target":"DragonBounty",)",
       R"({"base_experience":0,"base_length":0,"base_silver":0,"item":null,"location_id":"RottenLands","monster_id":0})",
       R"("dice_game":{"current_dice":[],"next_free":null,"remaining":0,"reward":null})",
       R"("questing_preference":"PreferExpeditions")", R"("toilet":null)"});

  // A kind without data is a bare string, a kind with data an object whose one key is the kind.
  // Unknown takes the object form with null inside, unlike TaskType::Unknown, which is written as
  // a bare string.
  const struct {
    CurrentAction action;
    std::string_view text;
  } actions[] = {
      {{CurrentAction::Kind::Idle, 0, 0, std::nullopt}, R"("Idle")"},
      {{CurrentAction::Kind::Expedition, 0, 0, std::nullopt}, R"("Expedition")"},
      {{CurrentAction::Kind::Unknown, 0, 0, std::nullopt}, R"({"Unknown":null})"},
      {{CurrentAction::Kind::Quest, 0, 2, kViewPartsNoon},
       R"({"Quest":{"busy_until":"2025-03-01T12:00:00Z","quest_idx":2}})"},
  };
  for (const auto& c : actions)
    EXPECT_EQ(view_parts_text(c.action), c.text);
  EXPECT_EQ(view_parts_text(GambleResult{GambleResult::Kind::SilverChange, -500}),
            R"({"SilverChange":-500})");
  EXPECT_EQ(name_of(ExpeditionThing::Unknown), "Unknown");
  EXPECT_EQ(name_of(ExpeditionThing::Leafbold), "Leafbold");
  // A number without an entry gives an empty optional, not ExpeditionThing::Unknown, so callers
  // have to handle the two apart.
  EXPECT_EQ(expedition_thing_from(1013), std::nullopt);
  EXPECT_EQ(expedition_thing_from(1017), ExpeditionThing::LoveBirdBounty);
}

TEST(ViewPartsJson, FortressAndUnderworld) {
  Fortress fortress;
  // The fields are time, silver, wood and stone, so 3, 1, 2 reads as silver 3, stone 2, wood 1 in
  // the sorted text. The 90s becomes secs 90 and nanos 0.
  fortress.building_upgrade.cost = FortressCost{90s, 3, 1, 2};
  fortress.gem_search.target = GemType::Legendary;
  // std::monostate has a single value and so nothing to tell; the Archer fragment expects null as
  // the training target.
  fortress.units[2].training.target = std::monostate{};
  fortress.rank = 7;
  const auto text = view_parts_text(fortress);
  view_parts_expect_has(
      text,
      {R"("building_upgrade":{"cost":{"silver":3,"stone":2,"time":{"nanos":0,"secs":90},"wood":1},"finish":null,)"
       R"("start":null,"target":null})",
       R"("gem_search":{"cost":{"silver":0,"stone":0,"time":{"nanos":0,"secs":0},"wood":0},"finish":null,)"
       R"("start":null,"target":"Legendary"})",
       R"("rank":7)", R"("attack_target":null)",
       R"("Experience":{"current":0,"limit":0,"limit_next_level":0,)"
       R"("production":{"last_collectable":0,"limit":0,"per_hour":0,"per_hour_next_lvl":0},)"
       R"("secret_storage":{"amount":0,"limit":0}})",
       R"("Wall":{"level":0,"upgrade_cost":)",
       R"("units":{"Archer":{"count":0,"in_training":0,"level":0,"limit":0,)"
       R"("training":{"cost":{"silver":0,"stone":0,"time":{"nanos":0,"secs":0},"wood":0},"finish":null,)"
       R"("start":null,"target":null})"});
  // The costs hold whole seconds; the duration form keeps what is below one.
  std::string out;
  // No zone is passed, since a duration holds no local time. 90s + 500ms is 90500ms, which splits
  // into secs 90 and the remaining half second as 500000000 nanos.
  json::Writer w(out, nullptr);
  write_duration_json(w, 90s + 500ms);
  EXPECT_EQ(out, R"({"nanos":500000000,"secs":90})");

  Underworld underworld;
  // The one field set here. lure_suggestion and last_collectable_update show that an unset value
  // keeps its key, with null.
  underworld.upgrade_building = command::UnderworldBuildingType::Keeper;
  const auto under = view_parts_text(underworld);
  view_parts_expect_has(under, {R"("lure_suggestion":null)", R"("upgrade_building":"Keeper")",
                                R"("last_collectable_update":null)", R"("HeartOfDarkness":{"level":0,)",
                                R"("production":{"Silver":{"last_collectable":0,"limit":0,"per_hour":0},)",
                                R"("units":{"Goblin":{"count":0,"level":0,"total_attributes":0,)"});
}

TEST(ViewPartsJson, Pets) {
  Pets pets;
  // With the flag true the text is the string Finished and the two numbers are dropped. With it
  // false, as in habitat 3, they are written as fights_won 3 and next_fight_lvl 40. Index 0 comes
  // out as Shadow and index 3 as Fire.
  pets.habitats[0].exploration = Exploration{true, 0, 0};
  pets.habitats[3].exploration = Exploration{false, 3, 40};
  // Stats that are present are written as an object even when they are all zero; a pet without
  // stats gets null.
  pets.habitats[3].pets[0].stats = PetStats{};
  const auto text = view_parts_text(pets);
  view_parts_expect_has(
      text,
      {R"("Shadow":{"battled_opponent":false,"exploration":"Finished",)",
       R"("Fire":{"battled_opponent":false,"exploration":{"Exploring":{"fights_won":3,"next_fight_lvl":40}},)",
       R"({"can_be_found":false,"element":"Shadow","fruits_today":0,"id":0,"level":0,"stats":null})",
       R"("stats":{"armor":0,"attributes":{"Constitution":0,)",
       R"("opponent":{"habitat":null,"id":0,"level_total":0,"next_free_battle":null,"pet_count":0,)"});
  // Each habitat keeps its 20 slots.
  const auto parsed = json::parse_tree(text);
  // This has to be an ASSERT, because the next step dereferences the result.
  ASSERT_TRUE(parsed);
  const auto* habitats = json::member(*parsed, "habitats");
  // member gives a null pointer for a missing key, so the pointer is tested before the type and
  // before the loop below uses it.
  ASSERT_TRUE(habitats && habitats->is_object());
  for (auto habitat = habitats->begin(); habitat != habitats->end(); ++habitat) {
    const auto* slots = json::member(*habitat, "pets");
    ASSERT_TRUE(slots && slots->is_array()) << habitat.key();
    EXPECT_EQ(slots->size(), 20u) << habitat.key();
  }
}

TEST(ViewPartsJson, Guild) {
  Guild guild;
  GuildMember none;
  GuildMember both;
  both.battles_joined = BattlesJoined::Both;
  // Fills the middle one of three slots. The empty slots on both sides stay as null, so the index
  // survives in the text, and a potion without an end still writes expires as null.
  both.potions[1] = Potion{PotionType::Luck, PotionSize::Large, std::nullopt};
  guild.members = {none, both};
  // The times are durations since midnight. They are written as a zero-padded clock time without
  // date or zone: 9h + 5min gives 09:05:00.
  guild.chat = {{"a", "hi", 9h + 5min}, {"b", "x", 14h + 3min}};
  guild.defending = PlannedBattle{12, kViewPartsNoon};
  const auto text = view_parts_text(guild);
  view_parts_expect_has(
      text,
      {R"("battles_joined":null)", R"("battles_joined":"Both")", R"("potions":[null,null,null])",
       R"("potions":[null,{"Potion":{"expires":null,"size":"Large","typ":"Luck"}},null])",
       R"("chat":[{"message":"hi","time":"09:05:00","user":"a"},{"message":"x","time":"14:03:00","user":"b"}])",
       R"("upgrade_price":{"Instructor":{"mushrooms":0,"silver":0},"Pet":{"mushrooms":0,"silver":0},)"
       R"("Treasure":{"mushrooms":0,"silver":0}})",
       R"("defending":{"date":"2025-03-01T12:00:00Z","other":12})", R"("attacking":null)",
       R"("hydra":{"attributes":{"Constitution":0,)", R"("portal":{"damage_bonus":0,"defeated_count":0,)",
       R"("fightable_guilds":[])", R"("whispers":[])", R"("emblem":{"raw":""})"});
}

TEST(ViewPartsJson, Specials) {
  Specials specials;
  // The text names ExceptionalXPEvent first although it is listed second here, so the order of
  // this list is not what gets written.
  specials.events.active = {Event::RumbleForRiches, Event::ExceptionalXPEvent};
  specials.tasks.event.theme = EventTheme::Unknown;
  // Gives every task the same three distinct numbers, so that a swapped field would show: current
  // 1, target 2, point_reward 3. The payload counts only for kinds that carry a value: 2 makes
  // TravelTo name SkullIsland, while GainXP is written as its bare name.
  const auto task = [](TaskType typ, std::uint8_t payload) { return Task{typ, payload, 1, 2, 3}; };
  specials.tasks.daily.tasks = {task(TaskType::TravelTo, 2), task(TaskType::GainXP, 0)};
  // The type selects the part that is written: Attribute takes the AttributeType, and the two
  // parts left empty do not appear. The amount keeps its minus sign.
  specials.calendar.rewards = {
      CalendarReward{CalendarRewardType::Attribute, AttributeType::Luck, {}, {}, -4}};
  // Variants nest here: the reward type wraps the item kind, which wraps the habitat, so the text
  // reads PetItem, then Egg, then Fire.
  specials.wheel.result =
      WheelReward{WheelRewardType::PetItem, PetItemType{PetItemType::Kind::Egg, HabitatType::Fire}, 1};
  const auto text = view_parts_text(specials);
  view_parts_expect_has(
      text,
      {R"("events":{"active":["ExceptionalXPEvent","RumbleForRiches"],"ends":null})",
       R"("tasks":[{"current":1,"point_reward":3,"target":2,"typ":{"TravelTo":"SkullIsland"}},)"
       R"({"current":1,"point_reward":3,"target":2,"typ":"GainXP"}])",
       R"("event":{"end":null,"rewards":[{"opened":false,"required_points":0,"rewards":[]},)"
       R"({"opened":false,"required_points":0,"rewards":[]},{"opened":false,"required_points":0,"rewards":[]}],)"
       R"("start":null,"tasks":[],"theme":"Unknown"})",
       R"("rewards":[{"amount":-4,"typ":{"Attribute":"Luck"}}])",
       R"("result":{"amount":1,"typ":{"PetItem":{"Egg":"Fire"}}})", R"("upgraded":null)",
       R"("advent_calendar":null)"});

  // The eight kinds that carry a value, by the game's numbers of that value.
  const struct {
    TaskType typ;
    // The raw number, turned into a name according to the kind: 4 is Magic for BuyFromShop but
    // Water for FeedPetType. For TravelTo, 21 still names a place and equals the count of
    // locations that EnumerationNames expects; 0 names none, so the key stays with null as its
    // value.
    std::uint8_t payload;
    std::string_view text;
  } kinds[] = {
      {TaskType::Upgrade, 5, R"({"Upgrade":"Luck"})"},
      {TaskType::WinFightsAgainst, 12, R"({"WinFightsAgainst":"Bloodweaver"})"},
      {TaskType::DefeatMonstersLightDungeon, 30, R"({"DefeatMonstersLightDungeon":"TrainingCamp"})"},
      {TaskType::DrinkPotion, 5, R"({"DrinkPotion":"EternalLife"})"},
      {TaskType::BuyFromShop, 4, R"({"BuyFromShop":"Magic"})"},
      {TaskType::FeedPetType, 4, R"({"FeedPetType":"Water"})"},
      {TaskType::UpgradeArenaManagerBuilding, 10, R"({"UpgradeArenaManagerBuilding":"Toilet"})"},
      {TaskType::TravelTo, 21, R"({"TravelTo":"RottenLands"})"},
      {TaskType::TravelTo, 0, R"({"TravelTo":null})"},
      {TaskType::Unknown, 0, R"("Unknown")"},
  };
  for (const auto& c : kinds) {
    // A new string and writer for each case, so that the comparison covers the text of this case
    // alone.
    std::string out;
    json::Writer w(out, nullptr);
    write_task_type_json(w, c.typ, c.payload);
    EXPECT_EQ(out, c.text);
  }
}

// A task theme the game numbers outside 2 to 18 is written "Unknown"; the shops keep byte order.
TEST(ViewPartsJson, TaskThemesAndShops) {
  // 2 and 18 are the ends of the named range and 1 and 19 their outer neighbours; 0, 245 and -3
  // lie further out and must give the same result as those two.
  const struct {
    std::int64_t number;
    std::string_view text;
  } themes[] = {{0, "Unknown"},  {1, "Unknown"},   {2, "Gambler"}, {18, "Hellevator"},
                {19, "Unknown"}, {245, "Unknown"}, {-3, "Unknown"}};
  for (const auto& c : themes) {
    // The theme comes from the third number; the first two are held at zero while it varies.
    const std::array<std::int64_t, 3> numbers{0, 0, c.number};
    const auto theme = event_theme_from(numbers);
    // A number without a theme still yields a value, EventTheme::Unknown, so the result must be
    // present even for 0 and -3. The ASSERT also guards the dereference below.
    ASSERT_TRUE(theme) << c.number;
    Specials specials;
    specials.tasks.event.theme = *theme;
    // In the format string {} takes the name and the doubled brace stands for one literal brace.
    // For 18 the search is therefore for the theme Hellevator followed directly by a closing
    // brace, which pins theme as the last key of its object.
    view_parts_expect_has(view_parts_text(specials), {fmt::format(R"("theme":"{}"}})", c.text)});
  }

  std::string shops;
  json::Writer w(shops, nullptr);
  // Weapon is passed first, yet Magic has to open the text. Both shops are built without items of
  // their own, and items still starts with an object in each.
  write_shops_json(
      w, std::array<Shop, 2>{Shop{command::ShopType::Weapon, {}}, Shop{command::ShopType::Magic, {}}});
  EXPECT_TRUE(shops.starts_with(R"({"Magic":{"items":[{)")) << shops;
  EXPECT_NE(shops.find(R"(,"typ":"Magic"},"Weapon":{"items":[{)"), std::string::npos) << shops;
}

TEST(ViewPartsJson, LegendaryDungeon) {
  LegendaryDungeonEvent event;
  // An event without a run keeps its five keys, each with null.
  EXPECT_EQ(view_parts_text(event), R"({"active":null,"close":null,"end":null,"start":null,"theme":null})");
  event.theme = LegendaryDungeonTheme::MassiveWinterSpectacle;
  LegendaryDungeon run;
  // The numbers are remaining uses 1, maximum uses 2 and strength 3. Filling only the middle slot
  // shows that its neighbours stay as null.
  run.blessings[1] = DungeonEffect{DungeonEffectType::Panderous, 1, 2, 3};
  run.doors = {Door{DoorType::LockedDoor, std::nullopt}, Door{DoorType::Boss1, DoorTrap::Shark}};
  run.encounter = RoomEncounter{RoomEncounter::Kind::Monster, 12};
  run.current_hp = -5;
  // After the type come the advantage with its power, then the disadvantage with its power and
  // effect. A missing advantage is written as null, while its power of 4 is still written.
  run.active_gems = {GemOfFate{GemOfFateType::SpyingGem, std::nullopt, 4, GemOfFateEffect::DamageFromTraps,
                               -1, std::nullopt}};
  event.active = run;
  const auto text = view_parts_text(event);
  view_parts_expect_has(
      text, {R"("theme":"MassiveWinterSpectacle")",
             R"("blessings":[null,{"max_uses":2,"remaining_uses":1,"strength":3,"typ":"Panderous"},null])",
             R"("curses":[null,null,null])",
             R"("doors":[{"trap":null,"typ":"LockedDoor"},{"trap":"Shark","typ":"Boss1"}])",
             R"("encounter":{"Monster":12})", R"("current_hp":-5)",
             R"("active_gems":[{"advantage":null,"advantage_pwr":4,"disadvantage":"DamageFromTraps",)"
             R"("disadvantage_effect":null,"disadvantage_pwr":-1,"typ":"SpyingGem"}])",
             R"("room_type":"Unknown")", R"("stage":"Unknown")"});
  // The run's 21 keys in byte order.
  const auto parsed = json::parse_tree<nlohmann::ordered_json>(text);
  // The tree is an ordered_json because that keeps the members as the text has them. The default
  // nlohmann::json sorts its keys, and the comparison below would then pass whatever order the
  // writer used.
  ASSERT_TRUE(parsed);
  const auto* active = json::member(*parsed, "active");
  ASSERT_TRUE(active && active->is_object());
  // Each key is followed by a space, the last one too, which is why the expected text ends in a
  // space. One comparison catches a key that was added, lost or moved.
  std::string keys;
  for (auto field = active->begin(); field != active->end(); ++field)
    keys += field.key() + " ";
  EXPECT_EQ(
      keys,
      "active_gems available_gems blessings current_floor current_hp curses doors encounter "
      "heal_quarter_cost healing_start health_status keys max_floor max_hp merchant_offers pending_items "
      "pre_battle_hp room_type stage stats total_stats ");
}

TEST(ViewPartsJson, WorldBoss) {
  WorldBoss boss;
  // The counts go by chest type, not by the order in the text: the last one, 5, belongs to
  // SingleHitChest, which is written before WeakPointChest.
  boss.available_daily_chests = {1, 0, 0, 0, 5};
  boss.battle = WorldBossBattle{3, -5, std::nullopt, true, {}};
  // Index 2 is the Bottom segment, which the text lists first. The hero's fields are name, level 9
  // and count -1.
  boss.battle->segments[2].most_special_atk_heroes = {{"h", 9, -1}};
  boss.catapult = Catapult{kViewPartsNoon, {}};
  // The fields are the type, amount 2, the segment it is restricted to and effect_val -3. The
  // other three places stay empty and are written as null.
  boss.catapult->upgrades[0] = CatapultUpgrade{UpgradeType::Bowl, 2, WorldBossSegment::Bottom, -3};
  // The inner pairs are amount and price, first for Small and then for Large. {1, 2} becomes
  // amount 1 at price 2 under Small, which the text puts after Large.
  boss.projectile_offers = {ProjectileOffer{ProjectileType::Biting, {{{1, 2}, {3, 4}}}, 7}};
  // Set so that a known rank limit can be seen beside max_fighter_ranks, which is left unset and
  // written as null.
  boss.max_world_ranks = 8;
  const auto text = view_parts_text(boss);
  view_parts_expect_has(
      text,
      {R"("available_daily_chests":{"BattleLoot":1,"DamageMasterChest":0,"KillStealChest":0,"SingleHitChest":5,)"
       R"("WeakPointChest":0})",
       R"("segments":{"Bottom":{"active_special_attacks":0,"joint_damage":0,"max_health":0,)"
       R"("most_damage_heroes":[],"most_special_atk_heroes":[{"count":-1,"level":9,"name":"h"}],)",
       R"("Middle":{"active_special_attacks":0,)", R"("Top":{"active_special_attacks":0,)",
       R"("weak_point":null,"weak_point_hit":true)",
       R"("catapult":{"breaks":"2025-03-01T12:00:00Z","upgrades":[{"amount":2,"effect_val":-3,)"
       R"("restriction":"Bottom","typ":"Bowl"},null,null,null]})",
       R"("projectile_offers":[{"buy_options":{"Large":{"amount":3,"price":4},"Small":{"amount":1,"price":2}},)"
       R"("effect_val":7,"typ":"Biting"}])",
       R"("max_world_ranks":8)", R"("max_fighter_ranks":null)", R"("projectile":null)",
       R"("current_segment":"Top")"});
  const auto parsed = json::parse_tree<nlohmann::ordered_json>(text);
  ASSERT_TRUE(parsed && parsed->is_object());
  std::string keys;
  for (auto field = parsed->begin(); field != parsed->end(); ++field)
    keys += field.key() + " ";
  // These are the 20 keys of the boss itself. They are written even where the value is unset, as
  // projectile shows, so a new field changes this list.
  EXPECT_EQ(
      keys,
      "attack_timer available_daily_chests battle battle_reward_chests catalysts catapult current_segment "
      "damage_comparative damage_per_attack damage_per_hour loot_per_hour max_fighter_ranks "
      "max_international_ranks max_world_ranks medals next_battle_loot_issued projectile projectile_offers "
      "rank upgrade_offers ");
}

}  // namespace
}  // namespace tovik_sf_core::gamestate

namespace tovik_sf_core::gamestate {
namespace {

// The lists of these parts, counted and spelled as the game has them.
TEST(ViewPartsJson, EnumerationNames) {
// Turns each entry of a list into +1, so that 0 followed by the list is a sum: three entries give
// 0 +1 +1 +1, which is 3. Being variadic, it takes entries with any number of arguments.
#define TSF_VIEW_PARTS_COUNT(...) +1
  EXPECT_EQ(0 TSF_LOCATIONS(TSF_VIEW_PARTS_COUNT), 21);
  EXPECT_EQ(0 TSF_EXPEDITION_THINGS(TSF_VIEW_PARTS_COUNT), 72);
  EXPECT_EQ(0 TSF_EVENTS(TSF_VIEW_PARTS_COUNT), 20);
  EXPECT_EQ(0 TSF_EVENT_THEMES(TSF_VIEW_PARTS_COUNT), 18);
  EXPECT_EQ(0 TSF_CALENDAR_REWARD_TYPES(TSF_VIEW_PARTS_COUNT), 16);
  EXPECT_EQ(0 TSF_WHEEL_REWARD_TYPES(TSF_VIEW_PARTS_COUNT), 14);
  EXPECT_EQ(0 TSF_PROJECTILE_TYPES(TSF_VIEW_PARTS_COUNT), 4);
  EXPECT_EQ(0 TSF_UPGRADE_TYPES(TSF_VIEW_PARTS_COUNT), 5);
  EXPECT_EQ(0 TSF_WORLD_BOSS_CHEST_TYPES(TSF_VIEW_PARTS_COUNT), 5);
#define TSF_TASK_KIND(kind) +1
  // The included list supplies the +1 terms of this initializer, one for each TSF_TASK_KIND, so
  // the macro must be defined before the include. The sum goes into a constant first because a
  // preprocessing directive inside the arguments of a macro such as EXPECT_EQ is undefined
  // behaviour.
  constexpr int kTaskKinds = 0
#include "core/gamestate/tasks.def"
      ;
#undef TSF_TASK_KIND
  EXPECT_EQ(kTaskKinds, 93);
#undef TSF_VIEW_PARTS_COUNT
  // These enumerations are counted by the size of their name table instead of by a list macro.
  EXPECT_EQ(command::enum_info<command::FortressBuildingType>().names.size(), 12u);
  EXPECT_EQ(command::enum_info<command::UnderworldBuildingType>().names.size(), 10u);
  EXPECT_EQ(command::enum_info<command::DoorType>().names.size(), 30u);
  EXPECT_EQ(command::enum_info<command::GemOfFateType>().names.size(), 24u);
  EXPECT_EQ(command::enum_info<command::DungeonEffectType>().names.size(), 14u);
  EXPECT_EQ(command::enum_info<command::IdleBuildingType>().names.size(), 10u);
  EXPECT_EQ(command::enum_info<command::DiceType>().names.size(), 7u);
  // Uneven spellings such as BaloonBounty beside Balloons, or SaphireOfTheMisadventurer, are
  // intended here. The names are what the JSON contains, as the Tavern test shows for
  // BaloonBounty, so tidying one up would change the output.
  const struct {
    std::string_view name;
    std::string_view expected;
  } spellings[] = {
      {name_of(Location::PlainsOfOzKorr), "PlainsOfOzKorr"},
      {name_of(ExpeditionThing::WinnersPodium), "WinnersPodium"},
      {name_of(ExpeditionThing::WinnerPodiumBounty), "WinnerPodiumBounty"},
      {name_of(ExpeditionThing::Balloons), "Balloons"},
      {name_of(ExpeditionThing::BaloonBounty), "BaloonBounty"},
      {name_of(ExpeditionThing::Leafbold), "Leafbold"},
      {task_type_name(TaskType::WinFightsInHoF), "WinFightsInHoF"},
      {task_type_name(TaskType::GainXpFromQuests), "GainXpFromQuests"},
      {name_of(EventTheme::Hellevator), "Hellevator"},
      {name_of(Event::EpicShoppingSpreeExtravaganza), "EpicShoppingSpreeExtravaganza"},
      {command::name_of(command::GemOfFateType::SaphireOfTheMisadventurer), "SaphireOfTheMisadventurer"},
      {command::name_of(command::GemOfFateType::DiamondOfTheTimetraveler), "DiamondOfTheTimetraveler"},
      {command::name_of(command::DiceType::Hourglass), "Hourglass"},
      {name_of(GemOfFateEffect::BlessingsInBarrelsChestsCorpses), "BlessingsInBarrelsChestsCorpses"},
      {name_of(GemOfFateDisadvantageEffect::ChanceOfDoubleLockedDoor), "ChanceOfDoubleLockedDoor"},
      {name_of(RoomType::ArcaneSplintersCave), "ArcaneSplintersCave"},
      {name_of(EventDungeonTheme::WinterSpectacle), "WinterSpectacle"},
      {command::name_of(LegendaryDungeonTheme::MassiveWinterSpectacle), "MassiveWinterSpectacle"},
      {event_name(Event::RumbleForRiches), "RumbleForRiches"},
  };
  for (const auto& s : spellings)
    EXPECT_EQ(s.name, s.expected);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
