/*
 * Runs link calls through dispatch with small command tables and checks both the answers and the
 * errors. A call passes the link's own checks on name, index and config before a table body runs,
 * and the body's reply then goes out with its keys sorted. The later tests hold that output
 * against one yardstick: the page's text parsed into a sorted tree and dumped again. They also
 * check which replies are sorted as text and which need a tree. Two statics, g_last_args and the
 * reply held in link_answer, carry data between the bodies and the tests, so each must be read
 * before the next call overwrites it.
 */
#include "app/link/dispatch.hpp"

#include <gtest/gtest.h>

#include "app/bot/engine/mod.hpp"
#include "app/commands/bot.hpp"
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

// Its reply shows whether dispatch hands on the body's value: get_bot_status answers with it,
// while stop_bot and update_bot_config run the same body and answer null.
dispatch::CommandResult record(dispatch::CommandContext&, const nlohmann::json& args) {
  g_last_args = args;
  return dispatch::ReplyJson("the body's own value");
}

// Inserts 2 before 10. The sorted answer has "10" first, because keys are compared as text and '1'
// comes before '2'.
dispatch::CommandResult statuses(dispatch::CommandContext&, const nlohmann::json&) {
  dispatch::ReplyJson out = dispatch::ReplyJson::object();
  out["2"] = "Running";
  out["10"] = {{"Error", "gone"}};
  return out;
}

// Keys are out of order at the inner level as well as the outer, so sorting only the outermost
// object would not give the expected answer.
dispatch::CommandResult prewritten_state(dispatch::CommandContext&, const nlohmann::json&) {
  return dispatch::ReplyValue::prewritten(R"({"tavern":{"z":1,"a":2},"bag_slots":5})");
}

dispatch::CommandResult invalid_index(dispatch::CommandContext&, const nlohmann::json&) {
  return std::unexpected(std::string("Invalid session index"));
}

// link_start has an entry yet is refused, so being in the table is not enough to be callable over
// the link. get_account_overviews is the opposite case: the link takes the name, but with no entry
// here it ends in "not found".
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

  // The defaults written out and parsed again give a complete config that the reader accepts. It
  // must reach the body just as it was sent, which the comparison with g_last_args shows.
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
      // A long name is quoted in part only.
      {std::string(600'000, 'x'), nullptr,
       "\"" + std::string(64, 'x') + "...\" cannot be done over a direct link yet."},
  };
  // The start_bot cases show the order of the checks: without arguments the index is missed first,
  // with an index the config is, then a config that cannot be read is named. Only with both in
  // order does the body run, and its own error comes back unchanged.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.cmd + " " + f.args.dump());
    const auto result = run(f.cmd, f.args);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(f.text)) << result.error().substr(0, 200);
    // Holds for each failure, the name of 600,000 characters included: an error must not grow with
    // what the peer sent.
    EXPECT_LT(result.error().size(), 400u);
  }
}

