// The Pets module against a scripted session: the dungeon pick and its timer, duels and the day's
// end of them, the feeding order, a feed that does not take, juice, and the two marker files.

#include "app/bot/fortress_pets/pets.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/battle_history/battle_history.hpp"
#include "app/bot/fortress_pets/pet_marks.hpp"
#include "app/bot/registries/registries.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/game_session.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/port_day.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace petsmod = tovik_sf_lib::bot::pets;
namespace petmarks = tovik_sf_lib::bot::pet_marks;
using tovik_sf_core::GameError;
using tovik_sf_core::command::CommandKind;
using tovik_sf_core::command::HabitatType;
using tovik_sf_core::gamestate::GameState;

tovik_sf_core::gamestate::Pet pt_pet(std::uint32_t id, std::uint16_t level) {
  tovik_sf_core::gamestate::Pet pet;
  pet.id = id;
  pet.level = level;
  return pet;
}

// One character's day around the Pets module: a session that accepts commands, registries on a
// temporary folder and a clock the test moves by hand.
struct PetDay {
  tovik_sf_test::TempDir dir;
  // Noon leaves twelve hours before the date changes, so the hour-long feeding pause begins and
  // ends on one day.
  tovik_sf_test::FakeClock clock{tovik_sf_test::FakeClock::default_start() + std::chrono::hours(12)};
  const date::time_zone* zone = date::locate_zone("UTC");
  // fresh() reads dir, clock and zone, so these must be declared, and thereby built, before regs.
  std::unique_ptr<tovik_sf_lib::bot::Registries> regs = fresh();
  tovik_sf_test::KindSession session;
  tovik_sf_lib::bot::BotConfig config;
  std::string key = "https://s1.sfgame.net/|Anna";

  // The dungeons are marked finished and the steps switched off, so a test sees requests just from
  // what it turns on itself. The zone is set for the whole process and has to be undone.
  PetDay() {
    tovik_sf_core::set_local_time_zone_for_testing(zone);
    session.state->pets.emplace();
    for (auto& h : pets().habitats)
      h.exploration.finished = true;
    config.auto_pets_dungeons = config.auto_pets_arena = false;
    config.auto_pets_feed = config.juice_enable = false;
    config.min_mushrooms = 0;
  }
  // Undoes what outlives the object: the process-wide time zone, and the battles waiting under
  // this key, which a later test would otherwise find.
  ~PetDay() {
    tovik_sf_core::set_local_time_zone_for_testing(nullptr);
    tovik_sf_lib::battle_history::take_pending(key);
  }
  // New registries on the same folder act like a restart: what was held in memory is gone and what
  // was written to files is read again.
  std::unique_ptr<tovik_sf_lib::bot::Registries> fresh() {
    return std::make_unique<tovik_sf_lib::bot::Registries>(
        clock, tovik_sf_lib::files::fixed_data_folder(dir.path()), zone);
  }
  tovik_sf_core::gamestate::Pets& pets() { return *session.state->pets; }
  tovik_sf_core::gamestate::Pet& pet(std::size_t habitat, std::size_t position) {
    return pets().habitats[habitat].pets[position];
  }
  tovik_sf_core::LocalTime in(std::chrono::seconds s) {
    return std::chrono::floor<std::chrono::seconds>(
               tovik_sf_core::LocalDateTime{clock.system_now().time_since_epoch()}) +
           s;
  }
  // Made anew for each run, so that it uses the registries regs points to at that moment, also
  // after a simulated restart.
  tovik_sf_lib::bot::module_run::DayContext context() { return {session, config, *regs, clock, key, {}}; }
  tovik_sf_lib::bot::ModuleResult run() {
    auto day = context();
    return petsmod::run_pets(day);
  }
  // Asks for the feeding order directly, without sending anything, so the sorting can be checked
  // apart from the feeding.
  std::vector<std::uint32_t> fed_order() {
    auto day = context();
    std::vector<std::uint32_t> ids;
    for (const auto& c : petsmod::feed_candidates(
             day, pets(), {}, tovik_sf_core::LocalDateTime{clock.system_now().time_since_epoch()}))
      ids.push_back(c.id);
    return ids;
  }
};

