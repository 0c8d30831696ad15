// The Legendary Dungeon and Hellevator modules over the loopback game server, and the legendary
// dungeon's view through the command table: the requests one run sends, in order, and that no
// mushroom goes unless the run was allowed to spend it.

#include <gtest/gtest.h>

#include <fstream>

#include "app/bot/hellevator.hpp"
#include "app/bot/legendary_dungeon/bookkeeping.hpp"
#include "app/bot/legendary_dungeon/decide.hpp"
#include "app/bot/legendary_dungeon/mod.hpp"
#include "app/commands/character.hpp"
#include "app/commands/command_clock.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/state.hpp"
#include "core/rfc3339.hpp"
#include "tests/integration/fake_day.hpp"

namespace {

namespace gs = tovik_sf_core::gamestate;
namespace ld = tovik_sf_lib::bot::legendary_dungeon;
using namespace std::chrono_literals;
using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeWorld;
using tovik_sf_test::number_list;
using tovik_sf_test::TavernFakeDay;

struct LdFakeDay : TavernFakeDay {
  LdFakeDay() {
    const auto folder = tovik_sf_lib::bot::state_file::fixed_data_folder(dir.path());
    ld::reset_gelernt_for_testing(folder);
    ld::reset_ld_runs_for_testing(folder);
    ld::reset_ld_traces_for_testing(folder);
    AnswerBuilder login;
    TavernFakeDay::login(world.official(), FakeWorld::kOfficialHost, login);
    config.auto_legendary_dungeon = true;
    config.legendary_dungeon_climb = false;
    auto& s = edit();
    s.tavern.current_action = {};
    const auto at = std::chrono::floor<std::chrono::seconds>(local_now());
    auto& e = s.legendary_dungeon;
    e.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
    e.start = at - 1h;
    e.end = at + 48h;
    e.active.reset();
  }
  ~LdFakeDay() {
    ld::reset_gelernt_for_testing({});
    ld::reset_ld_runs_for_testing({});
    ld::reset_ld_traces_for_testing({});
  }
  tovik_sf_core::LocalDateTime local_now() const {
    return tovik_sf_core::LocalDateTime{zone->to_local(clock.system_now()).time_since_epoch()};
  }
  gs::GameState& edit() { return *slot->session->game_state; }
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& r : world.official().requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
  std::string key() const { return slot->session->server_url.text + "|" + slot->session->label(); }
  std::vector<std::string> trace_lines() {
    std::vector<std::string> out;
    const auto file =
        dir.path() / "ld-traces" / (ld::ld_character_id(ld::ld_traces().ld_trace_salt(), key()) + ".ndjson");
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
};

// The dungeon's answer part: stage, health, floor and the door or room numbers.
std::string ld_part(std::int64_t stage, std::int64_t hp, std::int64_t door0_or_room, std::int64_t door1,
                    std::int64_t encounter) {
  return "iadungeon:" + number_list(48, {{2, hp},
                                         {4, 1000},
                                         {15, stage},
                                         {17, 1},
                                         {18, 100},
                                         {19, door0_or_room},
                                         {20, door1},
                                         {22, encounter}});
}

TEST(LegendaryDungeonIntegration, ScriptedRunEntersPicksFightsAndClosesTheDeadRun) {
  LdFakeDay f;
  f.config.legendary_dungeon_trace = true;
  f.world.official().set_mushrooms(30);
  f.world.official().script("IADungeonStart", {.state = ld_part(1, 1000, 1003, 1000, 0)});
  f.world.official().script("IADungeonInteract", {.state = ld_part(10, 1000, 1, 0, -5)});
  f.world.official().script("IADungeonInteract", {.state = ld_part(10, 0, 1, 0, -5)});
  ASSERT_TRUE(f.run(ld::run_boxed));
  EXPECT_EQ(f.requests(),
            (std::vector<std::string>{"IADungeonStart:6/0", "IADungeonInteract:1", "IADungeonInteract:20"}));
  EXPECT_EQ(f.world.official().mushrooms(), 30u);

  // The door choice went into the run records and was closed as died once the health was gone.
  const auto runs = ld::ld_runs_store().ld_runs_load(f.key());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].offered, (std::array<std::string, 2>{"OpenDoor", "Blocked"}));
  EXPECT_EQ(runs[0].died, true);

