#include "app/dispatch/dispatcher.hpp"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

CommandResult echo_args(CommandContext&, const nlohmann::json& args) {
  return args;
}
CommandResult no_value(CommandContext&, const nlohmann::json&) {
  return nullptr;
}
CommandResult fails(CommandContext&, const nlohmann::json&) {
  return std::unexpected("Invalid session index");
}
CommandResult throws(CommandContext&, const nlohmann::json&) {
  throw std::runtime_error("broken body");
}
CommandResult thread_id(CommandContext&, const nlohmann::json&) {
  return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

std::vector<CommandEntry> test_table() {
  return {{"echo_args", CommandKind::sync, &echo_args},  {"no_value", CommandKind::sync, &no_value},
          {"fails", CommandKind::async, &fails},         {"throws", CommandKind::async, &throws},
          {"where_sync", CommandKind::sync, &thread_id}, {"where_async", CommandKind::async, &thread_id}};
}

CommandReply invoke_and_wait(Dispatcher& dispatcher, std::string_view name, nlohmann::json args = {}) {
  std::promise<CommandReply> reply;
  auto future = reply.get_future();
  dispatcher.invoke(name, std::move(args), [&](CommandReply r) { reply.set_value(std::move(r)); });
  return future.get();
}

TEST(Dispatcher, GetAppVersionAnswersTheVersion) {
  Dispatcher dispatcher(1);
  const CommandReply reply = invoke_and_wait(dispatcher, "get_app_version", nlohmann::json::object());
  EXPECT_FALSE(reply.failed);
  EXPECT_EQ(reply.value, "2.29.1");
}

TEST(Dispatcher, RepliesAreTheValueTheFailureTextOrNull) {
  const tovik_sf_test::TempDataFolder data;  // the throwing body writes crashes.log
  Dispatcher dispatcher(test_table(), 2);
  EXPECT_EQ(invoke_and_wait(dispatcher, "echo_args", {{"index", 3}}).value, (nlohmann::json{{"index", 3}}));
  // Missing arguments count as an empty object.
  EXPECT_EQ(invoke_and_wait(dispatcher, "echo_args").value, nlohmann::json::object());
  EXPECT_TRUE(invoke_and_wait(dispatcher, "no_value").value.is_null());

  const CommandReply failed = invoke_and_wait(dispatcher, "fails");
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(failed.value, "Invalid session index");
  EXPECT_EQ(failed.error_text(), "Invalid session index");

  const CommandReply thrown = invoke_and_wait(dispatcher, "throws");
  EXPECT_TRUE(thrown.failed);
  EXPECT_EQ(thrown.value, "broken body");

  const CommandReply unknown = invoke_and_wait(dispatcher, "no_such_command");
  EXPECT_TRUE(unknown.failed);
  EXPECT_EQ(unknown.value, "Command no_such_command not found");
}

TEST(Dispatcher, AfterShutdownAsyncCommandsFailAndSyncOnesStillRun) {
  Dispatcher dispatcher(test_table(), 1);
  dispatcher.shutdown();
  std::optional<CommandReply> reply;
  dispatcher.invoke("where_async", {}, [&](CommandReply r) { reply = std::move(r); });
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->failed);
  EXPECT_EQ(reply->value, "The program is shutting down");
  EXPECT_FALSE(invoke_and_wait(dispatcher, "where_sync").failed);
}

TEST(Dispatcher, SyncCommandsRunOnTheCallerAndAsyncOnesOnAWorker) {
  Dispatcher dispatcher(test_table(), 2);
  const auto here = nlohmann::json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  EXPECT_EQ(invoke_and_wait(dispatcher, "where_sync").value, here);
  EXPECT_NE(invoke_and_wait(dispatcher, "where_async").value, here);
}

TEST(WorkerPool, StopDropsWaitingTasksAndRefusesNewOnes) {
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0;
  std::promise<void> started;
  pool.submit([&] {
    started.set_value();
    released.wait();
    ++ran;
  });
  started.get_future().wait();
  pool.submit([&] { ++ran; });  // waits behind the first task
  std::thread stopper([&] { pool.stop(); });
  // Once the pool refuses work it has dropped the waiting task; only then is the first let go.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !pool.submit([&] { ++ran; }); }));
  release.set_value();
  stopper.join();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
