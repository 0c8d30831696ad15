// Which notices a bot raises and where they go: mutes, switches and channels, the level and event
// memories every bot shares, the error notice's 30 seconds, and one notice end to end through the
// shell, the notice file and the remote sender.

#include "app/notifications/routing.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/fakes/chat_services.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik_sf_lib::notifications {
namespace {

namespace gs = tovik_sf_core::gamestate;

// A file that cannot be opened reads as empty text, so a test that needs the file to be absent
// must ask the file system.
std::string routing_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Member order matters: the data folder is in place before the state is built, and the state is
// destroyed before the shell whose pointer it holds.
class NotificationRoutingTest : public ::testing::Test {
 protected:
  NotificationRoutingTest() { state_.app->set(&shell_); }

  // Gives a new Notifier on each call. Levels, events and error times are still remembered from
  // one call to the next, because they are held by pointer behind it.
  Notifier hub() const { return state_.notifier(); }
  // Replaces all texts at once under the writer's lock; a field left out of the argument becomes
  // empty, so nothing carries over from an earlier call.
  void set_texts(ChannelTexts texts) {
    std::unique_lock lock(state_.channel_texts->lock);
    state_.channel_texts->texts = std::move(texts);
  }
  static NotifySettings desktop_only() {
    auto settings = NotifySettings::at_start();
    settings.desktop_enabled = true;
    return settings;
  }
  // Returns a copy made under the lock, so callers can look through it without holding the lock.
  std::vector<std::pair<std::string, std::string>> notices() {
    std::lock_guard lock(shell_.notices_lock);
    return shell_.notices;
  }
  std::string notice_file() { return routing_file_text(data_.data_dir() / "notifications.log"); }

  tovik_sf_test::TempDataFolder data_;
  tovik_sf_test::FakeShell shell_;
  AppState state_;
};

TEST(NotificationSettings, MutesAreExactPairsAfterTrimming) {
  struct Case {
    std::vector<std::string> muted;
    std::uint32_t mask;
  };
  // A pair's bit is four times the event's place plus the channel's: error is 2 and telegram 2, so
  // bit 10; scrapbook_target is 3 and ntfy 3, so bit 15. Wrong case, unknown names and a missing
  // channel set no bit, and a repeated pair changes nothing.
  const std::vector<Case> cases = {
      {{"  error/telegram \t"}, 1u << 10},
      {{"Error/telegram"}, 0},
      {{"scrapbook_target/ntfy"}, 1u << 15},
      {{"level_up/desktop", "level_up/desktop", "nothing/here", "level_up/"}, 1u << 0},
      {{"event_start/discord", "error/ntfy"}, (1u << 5) | (1u << 11)},
  };
  for (const auto& c : cases) {
    config::BotConfig config = config::BotConfig::defaults();
    config.notify_muted = c.muted;
    EXPECT_EQ(NotifySettings::from_config(config).muted_mask, c.mask) << c.muted.front();
  }
}

// Works outwards from the stored texts: first which remote channels are complete, then what the
// event's mutes and switch leave of them. Telegram needs token and chat, ntfy only its topic.
TEST_F(NotificationRoutingTest, ChannelsFollowTheTextsSwitchesAndMutes) {
  set_texts({.telegram_token = "1:x", .ntfy_topic = "t"});
  auto remote = configured_channels(hub());
  EXPECT_FALSE(remote.telegram) << "a token without a chat";
  EXPECT_TRUE(remote.ntfy) << "a topic with the public server";
  EXPECT_FALSE(remote.discord);

  set_texts(
      {.discord_webhook = "https://d/x", .telegram_token = "1:x", .telegram_chat = "5", .ntfy_topic = "t"});
  auto settings = desktop_only();
  auto all = route_channels(hub(), NotifyEvent::Error, settings);
  EXPECT_TRUE(all.desktop && all.discord && all.telegram && all.ntfy);
  // Bit 10 is error/telegram, so the same mask leaves telegram open for a level-up.
  settings.muted_mask = 1u << 10;
  EXPECT_FALSE(route_channels(hub(), NotifyEvent::Error, settings).telegram);
  EXPECT_TRUE(route_channels(hub(), NotifyEvent::LevelUp, settings).telegram);
  // Index 2 is the error event, the same place it has in the mute mask. The switch closes the
  // desktop as well as the remote channels, hence any().
  settings.event_enabled[2] = false;
  EXPECT_FALSE(route_channels(hub(), NotifyEvent::Error, settings).any()) << "the event's switch is off";
}

// The levels run 10, 13, 13, 12, 13. The first is only stored, the step to 13 announces +3, the
// repeat and the drop are silent, and the last step counts from 12, so +1.
TEST_F(NotificationRoutingTest, LevelUpsAreCountedFromTheFirstLevelSeen) {
  gs::GameState state;
  state.character.level = 10;
  notify_bot_events(hub(), state, "s1.sfgame.net|Anna", "Anna", desktop_only());
  EXPECT_TRUE(notices().empty()) << "the first call only stores the level";
  state.character.level = 13;
  notify_bot_events(hub(), state, "s1.sfgame.net|Anna", "Anna", desktop_only());
  state.character.level = 13;
  notify_bot_events(hub(), state, "s1.sfgame.net|Anna", "Anna", desktop_only());
  state.character.level = 12;
  notify_bot_events(hub(), state, "s1.sfgame.net|Anna", "Anna", desktop_only());
  state.character.level = 13;
  notify_bot_events(hub(), state, "s1.sfgame.net|Anna", "Anna", desktop_only());
  const auto seen = notices();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("Level Up!"),
                                    std::string("Anna (s1.sfgame.net) reached level 13 (+3 levels)")));
  EXPECT_EQ(seen[1].second, "Anna (s1.sfgame.net) reached level 13 (+1 levels)")
      << "a lower level was stored";
  EXPECT_NE(notice_file().find("  Level Up!  Anna (s1.sfgame.net) reached level 13 (+3 levels)\n"),
            std::string::npos);
  // notice_kinds is read straight from the shell, so the lock is taken here, after the last
  // notices() call, which locks the same mutex.
  std::lock_guard lock(shell_.notices_lock);
  EXPECT_EQ(shell_.notice_kinds, std::vector<NoticeKind>(2, NoticeKind::Info));
}

