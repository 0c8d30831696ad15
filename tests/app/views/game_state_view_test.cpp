// The game state view's text: golden texts byte for byte, the 21 root keys in order, optional parts
// and lookup as null, "server_time" from the injected clock and zone.

#include "app/views/game_state_view.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/session_view.hpp"
#include "core/gamestate/mod.hpp"
#include "core/json/dom.hpp"
#include "core/response.hpp"
#include "tests/support/full_login_state.hpp"
#include "tests/support/golden.hpp"

namespace tovik_sf_lib::view {
namespace {

using namespace std::chrono_literals;
namespace gs = tovik_sf_core::gamestate;

const GameStateView::Clock kGameStateViewClock{
    std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + 17h + 30min + 250ms, date::locate_zone("UTC")};

void game_state_view_expect_golden(std::string_view name, const std::string& text) {
  tovik_sf_test::expect_golden("views/" + std::string(name) + ".json", text);
}

// Every object inside the parts lists its keys in byte order.
void game_state_view_expect_sorted(const nlohmann::ordered_json& value, const std::string& where) {
  if (value.is_object()) {
    const auto& object = value.get_ref<const nlohmann::ordered_json::object_t&>();
    for (std::size_t k = 1; k < object.size(); ++k)
      EXPECT_LT(object.begin()[k - 1].first, object.begin()[k].first) << where;
    for (const auto& [key, member] : object)
      game_state_view_expect_sorted(member, where + "." + key);
  } else if (value.is_array()) {
    for (const auto& element : value)
      game_state_view_expect_sorted(element, where + "[]");
  }
}

void game_state_view_expect_root_keys(const std::string& text) {
  const auto parsed = tovik_sf_core::json::parse_tree<nlohmann::ordered_json>(text);
  ASSERT_TRUE(parsed.has_value()) << text.substr(0, 200);
  ASSERT_TRUE(parsed->is_object());
  const auto& root = parsed->get_ref<const nlohmann::ordered_json::object_t&>();
  ASSERT_EQ(root.size(), GameStateView::kKeys.size());
  for (std::size_t k = 0; k < root.size(); ++k) {
    EXPECT_EQ(root.begin()[k].first, GameStateView::kKeys[k]);
    game_state_view_expect_sorted(root.begin()[k].second, root.begin()[k].first);
  }
}

gs::GameState game_state_view_full_login() {
  auto state = tovik_sf_test::full_login_state();
  EXPECT_GT(state.character.level, 0u);
  return state;
}

TEST(GameStateView, NewCharacterWithEveryOptionalPartAbsent) {
  const gs::GameState state;
  const auto text = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock));
  game_state_view_expect_root_keys(text);
  game_state_view_expect_golden("new_character", text);
  for (const char* absent :
       {"\"fortress\":null", "\"underworld\":null", "\"pets\":null", "\"guild\":null", "\"lookup\":null",
        "\"blacksmith\":null", "\"witch\":null", "\"world_boss\":null"})
    EXPECT_NE(text.find(absent), std::string::npos) << absent;
  EXPECT_TRUE(text.ends_with(R"(,"bag_slots":5,"server_time":"2025-03-01T17:30:00.250+00:00"})")) << text;
}

TEST(GameStateView, FullLoginAnswer) {
  const auto state = game_state_view_full_login();
  const auto text = view_to_json(GameStateView::from_state(state, true, kGameStateViewClock));
  game_state_view_expect_root_keys(text);
  game_state_view_expect_golden("full_login", text);
}

