// The commands' arguments as columns of commands.def: every row of the dispatcher's table has its
// reader, the reader keeps the row's order and rules, and the rows name what the link may call.

#include "app/dispatch/command_args.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/dispatch/dispatcher.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

CommandContext call_of(std::string_view name) {
  CommandContext call;
  call.command = name;
  return call;
}

TEST(CommandArgs, EveryTableRowHasItsColumns) {
  std::set<std::string_view> rows;
  for (const auto& row : command_rows())
    rows.insert(row.name);
  std::set<std::string_view> table;
  for (const auto& entry : builtin_commands())
    table.insert(entry.name);
  EXPECT_EQ(rows, table);
  ASSERT_NE(find_command_row("login_direct"), nullptr);
  EXPECT_EQ(find_command_row("Login_direct"), nullptr);
  // A column's key is what the page sends, not the body's member name.
  std::vector<std::string_view> keys;
  for (const auto& column : find_command_row("login_direct")->columns)
    keys.push_back(column.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"username", "password", "serverUrl"}));
}

TEST(CommandArgs, TheReaderKeepsTheRowsOrderRulesAndBudgets) {
  const auto call = call_of("login_direct");
  struct Case {
    nlohmann::json args;
    std::string error;  // empty: it reads
  };
  const Case cases[] = {
      {{{"username", "a"}, {"password", "p"}, {"serverUrl", "https://s1.example"}}, ""},
      {nullptr, "command login_direct missing required key username"},
      {{{"password", 1}}, "command login_direct missing required key username"},
      // The first column that does not read ends it, in the row's order.
      {{{"username", "a"}, {"password", 1}},
       "invalid args `password` for command `login_direct`: invalid type: integer `1`, expected a string"},
      {{{"username", std::string(257, 'n')}, {"password", "p"}, {"serverUrl", "s"}},
       "invalid args `username` for command `login_direct`: longer than 256 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto read = read_args<args::login_direct>(call, c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(read->username, "a");
      EXPECT_EQ(read->server, "https://s1.example");
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, c.error);
    }
  }

  // optional: absent or null is nothing; if_sent: present whatever its value.
  const auto guild = read_args<args::guild_recruits>(call_of("guild_recruits"),
                                                     {{"index", 2}, {"minLevel", nullptr}, {"limit", 5}});
  ASSERT_TRUE(guild);
  EXPECT_EQ(guild->index, 2u);
  EXPECT_FALSE(guild->min_level);
  EXPECT_EQ(guild->limit, std::optional<std::uint64_t>(5));
  const nlohmann::json sent_null = {{"index", 0}, {"config", nullptr}};
  const auto start = read_args<args::start_bot>(call_of("start_bot"), sent_null);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->config, &sent_null["config"]);
  const auto without = read_args<args::start_bot>(call_of("start_bot"), {{"index", 0}});
  ASSERT_TRUE(without);
  EXPECT_EQ(without->config, nullptr);
}

TEST(CommandArgs, TheRowsNameTheLinksCalls) {
  std::set<std::string_view> link;
  std::set<std::string_view> answers_null;
  for (const auto& row : command_rows()) {
    if (row.link != LinkCall::no_link) link.insert(row.name);
    if (row.link == LinkCall::link_null) answers_null.insert(row.name);
  }
  EXPECT_EQ(link, (std::set<std::string_view>{
                      "get_characters", "get_account_overviews", "get_all_bot_statuses", "get_game_state",
                      "get_bot_config", "get_bot_status", "stop_bot", "start_bot", "update_bot_config"}));
  EXPECT_EQ(answers_null, (std::set<std::string_view>{"stop_bot", "start_bot", "update_bot_config"}));
  // The link asks for each of its calls' columns by name: only these two.
  for (const auto& name : link)
    for (const auto& column : find_command_row(name)->columns)
      EXPECT_TRUE(column.key == "index" || column.key == "config") << name << " " << column.key;
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