// A game server's error text with line breaks stays on its notice's line.
TEST_F(NotificationRoutingTest, AServerTextCannotForgeANoticeLine) {
  // The empty channel set shows that notify() writes the file line whether or not a channel is
  // chosen.
  notify(hub(), "Error", "Anna: server said \"no\"\n2025-01-01 00:00:00  Level Up!  forged\r\x1b[2J",
         ChannelSet{});
  // Skips the 19 characters of date and time and the two spaces after them. Line feed, carriage
  // return and escape come out as visible text, while the quotes stay as they are.
  EXPECT_EQ(notice_file().substr(21),
            "Error  Anna: server said \"no\"\\n2025-01-01 00:00:00  Level Up!  forged\\r\\u{1b}[2J\n");
}

// With desktop muted and no remote channel set up, the level-up has nowhere to go, and then even
// the notice file is not created. This is decided before notify(), which would write its line
// without any channel.
TEST_F(NotificationRoutingTest, AMutedOnlyChannelLeavesNoTrace) {
  gs::GameState state;
  state.character.level = 1;
  auto settings = desktop_only();
  settings.muted_mask = 1u << 0;  // level_up/desktop
  notify_bot_events(hub(), state, "s|A", "A", settings);
  state.character.level = 2;
  notify_bot_events(hub(), state, "s|A", "A", settings);
  EXPECT_TRUE(notices().empty());
  EXPECT_FALSE(std::filesystem::exists(data_.data_dir() / "notifications.log"));
}

// What is remembered is the account key together with the event and its end. Of the four desktop
// calls the second repeats the first and is dropped; another account and a changed end each count
// as new.
TEST_F(NotificationRoutingTest, AnEventIsAnnouncedOncePerCharacterAndEnd) {
  gs::GameState state;
  state.event_status.emplace();
  state.event_status->typ.kind = gs::EventKind::Kind::WorldBoss;
  state.event_status->typ.boss = gs::WorldBossKind::Winter;
  auto quiet = NotifySettings::at_start();  // desktop off, no remote channel: nothing is remembered
  // Had this silent call been remembered, the first desktop call below would be taken for a repeat
  // and A would hear nothing.
  notify_bot_events(hub(), state, "s|A", "A", quiet);
  EXPECT_EQ(hub().events_announced->size(), 0u);

  notify_bot_events(hub(), state, "s|A", "A", desktop_only());
  notify_bot_events(hub(), state, "s|A", "A", desktop_only());
  notify_bot_events(hub(), state, "s|B", "B", desktop_only());
  state.event_status->end = tovik_sf_core::LocalTime(std::chrono::seconds(1'800'000'000));
  notify_bot_events(hub(), state, "s|A", "A", desktop_only());
  const auto seen = notices();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("Event Started!"),
                                    std::string("World Boss event is now active for A (s)")));
  EXPECT_EQ(seen[1].second, "World Boss event is now active for B (s)");
  EXPECT_EQ(seen[2].second, "World Boss event is now active for A (s)") << "a new end time is a new event";
}

