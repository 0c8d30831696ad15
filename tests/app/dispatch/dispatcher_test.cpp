/*
 * Runs a dispatcher over a small table of stub commands and checks how their results, failures and
 * exceptions come back as replies, which thread a body runs on, and what shutdown does to queued
 * calls. Most tests go through a helper that turns the reply callback into a blocking call. The
 * tests about busy workers share a global gate and an entry counter, which they must renew before
 * they invoke a held command. The last test drives the worker pool directly, without a dispatcher.
 */
#include "app/dispatch/dispatcher.hpp"

#include <atomic>
#include <chrono>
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
CommandResult throws_other(CommandContext&, const nlohmann::json&) {
  throw 42;
}
// Answers a hash of the running thread's id as a JSON number, so a test can compare it with the
// hash of its own thread.
CommandResult thread_id(CommandContext&, const nlohmann::json&) {
  return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

// Holds its worker until the test opens the gate.
std::promise<void> g_dispatch_gate;
std::shared_future<void> g_dispatch_gate_open;
// Atomic because worker threads raise it while the test thread polls it.
std::atomic<int> g_dispatch_held_entered = 0;
// The counter goes up before the wait, so a test that sees it rise knows the body has started and
// now occupies its thread.
CommandResult held_until_gate(CommandContext&, const nlohmann::json&) {
  ++g_dispatch_held_entered;
  g_dispatch_gate_open.wait();
  return "late";
}

// The same thread_id body stands under a sync and an async name, so the kind is the one thing that
// differs between where_sync and where_async.
std::vector<CommandEntry> test_table() {
  return {{"echo_args", CommandKind::sync, &echo_args},   {"no_value", CommandKind::sync, &no_value},
          {"fails", CommandKind::async, &fails},          {"throws", CommandKind::async, &throws},
          {"where_sync", CommandKind::sync, &thread_id},  {"where_async", CommandKind::async, &thread_id},
          {"held", CommandKind::async, &held_until_gate}, {"throws_other", CommandKind::sync, &throws_other}};
}

// The callback captures the local promise by reference, which works because get() keeps this frame
// alive until the reply is set. A command that never replies would block here without end, so this
// helper suits commands that finish by themselves, not "held" with its gate closed.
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
  EXPECT_EQ(reply.value.json(), "2.29.1");
}

TEST(Dispatcher, RepliesAreTheValueTheFailureTextOrNull) {
  const tovik_sf_test::TempDataFolder data;  // the throwing body writes crashes.log
  Dispatcher dispatcher(test_table(), 2);
  EXPECT_EQ(invoke_and_wait(dispatcher, "echo_args", {{"index", 3}}).value.json(),
            (nlohmann::json{{"index", 3}}));
  // Missing arguments count as an empty object.
  EXPECT_EQ(invoke_and_wait(dispatcher, "echo_args").value.json(), nlohmann::json::object());
  EXPECT_TRUE(invoke_and_wait(dispatcher, "no_value").value.json().is_null());

  // A failed command puts its text in the reply's value as a JSON string, and error_text() gives
  // the same text.
  const CommandReply failed = invoke_and_wait(dispatcher, "fails");
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(failed.value.json(), "Invalid session index");
  EXPECT_EQ(failed.error_text(), "Invalid session index");

  const CommandReply thrown = invoke_and_wait(dispatcher, "throws");
  EXPECT_TRUE(thrown.failed);
  EXPECT_EQ(thrown.value.json(), "broken body");

  const CommandReply unknown = invoke_and_wait(dispatcher, "no_such_command");
  EXPECT_TRUE(unknown.failed);
  EXPECT_EQ(unknown.value.json(), "Command no_such_command not found");
}

TEST(Dispatcher, AfterShutdownAsyncCommandsFailAndSyncOnesStillRun) {
  Dispatcher dispatcher(test_table(), 1);
  dispatcher.shutdown();
  // No waiting here: the refusal has to arrive inside invoke() itself, on this thread, or the
  // optional is still empty at the next check.
  std::optional<CommandReply> reply;
  dispatcher.invoke("where_async", {}, [&](CommandReply r) { reply = std::move(r); });
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->failed);
  EXPECT_EQ(reply->value.json(), "The program is shutting down");
  EXPECT_FALSE(invoke_and_wait(dispatcher, "where_sync").failed);
}

