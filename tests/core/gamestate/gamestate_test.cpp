/*
 * Feeds short hand-written answers to GameState, through apply_response or create, and checks both
 * the state left behind and the lines logged. Helpers build the long slash-separated number lists,
 * so a test names just the positions it cares about. The main concern is how damage is contained:
 * which bad values fail one key, which are logged and replaced, and which stop the whole answer.
 * Several tests apply more than one answer to the same state, to show what is kept, replaced or
 * cleared. The fixture fixes the time zone around each test.
 */
#include "core/gamestate/mod.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/response.hpp"
#include "tests/support/log_capture.hpp"

namespace tovik_sf_core::gamestate {
namespace {

using namespace std::chrono_literals;
using tovik_sf_test::LogCapture;

const LocalDateTime kReceived = std::chrono::local_days{std::chrono::year{2024} / 5 / 1} + 12h;
// Counts seconds of wall-clock time with no zone conversion, so stamps made from it are on the
// same scale as kReceived.
const std::int64_t kReceivedStamp =
    std::chrono::floor<std::chrono::seconds>(kReceived).time_since_epoch().count();

// The text must be one that Response::parse accepts. Failures of single values belong to
// apply_response, whose result the tests check themselves. ASSERT_TRUE cannot be used here because
// it needs a function returning void.
Response answer_at(std::string text, LocalDateTime received = kReceived) {
  auto r = Response::parse(std::move(text), received);
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  return std::move(*r);
}

// Builds a list of zeros with the given positions set: numbers(4, {{1, 7}}) gives "0/7/0/0".
// Positions count from zero and must be below count.
std::string numbers(std::size_t count, std::initializer_list<std::pair<std::size_t, std::int64_t>> set = {}) {
  std::vector<std::int64_t> n(count, 0);
  for (auto [i, v] : set)
    n[i] = v;
  return fmt::format("{}", fmt::join(n, "/"));
}

// An owntower list whose underworld has a Heart of Darkness, so that it survives the clean-ups.
std::string tower() {
  // Position 3 becomes the first companion's level 7, 448 the first building's level 5, and 468
  // the building being upgraded, where 3 stands for the GoldPit.
  return numbers(476, {{3, 7}, {448, 5}, {468, 3}});
}

// Builds a 45-number character save with usable defaults. Position 1 is the player id, and
// position 3 holds the level in its low 16 bits: 0x10000 + 120 is read as level 120.
std::string own_save(std::initializer_list<std::pair<std::size_t, std::int64_t>> set = {}) {
  std::vector<std::pair<std::size_t, std::int64_t>> all = {
      {1, 4711}, {3, 0x10000 + 120}, {18, 2}, {20, 3}, {21, 0x12345}};
  // The caller's pairs go in after the defaults and are written last, so they win: {3, 24}
  // replaces the default level.
  all.insert(all.end(), set.begin(), set.end());
  std::vector<std::int64_t> n(45, 0);
  for (auto [i, v] : all)
    n[i] = v;
  return fmt::format("{}", fmt::join(n, "/"));
}

// The time zone is shared by the whole process. TearDown runs even when an ASSERT ends a test
// early, so the override does not reach the next one.
class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override { set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin")); }
  void TearDown() override { set_local_time_zone_for_testing(nullptr); }
};

TEST_F(GameStateTest, UnknownKeysAreLoggedOnceAndNamedKeysNever) {
  LogCapture logs;
  GameState state;
  ASSERT_TRUE(
      state.apply_response(answer_at("zzz:1&workreward:5&fightequipment3:1&guildaveragelevel:2&deeds:1&"
                                     "fightabc:9&messagetext:hi")));
  // The two are zzz and fightabc. The other keys leave no such line, whether or not their value
  // ends up in the state.
  EXPECT_EQ(logs.count("Update ignored"), 2u);
  EXPECT_EQ(logs.count("Update ignored zzz -> ResponseVal { value: \"1\", sub_key: \"\" }"), 1u);
  // Eight letters that begin with "fight" are no fight key: the character keys log them.
  EXPECT_EQ(logs.count("Update ignored fightabc"), 1u);
  EXPECT_EQ(state.mail.open_msg, "hi");
}

TEST_F(GameStateTest, ArenarankTakesEffectWhateverTheOrderOfTheText) {
  {
    GameState state;
    // maxrank:x cannot be read as a number. It makes the result an error, yet the keys on both
    // sides of it still take effect.
    auto result = state.apply_response(answer_at("owntower:" + tower() + "&maxrank:x&Arenarank:1234"));
    // The bad key between them fails alone; what came before it stays.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().static_text(), "player count");
    ASSERT_TRUE(state.underworld);
    EXPECT_EQ(state.underworld->lure_suggestion, 1234u);
    EXPECT_EQ(state.underworld->buildings[0].level, 5);
    EXPECT_EQ(state.underworld->upgrade_building, command::UnderworldBuildingType::GoldPit);
    ASSERT_TRUE(state.dungeons.companions);
    EXPECT_EQ((*state.dungeons.companions)[0].level, 7);
  }
  {
    GameState state;
    // The rank now comes before the tower that creates the underworld. It must still arrive there,
    // so it cannot simply be applied at its place in the text.
    ASSERT_FALSE(state.apply_response(answer_at("Arenarank:1234&maxrank:x&owntower:" + tower())));
    ASSERT_TRUE(state.underworld);
    EXPECT_EQ(state.underworld->lure_suggestion, 1234u);
    // Without an underworld the suggestion goes nowhere.
    GameState bare;
    ASSERT_TRUE(bare.apply_response(answer_at("Arenarank:1234")));
    EXPECT_FALSE(bare.underworld);
  }
  {
    // A repeated key counts once, with its last value, where it last occurs.
    GameState state;
    ASSERT_TRUE(state.apply_response(answer_at("Arenarank:7&owntower:" + tower() + "&Arenarank:8")));
    EXPECT_EQ(state.underworld->lure_suggestion, 8u);
    GameState other;
    // The blank makes the last value unreadable. The earlier 7 is not used in its place, and the
    // answer as a whole still succeeds.
    ASSERT_TRUE(other.apply_response(answer_at("Arenarank:7&owntower:" + tower() + "&Arenarank: 8")));
    EXPECT_EQ(other.underworld->lure_suggestion, std::nullopt);
  }
}

// Covers three kinds of failure: no player state at all, a single bad key, whose own error is
// passed on, and several bad keys, whose errors are joined in one message. A name and a character
// save are enough for success.
TEST_F(GameStateTest, CreateFailureTiers) {
  auto empty = GameState::create(answer_at("messagetext:x"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(),
            "Error parsing the server response because response did not contain full player state had an "
            "unexpected value of: (empty)");

  // Name and save are both present and readable, so the bad maxrank alone makes create fail.
  auto one =
      GameState::create(answer_at("ownplayername:Ann&ownplayersavecharacter:" + own_save() + "&maxrank:x"));
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().kind(), GameError::Kind::ParsingError);
  EXPECT_EQ(one.error().static_text(), "player count");

  // The character save is absent as well, but the message lists just the two key errors, in the
  // order of the text.
  auto two = GameState::create(answer_at("ownplayername:Ann&maxrank:x&inboxcapacity:-1"));
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().to_string(),
            "Multiple errors occurred:\n"
            "  - Error parsing the server response because player count had an unexpected value of: x\n"
            "  - Error parsing the server response because inbox cap had an unexpected value of: -1");

