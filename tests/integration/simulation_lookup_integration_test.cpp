// The arena commands and the player scout when the server's player lookup fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/simulation.hpp"
#include "app/state.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"

namespace {

using namespace tovik_sf_core;
using tovik_sf_fake::FakeWorld;
using tovik_sf_fake::Scripted;
using Names = std::vector<std::string>;

struct LookupCase {
  const char* name;
  std::vector<std::string> lookup_answers;  // scripted answers of "PlayerLookAt", in order
  const char* arena_error;                  // null: the arena answers an empty list
  Names arena_lookups;                      // the lookups the arena sent
  bool state_kept;
  const char* scout_error;
};

const LookupCase kCases[] = {
    {"refused",
     {"Error:player not found", "Error:player not found", "Error:player not found"},
     nullptr,
     {"11", "12"},
     true,
     "Server responded with error: player not found"},
    // The first lookup loses the session: the arena goes on with the next id, whose lookup logs in
    // again.
    {"session lost",
     {"Error:sessionid invalid", "Error:player not found", "Error:player not found"},
     nullptr,
     {"11", "12"},
     true,
     "Server responded with error: player not found"},
};

// Both arena commands share the lookups.
using ArenaCommand = tovik_sf_lib::dispatch::CommandResult (*)(tovik_sf_lib::dispatch::CommandContext&,
                                                               const nlohmann::json&);
const std::pair<const char*, ArenaCommand> kArenaCommands[] = {
    {"get_arena_opponents", &tovik_sf_lib::commands::get_arena_opponents},
    {"scout_arena", &tovik_sf_lib::commands::scout_arena},
};

TEST(SimulationLookupIntegrationTest, FailedPlayerLookups) {
  for (const auto& [command, arena_command] : kArenaCommands)
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      FakeWorld fakes;
      tovik_sf_test::FakeClock clock;
      random::SeededRandom random{7};
      auto opened = session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword,
                                                 FakeWorld::kOfficialHost, {&clock, &random});
      ASSERT_TRUE(opened) << opened.error().to_string();
      ASSERT_TRUE(opened->game_state);
      opened->game_state->arena.enemy_ids = {11, 12, 0};

      tovik_sf_lib::AppState app;
      auto slot = std::make_shared<tovik_sf_lib::SessionSlot>();
      slot->session = std::make_shared<session::Session>(std::move(*opened));
      app.sessions->list.slots.push_back(slot);
      app.sessions->list.infos.push_back(
          tovik_sf_lib::SessionInfo{std::string(FakeWorld::kOfficialHost), "tovik", "tovik"});
      tovik_sf_lib::dispatch::CommandContext call;
      call.state = &app;

      auto& server = fakes.official();
      for (const auto& answer : c.lookup_answers)
        server.script("PlayerLookAt", Scripted{answer});
      server.clear_requests();

      call.command = command;
      const auto arena = arena_command(call, {{"index", 0}});
      if (c.arena_error != nullptr) {
        ASSERT_FALSE(arena);
        EXPECT_EQ(arena.error(), c.arena_error);
      } else {
        ASSERT_TRUE(arena) << arena.error();
        EXPECT_EQ(arena->dump(), "[]");
      }
      Names looked_up;
      for (const auto& seen : server.requests()) {
        if (seen.command == "PlayerLookAt") looked_up.push_back(seen.arguments);
      }
      EXPECT_EQ(looked_up, c.arena_lookups);
      EXPECT_EQ(slot->session->game_state.has_value(), c.state_kept);

      call.command = "scout_player";
      const auto scouted = tovik_sf_lib::commands::scout_player(call, {{"index", 0}, {"name", "Rival"}});
      ASSERT_FALSE(scouted);
      EXPECT_EQ(scouted.error(), c.scout_error);
    }
}

}  // namespace
