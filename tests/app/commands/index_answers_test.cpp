// Every command that names a character by its session index, called through the built-in command
// table with an index past the list and with an emptied slot: the views answer null, the actions fail
// with "Invalid session index", and the few with answers of their own give them.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands/character.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/config/methods.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/runtime/logging.hpp"
#include "app/state.hpp"
#include "tests/support/engine_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

// Calls the commands through the table the program itself uses, against a state where the tested
// indices reach no live session. Slot 0 holds a character, slot 1 is empty in both lists, and the
// rounds use index 9 and then index 1. Each case carries its arguments beside the index and the
// expected outcome; the loop finds the command by name, runs its body and compares the reply. The
// rounds share one configuration file on disk, so the case that writes it runs last and the file
// is put back after each round.
constexpr char kIndexServer[] = "https://s1.sfgame.net/";
// Answers that are not one fixed text.
constexpr char kWholeFile[] = "<the configuration of bot_config.json>";
// Used where the reply only has to be an unsigned number and the value itself is not compared.
constexpr char kAnId[] = "<an id>";
constexpr char kNoGameState[] = "<poll without a game state>";

TEST(IndexAnswers, PastTheListAndAnEmptySlot) {
  const tovik_sf_test::TempDataFolder data;
  AppState state;
  auto& list = state.sessions->list;
  list.slots.push_back(tovik_sf_test::make_slot("Anna", kIndexServer));
  list.infos.push_back(SessionInfo{kIndexServer, "Anna", ""});
  // Slots and infos run in parallel, so the emptied character gets an empty entry in both. The
  // list then has two entries, which puts index 9 past its end.
  list.slots.push_back(nullptr);
  list.infos.push_back(std::nullopt);

  auto whole = tovik_sf_test::quiet_config();
  // The interval tells the two configurations apart: 77 marks the one on disk at the start of a
  // round, 88 the one passed as an argument.
  whole.poll_interval_secs = 77;
  ASSERT_TRUE(config::methods::save_bot_config(commands::config_storage(), whole));
  auto stored = tovik_sf_test::quiet_config();
  stored.poll_interval_secs = 88;
  const auto config_arg = nlohmann::json::parse(config::bot_config_serialise(stored));

  struct Case {
    const char* name;
    nlohmann::json args;  // beside "index"
    bool failed;
    std::string answer;  // the failure text, the reply's JSON text, or one of the markers above
  };
  const std::string invalid = "Invalid session index";
  const Case cases[] = {
      {"start_bot", {{"config", config_arg}}, true, invalid},
      {"stop_bot", {}, false, "null"},
      {"get_bot_status", {}, false, "\"Stopped\""},
      {"get_bot_config", {}, false, kWholeFile},
      {"get_game_state", {}, false, "null"},
      {"get_achievements", {}, true, invalid},
      {"get_module_settings", {{"moduleId", "Quest"}}, true, invalid},
      {"get_locked_slots", {}, true, invalid},
      {"set_item_locked", {{"slot", 3}, {"locked", true}}, true, invalid},
      {"gem_plan", {}, true, invalid},
      {"redeem_coupon_code", {{"code", "ABC123"}}, true, invalid},
      {"equip_item_now", {{"slot", 3}}, true, invalid},
      {"equip_companion_now", {{"slot", 3}, {"companion", "mage"}}, true, invalid},
      {"dismantle_item_now", {{"slot", 3}}, true, invalid},
      {"toilet_item_now", {{"slot", 3}}, true, invalid},
      {"sell_item_now", {{"slot", 3}}, true, invalid},
      {"poll", {}, false, kNoGameState},
      {"update", {}, true, invalid},
      {"send_command", {{"commandJson", R"({"Update":null})"}}, true, invalid},
      {"queue_command", {{"commandJson", R"({"Update":null})"}}, false, kAnId},
      {"get_hellevator_view", {}, false, "null"},
      {"get_legendary_dungeon_view", {}, false, "null"},
      {"buy_hellevator_treat", {{"position", 0}}, true, invalid},
      {"get_live_events", {}, false, "null"},
      {"get_world_boss_shop", {}, false, "null"},
      {"clear_world_boss_upgrade_latch", {}, false, "false"},
      {"get_black_market_view", {}, false, "null"},
      {"get_server_start_view", {}, false, "null"},
      {"get_blacksmith_info", {}, false, "null"},
      {"blacksmith_action", {{"slot", "Weapon"}, {"action", "Upgrade"}}, true, invalid},
      {"skill_optimal_now", {}, true, invalid},
      {"request_city_guard", {{"hours", 2}}, true, invalid},
      // Last: it stores into bot_config.json, which get_bot_config above reads.
      {"update_bot_config", {{"config", config_arg}}, false, "null"},
  };
  const auto table = builtin_commands();
  // The same answers are expected in both rounds: 9 lies beyond the list, 1 lies inside it but
  // holds nothing.
  for (const std::uint64_t index : {9u, 1u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << index);
      const auto entry =
          std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.name == c.name; });
      // A name missing from the table ends the test here, before entry is dereferenced.
      ASSERT_NE(entry, table.end());
      auto args = c.args;
      // Cases written with {} hold a JSON null; assigning a key turns it into an object.
      args["index"] = index;
      CommandContext context{.shell = nullptr, .state = &state, .command = entry->name};
      const auto reply = entry->body(context, args);
      // Decides which side may be read below: the error text exists only on failure, the value
      // only on success.
      ASSERT_EQ(!reply.has_value(), c.failed) << (reply ? reply->dump() : reply.error());
      if (c.failed) {
        EXPECT_EQ(reply.error(), c.answer);
      } else if (c.answer == kWholeFile) {
        // 77 shows that the reply came from the file, not from the 88 given to start_bot earlier
        // in the round.
        EXPECT_EQ(config::bot_config_from_text(reply->dump())->poll_interval_secs, 77u);
      } else if (c.answer == kAnId) {
        EXPECT_TRUE(reply->json().is_number_unsigned()) << reply->dump();
      } else if (c.answer == kNoGameState) {
        // at() throws when the key is missing, so only a game_state that is present and null
        // passes.
        EXPECT_TRUE(nlohmann::json::parse(reply->dump()).at("game_state").is_null()) << reply->dump();
      } else {
        EXPECT_EQ(reply->dump(), c.answer);
      }
    }
    // update_bot_config without a character wrote the whole-configuration file; the next round
    // reads it back.
    EXPECT_EQ(config::methods::load_bot_config(commands::config_storage()).poll_interval_secs, 88u);
    // Without this the second round would start with 88 on disk and get_bot_config would fail its
    // check for 77.
    ASSERT_TRUE(config::methods::save_bot_config(commands::config_storage(), whole));
  }
  // start_bot was refused at both indices, so it may not have left a bot behind.
  EXPECT_TRUE(state.bots->bots.empty());
  logging::set_logging_switches(false, false);
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
