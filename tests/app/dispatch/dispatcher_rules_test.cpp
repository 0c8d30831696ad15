// The built-in command table as the page meets it: names match exactly, arguments are read by key
// before a body runs, and every registered row is one of the program's command names with its kind.

#include <future>
#include <set>

#include <gtest/gtest.h>

#include "app/dispatch/args.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/runtime/logging.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

// Turns the dispatcher's callback into a plain blocking call. The callback fills the promise on
// whichever thread the command finishes, and `get` hands the reply back to the test thread, so the
// cases of a test run strictly one after another.
CommandReply call(Dispatcher& dispatcher, std::string_view name, nlohmann::json args) {
  std::promise<CommandReply> reply;
  auto future = reply.get_future();
  // The lambda refers to `reply` in this stack frame, which is valid because the function waits
  // below until the callback has set the value. The callback has to run exactly once: a second
  // `set_value` on the same promise throws std::future_error.
  dispatcher.invoke(name, std::move(args), [&](CommandReply r) { reply.set_value(std::move(r)); });
  // There is no timeout, so a command that never answers hangs the test here instead of failing
  // it.
  return future.get();
}

TEST(DispatcherRules, NamesAndArguments) {
  // Declared before the dispatcher so that it is destroyed after it: locals go in reverse order,
  // and the dispatcher must be gone before the folder object is.
  const tovik_sf_test::TempDataFolder data;
  Dispatcher dispatcher(2);
  struct Case {
    const char* name;
    nlohmann::json args;
    bool failed;
    // The comparison below is between dumps, so a failure text is written here as a plain string
    // and gains its JSON quotes on both sides.
    nlohmann::json value;  // a failure text, or the answer
  };
  // A bare `{}` makes the arguments null, while `json::object()` makes an empty object; the
  // missing key rows use the latter. `abc` has 3 letters and the long made-up name 34, both
  // outside the 4 to 30 that real names span, and they still get the ordinary not found error. A
  // trailing space is part of the name, hence the two spaces in `poll  not found`. For `after`, -1
  // is an integer out of range and so an invalid value, whereas 1.5, a string and null are invalid
  // types.
  const Case cases[] = {
      {"Poll", {}, true, "Command Poll not found"},
      {"poll ", {}, true, "Command poll  not found"},
      {"get_logs ", {}, true, "Command get_logs  not found"},
      {"GET_LOGS", {}, true, "Command GET_LOGS not found"},
      {"abc", {}, true, "Command abc not found"},
      {"get_logs_since_and_a_name_too_long",
       {},
       true,
       "Command get_logs_since_and_a_name_too_long not found"},
      {"get_logs_since", nlohmann::json::object(), true, "command get_logs_since missing required key after"},
      {"get_logs_since",
       {{"after", -1}},
       true,
       "invalid args `after` for command `get_logs_since`: invalid value: integer `-1`, expected u64"},
      {"get_logs_since",
       {{"after", 1.5}},
       true,
       "invalid args `after` for command `get_logs_since`: invalid type: floating point `1.5`, expected u64"},
      {"get_logs_since",
       {{"after", "3"}},
       true,
       "invalid args `after` for command `get_logs_since`: invalid type: string \"3\", expected u64"},
      {"get_logs_since",
       {{"after", nullptr}},
       true,
       "invalid args `after` for command `get_logs_since`: invalid type: null, expected u64"},
      {"get_logs_since", {{"after", 99999}}, false, nlohmann::json::array()},
      {"read_full_log",
       {{"maxBytes", -5}},
       true,
       "invalid args `maxBytes` for command `read_full_log`: invalid value: integer `-5`, expected u64"},
      {"read_full_log", {{"maxBytes", nullptr}}, false, ""},
      {"server_features", {{"serverUrl", "hello"}}, true, "hello is not an address"},
      {"server_features",
       {{"serverUrl", "file:///etc/passwd"}},
       true,
       "file:///etc/passwd is not an address"},
      {"server_features",
       {{"serverUrl", "gopher://s1.sfgame.net/"}},
       true,
       "gopher://s1.sfgame.net/ is not an address"},
      {"server_features", nlohmann::json::object(), true,
       "command server_features missing required key serverUrl"},
      {"server_features",
       {{"serverUrl", 7}},
       true,
       "invalid args `serverUrl` for command `server_features`: invalid type: integer `7`, expected a "
       "string"},
      {"get_app_version", {}, false, "2.29.1"},
  };
  // One dispatcher serves every row, so a refused call must also leave it able to answer the next
  // one.
  for (const auto& c : cases) {
    // `c.args` is copied into the call because `cases` is const and the failure messages below
    // still print it.
    const CommandReply reply = call(dispatcher, c.name, c.args);
    EXPECT_EQ(reply.failed, c.failed) << c.name << " " << c.args;
    // The reply is not a plain JSON value but a type that may hold ready-made text, so both sides
    // are compared as written out. That also separates an empty string from null and an empty
    // array: a null `maxBytes` is accepted and yields `\"\"`, and `get_logs_since` with nothing to
    // return yields `[]`.
    EXPECT_EQ(reply.value.dump(), c.value.dump()) << c.name << " " << c.args;
  }
}