TEST(PetsModule, DungeonPickAndItsTimer) {
  PetDay day;
  auto& h = day.pets().habitats;
  // The fields are finished, fights won and enemy level. Seven fights won means that the next one
  // is at position 8.
  h[1].exploration = {false, 7, 10};
  h[3].exploration = {false, 3, 20};
  // 14 against 10 and 24 against 20 both give a margin of +4, which forces the tie-break: Fire has
  // 3 fights won, Light has 7.
  day.pet(1, 0) = pt_pet(101, 14);
  day.pet(3, 5) = pt_pet(305, 24);
  day.pet(0, 0) = pt_pet(1, 99);  // Shadow's exploration is finished
  const auto pick = petsmod::pet_dungeon_pick(day.pets());
  ASSERT_TRUE(pick);
  EXPECT_EQ(*pick,
            (petsmod::DungeonPick{4, 305, 4, 24, 20, HabitatType::Fire}));  // equal margins: fewer fights won
  // With no pet left in Fire, its open dungeon drops out and Light remains.
  h[3].pets.fill({});
  EXPECT_EQ(petsmod::pet_dungeon_pick(day.pets())->habitat, HabitatType::Light);

  day.config.auto_pets_dungeons = true;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::pets"});
  // The dungeon waits until more than 90 seconds have passed since the announced time, so 90
  // itself is still too early and 91 is enough.
  day.pets().next_free_exploration = day.in(-std::chrono::seconds(90));
  ASSERT_TRUE(day.run());
  EXPECT_TRUE(day.session.sent.empty());  // exactly 90 s ago: not yet
  day.pets().next_free_exploration = day.in(-std::chrono::seconds(91));
  ASSERT_TRUE(day.run());
  // After the leading 0 come the habitat, counted from 1, then the position and the pet. Light at
  // index 1 is therefore 2.
  EXPECT_EQ(day.session.requests(), (std::vector<std::string>{"PetsDungeonFight:0/2/8/101"}));
  EXPECT_TRUE(logs.contains(
      "Pets: Fighting habitat Light dungeon pos 8 with pet 101 (pet lvl 14, enemy lvl 10, margin +4)"));

  // Without a time from the game the module says so; two runs with one log entry show that the
  // message is not repeated each cycle.
  day.pets().next_free_exploration.reset();
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(logs.count("the game sends no time for the next free fight"), 1u);
}

TEST(PetsModule, DuelsAndTheirEndForTheDay) {
  PetDay day;
  day.config.auto_pets_arena = true;
  day.pets().opponent.id = 9;
  day.pets().opponent.pet_count = 5;
  day.pet(0, 0) = pt_pet(1, 10);
  day.pet(1, 0) = pt_pet(21, 10);
  // At level 30 this would be the strongest team, but its habitat has already fought, so the
  // choice is between the two at 10.
  day.pet(2, 0) = pt_pet(41, 30);
  day.pets().habitats[2].battled_opponent = true;
  // This refusal is understood as the end of the day's duels: the run still succeeds, and the
  // arena is left alone from then on.
  day.session.on[CommandKind::FightPetOpponent] = [](GameState&,
                                                     const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("you already have a pvp pet of this class today"));
  };
  tovik_sf_test::LogCapture over({"tovik_sf_lib::bot::pets"});
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.requests(),
            (std::vector<std::string>{"PetsPvPFight:0/9/1"}));  // equal totals: Shadow first
  EXPECT_TRUE(
      over.contains("Pets: the server allows no more pet duels today (you already have a pvp pet "
                    "of this class today); leaving the pet arena until tomorrow"));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);

  // The new registries have nothing in memory, so the count staying at 1 proves that the end of
  // the duels was written to a file.
  day.regs = day.fresh();  // a restart on the same day reads the file
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 1u);
  // The record holds for its own date; on the next one the duel is tried again, although the
  // server still refuses it.
  day.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.sent.size(), 2u);

  // The free duel spent: only with every habitat allowed, and the guard asked for a mushroom.
  PetDay paid;
  paid.config.auto_pets_arena = true;
  paid.pets().opponent.id = 9;
  paid.pets().opponent.pet_count = 5;
  // A free duel due at exactly this moment is not treated as free yet, so without the all-habitats
  // setting nothing is sent.
  paid.pets().opponent.next_free_battle = paid.in(std::chrono::seconds(0));
  paid.pet(0, 0) = pt_pet(1, 10);
  ASSERT_TRUE(paid.run());
  EXPECT_TRUE(paid.session.sent.empty());
  paid.config.pets_arena_all_habitats = true;
  // The reserve was set to 0 in the constructor, so three mushrooms are enough to pay for a duel.
  paid.session.state->character.mushrooms = 3;
  ASSERT_TRUE(paid.run());
  EXPECT_EQ(paid.session.count(CommandKind::FightPetOpponent), 1u);
}