  const auto lines = f.trace_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("seq":0,)"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("cmd":"LegendaryDungeonEnter")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("cmd":"LegendaryDungeonPickDoor")"), std::string::npos);
  EXPECT_NE(lines[1].find(
                R"("doors":[{"typ":"OpenDoor"},{"typ":"Blocked"}]},"decision":{"taken":0,"typ":"OpenDoor")"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(R"("cmd":"LegendaryDungeonMonsterFight")"), std::string::npos);
  for (const auto& line : lines) {
    EXPECT_NE(line.find(R"("raw":")"), std::string::npos) << line;
    for (const auto secret :
         {tovik_sf_fake::FakeGameServer::kSessionId, tovik_sf_fake::FakeGameServer::kCryptoKey,
          tovik_sf_fake::FakeGameServer::kCryptoId})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  EXPECT_FALSE(f.slot->session->keep_last_answer);
}

TEST(LegendaryDungeonIntegration, ARepeatedStateClimbsTheRungsThenParks) {
  LdFakeDay f;
  f.config.legendary_dungeon_max_actions = 20;
  auto& run = f.edit().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::RoomEntered;
  run.room_type = gs::RoomType::Generic;
  run.encounter.kind = gs::RoomEncounter::Kind::BronzeChest;
  run.current_hp = run.max_hp = 1000;
  // The fake's plain answers leave the dungeon as it is, so every pass sees the same state.
  ASSERT_TRUE(f.run(ld::run_boxed));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{
                              "IADungeonInteract:40", "IADungeonInteract:40", "IADungeonInteract:70",
                              "IADungeonInteract:40", "IADungeonInteract:50", "IADungeonInteract:42",
                              "IADungeonInteract:60", "IADungeonInteract:20", "IADungeonInteract:51"}));
  EXPECT_TRUE(f.regs.legendary_dungeon.parked(f.key()));
  f.world.official().clear_requests();
  ASSERT_TRUE(f.run(ld::run_boxed));
  EXPECT_TRUE(f.requests().empty());
}

TEST(LegendaryDungeonIntegration, NoActionLimitStillSendsOneCommand) {
  LdFakeDay f;
  f.config.legendary_dungeon_max_actions = 0;
  ASSERT_TRUE(f.run(ld::run_boxed));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"IADungeonStart:6/0"}));
}

// --- the view through the command table ------------------------------------------------------------

struct LdViewCall {
  tovik_sf_test::TempDataFolder data;
  tovik_sf_test::FakeClock clock;
  tovik_sf_lib::AppState state;
  tovik_sf_lib::bot::BotConfig config = tovik_sf_test::quiet_config();

  LdViewCall() {
    tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC"));
    tovik_sf_lib::commands::set_command_clock_for_testing(&clock);
    state.sessions->list.slots.push_back(tovik_sf_test::make_slot("Anna"));
    state.sessions->list.infos.push_back(tovik_sf_lib::SessionInfo{"https://s1.sfgame.net/", "Anna", ""});
    config.auto_legendary_dungeon = true;
    auto& e = game().legendary_dungeon;
    const auto at = std::chrono::floor<std::chrono::seconds>(now());
    e.theme = tovik_sf_core::command::EventType::AbyssOfMadness;
    e.start = at - 1h;
    e.end = at + 48h;
  }
  ~LdViewCall() {
    tovik_sf_lib::commands::set_command_clock_for_testing(nullptr);
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
  }
  tovik_sf_core::LocalDateTime now() const {
    return tovik_sf_core::LocalDateTime{
        std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now()).time_since_epoch()};
  }
  gs::GameState& game() { return *state.sessions->list.slots[0]->session->game_state; }
  nlohmann::ordered_json view(std::uint64_t index = 0) {
    EXPECT_TRUE(
        tovik_sf_lib::config::methods::save_bot_config(tovik_sf_lib::commands::config_storage(), config));
    const auto table = tovik_sf_lib::dispatch::builtin_commands();
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [](const auto& e) { return e.name == "get_legendary_dungeon_view"; });
    EXPECT_NE(entry, table.end());
    tovik_sf_lib::dispatch::CommandContext context{.shell = nullptr, .state = &state, .command = entry->name};
    const auto reply = entry->body(context, nlohmann::json{{"index", index}});
    EXPECT_TRUE(reply.has_value());
    return nlohmann::ordered_json::parse(reply->dump());
  }
};

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items())
    out.push_back(k);
  return out;
}

