// The login commands, the auto-login and its retry, the character lists and logout, against the
// fake game server and sign-on service.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/accounts/app_settings.hpp"
#include "app/accounts/credentials.hpp"
#include "app/accounts/login/auto_login.hpp"
#include "app/accounts/login/host_check.hpp"
#include "app/accounts/login/sessions.hpp"
#include "app/commands/auth.hpp"
#include "app/state.hpp"
#include "core/random.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_for.hpp"

namespace tovik_sf_lib::commands {
namespace {

using tovik_sf_fake::FakeWorld;

// The trailing slash matters: replies are compared as whole text against this string, and the
// settings keys are built from it as "server|character".
const std::string kOfficial = fmt::format("https://{}/", FakeWorld::kOfficialHost);
// Nothing listens on port 1: every attempt there is a connection error.
const std::string kUnreachable = "https://127.0.0.1:1/";

// Each test gets its own data folder, fake servers, clock and app state. The command bodies are
// called directly as functions, and the tests check the JSON or error they return, then what is
// left in the state, the log and the fakes.
class LoginCommandsIntegration : public ::testing::Test {
 protected:
  // The clock, the password cache and the still-out set are reached through free functions, not
  // through the fixture, so what one test leaves there would be seen by the next. They are set
  // before any command runs.
  void SetUp() override {
    login::testing::set_environment({&clock_, &random_});
    credentials::testing::clear_password_cache();
    login::still_out::matching({});
    // Server number 1 is the fake official host. The sign-on characters below carry the same 1,
    // which is how their server_url comes out as kOfficial.
    world_.sign_on().set_config_json(
        fmt::format(R"({{"servers":[{{"i":1,"d":"{}","c":"de"}}]}})", FakeWorld::kOfficialHost));
  }
  void TearDown() override {
    // Must come first: a login can leave background tasks running, and these may still use the
    // clock, the random source and the fake world, which are destroyed after TearDown.
    login::testing::wait_for_tasks();
    login::still_out::matching({});
    login::testing::set_environment({});
  }

  // Runs a command body on the calling thread. The context is new for each call but points at the
  // shared state_, so sessions carry over from one call to the next within a test. The shell, app
  // context and outbound pointers are null, so only commands that do without them can be called
  // this way.
  CommandResult call(CommandResult (*body)(CommandContext&, const nlohmann::json&), std::string_view name,
                     const nlohmann::json& args = nlohmann::json::object()) {
    CommandContext context{
        .shell = nullptr, .state = &state_, .app_context = nullptr, .outbound = nullptr, .command = name};
    return body(context, args);
  }
  std::string characters() { return call(get_characters, "get_characters")->dump(); }

  // The server is named here, which makes this a login on the game server itself, without the
  // sign-on service.
  nlohmann::json direct() {
    return {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}, {"serverUrl", kOfficial}};
  }