// The session accepts the duel but changes nothing in the state. Without a stop the module would
// send the same duel every cycle.
TEST(PetsModule, ADuelWhoseAnswerLeavesThePetArenaAsItWasWaitsForAChangeOrTheNextDay) {
  PetDay day;
  day.config.auto_pets_arena = true;
  day.pets().opponent.id = 9;
  day.pets().opponent.pet_count = 5;
  day.pet(0, 0) = pt_pet(1, 10);
  day.pet(1, 0) = pt_pet(21, 10);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::pets"});
  // Five runs give one request and one warning, since the state the duel was judged by stays the
  // same.
  for (int cycle = 0; cycle < 5; ++cycle)
    ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::FightPetOpponent), 1u);
  EXPECT_EQ(
      logs.count("Pets: the game's answer to a duel left the opponent, the next free duel, the habitats "
                 "that fought and the mushrooms as they were"),
      1u);
  // Marking Shadow as having fought changes that state, so Light may try. Its duel changes nothing
  // either, and the second run stays silent, which leaves the total at 2.
  day.pets().habitats[0].battled_opponent = true;  // the arena moved on: the next habitat fights
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.requests().back(), "PetsPvPFight:0/9/2");
  EXPECT_EQ(day.session.count(CommandKind::FightPetOpponent), 2u);
  // The new day lifts the stop with the state still unchanged.
  day.clock.advance(std::chrono::hours(24));
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::FightPetOpponent), 3u);
}

TEST(PetsModule, FeedingOrder) {
  PetDay day;
  day.config.auto_pets_feed = true;
  // Each habitat owns a block of 20 ids, so an id is habitat * 20 + position + 1. Pet 50 below
  // therefore belongs at habitat 2, position 9.
  for (std::size_t h = 0; h < 5; ++h) {
    day.pets().habitats[h].fruits = 10;
    for (std::size_t p = 0; p < 3; ++p)
      day.pet(h, p) = pt_pet(static_cast<std::uint32_t>(h * 20 + p + 1), 10);
  }
  day.pet(2, 9) = pt_pet(50, 10);
  day.config.pet_custom_order = {50, 7};
  day.pet(0, 6) = pt_pet(7, 10);
  auto order = day.fed_order();
  ASSERT_GE(order.size(), 3u);
  // The custom pets come first, in the order they were listed and not by id or habitat; then the
  // normal order starts with pet 1.
  EXPECT_EQ((std::vector<std::uint32_t>{order[0], order[1], order[2]}),
            (std::vector<std::uint32_t>{50, 7, 1}));

  // The custom list is still set but has no say in this mode, or pet 50 from Earth would come
  // first.
  day.config.pets_feed_mode = tovik_sf_lib::config::PetsFeedMode::HighestIndex;
  day.config.pets_by_class = true;
  day.session.state->character.class_ = tovik_sf_core::command::Class::Scout;
  auto day_ctx = day.context();
  std::vector<HabitatType> habitats;
  petsmod::PetStepInputs scout{3, tovik_sf_core::command::Class::Scout};
  // Neighbouring pets of one habitat are folded into one entry. A habitat that came up again later
  // would appear twice and fail the comparison.
  for (const auto& c :
       petsmod::feed_candidates(day_ctx, day.pets(), scout,
                                tovik_sf_core::LocalDateTime{day.clock.system_now().time_since_epoch()}))
    if (habitats.empty() || habitats.back() != c.habitat) habitats.push_back(c.habitat);
  EXPECT_EQ(habitats, (std::vector<HabitatType>{HabitatType::Light, HabitatType::Shadow, HabitatType::Fire,
                                                HabitatType::Water, HabitatType::Earth}));

  // Ids equal position + 1 here, and other habitats have no fruit. The setting leaves out six of
  // the twenty pets, hence 14.
  PetDay mage;
  mage.pets().habitats[0].fruits = 5;
  for (std::size_t p = 0; p < 20; ++p)
    mage.pet(0, p) = pt_pet(static_cast<std::uint32_t>(p + 1), 5);
  mage.config.pets_feed_ignore_mage = true;
  auto left = mage.fed_order();
  for (std::uint32_t id : {4u, 5u, 6u, 11u, 12u, 17u})
    EXPECT_EQ(std::count(left.begin(), left.end(), id), 0) << id;
  EXPECT_EQ(left.size(), 14u);
}