TEST(LegendaryDungeonView, KeyOrderAndANotEnteredCharacter) {
  LdViewCall call;
  const auto view = call.view();
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"live",
                                                     "busy",
                                                     "status",
                                                     "theme",
                                                     "theme_id",
                                                     "gems",
                                                     "calculator",
                                                     "starts",
                                                     "ends",
                                                     "closes",
                                                     "floor",
                                                     "max_floor",
                                                     "hp",
                                                     "max_hp",
                                                     "healing_percent",
                                                     "keys",
                                                     "blessings",
                                                     "curses",
                                                     "room",
                                                     "encounter",
                                                     "monster_id",
                                                     "doors",
                                                     "heal_cost",
                                                     "revive_spent",
                                                     "revive_budget",
                                                     "would_revive",
                                                     "automating",
                                                     "use_mushrooms",
                                                     "buy_blessings",
                                                     "buy_curses",
                                                     "escape_hp_percent",
                                                     "flee_below_hp",
                                                     "would_flee",
                                                     "haul",
                                                     "next_action"}));
  EXPECT_EQ(
      keys_of(view["calculator"]),
      (std::vector<std::string>{"on", "here", "decision", "reason", "fight_factor", "flee_damage_factor",
                                "flee_chance_factor", "reentry_at", "reentry_when", "bands"}));
  EXPECT_EQ(view["status"], "not_entered");
  EXPECT_EQ(view["floor"], 0);
  EXPECT_EQ(view["hp"], 0);
  EXPECT_EQ(view["max_hp"], 0);
  EXPECT_TRUE(view["gems"].empty() && view["doors"].empty() && view["blessings"].empty());
  for (const auto& [k, v] : view["haul"].items())
    EXPECT_EQ(v, 0) << k;
  EXPECT_EQ(view["next_action"], "Starting a run.");
  std::vector<double> flee_cost;
  for (const auto& band : view["calculator"]["bands"])
    flee_cost.push_back(band["flee_cost"].get<double>());
  ASSERT_EQ(flee_cost.size(), 4u);
  const double expected[] = {5.2, 8.16, 10.15, 12.71};
  for (std::size_t b = 0; b < 4; ++b)
    EXPECT_NEAR(flee_cost[b], expected[b], 1e-9);
  EXPECT_EQ(call.view(7), nullptr);
}

TEST(LegendaryDungeonView, HealingRevivalAndTheBotsDoor) {
  LdViewCall call;
  call.config.use_mushrooms_legendary = true;
  call.config.legendary_dungeon_revive_mushroom_budget = 5;
  call.config.legendary_dungeon_reentry_percent = 60;
  call.config.min_mushrooms = 0;
  call.config.mushroom_budget_enabled = false;
  call.game().character.mushrooms = 50;
  auto& run = call.game().legendary_dungeon.active.emplace();
  run.stage = gs::DungeonStage::Healing;
  run.max_hp = 1000;
  run.heal_quarter_cost = 1;
  // 40 % healed: a full heal takes a day.
  run.healing_start = std::chrono::floor<std::chrono::seconds>(call.now()) - std::chrono::seconds(34'560);
  tovik_sf_lib::bot::process_registries().legendary_dungeon.add_revive_spent("https://s1.sfgame.net/|Anna",
                                                                             5);
  auto view = call.view();
  EXPECT_EQ(view["status"], "healing");
  EXPECT_EQ(view["healing_percent"], 40);
  EXPECT_EQ(view["would_revive"], false);
  EXPECT_EQ(view["next_action"], "Waiting to heal. This run has used its 5 mushroom allowance.");
  EXPECT_EQ(view["calculator"]["reentry_at"], 60);
  EXPECT_EQ(view["calculator"]["reentry_when"],
            tovik_sf_core::datetime_to_rfc3339(call.now() + std::chrono::seconds(17'280),
                                               tovik_sf_core::local_time_zone()));

  // A door choice: the view marks the door the bot takes for the same state.
  run.stage = gs::DungeonStage::DoorSelect;
  run.current_hp = 900;
  run.keys = 0;
  run.doors = {gs::Door{tovik_sf_core::command::DoorType::EpicDoor, std::nullopt},
               gs::Door{tovik_sf_core::command::DoorType::Monster1, gs::DoorTrap::Shark}};
  view = call.view();
  const auto bot = ld::ld_door_pick(run, call.config).position;
  ASSERT_EQ(view["doors"].size(), 2u);
  EXPECT_EQ(view["doors"][bot]["would_take"], true);
  EXPECT_EQ(view["doors"][1 - bot]["would_take"], false);
  EXPECT_EQ(view["doors"][0]["affordable"], false);
  EXPECT_EQ(view["doors"][0]["trap_id"], nullptr);
  EXPECT_EQ(view["doors"][1]["trap"], "Shark");
}

// --- the hellevator --------------------------------------------------------------------------------

struct HvFakeDay : LdFakeDay {
  HvFakeDay() {
    config.auto_hellevator = true;
    config.hellevator_keep_keycards = config.hellevator_min_keycards = 0;
    config.hellevator_buy_treats = config.hellevator_guild_raid = false;
    auto& s = edit();
    s.character.level = 20;
    s.guild.emplace();
    const auto at = std::chrono::floor<std::chrono::seconds>(local_now());
    s.hellevator.start = at - 1h;
    s.hellevator.end = at + 24h;
  }
};

TEST(HellevatorIntegration, JoinsOnceWhenNotJoined) {
  HvFakeDay f;
  ASSERT_TRUE(f.run(tovik_sf_lib::bot::hellevator::run_boxed));
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"GroupTournamentJoin:"}));
}