// A call is read once, by the strict reader: "-0" is a float there, so an integer setting refuses it
// as the file reader does, where the tree of nlohmann's own parser held the integer 0.
TEST(LinkDispatch, MinusZeroUnderAnIntegerSettingIsRefusedAsInAFile) {
  const auto from_file = config::bot_config_from_text(R"({"world_boss_max_upgrade_level":-0})");
  ASSERT_FALSE(from_file);
  // The file reader ends its error with a position, which the link's error does not carry, so only
  // the words before " at line" are compared. Were that ending absent, find would give npos and
  // the whole text would be kept.
  const std::string words = from_file.error().substr(0, from_file.error().find(" at line"));
  const auto call = read_call(
      R"({"cmd":"update_bot_config","args":{"index":1,"config":{"world_boss_max_upgrade_level":-0}}})");
  ASSERT_TRUE(call);
  // Makes sure the refusal below comes from the number's type: the strict reader has already made
  // -0 a float before dispatch sees it.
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
  // The reply must still be text here. Had it been read into a tree, the bytes below could match
  // all the same.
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
  // Built once and kept, so the call through the table and the direct call in the test below show
  // the same state.
  static const auto state = [] {
    auto copy = view_state();
    std::uint32_t id = 201;
    // Four players with ids of their own leave three names once written: the two broken Bobs fall
    // together, "Bo\x80" becomes a key of its own, and Bobby is valid and stays as it is.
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
  // Keys that have become equal must be merged, which putting the text's members in another order
  // cannot do, so the reply has to be a tree.
  EXPECT_FALSE(result->is_text());
  dispatch::CommandContext call;
  // Calls the body directly, past dispatch, to get the page's text before any sorting.
  const auto page = view_with_broken_names(call, {});
  ASSERT_TRUE(page);
  const auto sorted = tovik_sf_core::json::parse_tree(page->text());
  ASSERT_TRUE(sorted);
  // The dumps agree only if both ways keep the same one of the two entries that share a key.
  EXPECT_EQ(result->dump(), sorted->dump());
}

// The bot readers' replies go out in key order without their text being read again, in exactly the
// bytes the sorted tree of the page's text gave, whatever the values hold.
std::string sorted_page_text(const dispatch::ReplyValue& page) {
  const auto sorted = tovik_sf_core::json::parse_tree(page.text());
  // Returned as text, so a page that cannot be parsed shows up as a failed comparison with its
  // content, instead of a dereferenced empty result.
  if (!sorted) return "unreadable page text: " + page.text();
  // Compact and with non-ASCII left unescaped. The replace handler matters for invalid UTF-8, on
  // which dump would throw by default.
  return sorted->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string link_answer(std::string_view cmd, const nlohmann::json& args, dispatch::ReplyValue reply) {
  // Static so that the lambda in the table can reach it without a capture. Each call overwrites
  // it, and the body returns a copy, so the reply given in is what dispatch gets to sort.
  static dispatch::ReplyValue held;
  held = std::move(reply);
  const std::vector<dispatch::CommandEntry> table = {
      {cmd, dispatch::CommandKind::async,
       [](dispatch::CommandContext&, const nlohmann::json&) -> dispatch::CommandResult { return held; }}};
  const auto result = dispatch(table, {}, cmd, args);
  // A failure comes back as words that no expected JSON equals, so the comparison prints the
  // reason.
  return result ? result->dump() : "failed: " + result.error();
}

TEST(LinkDispatch, BotConfigGoesOutAsItsSortedTree) {
  config::BotConfig awkward = config::BotConfig::defaults();
  awkward.min_item_boost_percent = 2.0;
  awkward.min_item_bought_boost_percent = 1e-7;
  awkward.equip_gems_replace_min_diff = -0.0;
  awkward.dungeon_min_level_diff = -40;
  awkward.guild_info_text = "Gilde \u00fc \u2713 \U0001F600 \"q\" \\ / \b\f\n\x01\x7f";
  awkward.guild_found_name = "";
  awkward.worthwhile_events = {};
  awkward.arena_never_attack = {"\u00c4rger", "z", "a"};
  awkward.fortress_max_levels = {{"wall", 20}, {"Academy", 0}, {"\u00fcber", 4294967295u}};
  awkward.schedule_windows = {{{6, 0, 3}, 1439, 0}, {{}, 0, 0}};
  awkward.active_windows = {{60, 120, 0x7f}};
  awkward.idle_game_custom_order = {{"Seat", 3}, {"", 0}};
  awkward.whiteboard_links = {{config::ModuleId::Rewards, config::ModuleId::Achievements}};
  awkward.module_priorities = {config::ModuleId::Webshop, config::ModuleId::Achievements};
  const struct {
    std::string name;
    config::BotConfig config;
  } cases[] = {{"defaults", config::BotConfig::defaults()}, {"awkward values", awkward}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = commands::bot::bot_config_reply(c.config);
    // The same reply serves the page, which keeps the order of the serialiser; only the link's
    // answer is sorted.
    EXPECT_EQ(reply.text(), config::bot_config_serialise(c.config));  // the page's bytes
    EXPECT_TRUE(reply.has_tree_by_key());
    EXPECT_EQ(link_answer("get_bot_config", {{"index", 0}}, reply), sorted_page_text(reply));
  }
}

TEST(LinkDispatch, BotStatusesGoOutInKeyOrderFromTheirOwnText) {
  using tovik_sf_lib::bot::BotStatus;
  // Chosen so that the two orders differ: by number 0, 2, 10, 11, 100, but as text keys 0, 10,
  // 100, 11, 2. The last status holds two invalid bytes, each written as one U+FFFD.
  const std::map<std::size_t, BotStatus> statuses = {
      {0, BotStatus::running()},
      {2, BotStatus::stopped()},
      {10, BotStatus::failed("gone \u2713 \"x\"\n\b\x01")},
      {11, BotStatus::failed("")},
      {100, BotStatus::failed("broken \xff\xfe text")},
  };
  const auto all = commands::bot::bot_statuses_reply(statuses);
  // The page keeps the number order.
  EXPECT_EQ(all.text(),
            "{\"0\":\"Running\",\"2\":\"Stopped\",\"10\":{\"Error\":\"gone \u2713 \\\"x\\\"\\n\\b\\u0001\"},"
            "\"11\":{\"Error\":\"\"},\"100\":{\"Error\":\"broken \uFFFD\uFFFD text\"}}");
  // The order comes along with the reply, so the link can put the members in key order without
  // parsing the text.
  EXPECT_TRUE(all.has_key_order());
  EXPECT_EQ(link_answer("get_all_bot_statuses", nullptr, all), sorted_page_text(all));
  // No bots at all must still give an object, not null, on the page and over the link.
  const auto none = commands::bot::bot_statuses_reply({});
  EXPECT_EQ(none.text(), "{}");
  EXPECT_EQ(link_answer("get_all_bot_statuses", nullptr, none), "{}");

  for (const auto& [index, status] : statuses) {
    SCOPED_TRACE(index);
    const auto one = commands::bot::bot_status_reply(status);
    EXPECT_EQ(one.text(), tovik_sf_lib::bot::bot_status_json(status));
    EXPECT_TRUE(one.has_key_order());
    // The index sent is always 0: link_answer returns the reply it was given whatever the
    // arguments are, and the index is there only to pass dispatch's check.
    EXPECT_EQ(link_answer("get_bot_status", {{"index", 0}}, one), sorted_page_text(one));
  }
}

}  // namespace
}  // namespace tovik_sf_lib::link::server
