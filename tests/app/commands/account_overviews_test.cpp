// The accounts overview: golden rows for a full and a logged-out character, then the rules one
// field at a time on small changes of the full character.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <date/tz.h>

#include "app/bot/engine/engine.hpp"
#include "app/commands/bot.hpp"
#include "app/state.hpp"
#include "core/misc.hpp"
#include "core/session.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands::bot {
namespace {

namespace gs = tovik_sf_core::gamestate;
using tovik_sf_lib::bot::BotStatus;
using namespace std::chrono_literals;

// Builds a local time in March 2025 from a day of the month and the time since midnight;
// overview_at(1, 18h) is 18:00 on the first.
tovik_sf_core::LocalTime overview_at(int day, std::chrono::seconds time) {
  return tovik_sf_core::LocalTime(
      std::chrono::local_days(std::chrono::year(2025) / 3 / day).time_since_epoch() + time);
}

// Makes a new session on every call, so a test may change its copy without touching another.
// Without a state the game_state stays empty, which is how the tests represent a character that is
// not logged in.
std::shared_ptr<tovik_sf_core::session::Session> overview_session(bool with_state) {
  auto session = std::make_shared<tovik_sf_core::session::Session>();
  session->server_url = *tovik_sf_core::Url::parse("https://s7.sfgame.net/");
  session->login_data = tovik_sf_core::session::DirectLogin{"anna", ""};
  if (!with_state) return session;
  auto& state = session->game_state.emplace();
  auto& c = state.character;
  c.name = "Anna";
  c.level = 212;
  c.class_ = tovik_sf_core::command::Class::DemonHunter;
  c.race = tovik_sf_core::command::Race::DarkElf;
  c.portrait.gender = tovik_sf_core::command::Gender::Female;
  c.portrait.hair = 3;
  c.portrait.special_portrait = -2;
  c.silver = 123456789;
  c.mushrooms = 42;
  c.experience = 1000;
  c.next_level_xp = 5000;
  c.honor = 900;
  c.rank = 77;
  c.attribute_basis = {10, 20, 30, 40, 50};
  c.attribute_additions = {1, 2, 3, 4, 5};
  c.attribute_times_bought = {6, 7, 8, 9, 10};
  c.mount = tovik_sf_core::command::Mount::Tiger;
  c.mount_end = overview_at(2, 8h);
  c.mirror = 0x6007;  // three of the low 13 bits, two above them
  // Five slots with one filled, so free and used places differ in number.
  c.backpack.resize(5);
  c.backpack[1].emplace();
  c.scrapbook.emplace();
  // One item beside two monsters. The album's presence alone also matters: OpeningPhases removes
  // it to reach an earlier phase.
  c.scrapbook->items.insert(gs::ScrapbookItem{});
  c.scrapbook->monster = {1, 2};
  auto& guild = state.guild.emplace();
  guild.name = "Night \"Owls\"";
  guild.rank = 5;
  guild.honor = 600;
  guild.finished_raids = 12;
  guild.next_attack_possible = overview_at(1, 20h);
  guild.hydra.remaining_fights = 3;
  guild.own_instructor_skill = 10;
  guild.own_treasure_skill = 10;
  // The sole full member in the list, and the one that a row's "guild_members" counts.
  gs::GuildMember leader;
  leader.name = "Anna";
  leader.level = 212;
  leader.guild_rank = gs::GuildRank::Leader;
  leader.battles_joined = gs::BattlesJoined::Both;
  leader.portal_fought = overview_at(1, 1h);
  leader.last_online = overview_at(1, 12h + 30min + 5s);
  gs::GuildMember invited;
  invited.name = "Bob";
  invited.guild_rank = gs::GuildRank::Invited;
  // The last entry is a default one. FieldRules expects one member, one invited and a list of two,
  // so this entry must be left out of the row.
  guild.members = {leader, invited, gs::GuildMember{}};
  guild.chat = {gs::ChatMessage{"Bob", "hi", 9h + 5min}};
  state.specials.events.active = {gs::Event::LuckyDay};
  state.specials.wheel.spins_today = 2;
  state.tavern.thirst_for_adventure_sec = 3600;
  // More beers drunk than allowed: 2 - 3 would be -1, and FieldRules expects "beer_left" to stop
  // at 0.
  state.tavern.beer_drunk = 3;
  state.tavern.beer_max = 2;
  state.tavern.quicksand_glasses = 9;
  // Appears as "Questing" when no bot task is there to take its place.
  state.tavern.current_action.kind = gs::CurrentAction::Kind::Quest;
  state.tavern.current_action.busy_until = overview_at(1, 18h);
  state.tavern.toilet = gs::Toilet{0, 40, 100, 1};
  state.arena.next_free_fight = overview_at(1, 18h + 10min);
  state.fortress.emplace().units[0].limit = 15;
  return session;
}

// Fixes the local time zone for the length of a test, so the times in the golden rows do not
// depend on the machine.
class AccountOverviewsTest : public ::testing::Test {
 protected:
  void SetUp() override { tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC")); }
  // The zone is shared by the whole process, so it is reset here; otherwise tests that run later
  // would still see UTC.
  void TearDown() override { tovik_sf_core::set_local_time_zone_for_testing(nullptr); }

  // Calls the row builder directly with index 0. The defaults stand for a character with no bot
  // status, no task and no settings of its own.
  static dispatch::ReplyJson row_of(const tovik_sf_core::session::Session& session,
                                    const std::optional<BotStatus>& status = std::nullopt,
                                    const std::string& task = {},
                                    const std::optional<config::BotConfig>& own = std::nullopt) {
    return account_overview_row(0, session, status, task, own, date::locate_zone("UTC"));
  }
  // Stored in the reply's own form, a list of rows: the page's reply type is read from it.
  static void expect_golden(const std::string& name, const dispatch::ReplyJson& row) {
    tovik_sf_test::expect_golden("replies/get_account_overviews/" + name + ".json",
                                 dispatch::ReplyJson::array({row}).dump(2) + "\n");
  }

  tovik_sf_test::TempDataFolder data_;
};

// The logged-out row also carries a failed status, so its golden file covers an error on a
// character without a state.
TEST_F(AccountOverviewsTest, GoldenRows) {
  expect_golden("full", row_of(*overview_session(true), BotStatus::running(), "Quest 2 of 3"));
  expect_golden("logged_out",
                row_of(*overview_session(false), BotStatus::failed("Server responded with error: x")));
}

// The portrait is built as a tree, member for member what its state writer's text read back gave.
TEST_F(AccountOverviewsTest, PortraitIsTheStateWritersObject) {
  gs::Portrait male;
  male.gender = tovik_sf_core::command::Gender::Male;
  male.hair_color = 255;
  male.mouth = 7;
  male.horns = 1;
  // Does not fit into 32 bits, so narrowing it on the way into the row would show.
  male.special_portrait = 9000000000;
  gs::Portrait female;
  female.gender = tovik_sf_core::command::Gender::Female;
  female.special_portrait = -2;
  // Puts a male, a female and a default portrait through the same check; the trace names the one
  // that failed.
  for (const auto& portrait : {male, female, gs::Portrait{}}) {
    auto session = overview_session(true);
    session->game_state->character.portrait = portrait;
    std::string text;
    portrait.write_json(text);
    SCOPED_TRACE(text);
    const auto row = row_of(*session);
    // Comparing the text as well is stricter than == on the trees, which treats 1 and 1.0 as
    // equal.
    EXPECT_EQ(row["portrait"].dump(), dispatch::ReplyJson::parse(text).dump());
    EXPECT_EQ(row["portrait"], dispatch::ReplyJson::parse(text));
  }
}

TEST_F(AccountOverviewsTest, FieldRules) {
  auto session = overview_session(true);
  auto row = row_of(*session, BotStatus::running(), " \t ");
  EXPECT_EQ(row["beer_left"], 0);
  EXPECT_EQ(row["thirst_max_min"], 160);
  EXPECT_EQ(row["current_action"], "Questing");  // a blank task shows the game's action
  // The member list holds three entries, but the invited one is counted apart and the default one
  // not at all.
  EXPECT_EQ(row["guild_members"], 1);
  EXPECT_EQ(row["guild_invited"], 1);
  EXPECT_EQ(row["guild_member_list"].size(), 2u);

  // An error while stopped.
  row = row_of(*session, BotStatus::failed("lost"));
  // A failed status carries the message and also counts as not running.
  EXPECT_EQ(row["running"], false);
  EXPECT_EQ(row["error"], "lost");

  // Outside a guild.
  session->game_state->guild.reset();
  row = row_of(*session);
  // Single values turn null outside a guild, while the two lists below become empty.
  for (const char* key : {"guild", "guild_members", "guild_invited", "guild_rank", "guild_honor",
                          "guild_raids", "guild_hydra_fights", "guild_attack_until"})
    EXPECT_TRUE(row[key].is_null()) << key;
  EXPECT_TRUE(row["guild_member_list"].empty());
  EXPECT_TRUE(row["guild_chat"].empty());
}

// Walks the phases backwards by taking away one condition at a time, so each step shows which
// check comes first.
TEST_F(AccountOverviewsTest, OpeningPhases) {
  auto session = overview_session(true);
  auto own = config::BotConfig::defaults();
  EXPECT_TRUE(row_of(*session, std::nullopt, {}, own)["opening_phase"].is_null());  // switched off
  own.server_start_enabled = true;
  // Targets of 0 are met by any guild, and the album target of 1 by the fixture's scrapbook, so
  // nothing blocks and the row reaches "Expansion".
  own.ss_guild_min_members = 0;
  own.ss_instructor_target = 0;
  own.ss_treasure_target = 0;
  own.ss_scrapbook_target_items = 1;
  auto row = row_of(*session, std::nullopt, {}, own);
  EXPECT_EQ(row["opening_phase"], "Expansion");
  EXPECT_TRUE(row["opening_blocking"].is_null());
  session->game_state->character.scrapbook.reset();
  row = row_of(*session, std::nullopt, {}, own);
  EXPECT_EQ(row["opening_phase"], "Arena");
  EXPECT_EQ(row["opening_blocking"], "Fighting the arena until the album can be bought");
  // The album is still missing here, yet the phase moves to "Preparation": the guild size is
  // checked before the arena. The 3 in the message equals the length of the whole member list, not
  // the row's "guild_members" of 1.
  own.ss_guild_min_members = 5;
  row = row_of(*session, std::nullopt, {}, own);
  EXPECT_EQ(row["opening_phase"], "Preparation");
  EXPECT_EQ(row["opening_blocking"], "Waiting for guild members (3 of 5)");
}

TEST_F(AccountOverviewsTest, RowsFollowTheListAndItsBots) {
  AppState state;
  // Adds to slots and infos together so both lists keep the same length. A null session leaves a
  // null slot, a place in the list with nothing behind it.
  auto add = [&](std::shared_ptr<tovik_sf_core::session::Session> session) {
    std::shared_ptr<SessionSlot> slot;
    if (session) {
      slot = std::make_shared<SessionSlot>();
      slot->session = std::move(session);
    }
    state.sessions->list.slots.push_back(slot);
    state.sessions->list.infos.push_back(std::nullopt);
  };
  EXPECT_TRUE(get_account_overviews(state).empty());
  add(overview_session(true));
  add(nullptr);
  add(overview_session(false));
  auto bot = std::make_shared<tovik_sf_lib::bot::BotHandle>();
  bot->status_cell = std::make_shared<tovik_sf_lib::bot::Cell<BotStatus>>(BotStatus::running());
  bot->current_task_cell = std::make_shared<tovik_sf_lib::bot::Cell<std::string>>("Fighting");
  // Bots are found by list position, so this one belongs to the first session only.
  state.bots->bots[0] = bot;
  const auto rows = get_account_overviews(state);
  // Three places give two rows: the null slot is skipped, but the logged-out session still gets
  // one.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["index"], 0);
  EXPECT_EQ(rows[0]["current_action"], "Fighting");
  // The index is the position in the list and not the row number, so it jumps from 0 to 2 over the
  // empty place.
  EXPECT_EQ(rows[1]["index"], 2);
  EXPECT_EQ(rows[1]["running"], false);
  state.bots->bots.clear();
}

}  // namespace
}  // namespace tovik_sf_lib::commands::bot
