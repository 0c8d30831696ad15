// The multi viewers against the fake shell: the slot range, what a sync creates or only re-places,
// the recorded channels, the rows of the state reply, and what the viewers' answers change and log.

#include "app/twitch/twitch_multi.hpp"

#include <gtest/gtest.h>

#include "app/twitch/twitch_page_scripts.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace twitch_multi_test {

namespace multi = tovik_sf_lib::twitch_multi;
using tovik_sf_test::FakeShell;

const tovik_sf_lib::ViewBounds kShown{0, 0, 320, 180};

class TwitchMultiTest : public ::testing::Test {
 protected:
  std::string channel_of(std::uint64_t slot) {
    for (const auto& row : multi::state(shell))
      if (row["slot"] == slot) return row["channel"].get<std::string>();
    return "(no row)";
  }

  tovik_sf_test::TempDataFolder data;
  FakeShell shell;
  tovik_sf_test::LogCapture log{{"tovik_sf_lib::twitch_multi"}};
};

TEST_F(TwitchMultiTest, SyncChecksTheSlotAndOpensWithAProfileAndTheViewerScript) {
  EXPECT_EQ(multi::sync(shell, 8, "chan", kShown).error(), "there are only 8 viewer slots");
  EXPECT_TRUE(shell.calls().empty());

  ASSERT_TRUE(multi::sync(shell, 7, "  chan  ", kShown).has_value());
  const auto view = *shell.view("twitch-multi-7");
  EXPECT_EQ(view.url, "https://www.twitch.tv/chan");
  EXPECT_EQ(*view.spec.profile_dir, data.data_dir() / "webviews" / "twitch-7");
  EXPECT_TRUE(std::filesystem::is_directory(*view.spec.profile_dir));
  EXPECT_EQ(*view.spec.init_script, tovik_sf_lib::twitch_page_scripts::twitch_viewer_script);
  EXPECT_TRUE(view.spec.on_new_window("https://www.twitch.tv/popup"));
  EXPECT_EQ(channel_of(7), "chan");
}

TEST_F(TwitchMultiTest, SmallBoundsOnAClosedSlotCreateAndRecordNothing) {
  EXPECT_TRUE(multi::sync(shell, 0, "chan", {0, 0, 39, 300}).has_value());
  EXPECT_FALSE(shell.has_child_view("twitch-multi-0"));
  EXPECT_TRUE(multi::open_slots().empty());
  ASSERT_TRUE(multi::sync(shell, 0, "chan", {0, 0, 40, 40}).has_value());
  EXPECT_TRUE(shell.has_child_view("twitch-multi-0"));
}

TEST_F(TwitchMultiTest, BlankChannelOpensTheLoginPageAndRecordsEmpty) {
  ASSERT_TRUE(multi::sync(shell, 1, " \t", kShown).has_value());
  EXPECT_EQ(shell.view("twitch-multi-1")->url, "https://www.twitch.tv/login");
  EXPECT_EQ(channel_of(1), "");
}

TEST_F(TwitchMultiTest, AnOpenSlotIsOnlyReplacedAndNavigateKeepsTheChannelForNamedPages) {
  ASSERT_TRUE(multi::sync(shell, 2, "first", kShown).has_value());
  ASSERT_TRUE(multi::sync(shell, 2, "second", {5, 5, 500, 300}).has_value());
  EXPECT_EQ(shell.view("twitch-multi-2")->url, "https://www.twitch.tv/first");
  EXPECT_EQ(shell.view("twitch-multi-2")->bounds.width, 500);
  EXPECT_EQ(channel_of(2), "first");

  ASSERT_TRUE(multi::navigate(shell, 2, "login", "ignored").has_value());
  EXPECT_EQ(shell.view("twitch-multi-2")->url, "https://www.twitch.tv/login");
  EXPECT_EQ(channel_of(2), "first");
  ASSERT_TRUE(multi::navigate(shell, 2, "Anything", "x").has_value());
  EXPECT_EQ(channel_of(2), "first");
  ASSERT_TRUE(multi::navigate(shell, 2, std::nullopt, "  ").has_value());
  EXPECT_EQ(shell.view("twitch-multi-2")->url, "https://www.twitch.tv/");
  EXPECT_EQ(channel_of(2), "");
  EXPECT_EQ(multi::navigate(shell, 3, std::nullopt, "x").error(), "that page is not open");
}

TEST_F(TwitchMultiTest, PlayNeedsAPage) {
  EXPECT_EQ(multi::play(shell, 9).error(), "that viewer is not open");
  ASSERT_TRUE(multi::sync(shell, 0, "chan", kShown).has_value());
  ASSERT_TRUE(multi::play(shell, 0).has_value());
  EXPECT_EQ(shell.view("twitch-multi-0")->scripts.back(), "window.__tovikTwitchStep()");
  shell.failures["eval"] = "gone";
  EXPECT_EQ(multi::play(shell, 0).error(), "could not reach the viewer: gone");
}