TEST(GameStateView, EdgeValues) {
  gs::GameState state;
  auto& c = state.character;
  c.player_id = UINT32_MAX;
  c.name = std::string("bad\xC3(\x7F\x01\"\\</script>", 18);
  c.silver = UINT64_MAX;
  c.level = UINT16_MAX;
  c.portrait.special_portrait = INT64_MIN;
  c.backpack.assign(7, std::nullopt);
  c.mount = gs::Mount::Dragon;
  c.mount_end = tovik_sf_core::LocalTime{std::chrono::seconds(1'000'000'000)};
  state.arena.next_free_fight = tovik_sf_core::LocalTime{std::chrono::seconds(3'000'000'000)};
  state.blacksmith = gs::Blacksmith{UINT64_MAX, 0, UINT8_MAX, std::nullopt};
  state.witch = gs::Witch{};
  state.achievements = {{true, INT64_MIN}, {false, INT64_MAX}};
  // Server texts of other players stay data: bad bytes, quotes and markup in names and chat.
  gs::Guild guild;
  guild.name = "\xFE<b>\"";
  guild.members.resize(1);
  guild.members[0].battles_joined = gs::BattlesJoined::Both;
  guild.members[0].level = UINT16_MAX;
  guild.chat = {{"\xC3", "a\tb\x1F", std::chrono::minutes(23 * 60 + 59)}};
  state.guild = guild;
  gs::WorldBoss boss;
  boss.catalysts = UINT32_MAX;
  boss.current_segment = gs::WorldBossSegment::Bottom;
  boss.battle = gs::WorldBossBattle{UINT32_MAX, INT64_MIN, gs::WorldBossSegment::Top, false, {}};
  boss.battle->segments[1].joint_damage = UINT64_MAX;
  boss.battle->segments[1].most_damage_heroes = {{"\xED\xA0\x80", UINT16_MAX}};
  boss.battle->segments[2].most_special_atk_heroes = {{"h", 1, INT64_MIN}};
  boss.catapult = gs::Catapult{tovik_sf_core::LocalTime{std::chrono::seconds(3'000'000'000)}, {}};
  boss.catapult->upgrades[0] =
      gs::CatapultUpgrade{gs::UpgradeType::Unknown, UINT8_MAX, std::nullopt, INT64_MAX};
  boss.projectile = gs::Projectile{gs::ProjectileType::Mangling, UINT32_MAX, 0};
  boss.available_daily_chests = {0, UINT32_MAX, 0, 0, 0};
  boss.max_fighter_ranks = 0;
  state.world_boss = boss;
  const auto text = view_to_json(GameStateView::from_state(state, true, kGameStateViewClock));
  game_state_view_expect_root_keys(text);
  game_state_view_expect_golden("edge_state", text);
  EXPECT_NE(text.find(R"("chat":[{"message":"a\tb\u001f","time":"23:59:00","user":")"
                      "\xEF\xBF\xBD\"}]"),
            std::string::npos);
  EXPECT_NE(text.find(R"("upgrades":[{"amount":255,"effect_val":9223372036854775807,"restriction":null,)"
                      R"("typ":"Unknown"},null,null,null])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("available_daily_chests":{"BattleLoot":0,"DamageMasterChest":0,"KillStealChest":0,)"
                      R"("SingleHitChest":0,"WeakPointChest":4294967295})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("lookup":{"guilds":{},"name_to_id":{},"players":{}})"), std::string::npos);
  EXPECT_NE(text.find(R"("achievements":[{"achieved":true,"progress":-9223372036854775808},)"
                      R"({"achieved":false,"progress":9223372036854775807}])"),
            std::string::npos);
}

TEST(GameStateView, LookupOnlyWhenAsked) {
  gs::GameState state;
  gs::OtherPlayer player;
  player.player_id = 7;
  player.name = "x";
  state.lookup.insert_player(player);
  const auto without = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock));
  EXPECT_NE(without.find("\"lookup\":null"), std::string::npos);
  const auto with = GameStateView::from_state(state, true, kGameStateViewClock);
  ASSERT_TRUE(with.part(GameStateView::Part::lookup).has_value());
  EXPECT_TRUE(with.part(GameStateView::Part::lookup)
                  ->starts_with(R"({"guilds":{},"name_to_id":{"x":7},"players":{"7":{)"));
  // The view owns its texts: the state may change or go once it is built.
  state = gs::GameState{};
  std::string embedded = "{\"game_state\":";
  append_view_json(embedded, with);
  embedded += '}';
  EXPECT_NE(embedded.find("\"players\":{\"7\":"), std::string::npos);
}

TEST(GameStateView, ZoneInsidePartsAndServerTime) {
  gs::GameState state;
  state.arena.next_free_fight = tovik_sf_core::LocalTime{
      std::chrono::sys_days(std::chrono::year(2025) / 1 / 15).time_since_epoch() + 12h};
  const GameStateView::Clock london{kGameStateViewClock.now - std::chrono::days(45),
                                    date::locate_zone("Europe/London")};
  const auto text = view_to_json(GameStateView::from_state(state, false, london));
  EXPECT_NE(text.find(R"("next_free_fight":"2025-01-15T12:00:00Z")"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("server_time":"2025-01-15T17:30:00.250+00:00"})")) << text;
  const GameStateView::Clock india{kGameStateViewClock.now, date::locate_zone("Asia/Kolkata")};
  const auto east = view_to_json(GameStateView::from_state(state, false, india));
  EXPECT_NE(east.find(R"("next_free_fight":"2025-01-15T12:00:00+05:30")"), std::string::npos);
  EXPECT_TRUE(east.ends_with(R"("server_time":"2025-03-01T23:00:00.250+05:30"})")) << east;
}

// The text at `path` of a parsed view, or why there is none. Written as types, a value of several
// forms ({"\u001fone_of": [...]}) is stepped through to the form that has the next key; "[]" steps
// into a list's first row.
std::string game_state_view_text_at(const nlohmann::ordered_json& root,
                                    const std::vector<std::string_view>& path) {
  using tovik_sf_core::json::member;
  const nlohmann::ordered_json* value = &root;
  for (const auto key : path) {
    if (key == "[]") {
      if (!value->is_array() || value->empty()) return "(no rows)";
      value = &value->front();
      continue;
    }
    if (!value->is_object()) return "(not an object)";
    const nlohmann::ordered_json* next = member(*value, key);
    const nlohmann::ordered_json* forms = next == nullptr ? member(*value, "\x1fone_of") : nullptr;
    if (forms != nullptr && forms->is_array()) {
      for (const auto& form : *forms)
        if (next == nullptr) next = member(form, key);
    }
    if (next == nullptr) return "(missing)";
    value = next;
  }
  const auto* text = tovik_sf_core::json::text_of(*value);
  return text != nullptr ? std::string(*text) : std::string("(not a text)");
}

// Written for the interface's type generator, a field table's member of a fixed JSON type stands as
// its TypeScript type, while what a writer of its own puts out (a variant, a named writer's text)
// carries no type; the keys are the same as the values'.
TEST(GameStateView, TypesInPlaceOfValues) {
  gs::GameState state;
  state.character.equipment[0] = gs::Item{};
  const auto types = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock, true));
  const auto values = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock));
  const auto parsed = tovik_sf_core::json::parse_tree<nlohmann::ordered_json>(types);
  ASSERT_TRUE(parsed.has_value()) << types.substr(0, 200);
  const auto at = [&](std::initializer_list<std::string_view> path) {
    return game_state_view_text_at(*parsed, path);
  };
  EXPECT_EQ(at({"character", "level"}), "\x1fts:number");
  EXPECT_EQ(at({"character", "name"}), "\x1fts:string");
  EXPECT_EQ(at({"character", "mount_end"}), "\x1fts:string | null");
  EXPECT_EQ(at({"arena", "enemy_ids"}), "\x1fts:number[]");
  EXPECT_EQ(at({"character", "equipment", "Hat", "model_id"}), "\x1fts:number");
  // The item's kind is a variant: not its name, but the list of every form it can take.
  EXPECT_EQ(at({"character", "equipment", "Hat", "typ"}), "(not a text)");
  EXPECT_EQ(at({"character", "equipment", "Hat", "typ", "\x1fone_of"}), "(not a text)");
  EXPECT_EQ(at({"character", "equipment", "Hat", "typ", "\x1fvariant"}), "(missing)");
  // Each form with data is tagged by its name and types its data; a record that may be absent is
  // typed though the state holds none.
  EXPECT_EQ(at({"character", "equipment", "Hat", "typ", "\x1ftag:Weapon", "min_dmg"}), "\x1fts:number");
  EXPECT_EQ(at({"character", "equipment", "Hat", "typ", "\x1ftag:Shield", "block_chance"}), "\x1fts:number");
  EXPECT_EQ(at({"character", "equipment", "Hat", "gem_slot", "\x1ftag:Filled", "value"}), "\x1fts:number");
  EXPECT_EQ(at({"character", "equipment", "Hat", "rune", "value"}), "\x1fts:number");
  EXPECT_EQ(at({"tavern", "current_action", "\x1ftag:CityGuard", "hours"}), "\x1fts:number");
  EXPECT_EQ(at({"tavern", "current_action", "\x1ftag:Unknown"}), "\x1fts:string | null");
  EXPECT_EQ(at({"dungeons", "light", "Tower", "\x1ftag:Open", "finished"}), "\x1fts:number");
  EXPECT_EQ(values.find("u001f"), std::string::npos);
  game_state_view_expect_root_keys(types);
}

// The named writers of fixed shapes (attributes, durations, the witch's enchantments, the world
// boss's chests) type their members by the same rule, and their values stay as they were.
TEST(GameStateView, NamedWritersTypeTheirMembers) {
  gs::GameState state;
  state.character.equipment[0] = gs::Item{};
  state.fortress.emplace();
  state.witch.emplace();
  state.world_boss.emplace();
  const auto types = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock, true));
  const auto parsed = tovik_sf_core::json::parse_tree<nlohmann::ordered_json>(types);
  ASSERT_TRUE(parsed.has_value()) << types.substr(0, 200);
  const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
      {{"character", "equipment", "Hat", "attributes", "Strength"}, "number"},
      {{"character", "attribute_basis", "Luck"}, "number"},
      {{"fortress", "buildings", "Fortress", "upgrade_cost", "time", "secs"}, "number"},
      {{"fortress", "buildings", "Fortress", "upgrade_cost", "time", "nanos"}, "number"},
      {{"witch", "enchantments", "MariosBeard"}, "number | null"},
      {{"world_boss", "available_daily_chests", "BattleLoot"}, "number"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(game_state_view_text_at(*parsed, path), "\x1fts:" + std::string(type)) << path.back();
  const auto values = view_to_json(GameStateView::from_state(state, false, kGameStateViewClock));
  EXPECT_NE(values.find(R"("time":{"nanos":0,"secs":0})"), std::string::npos);
  EXPECT_NE(
      values.find(R"("attributes":{"Constitution":0,"Dexterity":0,"Intelligence":0,"Luck":0,"Strength":0})"),
      std::string::npos);
  EXPECT_EQ(values.find("u001f"), std::string::npos);
}