TEST(DispatcherRules, ServerFeaturesOfTheOfficialServersAreAllOn) {
  Dispatcher dispatcher(1);
  // This address passes the check that turned away `hello`, `file:` and `gopher:` in the test
  // above, so the command's body gets to run.
  const CommandReply reply = call(dispatcher, "server_features", {{"serverUrl", "https://s1.sfgame.net/"}});
  // Stops here on a failure and prints its text, since comparing an error with the long object
  // below would say little.
  ASSERT_FALSE(reply.failed) << reply.value.dump();
  // Compared as text, so the order of the thirteen keys counts as well as their values. The order
  // is not alphabetical, which means a change to a container that sorts its keys would break this
  // test even with equal contents.
  EXPECT_EQ(
      reply.value.dump(),
      R"({"expeditions":true,"underworld":true,"pets":true,"fortress":true,"dungeons":true,)"
      R"("hellevator":true,"legendary_dungeon":true,"world_boss":true,"idle_game":true,"scrapbook":true,)"
      R"("games_of_chance":true,"single_sign_on":true,"daily_tasks":true})");
}

// Two limits are at work. A text longer than its column's budget is refused by length before the
// command's body sees it, and the message gives the budget, not the text. A text within the budget
// may still be refused, and then the message quotes at most its first 64 bytes.
TEST(DispatcherRules, TextArgumentsHaveBudgetsAndErrorsQuoteOnlyAPrefix) {
  const tovik_sf_test::TempDataFolder data;
  Dispatcher dispatcher(2);
  // 2^20 bytes, which is 1048576: over both the 2048 and the 65536 byte budgets used below.
  const std::string mib(1u << 20, 'x');
  // 200 bytes fit either budget, so this name gets past the length check and is refused for what
  // it says.
  const std::string long_name(200, 'n');
  // What is left of `long_name` in a message: 64 of its 200 bytes and three dots.
  const std::string quoted = std::string(64, 'n') + "...";
  struct Case {
    const char* name;
    nlohmann::json args;
    std::string refusal;
  };
  // The budget belongs to the column: 2048 bytes for `serverUrl`, 65536 for `name` and `was`. In
  // the `after` row a long string stands where a number is expected, so the type error is the one
  // reported, and it too quotes just 64 bytes.
  const Case cases[] = {
      {"server_features",
       {{"serverUrl", std::string(16u << 20, 'h')}},
       "invalid args `serverUrl` for command `server_features`: longer than 2048 bytes"},
      {"server_features", {{"serverUrl", long_name}}, quoted + " is not an address"},
      {"scout_player",
       {{"index", 0}, {"name", std::string(30u << 20, 'c')}},
       "invalid args `name` for command `scout_player`: longer than 65536 bytes"},
      {"guild_action",
       {{"index", 0}, {"was", mib}},
       "invalid args `was` for command `guild_action`: longer than 65536 bytes"},
      {"guild_action", {{"index", 0}, {"was", long_name}}, "unknown guild action: " + quoted},
      {"blacksmith_action",
       {{"index", 0}, {"slot", "Hat"}, {"action", long_name}},
       "Unknown blacksmith action: " + quoted},
      {"get_module_settings", {{"index", 0}, {"moduleId", long_name}}, "There is no module called " + quoted},
      {"get_logs_since",
       {{"after", mib}},
       "invalid args `after` for command `get_logs_since`: invalid type: string \"" + std::string(64, 'x') +
           "...\", expected u64"},
      // A document is not a text: a backup of a MiB reaches the dialog (there is no shell here).
      {"export_backup", {{"json", mib}}, "Invalid path: no shell"},
  };
  for (const auto& c : cases) {
    const CommandReply reply = call(dispatcher, c.name, c.args);
    EXPECT_TRUE(reply.failed) << c.name;
    // `error_text` gives the message without the JSON quotes and escapes that a dump adds, so the
    // refusals above can be written as they read.
    EXPECT_EQ(reply.error_text(), c.refusal) << c.name;
    // Bounds the whole reply in its written form, quotes and escapes included. A 30 MiB argument
    // must not travel back to the page inside its own error.
    EXPECT_LT(reply.value.dump().size(), 200u) << c.name;
  }
  // The cut never falls inside a character.
  std::string euros;
  // The euro sign takes three bytes in UTF-8, so this builds 90 bytes, enough to be cut.
  for (int i = 0; i < 30; ++i)
    euros += "\u20ac";
  // 64 is 21 x 3 + 1, so a cut at 64 would keep one stray byte of the 22nd sign. It moves back to
  // 63, the end of the 21st, which leaves valid UTF-8 before the dots.
  EXPECT_EQ(quoted_arg(euros), euros.substr(0, 63) + "...");
  // A text under the limit comes back unchanged, without dots.
  EXPECT_EQ(quoted_arg("short"), "short");
}