  // Members are destroyed in reverse order: state_ and its sessions go first, while the random
  // source, the clock, the fake servers and the data folder still exist. Keep state_ last.
  tovik_sf_test::TempDataFolder data_;
  FakeWorld world_;
  tovik_sf_test::FakeClock clock_;
  // A fixed seed gives every run the same random sequence.
  tovik_sf_core::random::SeededRandom random_{3};
  AppState state_;
};

TEST_F(LoginCommandsIntegration, DirectLoginTwiceKeepsOneSessionAndTheNewPassword) {
  const auto first = call(login_direct, "login_direct", direct());
  ASSERT_TRUE(first) << first.error();
  // The comparison is on the dumped text, so the order of the keys is checked as well as their
  // values.
  EXPECT_EQ(first->dump(), fmt::format(R"({{"success":true,"error":null,"characters":[{{"username":"{}",)"
                                       R"("server_url":"{}","index":0}}]}})",
                                       FakeWorld::kUser, kOfficial));
  const auto second = call(login_direct, "login_direct", direct());
  ASSERT_TRUE(second) << second.error();
  // A duplicate still counts as success. The caller tells it apart by the error text and the empty
  // character list.
  EXPECT_EQ(second->dump(), R"({"success":true,"error":"Character already logged in","characters":[]})");
  EXPECT_EQ(characters(),
            fmt::format(R"([{{"username":"{}","server_url":"{}","index":0}}])", FakeWorld::kUser, kOfficial));
  // The official servers have no web shop: their passwords are not kept in memory.
  EXPECT_EQ(credentials::password_for("HTTPS://S1.SFGAME.NET", "TOVIK"), std::nullopt);

  // A failed login adds nothing and leaves the cache alone.
  const auto refused = call(login_direct, "login_direct",
                            {{"username", "ann"}, {"password", "pw"}, {"serverUrl", kUnreachable}});
  // The message names the host alone, without scheme or port.
  EXPECT_EQ(refused.error(), "Could not communicate with the server: 127.0.0.1 did not answer");
  EXPECT_EQ(credentials::password_for(kUnreachable, "ann"), std::nullopt);
  // Still the one session from the first login: neither the duplicate nor the refused login took a
  // slot.
  EXPECT_EQ(state_.sessions->list.slots.size(), 1u);
  const auto missing = call(login_direct, "login_direct", {{"username", "a"}, {"password", "b"}});
  EXPECT_EQ(missing.error(), "command login_direct missing required key serverUrl");
}

// A name with no address and a server that stays silent fail differently, and each leaves a line.
TEST_F(LoginCommandsIntegration, FailedDirectLoginsSayWhyAndAreLogged) {
  tovik_sf_test::LogCapture log({"tovik_sf_lib::commands::auth"});
  std::vector<std::string> asked;
  // The hook stands in for the name lookup. Answering true means the name is known, so the failure
  // has to be put down to a server that does not answer.
  login::testing::set_host_check([&](const std::string& host) {
    asked.push_back(host);
    return true;
  });
  const auto silent = call(login_direct, "login_direct",
                           {{"username", "ann"}, {"password", "pw"}, {"serverUrl", kUnreachable}});
  // The same address with the opposite answer: only the hook's reply changes which of the two
  // messages is given.
  login::testing::set_host_check([&](const std::string& host) {
    asked.push_back(host);
    return false;
  });
  // Typed without a scheme, as the side bar's form takes it.
  const auto unknown = call(login_direct, "login_direct",
                            {{"username", "bob"}, {"password", "pw"}, {"serverUrl", " 127.0.0.1:1 "}});
  // The hooks refer to the local list of hosts, so the last one is taken out before the test ends.
  login::testing::set_host_check(nullptr);
  EXPECT_EQ(silent.error(), "Could not communicate with the server: 127.0.0.1 did not answer");
  EXPECT_EQ(unknown.error(),
            "Could not communicate with the server: no server is known under the name 127.0.0.1 (check the "
            "address)");
  // One question per failed login, with the bare host: scheme, port and the blanks around the
  // second address are gone.
  EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
  EXPECT_TRUE(
      log.contains("Login failed for ann on https://127.0.0.1:1/: Could not communicate with the server: "
                   "127.0.0.1 did not answer"));
  // The log shows the address as typed, apart from the blanks: no scheme is added, while the line
  // for ann has the full URL she gave.
  EXPECT_TRUE(
      log.contains("Login failed for bob on 127.0.0.1:1: Could not communicate with the server: no server"));
  EXPECT_TRUE(state_.sessions->list.slots.empty());
}

TEST_F(LoginCommandsIntegration, TwoLoginsOfOneCharacterAtOnceGiveOneSession) {
  // Sized before the threads start and not resized after, so each thread writes to its own element
  // and the references stay valid.
  std::vector<CommandResult> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&] { result = call(login_direct, "login_direct", direct()); });
  // All threads are joined before any result is read.
  for (auto& thread : threads)
    thread.join();
  int added = 0;
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    // The login that wins reports one character and the other three report none, yet all four must
    // succeed: 1 + 0 + 0 + 0 = 1.
    added += static_cast<int>(result->json()["characters"].size());
  }
  EXPECT_EQ(added, 1);
  EXPECT_EQ(state_.sessions->list.slots.size(), 1u);
}

