#include "app/link/dispatch.hpp"

#include <gtest/gtest.h>

#include "app/commands/session_view.hpp"
#include "app/config/bot_config.hpp"
#include "app/config/bot_config_json.hpp"
#include "app/link/messages.hpp"
#include "app/views/game_state_view.hpp"
#include "core/json/dom.hpp"
#include "tests/support/link_view.hpp"

namespace tovik_sf_lib::link::server {
namespace {

nlohmann::json g_last_args;

dispatch::CommandResult record(dispatch::CommandContext&, const nlohmann::json& args) {
  g_last_args = args;
  return dispatch::ReplyJson("the body's own value");
}

dispatch::CommandResult statuses(dispatch::CommandContext&, const nlohmann::json&) {
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  out["2"] = "Running";
  out["10"] = {{"Error", "gone"}};
  return out;
}

dispatch::CommandResult prewritten_state(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyValue::prewritten(R"({"tavern":{"z":1,"a":2},"bag_slots":5})");
}

dispatch::CommandResult invalid_index(dispatch::CommandContext&, const nlohmann::json&) {
  return std::unexpected(std::string("Invalid session index"));
}

const std::vector<dispatch::CommandEntry> kTable = {
    {"get_all_bot_statuses", dispatch::CommandKind::async, statuses},
    {"get_game_state", dispatch::CommandKind::async, prewritten_state},
    {"start_bot", dispatch::CommandKind::async, invalid_index},
    {"stop_bot", dispatch::CommandKind::async, record},
    {"update_bot_config", dispatch::CommandKind::async, record},
    {"get_bot_status", dispatch::CommandKind::async, record},
    {"link_start", dispatch::CommandKind::async, record},
};

TEST(LinkDispatch, RunsTheNineCallsThroughTheTableWithSortedAnswers) {
  const auto run = [](std::string_view cmd, const nlohmann::json& args) {
    return dispatch(kTable, {}, cmd, args);
  };
  EXPECT_EQ(run("get_all_bot_statuses", nullptr)->dump(), R"({"10":{"Error":"gone"},"2":"Running"})");
  EXPECT_EQ(run("get_game_state", {{"index", 3}})->dump(), R"({"bag_slots":5,"tavern":{"a":2,"z":1}})");
  EXPECT_EQ(run("get_bot_status", {{"index", 3}, {"extra", true}})->dump(), R"("the body's own value")");
  EXPECT_EQ(g_last_args, (nlohmann::json{{"index", 3}}));  // only what the call reads is handed on
  EXPECT_EQ(run("stop_bot", {{"index", 0}}), nlohmann::json(nullptr));

  const std::string config = config::bot_config_serialise(config::BotConfig::defaults());
  const nlohmann::json with_config = {{"index", 1}, {"config", nlohmann::json::parse(config)}};
  EXPECT_EQ(run("update_bot_config", with_config), nlohmann::json(nullptr));
  EXPECT_EQ(g_last_args["config"], with_config["config"]);

  const std::string refusal_start = "\"link_start\" cannot be done over a direct link yet. ";
  const struct {
    std::string cmd;
    nlohmann::json args;
    std::string text;  // the whole text, or its start for the refusals
  } failures[] = {
      {"link_start", nullptr, refusal_start},
      {"Get_characters", nullptr, "\"Get_characters\" cannot be done over a direct link yet. "},
      {"stop_bot", nullptr, "this command needs an index"},
      {"stop_bot", {{"index", -1}}, "this command needs an index"},
      {"stop_bot", {{"index", 1.5}}, "this command needs an index"},
      {"stop_bot", {{"index", "1"}}, "this command needs an index"},
      {"start_bot", nullptr, "this command needs an index"},
      {"start_bot", {{"index", 0}}, "this command needs a config"},
      {"start_bot", {{"index", 0}, {"config", {{"arena_mode", 7}}}}, "the config could not be read: "},
      {"start_bot", with_config, "Invalid session index"},
      {"get_account_overviews", nullptr, "Command get_account_overviews not found"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.cmd + " " + f.args.dump());
    const auto result = run(f.cmd, f.args);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(f.text)) << result.error();
  }
}

// A call is read once, by the strict reader: "-0" is a float there, so an integer setting refuses it
// as the file reader does, where the tree of nlohmann's own parser held the integer 0.
TEST(LinkDispatch, MinusZeroUnderAnIntegerSettingIsRefusedAsInAFile) {
  const auto from_file = config::bot_config_from_text(R"({"world_boss_max_upgrade_level":-0})");
  ASSERT_FALSE(from_file);
  const std::string words = from_file.error().substr(0, from_file.error().find(" at line"));
  const auto call = read_call(
      R"({"cmd":"update_bot_config","args":{"index":1,"config":{"world_boss_max_upgrade_level":-0}}})");
  ASSERT_TRUE(call);
  ASSERT_TRUE(call->args["config"]["world_boss_max_upgrade_level"].is_number_float());
  const auto result = dispatch(kTable, {}, call->cmd, call->args);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the config could not be read: " + words);
}

using tovik_sf_test::link::view_answer;
using tovik_sf_test::link::view_clock;
using tovik_sf_test::link::view_state;

// The view goes out as its own text written again in key order, never read into a tree: the same
// bytes the sorted tree of the page's text gave.
TEST(LinkDispatch, SendsTheViewInKeyOrderWithoutReadingIt) {
  const std::vector<dispatch::CommandEntry> table = {
      {"get_game_state", dispatch::CommandKind::async, view_answer}};
  const auto result = dispatch(table, {}, "get_game_state", {{"index", 0}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->is_text());
  const auto page = view::view_to_json(view::GameStateView::from_state(view_state(), true, view_clock()));
  const auto sorted = tovik_sf_core::json::parse_tree(page);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(result->dump(), sorted->dump());
  EXPECT_EQ(*result, *sorted);
}

// Names with invalid UTF-8 are written with U+FFFD after the lookup's maps were sorted on their raw
// bytes: "Bob\xff" and "Bob\xfe" become one key. Such a view goes the tree's way, as before.
dispatch::CommandResult view_with_broken_names(dispatch::CommandContext&, const nlohmann::json&) {
  static const auto state = [] {
    auto copy = view_state();
    std::uint32_t id = 201;
    for (const char* name : {"Bob\xff", "Bob\xfe", "Bo\x80", "Bobby"}) {
      tovik_sf_core::gamestate::OtherPlayer player;
      player.player_id = id++;
      player.name = name;
      copy.lookup.insert_player(player);
    }
    return copy;
  }();
  return commands::view_reply(view::GameStateView::from_state(state, true, view_clock()));
}

TEST(LinkDispatch, AViewWithReplacedNamesIsSortedAndMergedAsATree) {
  const std::vector<dispatch::CommandEntry> table = {
      {"get_game_state", dispatch::CommandKind::async, view_with_broken_names}};
  const auto result = dispatch(table, {}, "get_game_state", {{"index", 0}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->is_text());
  dispatch::CommandContext call;
  const auto page = view_with_broken_names(call, {});
  ASSERT_TRUE(page);
  const auto sorted = tovik_sf_core::json::parse_tree(page->text());
  ASSERT_TRUE(sorted);
  EXPECT_EQ(result->dump(), sorted->dump());
}

}  // namespace
}  // namespace tovik_sf_lib::link::server