// Lists, maps and absent records written by hand type their rows though the state holds none, and
// the reward kinds list their forms; the values stay as they were.
TEST(GameStateView, HandWrittenListsAndMapsTypeTheirRows) {
  gs::GameState state;
  state.fortress.emplace();
  state.guild.emplace();
  state.world_boss.emplace();
  state.character.scrapbook.emplace();
  const auto types = view_to_json(GameStateView::from_state(state, true, kGameStateViewClock, true));
  const auto parsed = tovik_sf_core::json::parse_tree<nlohmann::ordered_json>(types);
  ASSERT_TRUE(parsed.has_value()) << types.substr(0, 200);
  const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
      {{"guild", "members", "[]", "name"}, "string"},
      {{"guild", "attacking", "date"}, "string"},
      {{"guild", "emblem", "raw"}, "string"},
      {{"world_boss", "battle", "boss_nr"}, "number"},
      {{"world_boss", "catapult", "upgrades", "[]", "amount"}, "number"},
      {{"hall_of_fame", "players", "[]", "name"}, "string"},
      {{"lookup", "players", "\x1fmap", "name"}, "string"},
      {{"lookup", "name_to_id", "\x1fmap"}, "number"},
      {{"character", "scrapbook", "items", "[]", "class"}, "string | null"},
      {{"character", "scrapbook", "monster"}, "number[]"},
      {{"fortress", "units", "Archer", "training", "target"}, "null"},
      {{"specials", "calendar", "rewards", "[]", "typ", "\x1ftag:Fruit"}, "string"},
      {{"specials", "tasks", "daily", "tasks", "[]", "typ", "\x1ftag:TravelTo"}, "string | null"},
      {{"specials", "tasks", "daily", "rewards", "[]", "rewards", "[]", "typ", "\x1ftag:Mount"}, "string"},
      {{"specials", "wheel", "result", "typ", "\x1ftag:PetItem", "\x1ftag:Egg"}, "string"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(game_state_view_text_at(*parsed, path), "\x1fts:" + std::string(type))
        << path[1] << "." << path.back();
  const auto values = view_to_json(GameStateView::from_state(state, true, kGameStateViewClock));
  EXPECT_NE(values.find(R"("lookup":{"guilds":{},"name_to_id":{},"players":{}})"), std::string::npos)
      << values;
  EXPECT_NE(values.find(R"("attacking":null)"), std::string::npos);
  EXPECT_EQ(values.find("u001f"), std::string::npos);
}

// Every object's keys in byte order, at every depth, as nlohmann's ordered tree keeps them.
void game_state_view_expect_key_order(const nlohmann::ordered_json& value, const std::string& where) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) {
        EXPECT_LT(std::prev(it).key(), it.key()) << where;
      }
      game_state_view_expect_key_order(*it, where + "." + it.key());
    }
  } else if (value.is_array()) {
    for (const auto& element : value)
      game_state_view_expect_key_order(element, where + "[]");
  }
}