TEST_F(TwitchMultiTest, StateRowsComeInSlotOrderAndSkipSlotsWithoutAPage) {
  EXPECT_EQ(multi::state(shell).dump(), "[]");
  for (const std::uint64_t slot : {5, 0, 3})
    ASSERT_TRUE(multi::sync(shell, slot, "c" + std::to_string(slot), kShown).has_value());
  (void)shell.close_child_view("twitch-multi-3");  // recorded without a page
  multi::on_viewer_login(5, R"({"login":"anna"})");
  multi::on_viewer_state(5, R"({"playing":true,"seconds":3,"action":null})");
  EXPECT_EQ(multi::state(shell).dump(), R"([{"slot":0,"channel":"c0","login":null,"playing":false},)"
                                        R"({"slot":5,"channel":"c5","login":"anna","playing":true}])");
  // Each row asked its page for its state and its login.
  EXPECT_EQ(shell.view("twitch-multi-0")->waiting.size(), 2u);
}

TEST_F(TwitchMultiTest, StateAnswersLogOnAChangeOnly) {
  struct Step {
    std::string answer;
    bool logged;
  };
  const Step steps[] = {
      {R"("{}")", true},  // first answer, as a string literal
      {"{}", false},
      {R"({"playing":false,"seconds":99})", false},  // seconds alone
      {R"({"playing":false,"action":"pressed play","seconds":4})", true},
      {R"({"playing":true,"action":"pressed play","seconds":5})", true},
      {"not json", false},
      {R"("not json either")", false},
  };
  std::size_t lines = 0;
  for (const auto& step : steps) {
    multi::on_viewer_state(4, step.answer);
    lines += step.logged ? 1 : 0;
    EXPECT_EQ(log.count("Twitch viewer 4:"), lines) << step.answer;
  }
  EXPECT_TRUE(log.contains("Twitch viewer 4: no action; NOT playing at 0s"));
  EXPECT_TRUE(log.contains("Twitch viewer 4: pressed play; playing at 5s"));
}

TEST_F(TwitchMultiTest, PageTextsAreCappedAndEscaped) {
  const std::string action = "line\nbreak " + std::string(300, 'a');
  multi::on_viewer_state(0, nlohmann::json{{"action", action}}.dump());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  EXPECT_NE(lines[0].find("line\\nbreak"), std::string::npos);
  EXPECT_EQ(lines[0].find(std::string(200, 'a')), std::string::npos);

  ASSERT_TRUE(multi::sync(shell, 0, "c", kShown).has_value());
  multi::on_viewer_login(0, nlohmann::json{{"login", std::string(100, 'z')}}.dump());
  EXPECT_EQ(multi::state(shell)[0]["login"].get<std::string>().size(), multi::kMaxLoginChars);
}

TEST_F(TwitchMultiTest, LoginAnswersThatNameNobodyRemoveTheLogin) {
  ASSERT_TRUE(multi::sync(shell, 0, "c", kShown).has_value());
  for (const char* answer : {R"({"login":""})", R"({"login":null})", "{}", "[]", R"({"login":5})"}) {
    multi::on_viewer_login(0, R"({"login":"anna"})");
    multi::on_viewer_login(0, answer);
    EXPECT_EQ(multi::state(shell)[0]["login"], nullptr) << answer;
  }
  multi::on_viewer_login(0, R"({"login":"anna"})");
  multi::on_viewer_login(0, "garbage");
  EXPECT_EQ(multi::state(shell)[0]["login"], "anna");
}

TEST_F(TwitchMultiTest, ClosingForgetsChannelAndLoginButKeepsTheState) {
  EXPECT_TRUE(multi::close_all(shell).has_value());
  ASSERT_TRUE(multi::sync(shell, 0, "a", kShown).has_value());
  ASSERT_TRUE(multi::sync(shell, 1, "b", kShown).has_value());
  multi::on_viewer_state(1, R"({"playing":true})");
  EXPECT_TRUE(multi::close_one(shell, 6).has_value());  // not open: fine

  shell.failures["close"] = "stuck";
  EXPECT_EQ(multi::close_all(shell).error(), "could not close the embedded page: stuck");
  EXPECT_EQ(multi::open_slots(), (std::vector<std::uint64_t>{0, 1}));
  shell.failures.clear();
  ASSERT_TRUE(multi::close_all(shell).has_value());
  EXPECT_TRUE(multi::open_slots().empty());
  EXPECT_TRUE(std::filesystem::is_directory(data.data_dir() / "webviews" / "twitch-1"));

  ASSERT_TRUE(multi::sync(shell, 1, "b", kShown).has_value());
  EXPECT_EQ(multi::state(shell)[0]["playing"], true);  // the old report until the first answer
}

TEST_F(TwitchMultiTest, HideHidesEveryOpenViewerAndASyncShowsItAgain) {
  ASSERT_TRUE(multi::sync(shell, 0, "a", kShown).has_value());
  multi::hide(shell);
  EXPECT_FALSE(shell.view("twitch-multi-0")->visible);
  ASSERT_TRUE(multi::sync(shell, 0, "a", kShown).has_value());
  EXPECT_TRUE(shell.view("twitch-multi-0")->visible);
}

}  // namespace twitch_multi_test