  auto good = GameState::create(answer_at("ownplayername:Ann&ownplayersavecharacter:" + own_save()));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->character.name, "Ann");
  EXPECT_EQ(good->character.level, 120);
}

TEST_F(GameStateTest, ServerClockFromTheTimestamp) {
  GameState state;
  ASSERT_TRUE(state.apply_response(answer_at(fmt::format("timestamp:{}", kReceivedStamp + 3600))));
  EXPECT_EQ(state.server_time_diff, 3600);
  EXPECT_EQ(state.last_request_timestamp, kReceivedStamp + 3600);
  // A received-at time with a fraction: truncated toward zero both ways.
  ASSERT_TRUE(
      state.apply_response(answer_at(fmt::format("timestamp:{}", kReceivedStamp + 3), kReceived + 400ms)));
  // The stamp is 2.6 s ahead of receipt, which is stored as 2. In the next case it is 3.4 s behind
  // and stored as -3, where rounding down would give -4.
  EXPECT_EQ(state.server_time_diff, 2);
  ASSERT_TRUE(
      state.apply_response(answer_at(fmt::format("timestamp:{}", kReceivedStamp - 3), kReceived + 400ms)));
  EXPECT_EQ(state.server_time_diff, -3);

  GameState untouched;
  // Unlike maxrank, an unreadable timestamp stops the whole answer: the name that follows it is
  // not applied.
  auto bad = untouched.apply_response(answer_at("timestamp:soon&ownplayername:Ann"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().static_text(), "server time stamp");
  EXPECT_EQ(untouched.character.name, "");
  EXPECT_FALSE(untouched.apply_response(answer_at("timestamp:9223372036854775807")));
}

TEST_F(GameStateTest, OwnSaveAbsorbsUnknownRaceClassAndPortalBonus) {
  LogCapture logs;
  GameState state;
  ASSERT_TRUE(state.apply_response(
      answer_at("ownplayersavecharacter:" + own_save({{18, 99}, {20, 40}, {26, 300}, {28, 7}}))));
  EXPECT_EQ(state.character.player_id, 4711u);
  EXPECT_EQ(state.character.level, 120);
  // Mirror and mount share one number: 0x12345 without its low byte is 0x123, and the low byte
  // 0x45 is looked up as the mount.
  EXPECT_EQ(state.character.mirror, 0x123);
  EXPECT_EQ(state.character.mount, std::nullopt);  // low byte 0x45 names no mount
  EXPECT_EQ(state.character.race, Race::Human);
  EXPECT_EQ(state.character.class_, Class::Warrior);
  EXPECT_EQ(logs.count("unknown character class ("), 1u);
  EXPECT_EQ(logs.count("unknown character race ("), 1u);
  EXPECT_EQ(logs.count("portal damage bonus out of range"), 1u);
  // Level 120 keeps the portal the save created; the guild had no name and is gone.
  ASSERT_TRUE(state.dungeons.portal);
  EXPECT_EQ(state.dungeons.portal->player_hp_bonus, 7);
  EXPECT_FALSE(state.guild);

  GameState shortened;
  // Four numbers end before the fields the save needs. That is an error, in contrast to the odd
  // values above, which are replaced.
  auto too_short = shortened.apply_response(answer_at("ownplayersavecharacter:1/2/3/4"));
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().kind(), GameError::Kind::TooShortResponse);
}