TEST(Dispatcher, ACallStillQueuedWhenTheWorkersStopIsAnsweredAsRefused) {
  // A promise gives out its future once and can be set once, so each test that uses the gate needs
  // a new one, with the shared future taken from it before any worker can read it.
  g_dispatch_gate = {};
  g_dispatch_gate_open = g_dispatch_gate.get_future().share();
  g_dispatch_held_entered = 0;
  Dispatcher dispatcher(test_table(), 1, {}, 1);
  std::promise<CommandReply> held_reply;
  dispatcher.invoke("held", {}, [&](CommandReply r) { held_reply.set_value(std::move(r)); });
  // The held body must have started before the second call is made. Otherwise the shutdown could
  // find it still in the queue and refuse it too.
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return g_dispatch_held_entered == 1; }));
  // Queued behind the held call: the stop below takes it off the queue before it starts.
  std::promise<CommandReply> queued_reply;
  dispatcher.invoke("where_async", {}, [&](CommandReply r) { queued_reply.set_value(std::move(r)); });
  // Shutdown gets a thread of its own, so this one stays free to open the gate while the held body
  // is still running.
  std::thread stopper([&] { dispatcher.shutdown(); });
  auto queued = queued_reply.get_future();
  ASSERT_EQ(queued.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the queued call was never answered";
  // Opened only after the queued call was answered, which shows that the refusal did not have to
  // wait for the held body to end.
  g_dispatch_gate.set_value();
  stopper.join();
  const CommandReply refused = queued.get();
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.value.json(), "The program is shutting down");
  EXPECT_EQ(held_reply.get_future().get().value.json(), "late") << "a started call runs to its end";
}

// The body throws an int, which has no what() text, so the reply carries a fixed sentence instead.
TEST(Dispatcher, ASyncBodyThrowingSomethingElseIsStillAnswered) {
  const tovik_sf_test::TempDataFolder data;
  Dispatcher dispatcher(test_table(), 1);
  const CommandReply reply = invoke_and_wait(dispatcher, "throws_other");
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.value.json(), "The command failed unexpectedly");
}

TEST(Dispatcher, SyncCommandsRunOnTheCallerAndAsyncOnesOnAWorker) {
  Dispatcher dispatcher(test_table(), 2);
  const auto here = nlohmann::json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  EXPECT_EQ(invoke_and_wait(dispatcher, "where_sync").value.json(), here);
  EXPECT_NE(invoke_and_wait(dispatcher, "where_async").value.json(), here);
}

TEST(Dispatcher, AShortCallIsAnsweredWhileManyLongOnesAreHeld) {
  g_dispatch_gate = {};
  g_dispatch_gate_open = g_dispatch_gate.get_future().share();
  g_dispatch_held_entered = 0;
  // Sixteen held calls against a worker count of 4: each body that starts blocks its thread, so
  // four fixed threads would all be taken before the short call's turn.
  Dispatcher dispatcher(test_table(), 4);
  std::atomic<int> held_answered = 0;
  for (int i = 0; i < 16; ++i)
    dispatcher.invoke("held", {}, [&](CommandReply) { ++held_answered; });
  std::promise<CommandReply> short_reply;
  dispatcher.invoke("where_async", {}, [&](CommandReply r) { short_reply.set_value(std::move(r)); });
  auto answer = short_reply.get_future();
  // Kept in a variable rather than asserted at once, because a failing ASSERT leaves the test and
  // the gate would stay shut on the held bodies.
  const bool in_time = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  g_dispatch_gate.set_value();  // released only after the short call was answered (or given up)
  ASSERT_TRUE(in_time) << "the short call waited behind the long ones";
  EXPECT_FALSE(answer.get().failed);
  EXPECT_TRUE(tovik_sf_test::wait_for([&] { return held_answered == 16; }));
  EXPECT_EQ(g_dispatch_held_entered.load(), 16);
}

TEST(WorkerPool, StopDropsWaitingTasksAndRefusesNewOnes) {
  WorkerPool pool(1, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0;
  std::promise<void> started;
  pool.submit([&] {
    started.set_value();
    released.wait();
    ++ran;
  });
  // Once this returns, the first task occupies the pool's worker, so the next task has to wait in
  // the queue.
  started.get_future().wait();
  pool.submit([&] { ++ran; });  // waits behind the first task
  std::thread stopper([&] { pool.stop(); });
  // Once the pool refuses work it has dropped the waiting task; only then is the first let go.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return !pool.submit([&] { ++ran; }); }));
  release.set_value();
  stopper.join();
  // Only the first task counts. The waiting one was dropped, and so was any probe the pool still
  // accepted before it stopped.
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