// One failed feed is blamed on the pet, a second one in the same habitat on the habitat. This
// keeps a general problem from marking one pet after another as full.
TEST(PetsModule, AFeedThatDoesNotTake) {
  PetDay day;
  day.config.auto_pets_feed = true;
  day.config.pets_feed_mode = tovik_sf_lib::config::PetsFeedMode::LowestLevel;
  day.pets().habitats[1].fruits = 8;
  // The lowest level is fed first, so pet 21 is tried before pet 22.
  day.pet(1, 0) = pt_pet(21, 5);
  day.pet(1, 1) = pt_pet(22, 6);
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::pets"});
  ASSERT_TRUE(day.run());  // accepted, nothing moved: the pet is marked with a warning
  // An accepted feed is followed by a poll, so whether it took is judged by the state afterwards
  // and not by the answer alone.
  EXPECT_EQ(day.session.requests(), (std::vector<std::string>{"PlayerPetFeed:21/0", "Poll:"}));
  EXPECT_TRUE(logs.contains("[Anna] Pets: feeding Light did not take: pet 21"));
  EXPECT_TRUE(day.regs->pet_marks.pet_is_maxed(day.key, 21));
  // Pet 21 is marked and passed over, so pet 22 is tried. The clock stands at 12:00, which makes
  // the pause end at 13:00.
  ASSERT_TRUE(day.run());  // again: the habitat pauses for an hour, no pet marked
  EXPECT_TRUE(
      logs.contains("Pets: feeding Light still does not take (pet 22, fruit type 0, 8 fruits): Light feeding "
                    "paused until 13:00, no pet marked as full"));
  EXPECT_FALSE(day.regs->pet_marks.pet_is_maxed(day.key, 22));
  // The count stays at 2: during the pause nothing is sent for Light, although pet 22 is unmarked
  // and the fruit is still there.
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::PetFeed), 2u);
  // The hour brings the clock to exactly 13:00, where the pause is over. This time the session
  // takes a fruit away, as a feed that works does.
  day.clock.advance(std::chrono::hours(1));
  day.session.on[CommandKind::PetFeed] = [](GameState& s, const auto&) -> std::expected<void, GameError> {
    s.pets->habitats[1].fruits -= 1;
    return {};
  };
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.session.count(CommandKind::PetFeed), 3u);

  // "maxed out" marks the pet and the juice step still runs.
  PetDay maxed;
  maxed.config.auto_pets_feed = maxed.config.juice_enable = true;
  maxed.pets().habitats[1].fruits = 12;
  maxed.pet(1, 0) = pt_pet(21, 5);
  // A refusal in these words is about the pet itself, so it is marked at once, with no poll and no
  // habitat pause.
  maxed.session.on[CommandKind::PetFeed] = [](GameState&, const auto&) -> std::expected<void, GameError> {
    return std::unexpected(GameError::server_error("pet is maxed out"));
  };
  maxed.config.pet_juice_priority = tovik_sf_lib::config::PetJuicePriority::FeedFirst;
  ASSERT_TRUE(maxed.run());
  EXPECT_EQ(maxed.session.requests(),
            (std::vector<std::string>{"PlayerPetFeed:21/0", "PlayerWitchBrewPotion:1"}));
  EXPECT_TRUE(maxed.regs->pet_marks.pet_is_maxed(maxed.key, 21));
}