// Several keys go into one answer, so each must fill its own part of the state without disturbing
// the others.
TEST_F(GameStateTest, CharacterKeys) {
  GameState state;
  const auto stamp = kReceivedStamp + 600;
  ASSERT_TRUE(state.apply_response(answer_at(
      fmt::format("events:0/1/0/0/{}/0/0/0&vipstatus:00&arena:{}/3/11/12/13&dice:{}/5&wheel:0/2/0&"
                  "characterstatus:0/2/1/{}/0/10/3600/4/-1/0/0/0/0/0/0/0/0/0/0/0/0/0/0&adventure:0/0/"
                  "0/0/-139/3/600/10/20/0/0/5/22/1/2/3",
                  stamp, stamp, stamp, stamp))));
  EXPECT_EQ(state.specials.events.active, std::set<Event>{Event::ExceptionalXPEvent});
  EXPECT_TRUE(state.specials.events.ends);
  EXPECT_EQ(state.lookup.players.size(), 0u);  // a pending player without name or id is dropped
  EXPECT_EQ(state.arena.enemy_ids, (std::array<std::uint32_t, 3>{11, 12, 13}));
  EXPECT_EQ(state.arena.fights_for_xp, 3);
  EXPECT_EQ(state.tavern.dice_game.remaining, 5);
  EXPECT_EQ(state.specials.wheel.spins_today, 2);
  EXPECT_EQ(state.tavern.current_action.kind, CurrentAction::Kind::Quest);
  EXPECT_EQ(state.tavern.current_action.quest_idx, 1);
  EXPECT_EQ(state.tavern.beer_max, 10);
  EXPECT_EQ(state.specials.calendar.collected, 245u);
  // The monster number arrives as -139 and is stored without its sign.
  EXPECT_EQ(state.tavern.quests[0].monster_id, 139);
  EXPECT_EQ(state.tavern.quests[0].location_id, Location::EvernightForest);
  EXPECT_EQ(state.tavern.quests[0].base_length, 600u);
  EXPECT_EQ(state.tavern.quests[1].monster_id, 0);
  EXPECT_EQ(state.tavern.quests[1].location_id, Location::SprawlingJungle);

  // Seven numbers leave the running events as they were.
  ASSERT_TRUE(state.apply_response(answer_at("events:0/0/0/0/0/0/0")));
  EXPECT_EQ(state.specials.events.active.size(), 1u);
}

