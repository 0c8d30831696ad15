// What a notice sends and logs: the exact wire bodies, texts cut whole by Unicode scalar value, the
// ntfy address, the waits a refusing service asks for, secrets out of log texts, the capped file.

#include "app/notifications/delivery.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::notifications {
namespace {

// Whole strings are compared, so key order and escaping count too. ntfy_body is told no event
// kind: priority and tag follow from its texts, 4 and warning for the title ERROR. Telegram's body
// has no title field, so the title becomes the first line of the text.
TEST(NotificationDelivery, ExactBodies) {
  EXPECT_EQ(
      discord_body("Bot Error", "Anna encountered an error: x"),
      R"({"embeds":[{"color":13382451,"description":"Anna encountered an error: x","title":"Bot Error"}]})");
  EXPECT_EQ(
      ntfy_body("topic", "Level Up!", "Anna reached level 12"),
      R"({"message":"Anna reached level 12","priority":3,"tags":["crossed_swords"],"title":"Level Up!",)"
      R"("topic":"topic"})");
  EXPECT_EQ(ntfy_body("t", "ERROR", "b"),
            R"({"message":"b","priority":4,"tags":["warning"],"title":"ERROR","topic":"t"})");
  EXPECT_EQ(telegram_body("-100", "Level Up!", "a \"b\""),
            R"({"chat_id":"-100","text":"Level Up!\na \"b\""})");
}

// The limit counts characters, not bytes: 300 two-byte letters cut to 256 leave 512 bytes, and a
// four-byte face counts as one.
TEST(NotificationDelivery, TitlesAreCutWhole) {
  const std::string ascii(300, 'a');
  std::string umlauts;
  for (int i = 0; i < 300; ++i)
    umlauts += "\xC3\xA4";
  EXPECT_EQ(first_chars(ascii, 256).size(), 256u);
  EXPECT_EQ(first_chars(umlauts, 256).size(), 512u) << "256 characters of two bytes each";
  EXPECT_EQ(first_chars("ab", 256), "ab");
  EXPECT_EQ(first_chars("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
  // discord_body applies the 256 limit to the title itself; callers need not cut it first.
  const auto body = discord_body(umlauts, "b");
  EXPECT_NE(body.find("\"title\":\"" + umlauts.substr(0, 512) + "\""), std::string::npos);
}

TEST(NotificationDelivery, NtfyAddress) {
  const std::string_view origin = "https://ntfy.sh";
  EXPECT_EQ(ntfy_base_address("  ", origin), "https://ntfy.sh");
  EXPECT_EQ(ntfy_base_address(" ntfy.example.org// ", origin), "https://ntfy.example.org");
  EXPECT_EQ(ntfy_base_address("http://10.0.0.2:8080/", origin), "http://10.0.0.2:8080");
  EXPECT_EQ(ntfy_base_address("HTTP://x", origin), "https://HTTP://x");
}

// The trimmed token is replaced whole before the bot number in front of its colon; the other way
// round, 123:ABC would no longer be found. A blank token leaves the text as it is.
TEST(NotificationDelivery, SecretsLeaveLogTexts) {
  EXPECT_EQ(redact_telegram_token("POST https://api.telegram.org/bot123:ABC/sendMessage failed for 123",
                                  " 123:ABC "),
            "POST https://api.telegram.org/bot<token>/sendMessage failed for <bot>");
  EXPECT_EQ(redact_telegram_token("nothing", "  "), "nothing");
  EXPECT_EQ(
      redact_telegram_token("https://discord.com/api/webhooks/1/x", "https://discord.com/api/webhooks/1/x"),
      "<token>");
}

// A numeric header wins, then parameters.retry_after, then the outer retry_after, else 1 second;
// 3600 is the ceiling. A date in the header counts as no number, so the body's 7 is used. An
// unusable inner value ends the search: "x" gives 1, not the 9 beside it.
TEST(NotificationDelivery, RetryWaits) {
  struct Case {
    std::optional<std::string> header;
    std::string body;
    double seconds;
  };
  const Case cases[] = {
      {"5", "", 5},
      {" 2.5\t", "", 2.5},
      {"Wed, 21 Oct 2015 07:28:00 GMT", R"({"retry_after":7})", 7},
      {std::nullopt, R"({"parameters":{"retry_after":2},"retry_after":9})", 2},
      {std::nullopt, R"({"parameters":{"retry_after":"x"},"retry_after":9})", 1},
      {std::nullopt, R"({"retry_after":20.5})", 20.5},
      {std::nullopt, "<html>", 1},
      {"99999", "", 3600},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(retry_wait_seconds(c.header, c.body), c.seconds) << c.body;
}

TEST(NotificationDelivery, TheNoticeFileStaysUnderItsCap) {
  tovik_sf_test::TempDir dir;
  const auto file = dir.path() / "tovik-sf" / "notifications.log";
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    // With its line feed each line is 100 bytes, so the loop writes 2,622 lines or 262,200 bytes;
    // the resize then leaves 45 bytes of the last one.
    const std::string line(99, 'x');
    for (std::size_t written = 0; written < kNoticeFileCap + 1; written += 100)
      out << line << '\n';
  }
  std::filesystem::resize_file(file, kNoticeFileCap + 1);  // 262,145 bytes, not all lines whole
  append_notice_line(file, "2024-01-01 00:00:00  Level Up!  Anna reached level 12");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Going over the cap drops the older part: at most about half the cap stays, plus the new line,
  // for which 200 bytes are allowed.
  EXPECT_LT(text.size(), kNoticeFileCap / 2 + 200);
  EXPECT_TRUE(text.ends_with("Anna reached level 12\n"));
  EXPECT_EQ(text.front(), 'x') << "cut after a line feed";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tovik_sf_lib::notifications