// Every command name the page may call, and the fifteen that run on the main thread.
const std::set<std::string_view> kAllNames = {"drain_activity_events",
                                              "login_direct",
                                              "login_sso",
                                              "login_sso_with_options",
                                              "quick_login",
                                              "sso_servers",
                                              "logout",
                                              "get_characters",
                                              "save_credentials",
                                              "delete_credentials",
                                              "get_saved_credentials",
                                              "set_account_proxy",
                                              "check_account_proxy",
                                              "auto_login_all",
                                              "retry_the_accounts_still_out",
                                              "reconnect_character",
                                              "known_characters",
                                              "set_character_skipped",
                                              "get_app_settings",
                                              "save_app_settings",
                                              "get_app_version",
                                              "set_auto_start_windows",
                                              "export_backup",
                                              "import_backup",
                                              "get_current_task",
                                              "get_all_current_tasks",
                                              "get_settings_autopilot",
                                              "load_character_config",
                                              "save_character_config",
                                              "load_config_stufen",
                                              "save_config_stufe",
                                              "reset_config_feld",
                                              "server_features",
                                              "get_logs",
                                              "get_logs_since",
                                              "clear_logs",
                                              "get_error_logs",
                                              "read_full_log",
                                              "get_log_dir",
                                              "open_logs_folder",
                                              "check_update",
                                              "install_update",
                                              "send_error_report",
                                              "simulate_battle",
                                              "list_dungeons",
                                              "analyze_gear",
                                              "get_arena_opponents",
                                              "simulate_arena_winrates",
                                              "simulate_win_ratio",
                                              "scout_player",
                                              "scout_arena",
                                              "get_legendary_dungeon_view",
                                              "guild_action",
                                              "guild_advice",
                                              "guild_recruits",
                                              "guild_standing",
                                              "start_bot",
                                              "stop_bot",
                                              "start_all_bots",
                                              "stop_all_bots",
                                              "get_bot_config",
                                              "update_bot_config",
                                              "apply_config_to_all_bots",
                                              "get_bot_status",
                                              "get_all_bot_statuses",
                                              "get_account_overviews",
                                              "get_achievements",
                                              "redeem_coupon_code",
                                              "get_module_settings",
                                              "get_module_catalogue",
                                              "get_locked_slots",
                                              "set_item_locked",
                                              "equip_item_now",
                                              "equip_companion_now",
                                              "dismantle_item_now",
                                              "toilet_item_now",
                                              "sell_item_now",
                                              "gem_plan",
                                              "get_blacksmith_info",
                                              "blacksmith_action",
                                              "skill_optimal_now",
                                              "update",
                                              "send_command",
                                              "get_game_state",
                                              "city_guard_all",
                                              "guild_button_all",
                                              "request_city_guard",
                                              "get_world_boss_shop",
                                              "clear_world_boss_upgrade_latch",
                                              "get_hellevator_view",
                                              "buy_hellevator_treat",
                                              "get_black_market_view",
                                              "get_server_start_view",
                                              "get_live_events",
                                              "queue_command",
                                              "get_queue_status",
                                              "poll",
                                              "models_status",
                                              "setting_findings",
                                              "account_login",
                                              "account_register",
                                              "account_me",
                                              "account_role",
                                              "account_resend_verification",
                                              "account_set_display_name",
                                              "account_set_password",
                                              "account_sign_out",
                                              "get_account_token",
                                              "oauth_start",
                                              "oauth_poll",
                                              "website_login_start",
                                              "marketplace_list",
                                              "marketplace_preview",
                                              "marketplace_character_config",
                                              "marketplace_apply",
                                              "marketplace_publish",
                                              "marketplace_publish_config",
                                              "marketplace_update",
                                              "marketplace_delete",
                                              "marketplace_vote",
                                              "marketplace_report",
                                              "marketplace_status",
                                              "marketplace_warnings",
                                              "marketplace_ack_warning",
                                              "marketplace_warn",
                                              "marketplace_hide",
                                              "marketplace_ban_author",
                                              "get_analytics",
                                              "clear_analytics",
                                              "get_battle_history",
                                              "clear_battle_history",
                                              "get_arena_win_streak",
                                              "get_combat_decision",
                                              "get_fight_calibration",
                                              "reset_fight_calibration",
                                              "get_hof_names",
                                              "clear_hof_names",
                                              "get_scrapbook_cache_count",
                                              "get_scrapbook_targets",
                                              "reset_scrapbook_cache",
                                              "shared_index_size",
                                              "guild_matchup",
                                              "guild_members",
                                              "guild_overview",
                                              "notify_update",
                                              "notify_update_check_failed",
                                              "twitch_open",
                                              "twitch_close",
                                              "twitch_status",
                                              "twitch_logout",
                                              "twitch_viewer_open",
                                              "twitch_embed_sync",
                                              "twitch_embed_navigate",
                                              "twitch_embed_state",
                                              "twitch_embed_hide",
                                              "twitch_embed_close",
                                              "twitch_multi_play",
                                              "twitch_multi_sync",
                                              "twitch_multi_navigate",
                                              "twitch_multi_state",
                                              "twitch_multi_hide",
                                              "twitch_multi_close",
                                              "twitch_multi_close_all",
                                              "twitch_link_open",
                                              "twitch_link_open_now",
                                              "twitch_link_close",
                                              "link_start",
                                              "link_stop",
                                              "link_status",
                                              "link_new_code"};