TEST(PetsModule, JuiceThresholds) {
  PetDay day;
  day.config.juice_enable = true;
  // Shadow has 9 fruits and misses the threshold of 10 by one; Light has 12 and is brewed.
  day.pets().habitats[0].fruits = 9;
  day.pets().habitats[1].fruits = 12;
  tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::pets"});
  ASSERT_TRUE(day.run());
  // The brewing request counts habitats from 0, unlike the dungeon and duel requests, so Light is
  // 1 here.
  EXPECT_EQ(day.session.requests(), (std::vector<std::string>{"PlayerWitchBrewPotion:1"}));
  EXPECT_TRUE(logs.contains("Pets: brewing juice from Light (12 fruits, threshold 10)"));

  PetDay low;
  low.config.juice_enable = true;
  low.config.juice_min_shadow = 5;  // counts as 10
  // Zero switches brewing off for this habitat instead of setting a very low threshold, which is
  // why 50 fruits stay untouched.
  low.config.juice_min_light = 0;
  low.pets().habitats[0].fruits = 9;
  low.pets().habitats[1].fruits = 50;
  ASSERT_TRUE(low.run());
  EXPECT_TRUE(low.session.sent.empty());

  // A Warrior keeps Water's need back and never brews Light or Earth.
  PetDay warrior;
  warrior.config.juice_enable = warrior.config.pets_by_class = true;
  warrior.config.juice_min_shadow = warrior.config.juice_min_fire = 0;
  warrior.config.juice_min_light = warrior.config.juice_min_earth = warrior.config.juice_min_water = 10;
  // Both are far above their threshold of 10, so it is the class that keeps them from being
  // brewed.
  warrior.pets().habitats[1].fruits = warrior.pets().habitats[2].fruits = 50;
  warrior.pets().habitats[4].fruits = 12;
  // Water needs its threshold of 10 plus the 3 fruits kept for this pet. 12 is one short and 13 is
  // just enough; the 3 are kept back even though feeding is off here.
  warrior.pet(4, 0) = pt_pet(81, 10);  // needs 3 today
  ASSERT_TRUE(warrior.run());
  EXPECT_TRUE(warrior.session.sent.empty());
  warrior.pets().habitats[4].fruits = 13;
  ASSERT_TRUE(warrior.run());
  EXPECT_EQ(warrior.session.requests(), (std::vector<std::string>{"PlayerWitchBrewPotion:4"}));
}