TEST_F(LoginCommandsIntegration, LogoutEmptiesTheSlotAndIndicesStay) {
  // Two sign-on characters take slots 0 and 1, and the direct login below takes slot 2.
  world_.sign_on().set_characters({{"c-1", "Alpha", 1}, {"c-2", "Beta", 1}});
  const auto sso =
      call(login_sso, "login_sso",
           {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}, {"servers", nullptr}});
  ASSERT_TRUE(sso) << sso.error();
  ASSERT_EQ(sso->json()["characters"].size(), 2u);
  ASSERT_TRUE(call(login_direct, "login_direct", direct()));
  login::testing::wait_for_tasks();

  // Logging out a live slot, the same slot once emptied and an index past the end all answer null,
  // so a repeated logout is harmless to the caller.
  EXPECT_EQ(call(logout, "logout", {{"index", 1}})->dump(), "null");
  EXPECT_EQ(call(logout, "logout", {{"index", 1}})->dump(), "null");
  EXPECT_EQ(call(logout, "logout", {{"index", 99}})->dump(), "null");
  const auto live = call(get_characters, "get_characters")->json();
  // The emptied slot is left out of the list, but the characters after it keep their index: 0 and
  // 2, not 0 and 1.
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0]["index"], 0);
  EXPECT_EQ(live[1]["index"], 2);

  // The same account again: its characters are live, nothing is added.
  const auto again =
      call(login_sso, "login_sso", {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->json()["characters"].size(), 1u);  // only Beta, whose slot was emptied
  // Beta does not get its old slot 1 back. It is appended after slots 0 to 2, so an index once
  // handed out is not given to a later session.
  EXPECT_EQ(again->json()["characters"][0]["index"], 3);
}

TEST_F(LoginCommandsIntegration, SignOnChoiceServersAndQuickLogin) {
  world_.sign_on().set_characters({{"c-1", "Zed", 1}, {"c-2", "Alpha", 1}});
  const auto servers =
      call(sso_servers, "sso_servers", {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}});
  ASSERT_TRUE(servers) << servers.error();
  // The names come back sorted, although the sign-on service lists Zed first.
  EXPECT_EQ(servers->dump(),
            fmt::format(R"([{{"server_url":"{}","characters":["Alpha","Zed"]}}])", kOfficial));
  // Asking for the servers opens no session.
  EXPECT_TRUE(state_.sessions->list.slots.empty());

  // A choice is written "server|character". This one differs from the real entry in scheme, letter
  // case and path and still matches, and the reply carries the name as the sign-on service spells
  // it.
  const auto chosen = call(login_sso, "login_sso",
                           {{"username", FakeWorld::kUser},
                            {"password", FakeWorld::kPassword},
                            {"servers", {"http://S1.sfgame.net/some/path|zED"}}});
  ASSERT_TRUE(chosen) << chosen.error();
  ASSERT_EQ(chosen->json()["characters"].size(), 1u);
  EXPECT_EQ(chosen->json()["characters"][0]["username"], "Zed");

  // A saved sign-on login: quick_login opens the rest; with a server it has no saved login.
  ASSERT_TRUE(call(save_credentials, "save_credentials",
                   {{"username", FakeWorld::kUser}, {"password", FakeWorld::kPassword}}));
  const auto with_server =
      call(quick_login, "quick_login", {{"username", FakeWorld::kUser}, {"server", kOfficial}});
  EXPECT_EQ(with_server.error(), "No saved credentials for that account: please log in normally");
  // Unlike the choice above, the saved user name is matched with its exact letter case.
  const auto other_case = call(quick_login, "quick_login", {{"username", "TOVIK"}});
  EXPECT_EQ(other_case.error(), "No saved credentials for that account: please log in normally");
  const auto quick = call(quick_login, "quick_login", {{"username", FakeWorld::kUser}});
  ASSERT_TRUE(quick) << quick.error();
  // Zed is already live from the chosen login, so only Alpha is opened.
  ASSERT_EQ(quick->json()["characters"].size(), 1u);
  EXPECT_EQ(quick->json()["characters"][0]["username"], "Alpha");
}