// Each name here is also in the list above. A command that changes its kind has to be added or
// removed here too, or the kind check below fails.
const std::set<std::string_view> kSyncNames = {"server_features",
                                               "models_status",
                                               "setting_findings",
                                               "drain_activity_events",
                                               "get_logs",
                                               "get_logs_since",
                                               "clear_logs",
                                               "get_error_logs",
                                               "read_full_log",
                                               "get_log_dir",
                                               "open_logs_folder",
                                               "account_sign_out",
                                               "get_account_token",
                                               "notify_update",
                                               "notify_update_check_failed"};

TEST(DispatcherRules, EveryRowIsAKnownNameWithItsKind) {
  // A set silently merges equal entries, so a name typed twice in the list would lower this count.
  // Adding or removing a command means changing the number along with the list.
  ASSERT_EQ(kAllNames.size(), 170u);
  // The loop goes over the table, not the list: a row with an unknown name fails, while a listed
  // name that has no row is let through.
  for (const auto& entry : builtin_commands()) {
    EXPECT_TRUE(kAllNames.contains(entry.name)) << entry.name;
    // Comparing the two booleans checks both directions at once: a sync row must be in the short
    // list, and a row of another kind must not be.
    EXPECT_EQ(entry.kind == CommandKind::sync, kSyncNames.contains(entry.name)) << entry.name;
    // The bounds are tight. `poll` has 4 letters and `clear_world_boss_upgrade_latch` has 30, so a
    // shorter or longer new name needs them moved, here and in the loop below.
    EXPECT_GE(entry.name.size(), 4u);
    EXPECT_LE(entry.name.size(), 30u);
  }
  // Checks the list itself, which also covers names that have no row in the table.
  for (auto name : kAllNames) {
    EXPECT_GE(name.size(), 4u) << name;
    EXPECT_LE(name.size(), 30u) << name;
  }
  // A table with a row twice is refused when the dispatcher is built.
  auto twice = builtin_commands();
  // Copies the first row to the end, so the name, kind and function are all the same; even an
  // identical repeat counts as a duplicate.
  twice.push_back(twice.front());
  // The constructor itself has to throw, so a duplicate shows up before any command is called.
  // gtest also accepts a type derived from std::logic_error here, but any other exception fails
  // the test.
  EXPECT_THROW(Dispatcher(twice, 1), std::logic_error);
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
