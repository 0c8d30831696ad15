// The guild's housekeeping rules, invitations and recruits, the measurement and the adviser, and the
// opening's guild step, each over small game states and a Hall-of-Fame cache built in memory; then
// whole runs of the module over its own port, whose answers a test writes.

#include "app/bot/guild/guild_rules.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/bot/engine/engine.hpp"
#include "app/bot/engine/locked_session.hpp"
#include "app/bot/engine/module_run.hpp"
#include "app/bot/engine/server_start.hpp"
#include "app/bot/guild/guild.hpp"
#include "app/bot/guild/guild_adviser.hpp"
#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::bot {
namespace {

namespace gs = tovik_sf_core::gamestate;
using guild_rules::GuildMarks;

// Shared ground for the guild tests. The order of the members matters: `regs` is built from
// `clock` and from the path of `dir`, so both must be declared before it.
struct GuildWorld {
  tovik_sf_test::FakeClock clock;
  tovik_sf_test::TempDir dir;
  Registries regs{clock, files::fixed_data_folder(dir.path()), date::locate_zone("UTC")};
  // The time zone set here is shared by the whole process, not owned by this object. Two worlds
  // must not overlap in lifetime, because the first to end clears the zone for the other.
  GuildWorld() { tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC")); }
  ~GuildWorld() { tovik_sf_core::set_local_time_zone_for_testing(nullptr); }
  // Each row is name, guild, level, stats and last-seen stamp. A null guild leaves the field
  // unset, while "" or "  " stores a blank one, so tests can tell the two apart.
  void players(
      std::string_view key,
      std::initializer_list<std::tuple<const char*, const char*, std::uint16_t, std::uint32_t, std::int64_t>>
          rows) {
    regs.hof_caches.with_cache(key, [&](scrapbook_cache::HofCache& cache) {
      for (const auto& [name, guild, level, stats, seen] : rows) {
        auto& p = cache.players[name];
        if (guild) p.guild = guild;
        p.level = level;
        p.stats = stats;
        p.last_seen = seen;
      }
    });
  }
};

// A local time on Wednesday 2027-03-03. It is independent of the world's fake clock, so a function
// under test sees it only as an argument. The milliseconds serve limits finer than a second.
tovik_sf_core::LocalDateTime at_time(int h, int m, int s = 0, int ms = 0) {
  return tovik_sf_core::LocalDateTime{
      std::chrono::local_days{std::chrono::year{2027} / 3 / 3}.time_since_epoch() + std::chrono::hours(h) +
      std::chrono::minutes(m) + std::chrono::seconds(s) + std::chrono::milliseconds(ms)};
}

TEST(GuildRules, GatesNamesAndRanks) {
  GuildWorld w;
  auto& marks = w.regs.guild_marks;
  // The first call passes and starts the interval. The refusal at 239 s must not restart it, or
  // the call one second later, at 240 s, would be refused too.
  EXPECT_TRUE(marks.once_per_interval(GuildMarks::Gate::Founding, "k", 240));
  w.clock.advance(std::chrono::seconds(239));
  EXPECT_FALSE(marks.once_per_interval(GuildMarks::Gate::Founding, "k", 240));
  EXPECT_TRUE(marks.once_per_interval(GuildMarks::Gate::Description, "k", 86'400));  // its own registry
  w.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(marks.once_per_interval(GuildMarks::Gate::Founding, "k", 240));
  // The screen refresh has a span of its own: refused after 299 s, due again after 300 s.
  EXPECT_TRUE(marks.screen_refresh_due("k"));
  w.clock.advance(std::chrono::seconds(299));
  EXPECT_FALSE(marks.screen_refresh_due("k"));
  w.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(marks.screen_refresh_due("k"));

  config::BotConfig c;
  struct Case {
    const char* found;
    const char* ss;
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"Tovik {world}", "", "https://s7.sfgame.net/", "Tovik 7"},
      {"Tovik {world}", "", "https://https://eu.example.org", "Tovik eu"},
      {"{name} {world}", "", "w12x3.host", "Ann 123"},
      {"  ", " ss {name} ", "s1.x", "ss Ann"},
      {" ", "", "s1.x", " Ann"},
  };
  for (const auto& k : cases) {
    c.guild_found_name = k.found;
    c.ss_guild_name = k.ss;
    // The last row expects a leading space, and that selects the name " Ann" as input: the plain
    // fallback hands the name back untrimmed, while a template's result is trimmed, as "ss Ann"
    // shows.
    EXPECT_EQ(guild_rules::guild_name_from_template(c, k.expected[0] == ' ' ? " Ann" : "Ann", k.url),
              k.expected);
  }

  std::vector<gs::GuildMember> members(3);
  members[0].name = "Bob";
  members[0].guild_rank = gs::GuildRank::Leader;
  members[1].name = "ann";
  members[1].guild_rank = gs::GuildRank::Officer;
  members[2].name = "Ann";
  // The lookup ignores case and takes the first match: "ANN" finds the officer "ann" before the
  // later "Ann". "Bo" is no match for "Bob", and a name that is not found counts as a plain
  // member.
  EXPECT_EQ(guild_rules::member_rank_name(members, "ANN"), "officer");
  EXPECT_EQ(guild_rules::member_rank_name(members, "Bo"), "member");
  EXPECT_TRUE(guild_rules::may_command("leader"));
  EXPECT_FALSE(guild_rules::may_command("member"));
}

TEST(GuildRules, HydraReasonAtTheMinute) {
  gs::Guild guild;
  guild.hydra.remaining_fights = 2;
  guild.pet_id = 5;
  EXPECT_EQ(guild_rules::hydra_block_reason(guild, false, false, 0, at_time(12, 0)),
            "the Guild Hydra option is off");
  // 23:50:00.000 is exactly 600 s before midnight and still blocked; one millisecond later the
  // block is gone. Rounding the time down to whole seconds would lose that difference.
  EXPECT_TRUE(guild_rules::hydra_block_reason(guild, true, true, 600, at_time(23, 50, 0, 0))
                  ->starts_with("\"fight the hydra"));
  EXPECT_EQ(guild_rules::hydra_block_reason(guild, true, true, 600, at_time(23, 50, 0, 1)), std::nullopt);
  // A next battle at this very moment still counts as cooling down, so the stamp has to lie in the
  // past before a fight is allowed.
  guild.hydra.next_battle =
      tovik_sf_core::LocalTime{std::chrono::floor<std::chrono::seconds>(at_time(12, 0)).time_since_epoch()};
  EXPECT_EQ(guild_rules::hydra_block_reason(guild, true, false, 0, at_time(12, 0)),
            "the cooldown from the last fight has not run out");
  // The cooldown set above still applies, yet the missing pet is the reason given: that check
  // comes before the cooldown.
  guild.pet_id = 0;
  EXPECT_EQ(guild_rules::hydra_block_reason(guild, true, false, 0, at_time(12, 0)),
            "no guild pet is selected, or the guild data has not been fetched yet this session");
}

TEST(GuildRules, SkillRaise) {
  GuildWorld w;
  // The context holds what a raise needs besides the guild and the settings: the log gate and the
  // mushroom guard, both from the same registries.
  guild_rules::SkillRaiseContext context{w.regs.log_gate, w.regs.mushroom_guard};
  gs::GameState state;
  state.character.silver = 5'000;
  state.character.mushrooms = 100;
  state.guild.emplace();
  auto& g = *state.guild;
  g.own_treasure_skill = 20;
  // Each entry is a price in silver, then mushrooms. 4,500 is within the 5,000 silver at hand
  // until a reserve is set further down.
  g.upgrade_price = {{{4'500, 0}, {4'500, 0}, {4'500, 0}}};
  config::BotConfig c;
  c.min_mushrooms = 0;
  c.mushroom_budget_enabled = false;
  using tovik_sf_core::command::GuildSkill;
  const auto raise = [&](GuildSkill skill, bool always) {
    return guild_rules::guild_skill_upgrade(context, "k", g, skill, c, state, always);
  };
  ASSERT_TRUE(raise(GuildSkill::Treasure, false));
  // The result carries the level before the raise, here the character's own 20 treasure points,
  // not the guild's total.
  EXPECT_EQ(raise(GuildSkill::Treasure, false)->current, 20);
  c.guild_upgrade_max_level = 20;
  EXPECT_FALSE(raise(GuildSkill::Treasure, false));  // at the cap
  // 0 means no cap. Taken as a level it would also refuse the instructor raise below, which starts
  // from level 0 and is expected to pass.
  c.guild_upgrade_max_level = 0;
  // This limit looks at the guild's total for one skill, so it stops the treasure raise but not
  // the instructor one.
  g.total_treasure_skill = 500;
  EXPECT_FALSE(raise(GuildSkill::Treasure, false));  // the guild counts no more points
  // On a server that always charges mushrooms, 0 listed costs 1, which stays off by default.
  EXPECT_FALSE(raise(GuildSkill::Treasure, true));
  EXPECT_FALSE(raise(GuildSkill::Instructor, true));
  // The same instructor raise refused just above now passes: this option was what held back the
  // one mushroom.
  c.guild_upgrade_with_mushrooms = true;
  EXPECT_TRUE(raise(GuildSkill::Instructor, true));
  state.character.mushrooms = 0;
  EXPECT_FALSE(raise(GuildSkill::Instructor, true));  // the guard keeps the last mushroom
  c.save_money = true;
  c.min_gold = 10;
  EXPECT_FALSE(raise(GuildSkill::Pet, false));  // 5,000 - 1,000 < 4,500
  EXPECT_EQ(guild_rules::spendable_silver(5'000, c), 4'000u);
  // A reserve of 10 gold is 1,000 silver, so the setting is multiplied by 100. The largest value
  // must not wrap round to a small reserve; it leaves nothing to spend.
  c.min_gold = UINT64_MAX;
  EXPECT_EQ(guild_rules::spendable_silver(5'000, c), 0u);
}

TEST(GuildInvites, LedgerAndCandidates) {
  GuildWorld w;
  auto& marks = w.regs.guild_marks;
  const auto today = std::chrono::local_days{std::chrono::year{2027} / 3 / 3};
  // Five invitations on the day before would use up a limit of five, but the count belongs to a
  // day, so today starts with all five left.
  for (int i = 0; i < 5; ++i)
    marks.count_invite("k", fmt::format("P{}", i), today - std::chrono::days(1));
  EXPECT_EQ(marks.invites_left_today("k", 5, today), 5u);
  for (int i = 0; i < 4; ++i)
    marks.count_invite("k", fmt::format("Q{}", i), today);
  EXPECT_EQ(marks.invites_left_today("k", 5, today), 1u);
  marks.count_invite("k", "Zed", today);
  // Taking an invitation back returns its place in the day's count but not the name: Zed stays
  // tried, in whatever case the name is asked for, and is not picked again.
  marks.uncount_invite("k");
  EXPECT_EQ(marks.invites_left_today("k", 5, today), 1u);
  EXPECT_TRUE(marks.invite_tried("k", "ZED"));
  // The refusal is recognised inside a longer message and regardless of case.
  EXPECT_TRUE(guild_rules::is_busy_refusal("Server responded with error: You CANNOT do this right now"));

  // The rows cover the filters and the order. A guild of blanks counts as none, and "Guilded" is
  // left out despite the highest stats. Tie and Low both have 100, so the later last-seen stamp, 9
  // against 5, puts Tie first.
  w.players("k", {{"Zed", nullptr, 10, 900, 1},
                  {"Low", "  ", 10, 100, 5},
                  {"Tie", nullptr, 10, 100, 9},
                  {"Mate", nullptr, 10, 800, 1},
                  {"High", nullptr, 31, 1000, 1},
                  {"Guilded", "Wolves", 10, 5000, 1}});
  const auto names = [](const std::vector<guild_rules::RecruitCandidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list)
      out.push_back(c.name);
    return out;
  };
  // The three numbers are the lowest level, the highest level and the length of the list. A
  // highest level of 0 sets no upper bound, or High at level 31 would be missing.
  EXPECT_EQ(names(guild_rules::recruit_candidates(w.regs.hof_caches, "k", 0, 0, 40)),
            (std::vector<std::string>{"High", "Zed", "Mate", "Tie", "Low"}));
  EXPECT_EQ(names(guild_rules::recruit_candidates(w.regs.hof_caches, "k", 11, 0, 40)),
            (std::vector<std::string>{"High"}));
  // The level filter works before the cut to two: High is above 30 and takes up no place, so Zed
  // and Mate fill the list.
  EXPECT_EQ(names(guild_rules::recruit_candidates(w.regs.hof_caches, "k", 0, 30, 2)),
            (std::vector<std::string>{"Zed", "Mate"}));
  EXPECT_TRUE(guild_rules::recruit_candidates(w.regs.hof_caches, "k", 0, 0, 0).empty());
  std::vector<gs::GuildMember> members(1);
  members[0].name = "mate";
  // Own level 10, spread 20: 0 to 30; Zed was tried, Mate is a member.
  EXPECT_EQ(guild_rules::next_invite_candidate(marks, w.regs.hof_caches, "k", members, 10, 20), "Tie");
  // The range here would run from 65,520 to 65,540, past the end of a 16-bit level. No player in
  // the cache comes near it, so there is nobody to invite.
  EXPECT_EQ(guild_rules::next_invite_candidate(marks, w.regs.hof_caches, "k", members, 65'530, 10),
            std::nullopt);
  // A spread of 0 lifts the level limit instead of demanding the same level: High, at 31, is
  // chosen for a character of level 1.
  EXPECT_EQ(guild_rules::next_invite_candidate(marks, w.regs.hof_caches, "k", members, 1, 0), "High");
}

TEST(GuildMeasure, GroupsAndEdges) {
  GuildWorld w;
  // A key the cache has never seen gives an empty list, not an error.
  EXPECT_TRUE(guild_adviser::measure_guild(w.regs.hof_caches, "none|x", 0).empty());
  // Guild names are told apart by case, so "G" and "g" are two guilds. Players with a blank or an
  // unset guild belong to no group, however strong they are.
  w.players("k", {{"a", "G", 10, 100, 5},
                  {"b", "G", 11, 250, 9},
                  {"c", "G", 11, 250, 7},
                  {"d", "g", 50, 0, 3},
                  {"e", "", 90, 9000, 1},
                  {"f", nullptr, 90, 9000, 1}});
  const auto all = guild_adviser::measure_guild(w.regs.hof_caches, "k", 0);
  ASSERT_EQ(all.size(), 2u);
  // The levels 10, 11 and 11 average 10.67 and are cut to 10. Stats of 100, 250 and 250 make 600,
  // or 200 each. Of the two players with 250 the expected strongest is "c", although "b" was seen
  // later; the group's last-seen stamp is still the 9 of "b".
  EXPECT_EQ(all[0], (guild_adviser::GuildMeasure{"G", 3, 3, 600, 200, 10, 11, std::string("c"), 9}));
  // Stats of 0 mean known but not measured. With no measured member there is nothing to divide by,
  // so the average stays 0 and nobody is named strongest.
  EXPECT_EQ(all[1], (guild_adviser::GuildMeasure{"g", 1, 0, 0, 0, 50, 50, std::nullopt, 3}));
  // The minimum counts known members, not measured ones: "g" has one known and none measured, and
  // still passes a minimum of 1.
  EXPECT_EQ(guild_adviser::measure_guild(w.regs.hof_caches, "k", 1), all);
  EXPECT_EQ(guild_adviser::measure_guild(w.regs.hof_caches, "k", 3).size(), 1u);
  // The text is compared as a whole, so the order of the keys is fixed too, and a missing
  // strongest member is written as null.
  EXPECT_EQ(
      guild_adviser::to_json(all[1]).dump(),
      R"({"name":"g","known_members":1,"measured_members":0,"total_stats":0,"average_stats":0,"average_level":50,"top_level":50,"strongest":null,"last_seen":3})");
}

TEST(GuildAdviser, FiguresAndMoves) {
  // The first figure is the opponent's strength. Both values fit 1 / (1 + r^3) with r as the
  // ratio: 0.8 cubed is 0.512, and 1 / 1.512 is 0.661. Swapping the sides, 1.25 to 1, gives the
  // remaining 0.339.
  EXPECT_NEAR(guild_adviser::adviser_win_chance(0.8, 1.0), 0.661, 0.0005);
  EXPECT_NEAR(guild_adviser::adviser_win_chance(1.25, 1.0), 0.339, 0.0005);
  using P = guild_adviser::AdviserPriority;
  // The same four figures go in three times, so the differences come from the priority alone.
  EXPECT_NEAR(guild_adviser::adviser_score(0.5, 3, 3, 0.5, P::Safety), 0.1049, 0.00005);
  EXPECT_NEAR(guild_adviser::adviser_score(0.5, 3, 3, 0.5, P::Balanced), 0.3111, 0.00005);
  EXPECT_NEAR(guild_adviser::adviser_score(0.5, 3, 3, 0.5, P::Honour), 0.5560, 0.00005);
  // Spaces and case are ignored and both spellings of honour are read. An empty or unknown word
  // falls back to the careful choice, Safety.
  for (const auto& [text, p] : std::vector<std::pair<std::string, P>>{{" Honor ", P::Honour},
                                                                      {"HONOUR", P::Honour},
                                                                      {"balanced", P::Balanced},
                                                                      {"", P::Safety},
                                                                      {"bold", P::Safety}})
    EXPECT_EQ(guild_adviser::parse_adviser_priority(text), p) << text;

  GuildWorld w;
  const auto now = at_time(12, 0);
  const auto now_s =
      tovik_sf_core::LocalTime{std::chrono::floor<std::chrono::seconds>(now).time_since_epoch()};
  gs::GameState state;
  // Without a guild there is no advice at all, which differs from the advice to wait given further
  // down.
  EXPECT_FALSE(guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {}, now));
  state.guild.emplace();
  auto& g = *state.guild;
  g.name = "Own";
  g.rank = 10;
  g.members.resize(3);
  const auto person = [](std::string name, std::optional<tovik_sf_core::LocalTime> seen,
                         std::uint16_t treasure) {
    gs::GuildMember m;
    m.name = std::move(name);
    m.level = 400;
    m.last_online = seen;
    m.treasure_skill = treasure;
    return m;
  };
  // 1,209,600 s are exactly 14 days and already count as idle; "Nearly" is one second short and
  // stays off the review list.
  g.members[0] = person("Gone", now_s - std::chrono::seconds(1'209'600), 1);
  g.members[1] = person("Nearly", now_s - std::chrono::seconds(1'209'599), 1);
  // A member with no last-online stamp is not taken for long absent. Idle is listed for the
  // missing skills alone, with 0 days idle.
  g.members[2] = person("Idle", std::nullopt, 0);
  // An empty board: wait, whatever the cooldown.
  g.next_attack_possible = now_s + std::chrono::seconds(3'725);
  auto advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {}, now);
  ASSERT_TRUE(advice);
  EXPECT_EQ(advice->next_move, "wait");
  EXPECT_EQ(advice->reason, "Nobody to weigh yet. Refresh the target list and this fills in.");
  EXPECT_TRUE(advice->needs_targets);
  ASSERT_EQ(advice->members_to_review.size(), 2u);
  EXPECT_EQ(advice->members_to_review[0].name, "Gone");
  EXPECT_EQ(advice->members_to_review[0].reason, "has not logged in for 14 days");
  EXPECT_EQ(advice->members_to_review[1].reason, "has bought no guild skills");
  EXPECT_EQ(advice->members_to_review[1].days_idle, 0);

  gs::FightableGuild rival;
  rival.name = "Rival";
  rival.number_of_members = 3;
  rival.members_average_level = 400;
  rival.rank = 7;
  g.fightable_guilds = {rival};
  advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {50, 45, P::Safety}, now);
  // The seconds are given in full here, while the sentence drops the rest: 3,725 s are 1 h 2 min 5
  // s and read as "1h 2m".
  EXPECT_EQ(advice->ready_in_secs, 3'725);
  EXPECT_EQ(advice->reason, "Rival is the one to take, in 1h 2m when the battle is off cooldown.");
  // Rank 7 against our 10 makes three places. Nobody is measured yet, so level 400 stands against
  // level 400 with three members on each side, which gives an even 50%.
  EXPECT_EQ(advice->suggestions[0].reason,
            "3 place(s) above us, average level 400. 50% for us, no members of theirs measured yet, so this "
            "is level "
            "against level. Thin sample: crawl more of this server before trusting it.");
  g.next_attack_possible.reset();
  advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {50, 45, P::Safety}, now);
  // The 50% chance meets the minimum of 50 exactly, and that is enough to attack.
  EXPECT_EQ(advice->next_move, "attack");
  EXPECT_EQ(advice->target, "Rival");
  advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {55, 45, P::Safety}, now);
  // A minimum of 55 turns the same 50% into advice to raid. The guild remains in the suggestions,
  // marked as below the minimum.
  EXPECT_EQ(advice->next_move, "raid");
  EXPECT_TRUE(advice->suggestions[0].below_minimum);
  // Measured on both sides: strength against a guild of 45 (the size factor caps at 2).
  w.players("k", {{"o1", "Own", 400, 1000, 1}, {"r1", "Rival", 400, 1000, 1}});
  // The list holds a copy of `rival`, so a change here has no effect until the list is assigned
  // again.
  rival.number_of_members = 45;
  g.fightable_guilds = {rival};
  advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {50, 45, P::Safety}, now);
  // Equal averages of 1,000 leave the size to decide: 45 members against 3 would be a factor of
  // 15, capped at 2. With a ratio of 2 the chance is 1 / (1 + 8), or 11%. The 52 characters
  // compared end right after that figure.
  EXPECT_EQ(advice->suggestions[0].reason.substr(0, 52),
            "3 place(s) above us, average level 400. 11% for us, ");
  EXPECT_NE(advice->suggestions[0].reason.find("measured on 1 of their 45 members."), std::string::npos);
  // Ten acceptable guilds: the three best.
  g.fightable_guilds.clear();
  for (int i = 0; i < 10; ++i) {
    rival.name = fmt::format("R{}", i);
    rival.rank = static_cast<std::uint32_t>(i);
    g.fightable_guilds.push_back(rival);
  }
  // The chance is still 11%, so the minimum has to be 0 for these guilds to be acceptable. They
  // differ only in name and rank, and R0 offers the largest climb.
  advice = guild_adviser::guild_adviser(state, w.regs.hof_caches, "k", {0, 0, P::Honour}, now);
  ASSERT_EQ(advice->suggestions.size(), 3u);
  EXPECT_EQ(advice->suggestions[0].name, "R0");
  EXPECT_EQ(advice->target, "R0");
}

TEST(ServerStartGuildStep, RaisesAndFounds) {
  GuildWorld w;
  config::BotConfig c;
  c.server_start_enabled = true;
  c.ss_guild_min_members = 30;
  gs::GameState state;
  // The price of 1,000 plus a reserve of 1 gold, which is 100 silver: exactly enough, so one
  // silver less must stop the raise.
  state.character.silver = 1'100;
  state.guild.emplace();
  state.guild->members.resize(29);
  state.guild->own_instructor_skill = 6;
  state.guild->own_treasure_skill = 3;
  state.guild->upgrade_price = {{{1'000, 0}, {1'000, 0}, {0, 0}}};
  c.save_money = true;
  c.min_gold = 1;
  // The state, the settings and the clock are read afresh at each call, so the lines below change
  // one thing and ask again.
  const auto step = [&] {
    return server_start_guild_step(w.regs.no_guild_timer, w.clock.steady_now(), state, c, "s7.x|Ann", "Ann",
                                   "https://s7.sfgame.net/");
  };
  auto command = step();  // 29 of 30 members: the skills are still raised
  ASSERT_TRUE(command);
  // The lower of the two skills is raised, treasure at 3 before instructor at 6. The request holds
  // the skill's number and its level before the raise.
  EXPECT_EQ(command->request_text().value_or(""), "GroupSkillIncrease:0/3");
  state.character.silver = 1'099;  // one below price plus reserve
  EXPECT_FALSE(step());
  state.character.silver = 1'100;
  // Treasure remains the choice because it is still the lower skill. The step does not turn to the
  // instructor instead, although that price asks for no mushrooms.
  state.guild->upgrade_price[0].mushrooms = 1;
  EXPECT_FALSE(step());  // never for mushrooms

  state.guild.reset();
  EXPECT_FALSE(step());  // starts the wait
  // The wait runs two hours from the first call without a guild: nothing at 119 minutes, the
  // founding at 120.
  w.clock.advance(std::chrono::minutes(119));
  EXPECT_FALSE(step());
  w.clock.advance(std::chrono::minutes(1));
  command = step();
  ASSERT_TRUE(command);
  // The 7 is taken from the "s7" of the server address.
  EXPECT_EQ(command->request_text().value_or(""), "GroupFound:Tovik 7");
  // This mode leaves finding a guild to the player, so nothing is founded even though the wait is
  // over.
  c.ss_guild_mode = config::ServerStartGuildMode::JoinMyself;
  EXPECT_FALSE(step());
  c.server_start_enabled = false;
  // The mode that founds at once has no effect while the opening itself is switched off.
  c.ss_guild_mode = config::ServerStartGuildMode::FoundNow;
  EXPECT_FALSE(step());
}

TEST(GuildModuleTimes, RaidsAttacksSpansAndCuts) {
  GuildWorld w;
  const auto stamp = [](std::chrono::year_month_day d, int h, int m) {
    return (std::chrono::sys_days{d}.time_since_epoch() + std::chrono::hours(h) + std::chrono::minutes(m)) /
           std::chrono::seconds(1);
  };
  using std::chrono::year;
  // Day 3 at 1,200: Wednesday 2027-03-03 20:00.
  const auto wednesday = stamp(year{2027} / 3 / 3, 20, 0);
  // The result is the latest raid time at or before the given moment. An hour later and the next
  // morning still give this Wednesday; one minute before 20:00 gives the one a week earlier.
  EXPECT_EQ(guild::weekly_raid_occurrence(stamp(year{2027} / 3 / 3, 21, 0), 3, 1'200), wednesday);
  EXPECT_EQ(guild::weekly_raid_occurrence(stamp(year{2027} / 3 / 4, 7, 59), 3, 1'200), wednesday);
  EXPECT_EQ(guild::weekly_raid_occurrence(stamp(year{2027} / 3 / 3, 19, 59), 3, 1'200),
            wednesday - 7 * 86'400);
  // A minute past the end of the day, 1,445, is read as midnight: neither carried over to 00:05 of
  // the next day nor cut to 23:59.
  EXPECT_EQ(guild::weekly_raid_occurrence(wednesday, 3, 1'440 + 5), stamp(year{2027} / 3 / 3, 0, 0));
  // Across a daylight-saving change: Sunday 2027-03-28 02:30 does not exist in Berlin and reads as UTC.
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("Europe/Berlin"));
  EXPECT_EQ(guild::weekly_raid_occurrence(stamp(year{2027} / 3 / 28, 12, 0), 7, 150),
            stamp(year{2027} / 3 / 28, 2, 30));
  // A week later the zone is at UTC+2, so 02:30 local time is 00:30 UTC.
  EXPECT_EQ(guild::weekly_raid_occurrence(stamp(year{2027} / 4 / 4, 12, 0), 7, 150),
            stamp(year{2027} / 4 / 4, 0, 30));
  // The checks after this one expect the world's usual UTC again, and the destructor would restore
  // it too late.
  tovik_sf_core::set_local_time_zone_for_testing(date::locate_zone("UTC"));

  // The window is counted in whole minutes after the set time, from 1 to 90. 20:00 itself is too
  // early, 21:30:59 is still minute 90, and 21:31 is minute 91.
  EXPECT_FALSE(guild::favourite_attack_due(at_time(20, 0), 1'200));
  EXPECT_TRUE(guild::favourite_attack_due(at_time(20, 1), 1'200));
  EXPECT_TRUE(guild::favourite_attack_due(at_time(21, 30, 59), 1'200));
  EXPECT_FALSE(guild::favourite_attack_due(at_time(21, 31), 1'200));
  // Minute 1,430 is 23:50. At 00:20 the difference is taken round midnight and comes to 30
  // minutes, inside the window.
  EXPECT_TRUE(guild::favourite_attack_due(at_time(0, 20), 1'430));  // round the clock

  // The span reaches five minutes past midnight: 3,600 + 300 at 23:00. At 00:01 that would be
  // 86,640, so it is capped at one day.
  EXPECT_EQ(guild::portal_latch_span(at_time(23, 0)), 3'900);
  EXPECT_EQ(guild::portal_latch_span(at_time(0, 1)), 86'400);
  EXPECT_EQ(guild::portal_latch_span(at_time(0, 0)), 86'400);

  std::string text;
  // Each of these letters takes two bytes, so a cut at 240 characters keeps 480 bytes. Counting
  // bytes instead would return only 120 letters.
  for (int i = 0; i < 250; ++i)
    text += "\xC3\xA9";
  EXPECT_EQ(guild::first_chars(text, 240).size(), 480u);
  EXPECT_EQ(guild::first_chars("abc", 240), "abc");
}

// A guild run over the port the module builds for itself: what reaches the game is kept, and a
// command kind's answer may be set; any other answer is accepted and changes nothing.
struct GuildPortDay : GuildWorld {
  using Answer = std::function<std::expected<void, tovik_sf_core::GameError>()>;
  std::shared_ptr<SessionSlot> slot = tovik_sf_test::make_slot();
  config::BotConfig config;
  // Gates, counts and the player cache are looked up under this text, so it has to match the
  // server and character that the run context stands for.
  std::string key = "https://s1.sfgame.net/|Anna";
  std::vector<tovik_sf_core::command::Command> wire;
  std::map<tovik_sf_core::command::CommandKind, Answer> on;

  GuildPortDay() {
    // The hook is global and holds a pointer to this object. The destructor must clear it, and the
    // object must not be moved or copied while the hook is set.
    engine::hooks().send = [this](tovik_sf_core::session::Session&, const tovik_sf_core::command::Command& c,
                                  std::stop_token) -> std::expected<void, tovik_sf_core::GameError> {
      // Kept before the answer is chosen, so a command whose answer is an error is recorded as
      // well.
      wire.push_back(c);
      const auto it = on.find(c.kind());
      return it == on.end() ? std::expected<void, tovik_sf_core::GameError>{} : it->second();
    };
    // The guild module is switched on, and neither a mushroom floor nor a silver reserve can stop
    // an action for a reason the test does not mean.
    config.auto_guild = true;
    config.min_mushrooms = 0;
    config.save_money = false;
    state().character.name = "Anna";
    state().character.mushrooms = 10;
    state().character.silver = 100'000;
  }
  ~GuildPortDay() { engine::hooks() = {}; }

  gs::GameState& state() { return *slot->session->game_state; }
  // A guild the character leads, with an emblem and every skill at 1,000 silver.
  gs::Guild& led_guild() {
    // Any earlier guild is replaced. Being the leader is what allows commands, and the emblem's
    // "1" comes back in the description command that a case below holds.
    auto& guild = state().guild.emplace();
    guild.members.resize(1);
    guild.members[0].name = "Anna";
    guild.members[0].guild_rank = gs::GuildRank::Leader;
    guild.emblem.raw = "1";
    guild.upgrade_price = {{{1'000, 0}, {1'000, 0}, {1'000, 0}}};
    return guild;
  }
  ModuleResult run() {
    // Each run builds a new module over the same slot and registries, so gates, counts and waits
    // carry over from one run to the next.
    return guild::guild_module(tovik_sf_test::anna_run_context(slot, clock, regs, dir.path()), config)->run();
  }
  // `command` goes out once through the port, answered without a change: the wait holds it from now
  // on, until the world changes. It is not counted in `wire`.
  void hold(const tovik_sf_core::command::Command& command) {
    // This port is gone when the function returns, so the wait has to be kept outside it for a
    // later run to meet it.
    LockedSession port(*slot->session, tovik_sf_test::anna_run_context(slot, clock, regs, dir.path()));
    (void)port.send(command);
    // The command must really have gone out: `wire` needs an entry to remove. Holding the same
    // command twice without a change in between would break that.
    wire.pop_back();
  }
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : wire)
      out.push_back(c.request_text().value_or("?"));
    return out;
  }
};

// A held action did nothing: it writes no line and uses up no gate, count or mark, no other
// candidate of its step goes instead, and the run goes on as when the step has nothing to do.
TEST(GuildRun, AHeldActionDoesNothingAndTheRunGoesOn) {
  using Gate = GuildMarks::Gate;
  const auto led = [](GuildPortDay& d) { d.led_guild(); };
  // One member against a minimum of 30 keeps the opening's guild step at work.
  const auto opening = [](GuildPortDay& d) {
    d.config.server_start_enabled = true;
    d.config.ss_guild_min_members = 30;
  };
  const struct {
    const char* name;
    std::function<void(GuildPortDay&)> set;
    tovik_sf_core::command::Command held;  // its last answer left the world as it is
    std::vector<std::string> wire;
    // Written in lower case, because the log lines are lowered before the search.
    std::vector<std::string> never_said;
    std::function<void(GuildPortDay&)> check;
  } cases[] = {
      // The opening's raise: on to the catapult, and the run's own raises wait with it.
      {"opening raise",
       [&](GuildPortDay& d) {
         led(d);
         opening(d);
         d.config.guild_donate_mushrooms = true;
       },
       tovik_sf_core::command::cmd::GuildIncreaseSkill{tovik_sf_core::command::GuildSkill::Instructor, 0},
       {"GroupIncreaseBuilding:0"},
       {},
       nullptr},
      {"opening raise, no other",
       [&](GuildPortDay& d) {
         led(d);
         opening(d);
         // The run's own raises are allowed here, and still nothing goes out: neither of the other
         // skills may stand in for the held one.
         d.config.guild_upgrade_treasure = d.config.guild_upgrade_master = true;
       },
       tovik_sf_core::command::cmd::GuildIncreaseSkill{tovik_sf_core::command::GuildSkill::Instructor, 0},
       {},
       {},
       nullptr},
      {"opening founding",
       [&](GuildPortDay& d) {
         opening(d);
         d.config.ss_guild_mode = config::ServerStartGuildMode::FoundNow;
         // Both ways to found are on, so a held founding from the opening must not simply come
         // back as the run's own.
         d.config.guild_auto_found = true;
       },
       tovik_sf_core::command::cmd::GuildFound{"Tovik 1"},
       {},
       {"found"},
       [](GuildPortDay& d) {
         // Asking the gate also takes it. The answer is true only if the run left it unused, so
         // this has to come after the run.
         EXPECT_TRUE(d.regs.guild_marks.once_per_interval(Gate::Founding, d.key, 240));
       }},
      {"founding",
       [](GuildPortDay& d) { d.config.guild_auto_found = true; },
       tovik_sf_core::command::cmd::GuildFound{"Tovik 1"},
       {},
       {"found"},
       [](GuildPortDay& d) {
         EXPECT_TRUE(d.regs.guild_marks.once_per_interval(Gate::Founding, d.key, 240));
       }},
      {"description",
       [&](GuildPortDay& d) {
         led(d);
         d.config.guild_auto_info = true;
         // Text and emblem are the same as in the held command below, so the run arrives at the
         // very command that is waiting.
         d.config.guild_info_text = "Welcome";
         d.config.guild_donate_mushrooms = true;
       },
       tovik_sf_core::command::cmd::GuildSetInfo{"Welcome", tovik_sf_core::command::Emblem{"1"}},
       {"GroupIncreaseBuilding:0"},
       {"description"},
       [](GuildPortDay& d) {
         EXPECT_TRUE(d.regs.guild_marks.once_per_interval(Gate::Description, d.key, 86'400));
       }},
      {"invitation",
       [&](GuildPortDay& d) {
         led(d);
         d.config.guild_auto_invite = true;
         d.config.guild_invite_max_per_day = 5;
         d.config.guild_donate_mushrooms = true;
         // Zed is the stronger and is picked first. Yan is free to be invited, so an empty
         // invitation list on the wire shows that nobody is put in Zed's place.
         d.players(d.key, {{"Zed", nullptr, 10, 900, 1}, {"Yan", nullptr, 10, 800, 1}});
       },
       tovik_sf_core::command::cmd::GuildInvitePlayer{"Zed"},
       {"GroupIncreaseBuilding:0"},
       {"invit"},
       [](GuildPortDay& d) {
         // The ledger counts by local day, and with the zone at UTC the clock's own day is the
         // same one.
         const auto today = std::chrono::floor<std::chrono::days>(d.clock.system_now());
         EXPECT_EQ(d.regs.guild_marks.invites_left_today(d.key, 5,
                                                         std::chrono::local_days{today.time_since_epoch()}),
                   5u);
         EXPECT_FALSE(d.regs.guild_marks.invite_tried(d.key, "Zed"));
       }},
      {"catapult",
       [&](GuildPortDay& d) {
         led(d);
         d.config.guild_donate_mushrooms = d.config.guild_upgrade_treasure = true;
       },
       tovik_sf_core::command::cmd::GuildLoadMushrooms{},
       {"GroupSkillIncrease:0/0"},
       {"catapult"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuildPortDay day;
    // The world is set up before the command is held, since a later change to it would end the
    // wait.
    c.set(day);
    day.hold(c.held);
    // Capturing starts after the hold, so lines written while the command was first sent do not
    // count against the run.
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::guild", "tovik_sf_lib::bot::server_start"});
    EXPECT_TRUE(day.run());
    EXPECT_EQ(day.requests(), c.wire);
    for (const auto& text : c.never_said)
      for (const auto& line : logs.lines())
        EXPECT_EQ(tovik_sf_core::wire::unicode_lower(line).find(text), std::string::npos) << line;
    EXPECT_EQ(day.regs.activity_events.drain_activity_events(), "[]");
    if (c.check) c.check(day);
  }
}

// With founding on but no founding made (its gate closed, the opening's founding held, or its own
// held), the run stands down with its line, throttled as without the setting.
TEST(GuildRun, NoFoundingMadeStandsDownWithItsThrottledLine) {
  const struct {
    const char* name;
    std::function<void(GuildPortDay&)> set;
  } cases[] = {
      {"gate closed",
       [](GuildPortDay& d) {
         // Taken in advance, so the run finds the gate closed and its founding is not tried at
         // all.
         EXPECT_TRUE(d.regs.guild_marks.once_per_interval(GuildMarks::Gate::Founding, d.key, 240));
       }},
      {"opening held",
       [](GuildPortDay& d) {
         d.config.server_start_enabled = true;
         d.config.ss_guild_min_members = 30;
         d.config.ss_guild_mode = config::ServerStartGuildMode::FoundNow;
         d.hold(tovik_sf_core::command::cmd::GuildFound{"Tovik 1"});
       }},
      {"founding held", [](GuildPortDay& d) { d.hold(tovik_sf_core::command::cmd::GuildFound{"Tovik 1"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuildPortDay day;
    day.config.guild_auto_found = true;
    c.set(day);
    tovik_sf_test::LogCapture logs({"tovik_sf_lib::bot::guild"});
    EXPECT_TRUE(day.run());
    // 180 s later the gate taken in the first case is still closed, so the second run stands down
    // for the same reason and its line falls to the throttle.
    day.clock.advance(std::chrono::minutes(3));  // within the founding gate's 240 s
    EXPECT_TRUE(day.run());
    EXPECT_EQ(logs.count("Guild [https://s1.sfgame.net/|Anna]: standing down, the game state has no guild"),
              1u);
    EXPECT_FALSE(logs.contains("founding"));
  }
}

// The guild's port takes the wait too: a load whose answer changed nothing is not sent again, and
// the skills get their turn.
TEST(GuildRun, ALoadWhoseAnswerChangedNothingWaitsAndTheSkillsGoOn) {
  GuildPortDay day;
  day.led_guild();
  // No answer is set for the load, so it is accepted and the state stays as it was, which is what
  // starts the wait. With the load sent again, the list after two runs would hold it twice.
  day.config.guild_donate_mushrooms = day.config.guild_upgrade_treasure = true;
  ASSERT_TRUE(day.run());
  ASSERT_TRUE(day.run());
  EXPECT_EQ(day.requests(), (std::vector<std::string>{"GroupIncreaseBuilding:0", "GroupSkillIncrease:0/0"}));
}

}  // namespace

}  // namespace tovik_sf_lib::bot
