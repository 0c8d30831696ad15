/*
 * Drives a Bridge on a real dispatcher and a fake main-thread queue, and checks which answers come
 * back, how often and on which thread. Refused and service calls are answered inside `call`;
 * replies to the program's own commands wait in the fake queue until the test runs it. One gate
 * shared by the tests keeps a command in flight while the bridge is changed or destroyed. The page
 * message tests need none of this and exercise the parser alone.
 */
#include "app/dispatch/bridge.hpp"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

// Stands in for the shell's main-thread queue: the test thread is the main thread and runs
// what was posted when it chooses.
class FakePoster final : public Poster {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void run_all() {
    // The batch is taken out under the lock but run without it, so a task may post again without
    // deadlock. Such a task waits for the next `run_all`.
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(tasks_);
    }
    for (auto& task : batch)
      task();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// An async command that holds its worker until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void release() {
    {
      // Setting the flag under the mutex closes the gap between a worker's check of `open` and its
      // sleep; without it the notification could be missed.
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
} gate;

CommandResult held(CommandContext&, const nlohmann::json& args) {
  std::unique_lock lock(gate.mutex);
  // The predicate covers spurious wake-ups and a gate that was opened before the worker got here.
  gate.cv.wait(lock, [] { return gate.open; });
  // The number comes back as the answer, so a test can tell which of two held calls replied.
  return args.value("n", 0);
}

// A view's text: keys out of byte order and a U+FFFD, which a parse and dump would change.
constexpr std::string_view kBridgePrewritten = "{\"zeta\":1,\"alpha\":\"\xEF\xBF\xBD\",\"n\":1.50}";

CommandResult prewritten(CommandContext&, const nlohmann::json&) {
  return ReplyValue::prewritten(std::string(kBridgePrewritten));
}

class BridgeTest : public ::testing::Test {
 protected:
  // The gate is a global and stays open after a test, so each fixture closes it again.
  BridgeTest() { gate.open = false; }
  // This body runs before the members are destroyed, so a worker still waiting in `held` is let go
  // before `dispatcher_` is torn down, even when an ASSERT ended the test early.
  ~BridgeTest() override { gate.release(); }

  static std::vector<CommandEntry> table() {
    auto t = builtin_commands();
    t.push_back({"held", CommandKind::async, &held});
    t.push_back({"prewritten", CommandKind::async, &prewritten});
    return t;
  }

  // Knows one key. For any other it returns nullopt, which is how `plugin:app|name` ends as not
  // found although the permissions grant it.
  static std::optional<CommandReply> services(std::string_view key, const nlohmann::json&) {
    if (key == "plugin:app|version") return CommandReply::success("2.29.1");
    return std::nullopt;
  }

  // Records every answer and the thread it ran on.
  Bridge::Answer record() {
    // The two vectors have no lock: answers are expected on the test thread, inside `call` or
    // `run_all`. The callback holds `this`, so the fixture must outlive it.
    return [this](const CommandReply& reply) {
      answers_.push_back(reply);
      threads_.push_back(std::this_thread::get_id());
    };
  }

