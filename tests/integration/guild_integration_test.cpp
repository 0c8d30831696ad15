// The Guild module over the loopback game server, built through its row of the module table: one
// scenario per step in step order, each checking the requests the fake saw and its mushrooms.

#include <gtest/gtest.h>

#include <future>

#include "app/bot/engine/mod.hpp"
#include "app/bot/guild/guild_fights.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "core/session.hpp"
#include "tests/fakes/answer_builder.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_day.hpp"
#include "tests/support/golden.hpp"

namespace {

using tovik_sf_fake::AnswerBuilder;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeWorld;
using tovik_sf_lib::config::ModuleId;
using Lines = std::vector<std::string>;
using Guild = AnswerBuilder::GuildPart;

// A character on the official fake with every guild duty off until a case turns it on.
struct GuildFakeDay : tovik_sf_test::TavernFakeDay {
  // The base class, and with it the world, is built before this member, so the reference is valid
  // from the start.
  FakeGameServer& game = world.official();
  GuildFakeDay() {
    config.auto_guild = true;
    config.auto_guild_portal = config.auto_guild_attack = config.auto_guild_defense = false;
    config.auto_guild_hydra = false;
    // A hydra fight costs a mushroom only with the argument 1, while a fight sent with 0 is free.
    // A building donation costs one whatever its argument.
    game.charge_mushrooms("GroupPetBattle", 1, [](std::string_view arguments) { return arguments == "1"; });
    game.charge_mushrooms("GroupIncreaseBuilding", 1);
  }
  std::string name() const { return std::string(FakeWorld::kUser); }
  // The player is the first member and holds the given rank; the others are M0, M1 and so on. The
  // player counts too, so 49 others make a guild of 50.
  Guild guild(std::uint8_t rank = 1, std::size_t others = 0) {
    Guild g;
    g.members.push_back({.name = name(), .rank = rank});
    for (std::size_t i = 0; i < others; ++i)
      g.members.push_back({.name = fmt::format("M{}", i)});
    return g;
  }
  // Logs in with any state a test builds, which also allows a character without a guild. The
  // overload below covers the plain case of a level and a guild.
  void login(AnswerBuilder state) { TavernFakeDay::login(game, FakeWorld::kOfficialHost, state); }
  void login(const Guild& g, std::uint16_t level = 100) {
    login(AnswerBuilder().character_save(level).guild(g));
  }
  Lines requests() const {
    Lines out;
    for (const auto& r : game.requests())
      out.push_back(r.command + ":" + r.arguments);
    return out;
  }
  // The run's requests, without the guild-screen refresh.
  Lines run_once() {
    // The list is cleared first, so the returned lines belong to this run alone. Tests about the
    // refresh itself read requests() instead, because it is filtered out here.
    game.clear_requests();
    const auto result =
        run(tovik_sf_lib::bot::module_table().constructors[static_cast<std::size_t>(ModuleId::Guild)]);
    EXPECT_TRUE(result) << result.error().to_string();
    Lines out;
    for (auto& line : requests())
      if (!line.starts_with("GroupLookAt:")) out.push_back(line);
    return out;
  }
  // The name under which this character's hall of fame cache is kept: the server's address and the
  // character's name with a bar between them.
  std::string key() const { return slot->session->server_url.text + "|" + name(); }
};

TEST(GuildModule, OffSendsNothingAndTheOpeningGoesAlone) {
  GuildFakeDay d;
  auto g = d.guild();
  d.login(AnswerBuilder().character_save(120).guild(g));
  d.config.auto_guild = false;
  EXPECT_EQ(d.run_once(), Lines{});
  d.config.auto_guild = true;
  d.config.auto_guild_portal = true;
  d.config.server_start_enabled = true;
  // The guild has a single member, so a minimum of zero keeps its size from holding back the
  // opening.
  d.config.ss_guild_min_members = 0;
  EXPECT_EQ(d.run_once(), (Lines{"GroupSkillIncrease:1/0"}));  // not the portal
}

TEST(GuildModule, ScreenRefreshFoundingAndStandingDown) {
  GuildFakeDay d;
  d.login(d.guild());
  d.game.clear_requests();
  d.run_once();
  EXPECT_EQ(d.requests(), (Lines{"GroupLookAt:Wolves"}));
  // The guild screen stays fresh for 300 seconds: nothing is asked at 299, and one second more
  // brings the next look.
  d.clock.advance(std::chrono::seconds(299));
  d.run_once();
  EXPECT_EQ(d.requests(), Lines{});
  d.clock.advance(std::chrono::seconds(1));
  d.run_once();
  EXPECT_EQ(d.requests(), (Lines{"GroupLookAt:Wolves"}));

  GuildFakeDay n;
  n.login(AnswerBuilder().character_save(100));
  EXPECT_EQ(n.run_once(), Lines{});  // stands down
  n.config.guild_auto_found = true;
  // The first answer changes the silver, which a founding spends, so the next attempt is the gate's
  // to allow.
  n.game.set_resource(2, 1500);
  EXPECT_EQ(n.run_once(), (Lines{"GroupFound:Tovik 1"}));
  // The wait between two attempts is 240 seconds, checked one second before its end and at its
  // end.
  n.clock.advance(std::chrono::seconds(239));
  EXPECT_EQ(n.run_once(), Lines{});
  n.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(n.run_once(), (Lines{"GroupFound:Tovik 1"}));
  // That answer changed nothing: the founding waits for the character to change.
  n.clock.advance(std::chrono::seconds(240));
  EXPECT_EQ(n.run_once(), Lines{});
}

TEST(GuildModule, PortalLevelAndLatch) {
  GuildFakeDay d;
  d.config.auto_guild_portal = true;
  // Level 99 is the lowest that enters the portal, so 98 sends nothing.
  d.login(d.guild(), 98);
  EXPECT_EQ(d.run_once(), Lines{});
  d.login(d.guild(), 99);
  EXPECT_EQ(d.run_once(), (Lines{"GroupPortalBattle:"}));
  EXPECT_EQ(d.run_once(), Lines{});  // latched to five past midnight
  // The clock stood just past noon, so 12 hours and 5 minutes take it just beyond 00:05, where the
  // latch ends.
  d.clock.advance(std::chrono::hours(12) + std::chrono::minutes(5));
  EXPECT_EQ(d.run_once(), (Lines{"GroupPortalBattle:"}));

  // A daily refusal latches to the server's midnight, another for an hour; both go on.
  GuildFakeDay r;
  r.config.auto_guild_portal = true;
  r.config.guild_donate_mushrooms = true;
  r.config.min_mushrooms = 0;
  r.login(r.guild(), 120);
  // Replaces the game's answer to the next portal request with a refusal. The donation after it
  // shows that a refused step does not end the run.
  r.game.script("GroupPortalBattle", {"Error:not now"});
  EXPECT_EQ(r.run_once(), (Lines{"GroupPortalBattle:", "GroupIncreaseBuilding:0"}));
  // A refusal that does not speak of a day holds for one hour, so the portal is still skipped at
  // 3,599 seconds and tried again at 3,600.
  r.clock.advance(std::chrono::seconds(3'599));
  EXPECT_EQ(r.run_once(), (Lines{"GroupIncreaseBuilding:0"}));
  r.clock.advance(std::chrono::seconds(1));
  r.game.script("GroupPortalBattle", {"Error:once per day"});
  EXPECT_EQ(r.run_once(), (Lines{"GroupPortalBattle:", "GroupIncreaseBuilding:0"}));
  // About 13:00 plus ten hours is 23:00, still the same day. An hour's latch would have ended long
  // before, so this run tells the two kinds of refusal apart.
  r.clock.advance(std::chrono::hours(10));
  EXPECT_EQ(r.run_once(), (Lines{"GroupIncreaseBuilding:0"}));
  // Each of the four runs donated one mushroom, which takes 50 down to 46. The portal requests
  // cost none.
  EXPECT_EQ(r.game.mushrooms(), 46u);
}

TEST(GuildModule, ReadyUpAtTheSpreadTimeRememberedAcrossARestart) {
  GuildFakeDay d;
  d.config.auto_guild_attack = true;
  d.config.guild_min_wait_mins = 10;
  d.config.guild_max_wait_mins = 30;
  auto g = d.guild();
  g.attack_other = 42;
  // The battle is two hours away, well outside the window of 10 to 30 minutes, so the first run
  // must wait.
  g.attack_at = d.now() + 7'200;
  d.login(AnswerBuilder().character_save(100).guild(g));
  const auto battle = g.attack_at;
  // The expected moment comes from the module's own functions, fed with the character's name and
  // the battle time. The spread follows from those inputs, so the test can stop the clock exactly
  // on it.
  const auto wait = tovik_sf_lib::bot::guild_fights::ready_up_time(
      d.now(), battle, 10, 30,
      tovik_sf_lib::bot::guild_fights::ready_jitter_hash(d.state().character.name, battle));
  EXPECT_EQ(d.run_once(), Lines{});
  // Stops one second short of the chosen moment, so that the next second alone decides whether the
  // request goes.
  d.clock.advance(std::chrono::seconds(wait - d.now() - 1));
  EXPECT_EQ(d.run_once(), Lines{});
  d.clock.advance(std::chrono::seconds(1));
  // The capture was on before (a healing trace): it stays on, and this run's text is gone.
  d.slot->session->keep_last_answer = true;
  EXPECT_EQ(d.run_once(), (Lines{"GroupReadyAttack:"}));
  EXPECT_TRUE(d.slot->session->keep_last_answer);
  EXPECT_FALSE(d.slot->session->last_answer);
  EXPECT_EQ(d.run_once(), Lines{});

  // A new process reads guild_fights.txt and knows the ready-up.
  tovik_sf_lib::bot::Registries again{d.clock, tovik_sf_lib::files::fixed_data_folder(d.dir.path()), d.zone};
  auto context = d.context();
  context.env.registries = &again;
  // This run does not go through run_once, so the list has to be cleared by hand or the earlier
  // ready-up would still be in it.
  d.game.clear_requests();
  EXPECT_TRUE(tovik_sf_lib::bot::module_table()
                  .constructors[static_cast<std::size_t>(ModuleId::Guild)](context, d.config)
                  ->run());
  // Only the ready-up is ruled out. New registries may bring other requests, such as a look at the
  // guild, and those are no failure.
  for (const auto& line : d.requests())
    EXPECT_NE(line, "GroupReadyAttack:");
}

TEST(GuildModule, AJoinTheGameCallsAlreadyMadeIsRemembered) {
  GuildFakeDay d;
  d.config.auto_guild_defense = true;
  auto g = d.guild();
  g.defence_other = 9;
  g.defence_at = d.now() + 3'600;
  d.login(AnswerBuilder().character_save(100).guild(g));
  // The refusal means that the character has already joined, so it counts as done and the second
  // run does not ask again.
  d.game.script("GroupReadyDefense", {"Error:already joined"});
  EXPECT_EQ(d.run_once(), (Lines{"GroupReadyDefense:"}));
  // The capture was off before the run and has to be off again afterwards, also when the join was
  // refused.
  EXPECT_FALSE(d.slot->session->keep_last_answer);
  EXPECT_EQ(d.run_once(), Lines{});
}

TEST(GuildModule, RaidsAndFavouriteAttack) {
  GuildFakeDay d;
  auto g = d.guild();
  g.attack_at = d.now() - 60;  // the next attack was possible a minute ago
  d.login(AnswerBuilder().character_save(100).guild(g));
  d.config.start_guild_raid = true;
  // The login took the clock a second or two past noon.
  d.config.start_guild_raid_datetime = "2024-01-01T00:10:00Z";  // 11 h 50 min ago
  EXPECT_EQ(d.run_once(), (Lines{"GroupRaidDeclare:"}));
  // The offset has to be applied: 01:00 at +01:00 is 00:00 UTC, just over 12 hours ago and too
  // late. Read without the offset it would be 11 hours ago and still in time.
  d.config.start_guild_raid_datetime = "2024-01-01T01:00:00+01:00";  // 12 h and the login's seconds ago
  EXPECT_EQ(d.run_once(), Lines{});
  d.config.start_guild_raid = false;
  d.config.guild_fights_favorite_guilds = {"Bears", "Owls"};
  d.config.start_guild_fight_2 = true;
  // The time is given in minutes of the day: 660 is 11:00. Of the two favourites the first in the
  // list is attacked.
  d.config.start_guild_fights_time_2 = 11 * 60;  // 60 minutes ago
  EXPECT_EQ(d.run_once(), (Lines{"GroupAttackDeclare:Bears"}));
  d.config.start_guild_fights_time_2 = 12 * 60;
  EXPECT_EQ(d.run_once(), Lines{});
  // With both raid switches on, a raid is declared again without the dated start used above.
  d.config.auto_guild_raid = d.config.guild_fights_raid = true;
  EXPECT_EQ(d.run_once(), (Lines{"GroupRaidDeclare:"}));
}

TEST(GuildModule, DescriptionAndInvitations) {
  GuildFakeDay d;
  d.config.guild_auto_info = true;
  std::string long_text;
  // Each round adds one character of two bytes, which makes 245 characters in 490 bytes. The limit
  // of 240 counts characters; a limit in bytes would leave only 120 of them.
  for (int i = 0; i < 245; ++i)
    long_text += "\xC3\xA9";
  d.config.guild_info_text = long_text;
  // Rank 2 is enough to set the description, and a full guild does not prevent it.
  d.login(d.guild(2, 49));
  const auto lines = d.run_once();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("GroupSetDescription:1"));
  // 240 characters, each two bytes.
  EXPECT_EQ(lines[0].size(), std::string("GroupSetDescription:1\xC2\xA7").size() + 480);
  EXPECT_EQ(d.run_once(), Lines{});  // once a day

  // A full guild invites nobody; a busy refusal pauses for 30 minutes.
  GuildFakeDay i;
  i.config.guild_auto_invite = true;
  i.login(i.guild(1, 49));
  // The candidates come from the hall of fame cache, filled here under this character's own key.
  // Both have the character's level of 100.
  i.regs.hof_caches.with_cache(i.key(), [](tovik_sf_lib::bot::scrapbook_cache::HofCache& cache) {
    cache.players["Lone"].level = 100;
    cache.players["Solo"].level = 100;
  });
  EXPECT_EQ(i.run_once(), Lines{});
  // Eleven members leave room, so the invitations that the full guild held back can go out.
  i.login(i.guild(1, 10));
  i.game.script("GroupInviteMember", {"Error:you cannot do this right now"});
  EXPECT_EQ(i.run_once(), (Lines{"GroupInviteMember:Lone"}));
  i.clock.advance(std::chrono::minutes(29));
  EXPECT_EQ(i.run_once(), Lines{});
  i.clock.advance(std::chrono::minutes(1));
  // After the pause the next name follows. Lone, whose invitation was refused, is not asked a
  // second time.
  EXPECT_EQ(i.run_once(), (Lines{"GroupInviteMember:Solo"}));
}

TEST(GuildModule, AdviserRaidHydraRushCatapultAndSkills) {
  GuildFakeDay d;
  d.config.guild_adviser_auto = true;
  auto g = d.guild();
  g.attack_at = d.now() - 60;
  d.login(AnswerBuilder().character_save(100).guild(g));
  // One strong guild on the board, below the minimum: the adviser takes the raid.
  d.game.script("GroupFightableTargets",
                {.state = AnswerBuilder().add("fightablegroups", "5/Titans/1/40/500/600/550/3/100").text()});
  EXPECT_EQ(d.run_once(), (Lines{"GroupFightableTargets:", "GroupRaidDeclare:"}));

  GuildFakeDay h;
  h.config.auto_guild_hydra = h.config.guild_hydra_rush_before_midnight = true;
  h.config.min_mushrooms = 0;
  // The clock is set before the login because the hydra's next fight is counted from h.now() when
  // the guild is built.
  h.clock.set_system_now(tovik_sf_test::FakeClock::default_start() + std::chrono::hours(22) +
                         std::chrono::minutes(30));
  auto hg = h.guild();
  hg.pet_id = 3;
  hg.hydra_fights = 3;
  // The next free fight is ten minutes off, so fighting now means paying. That is why the request
  // carries 1 and the mushrooms fall from 50 to 49.
  hg.hydra_next = h.now() + 600;
  h.login(AnswerBuilder().character_save(100).guild(hg));
  EXPECT_EQ(h.run_once(), (Lines{"GroupPetBattle:1"}));
  EXPECT_EQ(h.game.mushrooms(), 49u);
  h.config.min_mushrooms = 200;  // the guard says no
  EXPECT_EQ(h.run_once(), Lines{});

  GuildFakeDay c;
  c.config.guild_donate_mushrooms = true;
  c.config.min_mushrooms = 0;
  c.login(c.guild());
  // The refusal says the catapult is full, which the module remembers. The second run leaves the
  // donation out and goes on to the skill upgrade.
  c.game.script("GroupIncreaseBuilding", {"Error:catapult max"});
  EXPECT_EQ(c.run_once(), (Lines{"GroupIncreaseBuilding:0"}));
  c.config.guild_upgrade_master = true;
  EXPECT_EQ(c.run_once(), (Lines{"GroupSkillIncrease:1/0"}));  // the catapult is full today
}

TEST(GuildModule, ActionsByHandThroughTheDispatcher) {
  GuildFakeDay d;
  d.login(d.guild());
  tovik_sf_lib::AppState app;
  // Both lists are filled together, so index 0 stands for the same character in each.
  app.sessions->list.slots.push_back(d.slot);
  app.sessions->list.infos.push_back(std::nullopt);
  // The lambda is called on the spot to build the context. It holds a pointer to app, which is
  // declared first and so outlives the dispatcher.
  tovik_sf_lib::dispatch::Dispatcher dispatcher{1, [&] {
                                                  tovik_sf_lib::dispatch::CommandContext c;
                                                  c.state = &app;
                                                  return c;
                                                }()};
  // Turns the dispatcher's callback into a plain return value. Waiting on the future also keeps
  // the promise, captured by reference, in place until the reply has arrived.
  const auto call = [&](const char* was) {
    std::promise<tovik_sf_lib::dispatch::CommandReply> reply;
    auto future = reply.get_future();
    dispatcher.invoke("guild_action", {{"index", 0}, {"was", was}},
                      [&](tovik_sf_lib::dispatch::CommandReply r) { reply.set_value(std::move(r)); });
    return future.get();
  };
  d.game.clear_requests();
  auto reply = call("hydra");
  ASSERT_FALSE(reply.failed) << reply.error_text();
  tovik_sf_test::expect_golden("replies/guild_action/sent.json", reply.value.dump());
  EXPECT_EQ(d.game.mushrooms(), 50u);  // never a mushroom
  // The game's own words must reach the caller behind a fixed prefix, and the command counts as
  // failed.
  d.game.script("GroupPortalBattle", {"Error:already fought today"});
  reply = call("portal");
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.error_text(), "Server responded with error: already fought today");
  // The reply is not looked at here; the list below only checks that the request went out. The
  // hydra line ends in 0, the free fight, which is why no mushroom was charged.
  call("join_defence");
  EXPECT_EQ(d.requests(), (Lines{"GroupPetBattle:0", "GroupPortalBattle:", "GroupReadyDefense:"}));
}

}  // namespace
