// The update watcher's two notices through the dispatcher: fixed titles, the argument in the body
// unchanged, and a bad argument showing nothing.

#include <future>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatch/dispatcher.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::commands {
namespace {

// One dispatcher and one fake shell serve the whole table, so a notice left over from an earlier
// row would count against the next one unless the list is emptied between calls.
TEST(UpdateNotices, TitleFixedArgumentInTheBodyAsGiven) {
  const tovik_sf_test::TempDataFolder data;
  tovik_sf_test::FakeShell shell;
  dispatch::Dispatcher dispatcher(
      1, {.shell = &shell, .state = nullptr, .app_context = nullptr, .outbound = nullptr, .command = {}});
  struct Case {
    const char* command;
    nlohmann::json args;
    // Null selects the success branch, where the reply must itself carry JSON null; a string is
    // compared with the whole error text.
    nlohmann::json reply;  // null, or the refusal text
    std::vector<std::pair<std::string, std::string>> shown;
  };
  const Case cases[] = {
      {"notify_update",
       {{"version", "2.4.0"}},
       nullptr,
       {{"Tovik SF update available", "Version 2.4.0 is ready to install."}}},
      {"notify_update",
       {{"version", ""}},
       nullptr,
       {{"Tovik SF update available", "Version  is ready to install."}}},
      {"notify_update_check_failed",
       {{"reason", "timed out."}},
       nullptr,
       {{"Tovik SF cannot check for updates",
         "The last few checks did not get through: timed out.. You can check by hand under Settings."}}},
      {"notify_update", nlohmann::json::object(), "command notify_update missing required key version", {}},
      {"notify_update",
       {{"version", 3}},
       "invalid args `version` for command `notify_update`: invalid type: integer `3`, expected a string",
       {}},
      {"notify_update_check_failed",
       {{"reason", nullptr}},
       "invalid args `reason` for command `notify_update_check_failed`: invalid type: null, expected a "
       "string",
       {}},
  };
  for (const auto& c : cases) {
    {
      // The inner block gives the lock back before invoke, so this thread does not hold the
      // notices while the command runs.
      std::lock_guard lock(shell.notices_lock);
      shell.notices.clear();
    }
    // The callback captures this promise by reference, and get() below keeps it alive until the
    // reply arrives. The reply may come only once, since a second set_value throws.
    std::promise<dispatch::CommandReply> promise;
    auto future = promise.get_future();
    dispatcher.invoke(c.command, c.args, [&](dispatch::CommandReply r) { promise.set_value(std::move(r)); });
    const auto reply = future.get();
    const auto text = c.args.dump();
    if (c.reply.is_null()) {
      ASSERT_FALSE(reply.failed) << text << ": " << reply.error_text();
      EXPECT_TRUE(reply.value.json().is_null()) << text;
    } else {
      ASSERT_TRUE(reply.failed) << text;
      EXPECT_EQ(reply.error_text(), c.reply.get<std::string>()) << text;
    }
    std::lock_guard lock(shell.notices_lock);
    // The comparison covers count, title and body. The reason "timed out." gives "timed out.."
    // because the sentence adds its own full stop, and a refused call must leave the list empty.
    EXPECT_EQ(shell.notices, c.shown) << text;
  }
}

}  // namespace
}  // namespace tovik_sf_lib::commands