TEST(NotificationLabels, KeysAndEventNames) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"https://s1.sfgame.net/|Anna", "Anna", "Anna (s1.sfgame.net)"},
      {"http://https://x//|B", "B", "B (https://x)"},
      {"Anna", "Anna", "Anna"},
      {"|Anna", "Anna", "Anna"},
  };
  for (const auto& [key, name, label] : cases)
    EXPECT_EQ(account_label(key, name), label) << key;
  EXPECT_EQ(event_display_name(gs::EventKind::Kind::LegendaryDungeon), "Legendary Dungeon");
  // A kind without a name of its own still gets a readable text, so the notice never has a gap
  // there.
  EXPECT_EQ(event_display_name(gs::EventKind::Kind::Unknown), "Special Event");
}

TEST_F(NotificationRoutingTest, ErrorNoticesWaitThirtySecondsPerName) {
  // The time is passed in, so the test moves it by hand and need not sleep.
  const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  auto settings = NotifySettings::at_start();
  notify_bot_error(hub(), settings, "Anna", "boom", start);
  EXPECT_EQ(hub().errors_sent->size(), 0u) << "no channel: the time is not looked at";
  settings.desktop_enabled = true;
  notify_bot_error(hub(), settings, "Anna", "boom", start);
  // 29 seconds after the first notice is still inside the wait, so this one is dropped; Bert has a
  // wait of his own and is heard at the same moment. At 59 seconds Anna's wait is over.
  notify_bot_error(hub(), settings, "Anna", "boom", start + std::chrono::seconds(29));
  notify_bot_error(hub(), settings, "Bert", "x", start + std::chrono::seconds(29));
  notify_bot_error(hub(), settings, "Anna", "again", start + std::chrono::seconds(59));
  const auto seen = notices();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0],
            std::make_pair(std::string("Bot Error"), std::string("Anna encountered an error: boom")));
  EXPECT_EQ(seen[1].second, "Bert encountered an error: x");
  EXPECT_EQ(seen[2].second, "Anna encountered an error: again") << "the skipped notice kept the older time";
  std::lock_guard lock(shell_.notices_lock);
  EXPECT_EQ(shell_.notice_kinds, std::vector<NoticeKind>(3, NoticeKind::Error)) << "drawn as errors";
}

TEST_F(NotificationRoutingTest, ARemoteNoticeLeavesThroughTheOneSender) {
  tovik_sf_test::TestCa ca;
  tovik_sf_fake::FakeChatServices chat(ca);
  chat.script("/api/webhooks/9/z", {{204}});
  RemoteSettings settings;
  // The sender keeps a function that refers to the local chat object, so it must be configured
  // anew before chat goes out of scope.
  settings.adjust_http = [&chat](tovik_sf_core::http::HttpClientOptions& o) { chat.adjust(o); };
  configure_remote_sender(settings);
  config::BotConfig config = config::BotConfig::defaults();
  // The blanks and the line feed around the address must be trimmed, or the post would not reach
  // the scripted path.
  config.notify_discord_webhook = "  https://discord.com/api/webhooks/9/z \n";
  config.auto_notify = false;
  // Must come before the notice: routing takes the webhook from the stored texts, while the
  // settings passed with it carry only switches and mutes.
  store_channel_texts(hub(), config);
  notify_route(hub(), NotifyEvent::ScrapbookTarget, NotifySettings::from_config(config),
               "Scrapbook target reached", "done");
  // The send is not finished when notify_route returns, so the queue is emptied before the tries
  // are counted.
  remote_sender()->drain();
  // The sender outlives this test; empty settings drop its hold on chat.
  configure_remote_sender({});
  // One try: 204 has no body but counts as delivered, so nothing is sent again.
  EXPECT_EQ(chat.tries("/api/webhooks/9/z"), 1u);
  EXPECT_TRUE(notices().empty()) << "desktop notices are off";
  EXPECT_NE(notice_file().find("  Scrapbook target reached  done\n"), std::string::npos);
}

}  // namespace
}  // namespace tovik_sf_lib::notifications