TEST_F(LoginCommandsIntegration, AutoLoginRetriesTheUnreachableAndLeavesOutSkippedAndLive) {
  tovik_sf_test::LogCapture log({"tovik_sf_lib::app_settings", "tovik_sf_lib::app_settings::commands"});
  // Three saved logins with three outcomes: one that gets in, one whose server cannot be reached,
  // and one without a server, which goes through sign-on.
  ASSERT_TRUE(credentials::store_login(FakeWorld::kUser, FakeWorld::kPassword, std::nullopt, kOfficial));
  ASSERT_TRUE(credentials::store_login("away", "pw", std::nullopt, kUnreachable));
  ASSERT_TRUE(credentials::store_login("sso", FakeWorld::kPassword, std::nullopt, std::nullopt));
  // The sign-on fake knows one user: "sso" is refused, a failure that is not retried.
  const auto slept_before = clock_.total_slept();

  // The pauses between attempts run on the fake clock, so they add to total_slept.
  const auto opened = call(auto_login_all, "auto_login_all");
  ASSERT_TRUE(opened) << opened.error();
  // The command succeeds although two of the three accounts failed; it lists only what it opened.
  EXPECT_EQ(opened->dump(),
            fmt::format(R"([{{"username":"{}","server_url":"{}","index":0}}])", FakeWorld::kUser, kOfficial));
  // Only the unreachable account is kept for later. The refused sign-on login is not in the set.
  EXPECT_EQ(login::still_out::list(), std::vector<std::string>{"away"});
  EXPECT_TRUE(log.contains("Login for away could not reach the server (attempt 1 of 3); trying again"));
  EXPECT_TRUE(log.contains("Login for away could not reach the server (attempt 2 of 3); trying again"));
  // After the third attempt no other follows, so the "trying again" line is replaced by the final
  // failure.
  EXPECT_FALSE(log.contains("(attempt 3 of 3)"));
  EXPECT_TRUE(log.contains("Login failed for away: Could not communicate with the server"));
  EXPECT_TRUE(log.contains("away will be tried again in the background until it is in"));
  EXPECT_TRUE(log.contains("Login failed for sso: "));
  // The waits: 2 s after the first attempt, 4 s after the second (the rest are login pauses).
  EXPECT_GE(clock_.total_slept() - slept_before, std::chrono::seconds(6));

  // A second run: the live character is a duplicate, nothing is opened.
  const auto again = call(auto_login_all, "auto_login_all");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->dump(), "[]");
  EXPECT_TRUE(log.contains(
      fmt::format("Skipping duplicate auto-login session for {} on {}", FakeWorld::kUser, kOfficial)));

  // The retry: still unreachable, so it stays out.
  EXPECT_EQ(call(retry_the_accounts_still_out, "retry_the_accounts_still_out")->dump(),
            R"({"added":[],"still_out":1})");
  // An account no longer saved leaves the set without a try.
  ASSERT_TRUE(credentials::remove_logins("away"));
  // The count drops from 1 to 0 because the saved login is gone, not because the account got in.
  EXPECT_EQ(call(retry_the_accounts_still_out, "retry_the_accounts_still_out")->dump(),
            R"({"added":[],"still_out":0})");
}

// A page loaded again while its auto-login runs offers it again: the second run is refused with a
// sentence, so no saved account logs in twice, and once the first has ended a run is taken again.
TEST_F(LoginCommandsIntegration, AutoLoginRefusesASecondRunWhileOneRuns) {
  ASSERT_TRUE(credentials::store_login(FakeWorld::kUser, FakeWorld::kPassword, std::nullopt, kOfficial));
  // The fake holds back its answer to the login, which keeps the first run under way until it is
  // released.
  world_.official().script("AccountLogin", {.stall = true});
  CommandResult first;
  std::thread running([&] { first = call(auto_login_all, "auto_login_all"); });
  // Waits until the login has reached the server, so the second call is sure to meet a running
  // one. The outcome is only stored here: an assertion that returned before the join would destroy
  // a joinable thread and end the process.
  const bool held = tovik_sf_test::wait_for([&] { return world_.official().http().stalled_count() == 1; },
                                            std::chrono::minutes(2));
  const auto second = call(auto_login_all, "auto_login_all");
  // Copied before the release, so it holds only what was sent while both runs overlapped.
  const auto logins = world_.official().commands();
  // Has to come before the join, since the first run is waiting for this answer.
  world_.official().http().release_stalled();
  running.join();
  ASSERT_TRUE(held);
  ASSERT_FALSE(second) << "a second run was taken while the first ran";
  EXPECT_EQ(second.error(), login::kAutoLoginRunning);
  // The one login is the first run's; the refused run sent none.
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "AccountLogin"), 1);
  EXPECT_TRUE(call(auto_login_all, "auto_login_all")) << "a run after the first has ended is taken";
}