  const context::ResolvedPermissions permissions_ = context::resolve_permissions();
  const context::PageOrigin local_ = context::PageOrigin::local_page();
  const context::CallSite main_{"main", "main", local_};
  std::shared_ptr<FakePoster> poster_ = std::make_shared<FakePoster>();
  Dispatcher dispatcher_{table(), 2};
  std::vector<CommandReply> answers_;
  std::vector<std::thread::id> threads_;
};

TEST(BridgePageMessage, HostileMessagesAreRefusedBeforeAnyRecursiveWalk) {
  // The prefix is 25 characters, so the error's column 152 is the 127th bracket. With the outer
  // object that makes nesting level 128, far before the 70000 brackets are read.
  std::string deep = R"({"cmd":"get_logs","args":)";
  for (int i = 0; i < 70000; ++i)
    deep += "[";
  deep += std::string(70000, ']') + "}";
  // The address alone fills the whole limit, so the text around it pushes the message over.
  const std::string huge =
      R"({"cmd":"server_features","args":{"serverUrl":")" + std::string(kMaxPageMessageBytes, 'a') + "\"}}";
  struct Case {
    std::string text;
    std::string error;
  };
  // `[1]` is valid JSON but not an object, so it gets the bare message. In the last row the first
  // object ends at column 11 and a space follows, which puts the trailing brace at column 13.
  const Case cases[] = {
      {deep, "Invalid message: recursion limit exceeded at line 1 column 152"},
      {huge, fmt::format("Invalid message: larger than {} bytes", kMaxPageMessageBytes)},
      {"[1]", "Invalid message"},
      {"", "Invalid message: EOF while parsing a value at line 1 column 0"},
      {R"({"cmd":"x"} {})", "Invalid message: trailing characters at line 1 column 13"},
  };
  for (const auto& c : cases) {
    const auto read = parse_page_message(c.text);
    ASSERT_FALSE(read) << c.text.substr(0, 40);
    EXPECT_EQ(read.error(), c.error) << c.text.substr(0, 40);
  }
  const auto ok = parse_page_message(R"({"cmd":"get_logs","args":{"a":[[1]]}})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["args"]["a"][0][0], 1);
}

// The page's numbers read as the JSON reader reads them: "-0" is a float, -0.0, not the integer 0,
// wherever it stands; the same characters inside a string or a key stay text.
TEST(BridgePageMessage, NumbersReadAsTheJsonReaderReadsThem) {
  // Includes the largest unsigned and the smallest signed 64-bit integers, where a detour through
  // double would lose digits.
  for (const char* number : {"-0", "0", "-0.0", "-0e0", "0e0", "-1", "1.5", "18446744073709551615",
                             "-9223372036854775808", "1e300"}) {
    SCOPED_TRACE(number);
    const std::string text = fmt::format(R"({{"args":{{"n":{}}}}})", number);
    const auto page = parse_page_message(text);
    ASSERT_TRUE(page) << page.error();
    tovik_sf_core::json::Reader reader(number);
    const auto want = reader.read_number();
    ASSERT_TRUE(want && reader.finish());
    const auto& got = (*page)["args"]["n"];
    ASSERT_EQ(got.is_number_float(), want->cls == tovik_sf_core::json::NumberClass::Float);
    if (got.is_number_float()) {
      EXPECT_EQ(got.get<double>(), want->f);
      // -0.0 == 0.0 holds, so the comparison above cannot tell them apart; the sign bit can.
      EXPECT_EQ(std::signbit(got.get<double>()), std::signbit(want->f));
    } else if (want->cls == tovik_sf_core::json::NumberClass::Unsigned) {
      EXPECT_EQ(got.get<std::uint64_t>(), want->u);
    } else {
      EXPECT_EQ(got.get<std::int64_t>(), want->i);
    }
  }
  // The escaped quotes matter: taking one for the end of the string would expose the inner -0 as a
  // number.
  const auto mixed = parse_page_message(R"({"s":"-0 \"-0\"","-0":[-0,0,{"k":-0},-0.5,[-0]],"t":-0})");
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ((*mixed)["s"], "-0 \"-0\"");
  const auto& list = (*mixed)["-0"];
  for (const auto* zero : {&list[0], &list[2]["k"], &list[4][0], &(*mixed)["t"]}) {
    ASSERT_TRUE(zero->is_number_float()) << zero->dump();
    EXPECT_TRUE(std::signbit(zero->get<double>()));
  }
  EXPECT_TRUE(list[1].is_number_unsigned());
  // Begins with the same two characters as -0 but must keep its fraction.
  EXPECT_EQ(list[3], -0.5);
}

TEST_F(BridgeTest, RefusedAndServiceCallsAreAnsweredAtOnce) {
  Bridge bridge(dispatcher_, permissions_, poster_, &services);
  bridge.call("plugin:window|maximize", {}, main_, record());
  bridge.call("plugin:app|version", {}, main_, record());
  bridge.call("plugin:app|name", {}, main_, record());  // granted, but this shell has no such command
  const context::PageOrigin twitch = context::PageOrigin::remote("https://www.twitch.tv/");
  bridge.call("get_app_version", {}, context::CallSite{"twitch-viewer", "twitch-viewer", twitch}, record());
  ASSERT_EQ(answers_.size(), 4u);
  EXPECT_EQ(answers_[0].value.json(), "Command plugin:window|maximize not allowed by ACL");
  EXPECT_EQ(answers_[1].value.json(), "2.29.1");
  EXPECT_EQ(answers_[2].value.json(), "Command plugin:app|name not found");
  EXPECT_EQ(answers_[3].value.json(), "Command get_app_version not allowed by ACL");
  EXPECT_TRUE(answers_[0].failed && !answers_[1].failed && answers_[2].failed && answers_[3].failed);
  // These four answers ran inside `call`, so nothing was posted.
  EXPECT_EQ(poster_->waiting(), 0u);
}