TEST(PetsModule, AHeldFeedOrBrewDoesNothingAndTheOtherStepStillRuns) {
  using Priority = tovik_sf_lib::config::PetJuicePriority;
  // In each case the step that comes first is held, and the request list must contain the other
  // step alone. The last field is the start of a log line that would claim the held action took
  // place.
  const struct {
    const char* name;
    Priority priority;
    tovik_sf_core::command::Command held;
    std::vector<std::string> sent;
    const char* unwritten;
  } cases[] = {
      {"feed held, juice after it",
       Priority::FeedFirst,
       tovik_sf_core::command::cmd::PetFeed{21, 0},
       {"PlayerWitchBrewPotion:1"},
       "Pets: feeding pet"},
      {"juice held, feed after it",
       Priority::JuiceFirst,
       tovik_sf_core::command::cmd::BrewPotion{HabitatType::Light},
       {"PlayerPetFeed:21/0", "Poll:"},
       "Pets: brewing juice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On the port the module really sends through: the held action's last answer left the world as it
    // is.
    tovik_sf_test::PortDay day;
    auto& pets = day.state().pets.emplace();
    for (auto& h : pets.habitats)
      h.exploration.finished = true;
    day.config.auto_pets_dungeons = day.config.auto_pets_arena = false;
    day.config.min_mushrooms = 0;
    day.config.auto_pets_feed = day.config.juice_enable = true;
    day.config.pets_feed_mode = tovik_sf_lib::config::PetsFeedMode::LowestLevel;
    day.config.pet_juice_priority = c.priority;
    day.config.juice_min_fire = 10;
    pets.habitats[1].fruits = 12;
    // Fire has more fruit than its threshold, so a module that turned to another habitat when
    // Light was held would show up in the requests.
    pets.habitats[3].fruits = 20;  // the next habitat that could be brewed
    pets.habitats[1].pets[0] = pt_pet(21, 5);
    pets.habitats[1].pets[1] = pt_pet(22, 6);  // the next pet that could be fed
    // The feed takes in this session, so in the second case the pet is not marked for a feed
    // without effect.
    day.session.on[CommandKind::PetFeed] = [](GameState& s, const auto&) -> std::expected<void, GameError> {
      s.pets->habitats[1].fruits -= 1;
      return {};
    };
    day.session.hold(c.held);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::pets"});
    EXPECT_TRUE(day.run(petsmod::run_pets));
    EXPECT_EQ(day.session.requests(), c.sent);
    // A held action never happened, so it must leave neither a success line in the log nor a mark
    // on the pet.
    EXPECT_FALSE(logs.contains(c.unwritten));
    EXPECT_FALSE(day.regs.pet_marks.pet_is_maxed(day.key, 21));
  }
  // Battles recorded by the runs wait in process-wide storage under this key and are removed for
  // later tests.
  tovik_sf_lib::battle_history::take_pending("https://s1.sfgame.net/|Anna");
}

TEST(PetMarks, FilesAndTheirStrictReading) {
  PetDay day;
  auto& m = day.regs->pet_marks;
  // Marked as 7 and then 3, the pets are written in ascending order, so the file text does not
  // depend on the order of marking.
  m.mark_pet_maxed(day.key, 7);
  m.mark_pet_maxed(day.key, 3);
  m.mark_pet_duels_over(day.key);
  const auto maxed_path = *m.pets_maxed_path();
  EXPECT_EQ(*tovik_sf_lib::files::read(maxed_path),
            R"({"tag":"2024-01-01","satt":{"https://s1.sfgame.net/|Anna":[3,7]}})");
  EXPECT_EQ(*tovik_sf_lib::files::read(*m.pet_duels_over_path()),
            R"({"https://s1.sfgame.net/|Anna":"2024-01-01"})");
  // Reading and writing for the owner are the sole permission bits; group and others get none.
  EXPECT_EQ(std::filesystem::status(maxed_path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A single fault rejects the whole text: a missing or repeated field, a negative, fractional or
  // too large id, or anything after the closing brace. 4294967296 is one more than an id can hold.
  const std::vector<std::string> bad = {
      R"({"satt":{}})",
      R"({"tag":"2024-01-01"})",
      R"({"tag":"2024-01-01","tag":"2024-01-01","satt":{}})",
      R"({"tag":"2024-01-01","satt":{"a":[-1]}})",
      R"({"tag":"2024-01-01","satt":{"a":[1.5]}})",
      R"({"tag":"2024-01-01","satt":{"a":[4294967296]}})",
      R"({"tag":"2024-01-01","satt":{}} x)",
  };
  for (const auto& text : bad)
    EXPECT_EQ(petmarks::parse_merker(text), std::nullopt) << text;
  // Unknown fields are skipped whatever they contain, the order of fields is free and blanks
  // around the object do no harm. The repeated 2 collapses in the set, and the tag need not look
  // like a date.
  const auto good = petmarks::parse_merker(" {\"x\":[1,{}],\"satt\":{\"a\":[2,2]},\"tag\":\"d\"} \n");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->satt.at("a"), (std::set<std::uint32_t>{2}));
  // More lenient than the other file: a repeated name is accepted and its last value counts. A
  // value that is not a string still rejects everything.
  EXPECT_EQ(petmarks::parse_duels_over(R"({"a":"1","a":"2"})")->at("a"), "2");
  EXPECT_EQ(petmarks::parse_duels_over(R"({"a":1})"), std::nullopt);

  // A restart on the same day keeps the marks; a file of yesterday gives none, and the next mark
  // writes only today's.
  day.regs = day.fresh();
  EXPECT_TRUE(day.regs->pet_marks.pet_is_maxed(day.key, 7));
  // The file still carries the tag 2024-01-01 while the clock now says 2024-01-02, so the new
  // registries ignore its marks.
  day.clock.advance(std::chrono::hours(24));
  day.regs = day.fresh();
  EXPECT_FALSE(day.regs->pet_marks.pet_is_maxed(day.key, 7));
  day.regs->pet_marks.mark_pet_maxed(day.key, 9);
  EXPECT_EQ(*tovik_sf_lib::files::read(maxed_path),
            R"({"tag":"2024-01-02","satt":{"https://s1.sfgame.net/|Anna":[9]}})");
  // A process running past midnight keeps its marks, and its next save carries them all forward
  // under the new day.
  day.clock.advance(std::chrono::hours(24));
  EXPECT_TRUE(day.regs->pet_marks.pet_is_maxed(day.key, 9));
  day.regs->pet_marks.mark_pet_maxed(day.key, 4);
  EXPECT_EQ(*tovik_sf_lib::files::read(maxed_path),
            R"({"tag":"2024-01-03","satt":{"https://s1.sfgame.net/|Anna":[4,9]}})");
  // Pet 9 was marked a day earlier, but the save moved it under the current tag, so a restart now
  // finds it as well.
  day.regs = day.fresh();
  EXPECT_TRUE(day.regs->pet_marks.pet_is_maxed(day.key, 9));

  // An unreadable file is kept aside, not overwritten.
  ASSERT_TRUE(tovik_sf_lib::files::write(maxed_path, "{broken"));
  day.regs = day.fresh();
  // The mark causes a save to the same path, so the damaged text has to be moved to the .bad name
  // before the new file is written.
  day.regs->pet_marks.mark_pet_maxed(day.key, 1);
  EXPECT_EQ(*tovik_sf_lib::files::read(maxed_path.string() + ".bad"), "{broken");

  // Holds: a record of another day starts afresh; a hold ends when its time comes.
  auto& fresh = day.regs->pet_marks;
  const tovik_sf_core::LocalDateTime now{day.clock.system_now().time_since_epoch()};
  // The callback replaces the whole record, its day included. With yesterday's day in it the hold
  // does not count, although its end is still an hour away.
  fresh.update_hold(day.key, 1, [&](petmarks::HabitatHold& h) {
    h = {petmarks::local_day_text(now - std::chrono::hours(24)), now + std::chrono::hours(1), 2, 1};
  });
  EXPECT_FALSE(fresh.habitat_on_hold(day.key, 1, now));
  // The stale record is exchanged for one of today before the callback sees it, so setting the end
  // is enough. An end of exactly now no longer holds.
  fresh.update_hold(day.key, 1, [&](petmarks::HabitatHold& h) { h.until = now; });
  EXPECT_FALSE(fresh.habitat_on_hold(day.key, 1, now));
  // One second ahead is enough to hold. That this works also shows the day was renewed, and
  // habitat 2 is unaffected because holds are kept per habitat.
  fresh.update_hold(day.key, 1, [&](petmarks::HabitatHold& h) { h.until = now + std::chrono::seconds(1); });
  EXPECT_TRUE(fresh.habitat_on_hold(day.key, 1, now));
  EXPECT_FALSE(fresh.habitat_on_hold(day.key, 2, now));
}

}  // namespace
