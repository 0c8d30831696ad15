// The guild commands through the dispatcher: key orders (against golden replies), ranks, the
// recruit limits, the adviser's configuration read before an unknown index fails, and the action
// names.

#include <gtest/gtest.h>

#include <future>

#include "app/bot/registries/registries.hpp"
#include "app/bot/registries/scrapbook_cache.hpp"
#include "app/commands/character.hpp"
#include "app/commands/session_view.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/state.hpp"
#include "core/session.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

namespace gs = tovik_sf_core::gamestate;
using dispatch::CommandReply;

// Members are destroyed in reverse order, so the dispatcher goes before the state that its context
// points to. The state must stay declared ahead of it.
struct GuildCommands {
  tovik_sf_test::TempDataFolder data;
  AppState state;
  dispatch::Dispatcher dispatcher{2, [&] {
                                    dispatch::CommandContext c;
                                    c.state = &state;
                                    return c;
                                  }()};

  // A character with its own name, so the process-wide caches never mix two tests.
  std::shared_ptr<SessionSlot> add(std::string name) {
    auto slot = tovik_sf_test::make_slot(std::move(name), "https://s9.sfgame.net/", 200);
    // A slot and its info are added together to keep the two lists the same length.
    state.sessions->list.slots.push_back(slot);
    state.sessions->list.infos.push_back(std::nullopt);
    return slot;
  }
  // Turns the callback into a plain return value. The callback refers to the local promise, which
  // is sound because the function waits for the reply before it returns; a command that did not
  // reply would hang the test.
  CommandReply call(std::string_view name, nlohmann::json args) {
    std::promise<CommandReply> reply;
    auto future = reply.get_future();
    dispatcher.invoke(name, std::move(args), [&](CommandReply r) { reply.set_value(std::move(r)); });
    return future.get();
  }
  std::string dump(std::string_view name, nlohmann::json args) {
    const auto reply = call(name, std::move(args));
    EXPECT_FALSE(reply.failed) << reply.error_text();
    return reply.value.json().dump();
  }
};

gs::GuildMember member(std::string name, gs::GuildRank rank) {
  gs::GuildMember m;
  m.name = std::move(name);
  m.guild_rank = rank;
  m.treasure_skill = 1;
  m.level = 200;
  return m;
}

// Rank comes from the character's own entry in the member list, found without regard to letter
// case: "OFFI" matches "Offi". With no guild the rank falls back to member and nothing may be
// commanded.
TEST(GuildCommands, StandingByRank) {
  GuildCommands g;
  auto slot = g.add("Offi");
  EXPECT_EQ(g.dump("guild_standing", {{"index", 0}}),
            R"({"rank":"member","may_command":false,"guild":null,"members":0})");
  auto& state = *slot->session->game_state;
  state.guild.emplace();
  state.guild->name = "Wolves";
  state.guild->members = {member("Boss", gs::GuildRank::Leader), member("OFFI", gs::GuildRank::Officer)};
  tovik_sf_test::expect_golden("replies/guild_standing/officer.json",
                               g.dump("guild_standing", {{"index", 0}}));
  // The same entry is demoted in place, which takes the right to command away at the next call.
  state.guild->members[1].guild_rank = gs::GuildRank::Member;
  EXPECT_EQ(g.dump("guild_standing", {{"index", 0}}),
            R"({"rank":"member","may_command":false,"guild":"Wolves","members":2})");
  EXPECT_EQ(g.call("guild_standing", {{"index", 5}}).error_text(), "Invalid session index");
}

