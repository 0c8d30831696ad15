// The window's trip to the tray and back, over a fake shell: minimising hides only with the
// setting on and a tray to come back from, a fresh restore is not undone, and the menu works.

#include "app/tray.hpp"

#include <gtest/gtest.h>

#include "app/state.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::tray {
namespace {

using namespace std::chrono_literals;

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_flags(); }
  void TearDown() override {
    // Let a pending restore guard end before the flags are reset for the next test.
    tovik_sf_test::wait_for([] { return !restoring.load(); }, 5s);
    reset_flags();
  }

  void minimise() {
    shell_.window.minimized = true;
    hide_to_tray(shell_, WindowEvent::resized, [this] {
      app_settings::AppSettings s;
      s.minimize_to_tray = minimize_to_tray_;
      return s;
    });
  }

  tovik_sf_test::FakeShell shell_;
  bool minimize_to_tray_ = true;
};

TEST_F(TrayTest, MinimisingGoesToTheTrayOnlyWithTheSettingAndATray) {
  struct Case {
    bool setting, tray, hidden;
  };
  for (const auto& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    reset_flags();
    shell_.window = {};
    shell_.tray_available = c.tray;
    ASSERT_TRUE(build_tray(shell_).has_value());
    minimize_to_tray_ = c.setting;
    minimise();
    EXPECT_EQ(!shell_.window.visible, c.hidden) << c.setting << c.tray;
    EXPECT_EQ(put_away.load(), c.hidden);
  }
  // Back from the tray: shown, unminimised and focused, the marks cleared.
  restore_main_window(shell_, 100ms);
  EXPECT_TRUE(shell_.window.visible);
  EXPECT_FALSE(shell_.window.minimized);
  EXPECT_TRUE(shell_.window.focused);
  EXPECT_FALSE(hidden_by_program.load());
}

TEST_F(TrayTest, AFreshRestoreIsNotUndoneUntilTheGuardEnds) {
  shell_.tray_available = true;
  ASSERT_TRUE(build_tray(shell_).has_value());
  minimise();
  ASSERT_FALSE(shell_.window.visible);
  restore_main_window(shell_, 300ms);
  minimise();  // the restored window still says it is minimised
  EXPECT_TRUE(shell_.window.visible);
  // A second restore moves the guard's end.
  restore_main_window(shell_, 300ms);
  EXPECT_TRUE(restoring.load());
  ASSERT_TRUE(tovik_sf_test::wait_for([] { return !restoring.load(); }, 5s));
  minimise();
  EXPECT_FALSE(shell_.window.visible);
}

TEST_F(TrayTest, QuickPathMenuAndClicks) {
  shell_.tray_available = true;
  ASSERT_TRUE(build_tray(shell_).has_value());
  // Visible and not minimised: only the focus.
  tray_menu_event(shell_, "show");
  EXPECT_EQ(shell_.window.calls, (std::vector<std::string>{"focus"}));
  EXPECT_FALSE(restoring.load());

  shell_.window.visible = false;
  shell_.window.calls.clear();
  shell_.tray_handlers.on_click(
      {.button = TrayEvent::Button::right, .released = true, .double_click = false});
  shell_.tray_handlers.on_click(
      {.button = TrayEvent::Button::left, .released = false, .double_click = false});
  EXPECT_TRUE(shell_.window.calls.empty());
  shell_.tray_handlers.on_click({.button = TrayEvent::Button::left, .released = true, .double_click = false});
  EXPECT_EQ(shell_.window.calls, (std::vector<std::string>{"show", "unminimize", "focus"}));

  shell_.tray_handlers.on_menu("other");
  EXPECT_FALSE(shell_.quit_code.has_value());
  shell_.tray_handlers.on_menu("quit");
  EXPECT_EQ(shell_.quit_code, 0);

  const auto config = tray_config();
  ASSERT_EQ(config.entries.size(), 2u);
  EXPECT_EQ(config.entries[0].id, "show");
  EXPECT_EQ(config.entries[0].text, "Tovik SF öffnen");
  EXPECT_EQ(config.entries[1].text, "Beenden");
}

TEST_F(TrayTest, StartMinimisedHidesOnlyWhenATrayCanBringItBack) {
  hide_at_start(shell_);
  EXPECT_TRUE(shell_.window.visible);
  shell_.tray_available = true;
  ASSERT_TRUE(build_tray(shell_).has_value());
  hide_at_start(shell_);
  EXPECT_FALSE(shell_.window.visible);
  EXPECT_FALSE(put_away.load());  // hidden without the program's marks
  on_second_instance(shell_);
  EXPECT_TRUE(shell_.window.visible);
}

TEST_F(TrayTest, ClosingMarksTheWindowAndAMissingWindowIsOnlyLogged) {
  hide_to_tray(shell_, WindowEvent::close_requested);
  EXPECT_TRUE(main_window_closing.load());
  shell_.window_exists = false;
  restore_main_window(shell_, 50ms);
  EXPECT_TRUE(restoring.load());
}

TEST(AppState, StartsEmptyAndAddressesSlotsByIndex) {
  AppState state;
  EXPECT_TRUE(state.sessions->list.slots.empty());
  EXPECT_TRUE(state.bots->bots.empty());
  EXPECT_TRUE(state.queue->commands.empty());
  EXPECT_EQ(state.queue_next_id->fetch_add(1), 0u);
  // Two sessions, the first logged out: its index stays empty and is not reused.
  for (int k = 0; k < 2; ++k) {
    state.sessions->list.slots.push_back(std::make_shared<SessionSlot>());
    state.sessions->list.infos.push_back(SessionInfo{"s1.example", "name", "user"});
  }
  state.sessions->list.slots[0] = nullptr;
  state.sessions->list.infos[0] = std::nullopt;
  EXPECT_EQ(session_at(*state.sessions, 0), nullptr);
  EXPECT_NE(session_at(*state.sessions, 1), nullptr);
  EXPECT_EQ(session_at(*state.sessions, 2), nullptr);

  // The app handle cell is filled once.
  tovik_sf_test::FakeShell a, b;
  EXPECT_TRUE(state.app->set(&a));
  EXPECT_FALSE(state.app->set(&b));
  EXPECT_EQ(*state.app->get(), &a);
  EXPECT_EQ(state.notifier().app, state.app);

  // A wake-up given before the wait is not lost; a stop ends the wait.
  state.queue_wake->notify();
  std::stop_source stop;
  EXPECT_TRUE(state.queue_wake->wait(stop.get_token()));
  stop.request_stop();
  EXPECT_FALSE(state.queue_wake->wait(stop.get_token()));
}

}  // namespace
}  // namespace tovik_sf_lib::tray