// The answer the link sends is the view written again from its own text with the root's keys in
// byte order: the same value, and the same bytes, as the page's text read into a sorted tree and
// written out; the page's text itself stays as it was.
TEST(GameStateView, KeyOrderedFormIsTheSortedTreeOfThePageText) {
  auto full = game_state_view_full_login();
  for (const std::uint32_t id : {9u, 10u, 100u}) {
    gs::OtherPlayer player;
    player.player_id = id;
    player.name = "player " + std::to_string(id);
    full.lookup.insert_player(player);
  }
  const struct {
    std::string name;
    const gs::GameState* state;
    bool lookup;
  } cases[] = {{"new character", nullptr, false}, {"full login", &full, false}, {"with lookup", &full, true}};
  const gs::GameState empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& state = c.state ? *c.state : empty;
    const auto page = view_to_json(GameStateView::from_state(state, c.lookup, kGameStateViewClock));
    const auto reply = commands::view_reply(GameStateView::from_state(state, c.lookup, kGameStateViewClock));
    ASSERT_TRUE(reply.is_text());
    EXPECT_EQ(reply.text(), page);
    EXPECT_EQ(reply.dump(), page);
    ASSERT_TRUE(reply.has_key_order());
    std::string keyed;
    reply.append_in_key_order(keyed);

    const auto ordered = nlohmann::ordered_json::parse(keyed, nullptr, false);
    ASSERT_FALSE(ordered.is_discarded()) << keyed.substr(0, 200);
    ASSERT_EQ(ordered.size(), GameStateView::kKeys.size());
    game_state_view_expect_key_order(ordered, "");

    const auto sorted = tovik_sf_core::json::parse_tree(page);
    ASSERT_TRUE(sorted.has_value());
    const auto read = tovik_sf_core::json::parse_tree(keyed);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(tovik_sf_core::json::same_value(*read, *sorted));
    EXPECT_EQ(keyed, sorted->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace tovik_sf_lib::view
