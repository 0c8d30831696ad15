// Remote notices against TLS fakes of Discord, Telegram and ntfy: the waits each refusal asks for,
// what is retried and what is dropped, secrets kept out of the log, and a full queue.

#include "app/notifications/sender.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fakes/chat_services.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/thread_names.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::notifications {
namespace {

using Answer = tovik_sf_fake::FakeChatServices::Answer;
const std::string kWebhook = "https://discord.com/api/webhooks/1/secret-part";
const std::string kDiscordPath = "/api/webhooks/1/secret-part";

class NotificationSenderTest : public ::testing::Test {
 protected:
  NotificationSenderTest() {
    settings_.sleep = [this](std::chrono::milliseconds wait, std::stop_token) {
      std::lock_guard lock(mutex_);
      waits_.push_back(wait);
      return true;
    };
    settings_.adjust_http = [this](tovik_sf_core::http::HttpClientOptions& o) { chat_.adjust(o); };
  }
  std::vector<std::chrono::milliseconds> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  void send_discord() {
    send_remote_notifications("Level Up!", "Anna reached level 12", {kWebhook}, settings_);
  }

  tovik_sf_test::TestCa ca_;
  tovik_sf_fake::FakeChatServices chat_{ca_};
  RemoteSettings settings_;
  std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
  tovik_sf_test::LogCapture log_{{"tovik_sf_lib::notifications"}};
};

TEST_F(NotificationSenderTest, WaitsAsAskedAndRetries) {
  using std::chrono::milliseconds;
  chat_.script(kDiscordPath, {{429, "{}", "5"}, {503, R"({"retry_after":2})"}, {200}});
  send_discord();
  EXPECT_EQ(chat_.tries(kDiscordPath), 3u);
  EXPECT_EQ(waits(), (std::vector<milliseconds>{milliseconds(5000), milliseconds(2000)}));
  EXPECT_EQ(chat_.requests().at(0).body,
            R"({"embeds":[{"color":3381708,"description":"Anna reached level 12","title":"Level Up!"}]})");
}

TEST_F(NotificationSenderTest, TwentySecondsAreWaitedLongerIsDropped) {
  chat_.script(kDiscordPath, {{429, R"({"parameters":{"retry_after":20}})"}, {200}});
  send_discord();
  EXPECT_EQ(chat_.tries(kDiscordPath), 2u);
  chat_.script(kDiscordPath, {{429, R"({"retry_after":20.5})"}});
  send_discord();
  EXPECT_EQ(chat_.tries(kDiscordPath), 3u);
  EXPECT_TRUE(log_.contains("Discord is rate limiting and asked for 20s; the notification was dropped"))
      << "20.5 shown without decimals";
}

TEST_F(NotificationSenderTest, ThreeServerErrorsEndTheTries) {
  chat_.script(kDiscordPath, {{503, ""}});
  send_discord();
  EXPECT_EQ(chat_.tries(kDiscordPath), 3u);
  EXPECT_EQ(waits().size(), 2u) << "1 s each (no Retry-After)";
  EXPECT_TRUE(log_.contains("Discord is rate limiting and asked for 1s; the notification was dropped"));
}

TEST_F(NotificationSenderTest, RefusalsKeepSecretsOutOfTheLog) {
  const std::string token = "123456:ABC-secret";
  const std::string path = "/bot" + token + "/sendMessage";
  chat_.script(path, {{400, R"({"description":"bot 123456 token 123456:ABC-secret is bad"})"}});
  chat_.script("/", {{404, "  "}});
  ChannelTexts texts;
  texts.telegram_token = token;
  texts.telegram_chat = "-100";
  texts.ntfy_server = "ntfy.sh/";
  texts.ntfy_topic = "my-topic";
  send_remote_notifications("Bot Error", "boom", texts, settings_);
  EXPECT_EQ(chat_.tries(path), 1u) << "no retry after a refusal";
  EXPECT_TRUE(log_.contains(
      "Telegram refused the notification (HTTP 400: {\"description\":\"bot <bot> token <token> is bad\"})"));
  EXPECT_TRUE(log_.contains("ntfy refused the notification (HTTP 404)"));
  for (const auto& line : log_.lines())
    EXPECT_EQ(line.find("ABC-secret"), std::string::npos) << line;
  const auto requests = chat_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"chat_id":"-100","text":"Bot Error\nboom"})");
  EXPECT_EQ(requests[1].header("Host"), "ntfy.sh");
  EXPECT_EQ(requests[1].body,
            R"({"message":"boom","priority":4,"tags":["warning"],"title":"Bot Error","topic":"my-topic"})");
}

// A body that breaks off after the head leaves the status standing and reads as an empty body.
TEST_F(NotificationSenderTest, AnAnswerWhoseBodyBreaksOffCountsByItsStatus) {
  struct Case {
    Answer answer;
    std::size_t tries;
    std::string line;  // empty: nothing at warn level
  };
  const std::vector<Case> cases = {
      {{200, R"({"id":)", std::nullopt, true}, 1, ""},
      {{400, R"({"message":"bad)", std::nullopt, true}, 1, "Discord refused the notification (HTTP 400)"},
      {{503, R"({"retry_after":)", "2", true},
       3,
       "Discord is rate limiting and asked for 2s; the notification was dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    log_.clear();
    const auto before = chat_.tries(kDiscordPath);
    chat_.script(kDiscordPath, {c.answer});
    send_discord();
    EXPECT_EQ(chat_.tries(kDiscordPath) - before, c.tries);
    EXPECT_FALSE(log_.contains("could not be reached"));
    if (c.line.empty()) {
      EXPECT_TRUE(log_.lines().empty());
    } else {
      EXPECT_TRUE(log_.contains(c.line));
    }
  }
  // Telegram and ntfy take the same road.
  const std::string path = "/bot1:x/sendMessage";
  chat_.script(path, {{200, "{", std::nullopt, true}});
  chat_.script("/", {{200, "{", std::nullopt, true}});
  ChannelTexts texts;
  texts.telegram_token = "1:x";
  texts.telegram_chat = "-100";
  texts.ntfy_topic = "my-topic";
  log_.clear();
  send_remote_notifications("Level Up!", "Anna", texts, settings_);
  EXPECT_EQ(chat_.tries(path), 1u);
  EXPECT_EQ(chat_.tries("/"), 1u);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(NotificationSenderTest, OneSenderTakesAHundredNoticesWithoutMakingCallersWait) {
  chat_.script(kDiscordPath, {{200}});
  RemoteSender sender(settings_);
  for (int i = 0; i < 100; ++i)
    EXPECT_TRUE(sender.post("Level Up!", "n" + std::to_string(i), {kWebhook}));
  sender.drain();
  EXPECT_EQ(chat_.tries(kDiscordPath), 100u);
}

TEST_F(NotificationSenderTest, TheQueueIsSentFromANamedThreadOfItsOwn) {
  RemoteSender sender(settings_);
  EXPECT_TRUE(tovik_sf_test::wait_for([] { return tovik_sf_test::thread_named("notify-sender"); }));
}

}  // namespace
}  // namespace tovik_sf_lib::notifications