// A looked-up player arrives as several keys: name, save, friend status and VIP flag. They are
// gathered while the answer is read and stored as one record afterwards; the guild's keys are
// gathered in the same way.
TEST_F(GameStateTest, LookedUpPlayerAndGuildAreStoredAfterTheAnswer) {
  std::vector<std::int64_t> save(70, 0);
  save[1] = 99;
  save[3] = 50;
  save[18] = 3;
  save[20] = 2;
  // The count is sent with 10,000 added, so 10,012 means 12 scrapbook entries.
  save[66] = 10'012;
  GameState state;
  ASSERT_TRUE(state.apply_response(answer_at(
      fmt::format("otherplayername:Bob&otherplayersavecharacter:{}&otherplayerfriendstatus:1&vipstatus:1&"
                  "othergroupname:Wolves&othergroupmember:a,b&othergroupdescription:em\xC2\xA7hi$cthere",
                  fmt::join(save, "/")))));
  const auto* bob = state.lookup.player_by_name("Bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->player_id, 99u);
  EXPECT_EQ(bob->race, Race::Dwarf);
  EXPECT_EQ(bob->class_, Class::Mage);
  EXPECT_EQ(bob->scrapbook_count, 12u);
  EXPECT_EQ(bob->relationship, Relationship::Friend);
  EXPECT_TRUE(bob->is_vip);
  ASSERT_TRUE(state.lookup.guilds.contains("Wolves"));
  const auto& wolves = state.lookup.guilds.at("Wolves");
  EXPECT_EQ(wolves.members.size(), 2u);
  EXPECT_EQ(wolves.emblem.raw, "em");
  // The bytes C2 A7 are the section sign in UTF-8. It parts the emblem from the description, in
  // which $c is then decoded to a colon.
  EXPECT_EQ(wolves.description, "hi:there");
}

// A class number the table lacks is noted as the class it would be (the number less one); number 0
// is none, quietly. Either way the player is a Warrior.
TEST_F(GameStateTest, ALookedUpPlayersUnknownClassIsNotedAsItsClassNumber) {
  // Number 14 is noted as 13 and -5 as -6, so the subtraction must work below zero too. A null
  // note means that nothing may be logged.
  const struct {
    std::int64_t number;
    const char* note;  // nothing: no note
  } cases[] = {{14, "There might be a new character class -> 13"}, {0, nullptr}, {-5, "-> -6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    LogCapture logs({"tovik_sf_core::misc"});
    std::vector<std::int64_t> save(70, 0);
    save[1] = 99;
    save[20] = c.number;
    GameState state;
    ASSERT_TRUE(state.apply_response(
        answer_at(fmt::format("otherplayername:Bob&otherplayersavecharacter:{}", fmt::join(save, "/")))));
    const auto* bob = state.lookup.player_by_name("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->class_, Class::Warrior);
    EXPECT_EQ(logs.count("character class"), c.note == nullptr ? 0u : 1u)
        << fmt::format("{}", fmt::join(logs.lines(), "\n"));
    if (c.note != nullptr) {
      EXPECT_EQ(logs.count(c.note), 1u);
    }
  }
}

// Records created by single keys are dropped after the answer if they make no sense for the
// character. Level 24 loses the fortress and level 25 keeps it; a pets rank of 0 and an empty
// guild name remove those records.
TEST_F(GameStateTest, ConsistencyRules) {
  GameState state;
  ASSERT_TRUE(
      state.apply_response(answer_at("ownplayersavecharacter:" + own_save({{3, 24}}) +
                                     "&fortresswalllevel:3&petsrank:0&owngroupname:&maxupgradelevel:9")));
  EXPECT_FALSE(state.fortress);
  EXPECT_FALSE(state.pets);
  EXPECT_FALSE(state.guild);
  EXPECT_FALSE(state.dungeons.portal);
  ASSERT_TRUE(state.apply_response(
      answer_at("ownplayersavecharacter:" + own_save({{3, 25}}) + "&fortresswalllevel:3")));
  ASSERT_TRUE(state.fortress);
  EXPECT_EQ(state.fortress->wall_combat_lvl, 3);
}

// Entries end with a semicolon and fields with a comma. An unusable entry is left out with its
// neighbours kept, and empty pieces between semicolons are skipped without a message.
TEST_F(GameStateTest, MailLists) {
  LogCapture logs;
  GameState state;
  const auto t = kReceivedStamp;
  ASSERT_TRUE(state.apply_response(
      answer_at(fmt::format("messagelist:7,Ann,1,Hello,world,{};;8,Bob,0,42,{};9,Cid,x,5,500;&"
                            "combatloglist:1,Bob,1,0,{};2,Eve,0,11,{};;3,Max,1,0,0;&"
                            "newslist:1,News$c,{};0,Old,123;0,Two&"
                            "friendlist:5,Ann,,12,1;6,Bob,Guild,7,-1;7,Cy,,1,2;;",
                            t, t, t, t, t))));
  ASSERT_EQ(state.mail.inbox.size(), 2u);
  // The title contains a comma, so it is taken as everything between the third field and the last,
  // which is the date.
  EXPECT_EQ(state.mail.inbox[0].title, "Hello,world");
  EXPECT_EQ(state.mail.inbox[0].msg_typ, MessageType::Normal);
  EXPECT_TRUE(state.mail.inbox[0].read);
  // A title that is a number stands for a kind of message: 5 is a guild invite. 42 names no kind,
  // so Bob's entry is logged and dropped. Cid's time of 500 gives no date, but the message is
  // kept.
  EXPECT_EQ(state.mail.inbox[1].msg_typ, MessageType::GuildInvite);
  EXPECT_EQ(state.mail.inbox[1].date, std::nullopt);
  EXPECT_EQ(logs.count("Invalid msg: 8,Bob,0,42"), 1u);
  ASSERT_EQ(state.mail.combat_log.size(), 1u);
  EXPECT_EQ(state.mail.combat_log[0].player_name, "Bob");
  EXPECT_TRUE(state.mail.combat_log[0].won);
  // Eve's entry has the unknown battle type 11, and Max's has a time of 0.
  EXPECT_EQ(logs.count("Unable to parse combat log entry"), 2u);
  ASSERT_EQ(state.mail.news_inbox.size(), 1u);
  EXPECT_EQ(state.mail.news_inbox[0].title, "News:");
  ASSERT_EQ(state.character.relations.size(), 2u);
  // Friend status 1 is a friend and -1 is ignored; 2 is neither, so Cy's entry is refused.
  EXPECT_EQ(state.character.relations[1].relation, Relationship::Ignored);
  EXPECT_EQ(logs.count("bad friendslist entry: 7,Cy,,1,2"), 1u);
}

// U+3000 and U+00A0 are white space outside ASCII. A piece made of U+3000 alone must count as
// empty, and a U+00A0 after the stamp must be removed before the stamp is read as a number.
TEST_F(GameStateTest, MailPiecesAreTrimmedOfUnicodeWhiteSpace) {
  LogCapture logs;
  GameState state;
  const auto t = kReceivedStamp;
  ASSERT_TRUE(state.apply_response(answer_at(
      fmt::format("newslist:\u3000;1,News,{}\u00a0&messagelist:\u3000;7,Ann,1,Hello,{}\u00a0", t, t))));
  ASSERT_EQ(state.mail.news_inbox.size(), 1u);
  EXPECT_EQ(state.mail.news_inbox[0].title, "News");
  ASSERT_EQ(state.mail.inbox.size(), 1u);
  EXPECT_TRUE(state.mail.inbox[0].date);
  EXPECT_EQ(logs.count("Invalid msg"), 0u);
}

TEST_F(GameStateTest, ACharacterWithoutFriendsGetsAnEmptyListSilently) {
  // All three values hold no entry. The list is filled first, so the test shows that an empty
  // answer replaces the old friends instead of leaving them.
  for (const std::string value : {"", ";", ";;;"}) {
    LogCapture logs;
    GameState state;
    ASSERT_TRUE(state.apply_response(answer_at("friendlist:5,Ann,,12,1")));
    ASSERT_EQ(state.character.relations.size(), 1u);
    ASSERT_TRUE(state.apply_response(answer_at("friendlist:" + value)));
    EXPECT_TRUE(state.character.relations.empty()) << value;
    // The raw answer's trace line aside, nothing is written.
    for (const auto& r : logs.records())
      EXPECT_EQ(r.level, spdlog::level::trace) << value << ": " << r.text;
  }
}

// The value alternates names and floors, and the floor list grows to the highest accepted one.
// Floor 2 gives two elements, with Ann at index 1. Bob's and Cy's floors are above 1000 and are
// logged; otherwise a single number could demand a gigantic list. Dan's floor 0 and Eve without a
// floor add nothing.
TEST_F(GameStateTest, RaidFloorsAreBounded) {
  LogCapture logs;
  GameState state;
  ASSERT_TRUE(state.apply_response(
      answer_at("gtraidparticipants:Ann/2/Bob/18446744073709551615/Cy/100000/Dan/0/Eve")));
  ASSERT_TRUE(state.hellevator.active);
  ASSERT_EQ(state.hellevator.active->guild_raid_floors.size(), 2u);
  EXPECT_EQ(state.hellevator.active->guild_raid_floors[1].today_assigned, std::vector<std::string>{"Ann"});
  EXPECT_EQ(logs.count("past the 1000"), 2u);
}

// The report is remembered for the process, not per state, so neither the repeat in a nor the same
// value in b logs again. The count holds only if no earlier test in the process has used up the
// report.
TEST_F(GameStateTest, LegendariesAreReportedOncePerProcess) {
  LogCapture logs;
  GameState a;
  GameState b;
  ASSERT_TRUE(a.apply_response(answer_at("legendaries:AAAA")));
  ASSERT_TRUE(a.apply_response(answer_at("legendaries:AA\xC3\xA9Q")));
  ASSERT_TRUE(b.apply_response(answer_at("legendaries:AA\xC3\xA9Q")));
  // The length is counted in characters: the accented letter takes two bytes, so the value has
  // five bytes but four characters.
  EXPECT_EQ(logs.count("A legendaries value that is not all A: AA\xC3\xA9Q (4 characters)."), 1u);
  EXPECT_EQ(logs.count("not all A"), 1u);
}

TEST_F(GameStateTest, EveryAnswerClearsTheLastFightAndOpenClaimable) {
  // On the heap: g++ 12 misreads the optional vector of a stack state as uninitialised.
  auto state = std::make_unique<GameState>();
  state->last_fight.emplace();
  state->mail.open_claimable.emplace();
  // The key has nothing to do with fights or mail, which shows that the clearing belongs to taking
  // in an answer and not to one key.
  ASSERT_TRUE(state->apply_response(answer_at("workreward:1")));
  EXPECT_FALSE(state->last_fight);
  EXPECT_FALSE(state->mail.open_claimable);
}

}  // namespace
}  // namespace tovik_sf_core::gamestate