TEST(GuildCommands, RecruitLimits) {
  GuildCommands g;
  auto slot = g.add("Recruiter");
  // The command looks the cache up under the session's key, so the test has to fill it under the
  // same one.
  const auto key = session_key(*slot->session);
  tovik_sf_lib::bot::process_registries().hof_caches.with_cache(
      key, [](tovik_sf_lib::bot::scrapbook_cache::HofCache& cache) {
        // Levels run from 100 to 149 and repeat every 50 players, so level 149 occurs 6 times, at
        // 49, 99 and so on up to 299. Rising stats keep the players distinct for the ranking.
        for (int i = 0; i < 300; ++i) {
          auto& p = cache.players[fmt::format("P{:03}", i)];
          p.level = static_cast<std::uint16_t>(100 + i % 50);
          p.stats = static_cast<std::uint32_t>(i);
          p.last_seen = 1'700'000'000 + i;
        }
        cache.players["Guilded"].guild = "Wolves";
      });
  struct Case {
    nlohmann::json args;
    std::size_t count;
  };
  // A limit above 200 is cut to 200; a missing or null limit means 40, while 0 is taken as it is
  // and gives an empty list.
  const Case cases[] = {{{{"index", 0}, {"limit", 500}}, 200},
                        {{{"index", 0}}, 40},
                        {{{"index", 0}, {"limit", nullptr}}, 40},
                        {{{"index", 0}, {"limit", 0}}, 0},
                        {{{"index", 0}, {"minLevel", 149}, {"maxLevel", 149}}, 6}};
  for (const auto& c : cases) {
    const auto reply = g.call("guild_recruits", c.args);
    ASSERT_FALSE(reply.failed) << reply.error_text();
    EXPECT_EQ(reply.value.json().size(), c.count) << c.args.dump();
  }
  tovik_sf_test::expect_golden("replies/guild_recruits/top_two.json",
                               g.dump("guild_recruits", {{"index", 0}, {"limit", 2}}));
  // A level is held in 16 bits, so 70000 must be refused; wrapped, it would pass as 4464.
  EXPECT_TRUE(g.call("guild_recruits", {{"index", 0}, {"maxLevel", 70000}}).failed);
  // A negative limit is refused too, not read as a huge unsigned number.
  EXPECT_TRUE(g.call("guild_recruits", {{"index", 0}, {"limit", -1}}).failed);
  EXPECT_EQ(g.call("guild_recruits", {{"index", 1}}).error_text(), "Invalid session index");
}

TEST(GuildCommands, AdviceReadsTheConfigurationFirst) {
  GuildCommands g;
  auto slot = g.add("Adviser");
  EXPECT_EQ(g.dump("guild_advice", {{"index", 0}}), "null");  // no guild
  auto& state = *slot->session->game_state;
  state.guild.emplace();
  state.guild->name = "Own";
  state.guild->rank = 9;
  state.guild->members = {member("Adviser", gs::GuildRank::Leader)};
  // One member of level 200 on each side makes the fight even, so the chance is 50 %.
  gs::FightableGuild rival;
  rival.name = "Rival";
  rival.number_of_members = 1;
  rival.members_average_level = 200;
  rival.rank = 4;
  state.guild->fightable_guilds = {rival};
  // 120 behaves as 95: the even fight (50 %) stays below the minimum.
  config::BotConfig config;
  // With the minimum held at 95, the 50 % chance falls short and the advice is the below-minimum
  // reply.
  config.guild_adviser_min_win_pct = 120;
  ASSERT_TRUE(config::methods::save_bot_config(config_storage(), config));
  tovik_sf_test::expect_golden("replies/guild_advice/below_minimum.json",
                               g.dump("guild_advice", {{"index", 0}}));
  EXPECT_EQ(g.call("guild_advice", {{"index", 3}}).error_text(), "Invalid session index");
}

TEST(GuildCommands, ActionNames) {
  GuildCommands g;
  g.add("Actor");
  // Names must match exactly: capitals or a trailing space make them unknown. Index 9 does not
  // exist either, so the error shows that the name is checked first.
  for (const char* was : {"Join_Attack", "join_defense", "hydra "})
    EXPECT_EQ(g.call("guild_action", {{"index", 9}, {"was", was}}).error_text(),
              fmt::format("unknown guild action: {}", was));
  // A known name gets as far as the index check and fails there, so the test performs no guild
  // action.
  EXPECT_EQ(g.call("guild_action", {{"index", 9}, {"was", "hydra"}}).error_text(), "Invalid session index");
}

}  // namespace
}  // namespace tovik_sf_lib::commands