TEST_F(LoginCommandsIntegration, RetryAddsAnAccountThatGetsInAndSkippedCharactersStayOut) {
  tovik_sf_test::LogCapture log({"tovik_sf_lib::app_settings::commands"});
  world_.sign_on().set_characters({{"c-1", "Alpha", 1}, {"c-2", "Beta", 1}});
  ASSERT_TRUE(credentials::store_login(FakeWorld::kUser, FakeWorld::kPassword, std::nullopt, std::nullopt));
  // The key is the server URL, a bar and the character name, the same form that known_characters
  // returns below.
  ASSERT_TRUE(app_settings::update([](app_settings::AppSettings& settings) {
    settings.set_character_skipped(fmt::format("{}|Beta", kOfficial), true);
  }));
  // Puts the account in the still-out set directly, without a failed auto-login before it.
  login::still_out::mark(FakeWorld::kUser, false);
  const auto retried = call(retry_the_accounts_still_out, "retry_the_accounts_still_out");
  // The set counts accounts, not characters: the account is in with Alpha, so still_out is 0
  // although Beta was left out.
  EXPECT_EQ(retried->dump(), fmt::format(R"({{"added":[{{"username":"Alpha","server_url":"{}","index":0}}],)"
                                         R"("still_out":0}})",
                                         kOfficial));
  EXPECT_TRUE(log.contains("Auto-login: left 1 character(s) out, as configured in the character list"));
  EXPECT_TRUE(log.contains("tovik is in — it was tried again after the server came back"));

  // The character list: the live one, and the switched-off one that is not live.
  EXPECT_EQ(call(known_characters, "known_characters")->dump(),
            fmt::format(R"([{{"key":"{0}|Alpha","username":"Alpha","server_url":"{0}","logged_in":true,)"
                        R"("skipped":false}},{{"key":"{0}|Beta","username":"Beta","server_url":"{0}",)"
                        R"("logged_in":false,"skipped":true}}])",
                        kOfficial));
  // Nothing saved at all.
  ASSERT_TRUE(credentials::remove_logins(FakeWorld::kUser));
  // With no saved login at all the command fails, unlike a run that finds everything already live,
  // which returns an empty list.
  EXPECT_EQ(call(auto_login_all, "auto_login_all").error(), "No saved credentials found");
}

TEST_F(LoginCommandsIntegration, ReconnectLogsInAgainOnTheSameIndex) {
  ASSERT_TRUE(call(login_direct, "login_direct", direct()));
  // Lets the login's background work finish first, so its commands are not counted as the
  // reconnect's.
  login::testing::wait_for_tasks();
  // Counts every command the server has received, not logins alone.
  const auto logins_before = world_.official().commands().size();
  const auto reconnected = call(reconnect_character, "reconnect_character", {{"index", 0}});
  ASSERT_TRUE(reconnected) << reconnected.error();
  EXPECT_EQ(reconnected->dump(), "true");
  EXPECT_GT(world_.official().commands().size(), logins_before + 1);  // a login, then the Update
  // Only index 0 exists, so 1 is the first one out of range. Here that is an error, whereas logout
  // accepts it.
  EXPECT_EQ(call(reconnect_character, "reconnect_character", {{"index", 1}}).error(),
            "Invalid session index");
}

}  // namespace
}  // namespace tovik_sf_lib::commands