// A refusal quotes a long name as every error does: its first 64 bytes at most, cut where a
// character starts, and "...".
TEST_F(BridgeTest, RefusalsQuoteALongNameCut) {
  std::string name = "a";
  for (int k = 0; k < 300000; ++k)
    name += "\u00e9";  // two bytes each: byte 64 falls inside one
  std::string cut = "a";
  // One byte plus 31 pairs is 63 bytes; the next character would cover bytes 63 and 64, so it is
  // left out whole.
  for (int k = 0; k < 31; ++k)
    cut += "\u00e9";
  std::string plugin_cut = "plugin:a";
  // Here the prefix is 8 bytes and 28 pairs add 56, so the cut lands exactly on 64.
  for (int k = 0; k < 28; ++k)
    plugin_cut += "\u00e9";
  const context::PageOrigin twitch = context::PageOrigin::remote("https://www.twitch.tv/");
  Bridge bridge(dispatcher_, permissions_, poster_, &services);
  bridge.call("plugin:" + name, {}, main_, record());
  bridge.call(name, {}, context::CallSite{"twitch-viewer", "twitch-viewer", twitch}, record());
  bridge.call(name, {}, main_, record());
  // Just the third call passes the permission check and reaches the dispatcher, so a single reply
  // is queued and the two refusals come first.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return poster_->waiting() == 1; }));
  poster_->run_all();
  ASSERT_EQ(answers_.size(), 3u);
  EXPECT_EQ(answers_[0].value.json(), "Command " + plugin_cut + "... not allowed by ACL");
  EXPECT_EQ(answers_[1].value.json(), "Command " + cut + "... not allowed by ACL");
  EXPECT_EQ(answers_[2].value.json(), "Command " + cut + "... not found");
}

TEST_F(BridgeTest, OwnCommandsAreAnsweredOnceOnTheMainThread) {
  Bridge bridge(dispatcher_, permissions_, poster_, &services);
  bridge.call("clear_logs", {}, main_, record());
  bridge.call("no_such_command", {}, main_, record());
  bridge.call("held", {{"n", 7}}, main_, record());
  EXPECT_TRUE(answers_.empty());  // replies travel through the poster, even sync ones
  // A call counts as pending until its answer has run, not merely until its command finishes.
  EXPECT_EQ(bridge.pending(), 3u);

  gate.release();
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return poster_->waiting() == 3; }));
  poster_->run_all();
  ASSERT_EQ(answers_.size(), 3u);
  EXPECT_TRUE(answers_[0].value.json().is_null() && !answers_[0].failed);
  EXPECT_EQ(answers_[1].value.json(), "Command no_such_command not found");
  EXPECT_EQ(answers_[2].value.json(), 7);
  for (auto id : threads_)
    EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(bridge.pending(), 0u);
}

TEST_F(BridgeTest, AReplyForAPageThatWentAwayIsDropped) {
  Bridge bridge(dispatcher_, permissions_, poster_, &services);
  bridge.call("held", {{"n", 1}}, main_, record());
  bridge.drop_pending();  // the page reloaded
  bridge.call("held", {{"n", 2}}, main_, record());

  gate.release();
  // Dropping a call does not stop its command: both replies are still posted, and the old one is
  // discarded when its task runs.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return poster_->waiting() == 2; }));
  poster_->run_all();
  poster_->run_all();
  ASSERT_EQ(answers_.size(), 1u);  // only the new page's call, once
  EXPECT_EQ(answers_[0].value.json(), 2);
}

TEST_F(BridgeTest, AReplyAfterTheBridgeIsGoneTouchesNothing) {
  auto bridge = std::make_unique<Bridge>(dispatcher_, permissions_, poster_, &services);
  bridge->call("held", {}, main_, record());
  bridge.reset();  // the view closed; its answer was destroyed here, on the main thread

  gate.release();
  // The worker still posts after the bridge is destroyed, so the task has to find that out for
  // itself when it runs.
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return poster_->waiting() == 1; }));
  poster_->run_all();
  EXPECT_TRUE(answers_.empty());
}

TEST_F(BridgeTest, APrewrittenReplyCrossesByteForByte) {
  Bridge bridge(dispatcher_, permissions_, poster_, &services);
  bridge.call("prewritten", {}, main_, record());
  ASSERT_TRUE(tovik_sf_test::wait_for([&] { return poster_->waiting() == 1; }));
  poster_->run_all();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_FALSE(answers_[0].failed);
  ASSERT_TRUE(answers_[0].value.is_text());
  EXPECT_EQ(answers_[0].value.dump(), kBridgePrewritten);
  std::string embedded = "[";
  answers_[0].value.append_to(embedded);
  // An ordinary value is appended as its JSON, `[1]`. The joined string is not meant to be valid
  // JSON; it shows that neither append adds quotes or separators.
  ReplyValue(ReplyJson::array({1})).append_to(embedded);
  EXPECT_EQ(embedded, std::string("[") + std::string(kBridgePrewritten) + "[1]");
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
