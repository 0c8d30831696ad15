// Page messages: a shape whose tree would be many times its size is refused before it is built, and
// the reader reads off the caller's thread and answers in the order the messages came.

#include "app/dispatch/page_message.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "app/dispatch/bridge.hpp"
#include "app/dispatch/command_args.hpp"
#include "tests/support/thread_names.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::dispatch {
namespace {

std::string repeated(std::string_view open, std::string_view item, std::string_view close,
                     std::size_t bytes) {
  std::string text(open);
  while (text.size() < bytes) {
    if (text.size() > open.size()) text += ',';
    text += item;
  }
  return text + std::string(close);
}

TEST(PageMessages, ShapesThatWouldTakeManyTimesTheirSizeAreRefused) {
  constexpr std::size_t kSize = 2u << 20;
  const struct {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"one long string, as an exported backup",
       R"({"cmd":"import","args":")" + std::string(kSize, 'a') + "\"}", true},
      {"many numbers", R"({"args":)" + repeated("[", "1", "]", kSize) + "}", true},
      {"settings of many members",
       R"({"args":)" + repeated("{", R"("a_setting_name":true)", "}", kSize) + "}", true},
      {"empty arrays", R"({"args":)" + repeated("[", "[]", "]", kSize) + "}", false},
      {"empty objects", R"({"args":)" + repeated("[", "{}", "]", kSize) + "}", false},
      {"small objects", R"({"args":)" + repeated("[", R"({"a":0})", "]", kSize) + "}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_page_message(c.text);
    EXPECT_EQ(parsed.has_value(), c.read) << (parsed ? "" : parsed.error());
    if (!c.read && !parsed) {
      EXPECT_TRUE(parsed.error().starts_with("Invalid message: ")) << parsed.error();
    }
  }
}

// A record argument that takes each key once refuses a key the page gave twice, with its column's
// words; everywhere else the later value stands, as the settings' readers want.
TEST(PageMessages, AKeyGivenTwiceRefusesOnlyTheArgumentsThatTakeEachKeyOnce) {
  const struct {
    const char* text;
    const char* refusal;  // nothing: the arguments read
  } cases[] = {
      {R"({"cmd":"simulate_win_ratio","args":{"index":0,"iterations":10,)"
       R"("request":{"target":"arena","with_companions":true,"target":"tower"}}})",
       "invalid args `request` for command `simulate_win_ratio`: duplicate field `target`"},
      {R"({"cmd":"simulate_battle","args":{"request":{"with_companions":true,"target":"arena",)"
       R"("with_companions":true},"index":0}})",
       "invalid args `request` for command `simulate_battle`: duplicate field `with_companions`"},
      {R"({"cmd":"simulate_battle","args":{"index":0,"request":{"target":"arena","with_companions":true,)"
       R"("note":1,"note":2}}})",
       "invalid args `request` for command `simulate_battle`: duplicate field `note`"},
      {R"({"cmd":"twitch_embed_sync","args":{"bounds":{"x":1,"y":2,"width":300,"height":200,"x":5}}})",
       "invalid args `bounds` for command `twitch_embed_sync`: duplicate field `x`"},
      {R"({"args":{"slot":1,"channel":"c","bounds":{"x":1,"y":2,"height":200,"width":300,"height":9}},)"
       R"("cmd":"twitch_multi_sync"})",
       "invalid args `bounds` for command `twitch_multi_sync`: duplicate field `height`"},
      // An earlier argument's own error still comes first.
      {R"({"cmd":"simulate_win_ratio","args":{"iterations":10,)"
       R"("request":{"target":"arena","with_companions":true,"target":"tower"}}})",
       "command simulate_win_ratio missing required key index"},
      // The repeated record was itself replaced by a later one without repeats.
      {R"({"cmd":"twitch_embed_sync","args":{"bounds":{"x":1,"x":2},"bounds":[1,2,300,200]}})", nullptr},
      {R"({"cmd":"twitch_embed_sync","args":{"bounds":[{"x":1,"x":2},2,300,200]}})", nullptr},
      {R"({"cmd":"save_app_settings","args":{"settings":{"keep_history":true,"keep_history":false}}})",
       nullptr},
      {R"({"cmd":"update_bot_config","args":{"index":0,"config":{"auto_quest":true,"auto_quest":false}}})",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_page_message(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const auto& name = (*parsed)["cmd"].get_ref<const std::string&>();
    CommandContext call;
    call.command = name;
    const auto read = find_command_row(name)->check(call, (*parsed)["args"]);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(read.has_value()) << read.error().text;
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text, c.refusal);
    }
  }
  const auto settings =
      parse_page_message(R"({"cmd":"save_app_settings","args":{"settings":{"a":1,"a":2}}})");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ((*settings)["args"]["settings"]["a"], 2) << "the later value stands";
}

// The main thread of a test: posted tasks wait until the test runs them.
class HeldPoster final : public Poster {
 public:
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    arrived_.notify_all();
  }
  // Runs the next task once it has been posted.
  void run_next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !tasks_.empty(); });
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> tasks_;
};

TEST(PageMessages, TheReaderAnswersThroughThePosterInTheOrderOfTheMessages) {
  auto poster = std::make_shared<HeldPoster>();
  std::vector<std::string> answered;
  {
    PageMessageReader reader(poster);
    const std::string large = R"({"cmd":"large","args":)" + repeated("[", "1", "]", 4u << 20) + "}";
    reader.read(large, [&](PageMessageReader::Result r) {
      answered.push_back(r ? (*r)["cmd"].get<std::string>() : r.error());
    });
    reader.read(R"({"cmd":"small"})", [&](PageMessageReader::Result r) {
      answered.push_back(r ? (*r)["cmd"].get<std::string>() : r.error());
    });
    reader.read("[1]", [&](PageMessageReader::Result r) { answered.push_back(r ? "object" : r.error()); });
    // Nothing is answered on the caller's thread: every answer waits for the poster.
    EXPECT_TRUE(answered.empty());
    for (int i = 0; i < 3; ++i)
      poster->run_next();
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"large", "small", "Invalid message"}));
}

TEST(PageMessages, TheReaderIsANamedThreadOfItsOwn) {
  auto poster = std::make_shared<HeldPoster>();
  PageMessageReader reader(poster);
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return tovik_sf_test::thread_named("page-messages"); }));
}

}  // namespace
}  // namespace tovik_sf_lib::dispatch