TEST(HellevatorIntegration, MushroomFightOnlyWithoutUsableCardsSwitchAndGuard) {
  const struct {
    std::uint32_t cards;
    bool use_mushrooms;
    std::uint32_t reserve;
    std::vector<std::string> sent;
    std::uint32_t balance_after;
  } cases[] = {
      {3, true, 0, {"GroupTournamentBattle:0"}, 10},
      {0, true, 0, {"GroupTournamentBattle:1"}, 9},
      {0, false, 0, {}, 10},
      {0, true, 10, {}, 10},  // the reserve holds all ten
  };
  for (const auto& c : cases) {
    HvFakeDay f;
    f.config.use_mushrooms_hellevator = c.use_mushrooms;
    f.config.min_mushrooms = c.reserve;
    f.world.official().set_mushrooms(10);
    f.world.official().charge_mushrooms("GroupTournamentBattle", 1,
                                        [](std::string_view arguments) { return arguments == "1"; });
    f.edit().character.mushrooms = 10;
    auto& a = f.edit().hellevator.active.emplace();
    a.current_floor = 4;
    a.key_cards = c.cards;
    ASSERT_TRUE(f.run(tovik_sf_lib::bot::hellevator::run_boxed));
    EXPECT_EQ(f.requests(), c.sent) << c.cards << " " << c.use_mushrooms << " " << c.reserve;
    EXPECT_EQ(f.world.official().mushrooms(), c.balance_after);
  }
}

TEST(HellevatorIntegration, ChoicesAndTheSavingHold) {
  using Item = gs::HellevatorShopItem;
  const auto treat = [](std::uint32_t price, std::uint32_t duration, std::uint32_t strength) {
    Item item;
    item.price = price;
    item.duration = duration;
    item.effect_strength = strength;
    return item;
  };
  namespace hv = tovik_sf_lib::bot::hellevator;
  EXPECT_EQ(hv::best_treat_offer({treat(2, 10, 10), treat(4, 10, 30), treat(9, 50, 50)}, 7), 1u);
  EXPECT_EQ(hv::best_treat_offer({treat(2, 10, 10), treat(2, 10, 10), treat(0, 10, 10)}, 7), 1u);
  EXPECT_EQ(hv::best_treat_offer({treat(8, 10, 10), treat(2, 0, 10), treat(3, 10, 0)}, 7), std::nullopt);
  std::vector<gs::HellevatorRaidFloor> floors(3);
  floors[0].today_assigned = {"Ann"};
  floors[1].today_assigned = {"Bob"};
  EXPECT_EQ(hv::raid_floor_choice(floors), 2u);

  HvFakeDay f;
  auto& marks = f.regs.event_marks;
  marks.set_saving_mark("k", {40, 0});
  for (int held = 0; held < 20; ++held)
    EXPECT_TRUE(marks.saving_check("k", 40)) << held;
  EXPECT_FALSE(marks.saving_check("k", 40));
  EXPECT_FALSE(marks.saving_mark("k"));
  marks.set_saving_mark("k", {40, 0});
  EXPECT_FALSE(marks.saving_check("k", 41));
}

}  // namespace
