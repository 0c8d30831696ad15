// Page messages: a shape whose tree would be many times its size is refused before it is built, and
// the reader reads off the caller's thread and answers in the order the messages came.

#include "app/dispatch/page_message.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "app/dispatch/bridge.hpp"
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
