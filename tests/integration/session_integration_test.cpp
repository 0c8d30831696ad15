/*
 * Plays whole game sessions against fake servers: direct and single sign-on logins, lost sessions,
 * redirects, unasked mushroom charges and shop answers. Each scenario is a plain function that
 * takes a World and is listed in kScenarios; one parameterised test builds a new World per entry
 * and runs it. A typical scenario logs in, scripts the fake's answer to a command, sends that
 * command through the Session, then compares the result, the session's state and the requests the
 * fake saw. A script has to be set before the command it answers. Hold-back records are reached by
 * account name and command, not through the session.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "core/base64.hpp"
#include "core/password.hpp"
#include "core/session.hpp"
#include "core/sso.hpp"
#include "core/wire/command_keys.hpp"
#include "tests/fakes/game_server.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tovik_sf_core;
using session::Session;
using tovik_sf_fake::FakeGameServer;
using tovik_sf_fake::FakeSignOn;
using tovik_sf_fake::FakeWorld;
using tovik_sf_fake::GameRequest;
using tovik_sf_fake::Scripted;

// This command travels as "Poll", so a script set for "Poll" is what answers it.
const command::Command kUpdate = command::cmd::Update{};

// The fixture of every scenario: the fakes, a fake clock (the pause after a login passes at once)
// and a seeded random source.
struct World {
  // The timeout is handed to the fakes; a scenario whose answer stalls passes a short one so that
  // it does not wait the full 30 seconds.
  explicit World(std::chrono::milliseconds request_timeout = 30s) : fakes(request_timeout) {}

  // Hands out pointers to this World's own members, so a session that uses them must not outlive
  // the World.
  session::Environment env() { return {&clock, &random}; }

  // Logs in with the fakes' user and password. It throws instead of using ASSERT_, which works
  // only in functions returning void; GoogleTest reports the exception as a failure of the running
  // test.
  Session direct(std::string_view host) {
    auto opened = session::open_direct_session({}, FakeWorld::kUser, FakeWorld::kPassword, host, env());
    // A failed login ends the scenario here: its result holds no session to go on with.
    if (!opened) throw std::runtime_error("login failed: " + opened.error().to_string());
    return std::move(*opened);
  }

  // Signs in and returns one session per character that was accepted. The characters and the
  // server table are set first because the sign-in reads both. On failure it records the error and
  // returns an empty list, so callers check the size before they index into it.
  std::vector<Session> sign_on(const std::vector<FakeSignOn::Character>& characters, std::string config) {
    fakes.sign_on().set_characters(characters);
    fakes.sign_on().set_config_json(std::move(config));
    auto sessions = sso::login_sso_account(FakeWorld::kUser, FakeWorld::kPassword, {}, clock);
    EXPECT_TRUE(sessions) << (sessions ? "" : sessions.error().to_string());
    if (!sessions) return {};
    // Each session gets this World's clock and random source before a scenario sends anything with
    // it.
    for (auto& made : *sessions)
      made.env = env();
    return std::move(*sessions);
  }

  FakeWorld fakes;
  tovik_sf_test::FakeClock clock;
  random::SeededRandom random{7};
};

// Turns requests into lines such as "cmd.php Poll". Comparing the whole list checks the order as
// well, and that nothing further was sent.
std::vector<std::string> names_of(const std::vector<GameRequest>& requests) {
  std::vector<std::string> names;
  for (const auto& seen : requests)
    names.push_back(seen.endpoint + " " + seen.command);
  return names;
}

using Names = std::vector<std::string>;

// A modern host needs one login request. The login goes out with the default ids, and the command
// after it must carry the ids the server gave in its answer.
void direct_login_on_modern(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  const auto& server = world.fakes.official();
  ASSERT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin"}));
  const auto login = server.requests()[0];
  // The "1" added to the password hash before the second hashing is also the argument that follows
  // it, so the two belong together.
  EXPECT_TRUE(
      login.arguments.starts_with("tovik/" + sha1_hex(hash_password(FakeWorld::kPassword) + "1") + "/1/"));
  EXPECT_EQ(login.pg_session, "");  // all "0": no header
  EXPECT_EQ(login.pg_player, "0");
  EXPECT_EQ(login.crypto_id, session::kDefaultCryptoId);
  EXPECT_EQ(login.referer, "https://s1.sfgame.net/");
  EXPECT_EQ(login.authorization, "");
  ASSERT_TRUE(opened.game_state);
  EXPECT_EQ(opened.game_state->character.name, "tovik");
  EXPECT_EQ(opened.login_count, 3u);
  EXPECT_EQ(opened.player_id, 4711u);
  // One pause of at least one and less than two seconds follows the login. It passes on the fake
  // clock, so the bounds hold however slow the machine is.
  EXPECT_EQ(world.clock.sleep_count(), 1);
  EXPECT_GE(world.clock.total_slept(), 1s);
  EXPECT_LT(world.clock.total_slept(), 2s);

  ASSERT_TRUE(opened.send_command(kUpdate));
  // Index 0 is the login, so the first command after it is at index 1.
  const auto poll = server.requests().at(1);
  EXPECT_EQ(poll.command, "Poll");
  EXPECT_EQ(poll.pg_session, FakeGameServer::kSessionId);
  EXPECT_EQ(poll.crypto_id, FakeGameServer::kCryptoId);
  EXPECT_EQ(poll.pg_player, "4711");
  EXPECT_EQ(server.requests().size(), 2u);
}

// The login is tried at cmd.php, then repeated at req.php, which this host does answer. That login
// is still encrypted with the default key, and its answer replaces key, crypto id and session id
// for what follows.
void legacy_after_the_not_found_and_the_key_switch(World& world) {
  const auto host = FakeWorld::kPrivateHosts[1];
  Session opened = world.direct(host);
  const auto& server = world.fakes.legacy();
  ASSERT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin", "req.php AccountLogin"}));
  const auto login = server.requests()[1];
  EXPECT_EQ(login.crypto_id, session::kDefaultCryptoId);  // decrypted with the default key
  EXPECT_EQ(login.session_id, session::kDefaultSessionId);
  // The counter runs on through the key switch: 2 for this login, 3 for the poll after it. It does
  // not start over with the new session id.
  EXPECT_EQ(login.counter, "2");
  EXPECT_EQ(opened.crypto_key, FakeGameServer::kCryptoKey);

  ASSERT_TRUE(opened.send_command(kUpdate));
  ASSERT_EQ(names_of(server.requests()),
            (Names{"cmd.php AccountLogin", "req.php AccountLogin", "req.php Poll"}));
  const auto poll = server.requests()[2];
  EXPECT_EQ(poll.crypto_id, FakeGameServer::kCryptoId);  // decrypted with the server's own key
  EXPECT_EQ(poll.session_id, FakeGameServer::kSessionId);
  EXPECT_EQ(poll.counter, "3");
}

// Builds the server table with id 1 for the official host and id 2 for a private one. Doubled
// braces are fmt's way to write a literal brace. The extra text lands right after the second
// entry, so it must start with a comma; being an argument, it keeps its own braces single.
std::string server_list(std::string_view extra = "") {
  return fmt::format(R"({{"servers":[{{"i":1,"d":"{}","c":"de"}},{{"i":2,"d":"{}","c":"en"}}{}]}})",
                     FakeWorld::kOfficialHost, FakeWorld::kPrivateHosts[2], extra);
}

void single_sign_on_end_to_end(World& world) {
  // Hosts that could carry the bearer token elsewhere are left out of the table.
  const std::string bad =
      R"(,{"i":3,"d":"evil.example:8443","c":"x"},{"i":4,"d":"user@evil.example","c":"x"},)"
      R"({"i":5,"d":"evil.example/path","c":"x"})";
  // The number in each entry is a server id. Ids 3 to 5 are the hosts left out and 99 is not in
  // the table, so of seven characters Alpha, Beta and Gamma remain, in the order given.
  auto sessions = world.sign_on({{"c-1", "Alpha", 2},
                                 {"c-2", "Bad1", 3},
                                 {"c-3", "Beta", 1},
                                 {"c-4", "Bad2", 4},
                                 {"c-5", "Bad3", 5},
                                 {"c-6", "Nowhere", 99},
                                 {"c-7", "Gamma", 1}},
                                server_list(bad));
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].label(), "Alpha");
  EXPECT_EQ(sessions[1].label(), "Beta");
  EXPECT_EQ(sessions[2].label(), "Gamma");
  EXPECT_EQ(sessions[0].server_url.text, fmt::format("https://{}/", FakeWorld::kPrivateHosts[2]));
  // Sessions of one sign-in share a single HTTP client; this compares the handles, not their
  // settings.
  EXPECT_EQ(sessions[1].http_client, sessions[0].http_client);
  // Signing in does not enter a game world yet. The state is filled by the first command, which
  // logs the character in before it is sent.
  EXPECT_FALSE(sessions[0].game_state);

  const auto sign_on_seen = world.fakes.sign_on().http().requests();
  // The sign-in takes three requests: login, server table, characters. The token comes from the
  // first answer and goes out with the third request, but not with the one for the server table.
  ASSERT_EQ(sign_on_seen.size(), 3u);
  EXPECT_EQ(sign_on_seen[0].path, "/json/login");
  EXPECT_EQ(sign_on_seen[0].query, "client_id=i43nwwnmfc5tced4jtuk4auuygqghud2yopx&auth_type=access_token");
  EXPECT_EQ(sign_on_seen[0].header("Authorization"), "");
  EXPECT_EQ(sign_on_seen[1].path, "/config.json");
  EXPECT_EQ(sign_on_seen[1].header("Authorization"), "");
  EXPECT_EQ(sign_on_seen[2].path, "/json/client/characters");
  EXPECT_EQ(sign_on_seen[2].header("Authorization"), "Bearer token-1");

  // Session 1 is Beta, whose server id 1 is the official host, so the requests are looked up
  // there. The login names the character by its id c-3, not by its label.
  ASSERT_TRUE(sessions[1].send_command(kUpdate));
  const auto seen = world.fakes.official().requests();
  ASSERT_EQ(names_of(seen), (Names{"cmd.php SFAccountCharLogin", "cmd.php Poll"}));
  EXPECT_TRUE(seen[0].arguments.starts_with("acc-uuid-1/c-3/"));
  EXPECT_EQ(seen[0].authorization, "Bearer token-1");
  EXPECT_EQ(seen[1].authorization, "Bearer token-1");
  ASSERT_TRUE(sessions[1].game_state);
  EXPECT_EQ(sessions[1].game_state->character.name, "c-3");
}

void single_sign_on_wrong_password(World& world) {
  world.fakes.sign_on().set_config_json(server_list());
  const auto refused = sso::login_sso_account(FakeWorld::kUser, "wrong password", {}, world.clock);
  ASSERT_FALSE(refused);
  // A refusal, not a connection failure that an automatic login would retry for ever.
  EXPECT_EQ(refused.error().kind(), GameError::Kind::ServerError);
  EXPECT_EQ(refused.error().text(), "Wrong username or password");
  // A single request means the sign-in stopped at the refusal and asked for neither the server
  // table nor the characters.
  EXPECT_EQ(world.fakes.sign_on().http().request_count(), 1u);
}

// A lost session costs the command that met it: the caller gets the error and the state is
// dropped, with no login or repeat in the same call. The next command then logs in first, which
// makes four requests in all.
void nothing_sent_again_after_a_loss(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  server.script("Poll", {"Error:sessionid invalid"});
  const auto lost = opened.send_command(kUpdate);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().text(), "sessionid invalid");
  EXPECT_FALSE(opened.game_state);
  EXPECT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin", "cmd.php Poll"}));

  ASSERT_TRUE(opened.send_command(kUpdate));
  EXPECT_EQ(names_of(server.requests()),
            (Names{"cmd.php AccountLogin", "cmd.php Poll", "cmd.php AccountLogin", "cmd.php Poll"}));
  const auto relogin = server.requests()[2];
  EXPECT_EQ(relogin.pg_session, "");  // the old session id is never sent again
  EXPECT_TRUE(relogin.arguments.find("/1/unity3d_webglplayer") != std::string::npos);
  // Counts the first login and the one after the loss.
  EXPECT_EQ(opened.logins, 2u);
}

// Tells a lost session from a command the server keeps refusing with the same words. The first
// failure drops the state; a failure right after the new login keeps it, and so do those that
// follow, until the 60th in a row drops it again.
void repeat_after_a_relogin_is_a_refusal(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  // One script per failing poll: 60 make up the streak, and the 61st meets the first poll after
  // the third login. The poll after that gets the fake's normal answer.
  for (int k = 0; k < 61; ++k)
    server.script("Poll", {"Error:session invalid"});
  // The names are stored in a variable first, so that begin and end belong to the same container.
  const auto logins = [&] {
    const auto names = server.commands();
    return std::count(names.begin(), names.end(), "AccountLogin");
  };
  ASSERT_FALSE(opened.send_command(kUpdate));  // the loss: dropped
  EXPECT_FALSE(opened.game_state);
  ASSERT_FALSE(opened.send_command(kUpdate));  // logs in, the same command fails: a refusal
  EXPECT_TRUE(opened.game_state);
  EXPECT_EQ(logins(), 2);
  // Starts at 3 because two polls have failed already. The 57 passes up to 59 bring the streak to
  // 59, one short of the limit.
  for (int k = 3; k < 60; ++k) {
    ASSERT_FALSE(opened.send_command(kUpdate));
    EXPECT_TRUE(opened.game_state) << k;
  }
  EXPECT_EQ(logins(), 2);
  EXPECT_EQ(opened.loss_streak, 59u);
  ASSERT_FALSE(opened.send_command(kUpdate));  // the 60th in a row: gone after all
  EXPECT_FALSE(opened.game_state);
  // The streak starts again at 0 once the state is dropped, so the next command logs in as after a
  // first loss.
  EXPECT_EQ(opened.loss_streak, 0u);
  ASSERT_FALSE(opened.send_command(kUpdate));
  EXPECT_EQ(logins(), 3);
  ASSERT_TRUE(opened.send_command(kUpdate));
  // In order: login, lost poll, second login, polls 2 to 59 (58 of them), the 60th, the third
  // login with its failing poll, and the poll that works, 65 in all.
  EXPECT_EQ(server.requests().size(), 1u + 1u + 1u + 58u + 1u + 2u + 1u);
}

// Two sessions from one sign-in find their shared token refused at about the same time. One
// renewal has to serve both: whichever comes second must take over the new token rather than sign
// in again.
void two_sign_on_sessions_renew_once(World& world) {
  auto sessions = world.sign_on({{"c-1", "Alpha", 1}, {"c-2", "Beta", 1}}, server_list());
  ASSERT_EQ(sessions.size(), 2u);
  auto& server = world.fakes.official();
  // The first token no longer logs in: each session renews its credentials and logs in once more.
  server.refuse_bearer("token-1");
  std::vector<std::jthread> threads;
  // An array of bool gives each thread an object of its own to write. A vector<bool> packs its
  // values into shared storage, where these writes would be a data race.
  std::array<bool, 2> worked{};
  for (std::size_t k = 0; k < 2; ++k) {
    // k is captured by value since the loop changes it while the threads run. Each thread uses its
    // own session.
    threads.emplace_back([&, k] { worked[k] = sessions[k].send_command(kUpdate).has_value(); });
  }
  // Destroying a jthread joins it, so both commands have ended before their results and the
  // sessions are read.
  threads.clear();
  EXPECT_TRUE(worked[0]);
  EXPECT_TRUE(worked[1]);
  EXPECT_EQ(world.fakes.sign_on().logins(), 2);  // the first sign-in and one renewal
  int logins_with_new_token = 0;
  for (const auto& seen : server.requests()) {
    if (seen.command == "SFAccountCharLogin" && seen.authorization == "Bearer token-2")
      ++logins_with_new_token;
  }
  // Both sessions log in again with the new token, although it was fetched once.
  EXPECT_EQ(logins_with_new_token, 2);
  for (const auto& made : sessions)
    EXPECT_EQ(std::get<session::SSOLogin>(made.login_data).bearer_token, "token-2");
}

// A command recorded as an unasked charge is refused for ten minutes without a request. The record
// is made by hand here, so the waiting time can be checked apart from the charging.
void held_back_command_waits(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  const command::Command beer = command::cmd::BuyBeer{};
  const command::Command quest = command::cmd::StartQuest{0, false};
  // As the send operation records a command that took mushrooms unasked.
  wire::record_command_send_at("tovik", quest, world.clock.steady_now());
  tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});
  // Leaves 30 seconds of the ten minutes, which the log message rounds down to 0.
  world.clock.advance(9min + 30s);
  const auto held = opened.send_command(quest);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().text(), "held back: this command charged mushrooms without being asked");
  EXPECT_TRUE(capture.contains("leaving it alone for another 0 minutes"));
  // The login is still the only request: the refusal came from the session, not from the server.
  EXPECT_EQ(server.requests().size(), 1u);
  // Expected charges and read-only commands are never held back.
  wire::record_command_send_at("tovik", kUpdate, world.clock.steady_now());
  ASSERT_TRUE(opened.send_command(kUpdate));
  ASSERT_TRUE(opened.send_command(beer));
  // Together with the 9 min 30 s above this makes 10 min 1 s, just past the end of the wait.
  world.clock.advance(31s);
  ASSERT_TRUE(opened.send_command(quest));  // ran without a charge: its entry is gone
  EXPECT_FALSE(wire::hold_back_entry("tovik", quest));
  EXPECT_EQ(names_of(server.requests()), (Names{"cmd.php AccountLogin", "cmd.php Poll",
                                                "cmd.php PlayerBeerBuy", "cmd.php PlayerAdventureStart"}));
}

// The fake takes the request but does not answer, so the request timeout has to end it. The "2 s"
// in the expected message is the timeout given in this scenario's kScenarios entry; the two must
// be changed together.
void stalled_answer_is_a_connection_error(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  world.fakes.official().script("Poll", {"", 200, true});
  const auto stalled = opened.send_command(kUpdate);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind(), GameError::Kind::ConnectionError);
  // It says which failure it was, with the time the user can compare.
  EXPECT_EQ(stalled.error().to_string(), "Could not communicate with the server: no answer within 2 s");
  EXPECT_FALSE(opened.game_state);  // no answer looks like a lost session
  // Lets go of the answer the fake is still holding, before the World is torn down.
  world.fakes.official().http().release_stalled();
}

// An answer is the game's only from the host asked: a redirect on the same host is followed, one to
// another host (here the same fake under 127.0.0.1) is not, and gives no answer.
void answer_from_another_host_is_not_used(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  // Set after the login, so the state still holds the old number. Finding 31 later proves that the
  // answer behind the redirect was read.
  server.set_mushrooms(31);
  const std::string query = "/cmd.php?req=Poll&params=&sid=x";
  // The script is used up by the first poll. The request that follows the redirect gets the fake's
  // normal answer.
  server.script("Poll", {.status = 302, .location = "https://s1.sfgame.net" + query});
  ASSERT_TRUE(opened.send_command(kUpdate));
  EXPECT_EQ(opened.game_state->character.mushrooms, 31u);

  // A different number again, for an answer that must not be used.
  server.set_mushrooms(7);
  server.script("Poll",
                {.status = 302, .location = fmt::format("https://127.0.0.1:{}{}", server.port(), query)});
  const auto moved = opened.send_command(kUpdate);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind(), GameError::Kind::ConnectionError);
  EXPECT_EQ(names_of(server.requests()),
            (Names{"cmd.php AccountLogin", "cmd.php Poll", "cmd.php Poll", "cmd.php Poll"}))
      << "the other host was asked";
}

// A redirect to another host name is not followed, so that host learns nothing of the request: not
// its session, nor the game's own headers (player id, referer, user agent). The log says why.
void redirect_to_another_host_sends_it_nothing(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  // This fake has to stay unasked until the loop is over, so the login that proves it can be
  // reached comes last.
  auto& second = world.fakes.legacy();  // serves FakeWorld::kPrivateHosts on a port of its own
  const std::string elsewhere =
      fmt::format("https://{}/cmd.php?req=Poll&params=&sid=x", FakeWorld::kPrivateHosts[0]);
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    // A new capture in each pass keeps the message of an earlier status from satisfying the check.
    tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});
    // Scripts are tied to the command name, so a login sent ahead of the poll does not use this
    // one up.
    world.fakes.official().script("Poll", {.status = status, .location = elsewhere});
    const auto moved = opened.send_command(kUpdate);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind(), GameError::Kind::ConnectionError);
    EXPECT_EQ(second.http().request_count(), 0u);
    EXPECT_TRUE(capture.contains(
        fmt::format("redirected the request to another host ({})", FakeWorld::kPrivateHosts[0])));
  }
  // The mapping does reach the second host: a login there gets its answer.
  const Session there = world.direct(FakeWorld::kPrivateHosts[0]);
  EXPECT_TRUE(there.game_state);
  EXPECT_GT(second.http().request_count(), 0u);
}

// A redirect that stays on the host but leaves https, or its port, is not followed either, and the
// log says what it was rather than another host.
void redirect_on_the_same_host_names_what_it_was(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  const std::string query = "/cmd.php?req=Poll&params=&sid=x";
  // Pairs a redirect target with the log message it must cause. The first keeps the host but drops
  // https, the second keeps both and changes the port.
  struct Case {
    std::string location;
    std::string logged;
  };
  const Case cases[] = {
      {fmt::format("http://{}{}", FakeWorld::kOfficialHost, query),
       fmt::format("redirected the request from https down to plain http on the same host ({})",
                   FakeWorld::kOfficialHost)},
      {fmt::format("https://{}:8443{}", FakeWorld::kOfficialHost, query),
       fmt::format("redirected the request to another port or scheme on the same host ({})",
                   FakeWorld::kOfficialHost)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});
    world.fakes.official().script("Poll", {.status = 302, .location = c.location});
    const auto moved = opened.send_command(kUpdate);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind(), GameError::Kind::ConnectionError);
    EXPECT_TRUE(capture.contains(c.logged));
    // Guards against the more general message being logged as well, or in place of the precise
    // one.
    EXPECT_FALSE(capture.contains("another host"));
  }
}

// A stop requested by the caller ends a request that is waiting for its answer. Unlike a timeout
// it keeps the state, so the next command needs no new login.
void stopped_request_is_cancelled(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  world.fakes.official().script("Poll", {"", 200, true});
  // Declared before the thread that uses it: the thread is destroyed, and so joined, first.
  std::stop_source stop;
  std::jthread stopper([&] {
    // Waits until the fake is holding the request. A stop before that could end the command before
    // it was sent, which would test something else.
    while (world.fakes.official().http().stalled_count() == 0)
      std::this_thread::sleep_for(1ms);
    stop.request_stop();
  });
  const auto stopped = opened.send_command(kUpdate, stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), GameError::Kind::Cancelled);
  EXPECT_TRUE(opened.game_state);  // a stop says nothing about the session
  world.fakes.official().http().release_stalled();
}

// Follows one command through charge, wait, second charge and release. The quest is sent five
// times, but the two held-back attempts cause no request, so the final list shows it three times.
void unasked_mushroom_spend_is_held_back(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  ASSERT_EQ(opened.game_state->character.mushrooms, 50u);
  const command::Command quest = command::cmd::StartQuest{0, false};
  server.charge_mushrooms("PlayerAdventureStart", 2);
  tovik_sf_test::LogCapture capture({"tovik_sf_core::session"});

  ASSERT_TRUE(opened.send_command(quest));  // took mushrooms unasked: recorded
  EXPECT_EQ(opened.game_state->character.mushrooms, 48u);
  EXPECT_TRUE(capture.contains("cost 2 mushroom(s): 50 left before it,                  48 after."));
  ASSERT_TRUE(wire::hold_back_entry("tovik", quest));
  ASSERT_FALSE(opened.send_command(quest));  // within ten minutes: held back, nothing sent
  // The fake clock stood still since the charge: the whole ten minutes are left.
  EXPECT_TRUE(capture.contains("leaving it alone for another 10 minutes"));
  world.clock.advance(10min);
  ASSERT_TRUE(opened.send_command(quest));  // sent again, charged again: twenty minutes now
  // The repeat doubles the wait from ten to twenty minutes, which is why the attempt after the
  // next ten is still refused and the one after twenty goes out.
  EXPECT_EQ(wire::hold_back_entry("tovik", quest)->repeats, 1u);
  world.clock.advance(10min);
  ASSERT_FALSE(opened.send_command(quest));
  world.clock.advance(10min);
  server.charge_mushrooms("PlayerAdventureStart", 0);
  ASSERT_TRUE(opened.send_command(quest));  // no charge: the entry is gone
  EXPECT_FALSE(wire::hold_back_entry("tovik", quest));

  // A dragon is paid in mushrooms by design; a horse is not.
  server.charge_mushrooms("PlayerMountBuy", 5);
  // The dragon goes first: both mounts are sent as PlayerMountBuy, and its check needs to run
  // before the horse's charge has been recorded.
  ASSERT_TRUE(opened.send_command(command::cmd::BuyMount{command::Mount::Dragon}));
  EXPECT_FALSE(wire::hold_back_entry("tovik", command::cmd::BuyMount{command::Mount::Dragon}));
  ASSERT_TRUE(opened.send_command(command::cmd::BuyMount{command::Mount::Horse}));
  EXPECT_TRUE(wire::hold_back_entry("tovik", command::cmd::BuyMount{command::Mount::Horse}));
  EXPECT_EQ(names_of(server.requests()),
            (Names{"cmd.php AccountLogin", "cmd.php PlayerAdventureStart", "cmd.php PlayerAdventureStart",
                   "cmd.php PlayerAdventureStart", "cmd.php PlayerMountBuy", "cmd.php PlayerMountBuy"}));
}

// Each kind of failed answer maps to an error kind and to keeping or dropping the state. Of these,
// just the plain refusal "need more gold" keeps it, as it comes from a working session.
void failed_answers_drop_or_keep_the_state(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  auto& server = world.fakes.official();
  // One failing answer with the expected outcome. An entry such as "Success:" with status 500
  // shows that the status counts even when the body looks good.
  struct Step {
    Scripted answer;
    GameError::Kind kind;
    bool state_kept;
  };
  const Step steps[] = {
      {{"", 200}, GameError::Kind::EmptyResponse, false},
      {{"Error:need more gold", 200}, GameError::Kind::ServerError, true},
      {{"Success:", 500}, GameError::Kind::ConnectionError, false},
      {{"<html>", 200}, GameError::Kind::ParsingError, false},
      {{"serverversion:2023", 200}, GameError::Kind::UnsupportedServerVersion, false},
  };
  // The last step relies on this option: an answer with server version 2023 then ends in
  // UnsupportedServerVersion.
  opened.options.error_on_unsupported_version = true;
  for (const auto& step : steps) {
    // Runs before the script is set, so this login and poll get normal answers. It is needed after
    // each step that dropped the state, which means before steps 2, 4 and 5 but not before 3.
    if (!opened.game_state) {
      ASSERT_TRUE(opened.send_command(kUpdate));  // log in again first
    }
    server.script("Poll", step.answer);
    const auto failed = opened.send_command(kUpdate);
    ASSERT_FALSE(failed) << step.answer.body;
    EXPECT_EQ(failed.error().kind(), step.kind) << step.answer.body;
    EXPECT_EQ(opened.game_state.has_value(), step.state_kept) << step.answer.body;
  }
}

// In a legacy answer true and false become 1 and 0 inside a list like 1/true/false. A value
// standing alone, or a list that also holds other text such as x/true, stays as it is.
void legacy_answer_is_rewritten(World& world) {
  Session opened = world.direct(FakeWorld::kPrivateHosts[3]);
  world.fakes.legacy().script("Poll", {"flags:1/true/false&single:true&mixed:x/true"});
  // Has to be set before the command, as it makes the session keep the text that is compared
  // below.
  opened.keep_last_answer = true;
  ASSERT_TRUE(opened.send_command(kUpdate));
  EXPECT_EQ(opened.last_answer, "flags:1/1/0&single:true&mixed:x/true");
}

// A black market of two offers: one priced in mushrooms ("COINS"), one in lucky coins.
constexpr std::string_view kCatalogue =
    R"({"catalog":{"categories":[{"identifier":"BlackMarket","refreshAtInSeconds":3600,)"
    R"("articleList":["mush_pack","lucky_pack"]}],"articles":[)"
    R"({"identifier":"mush_pack","cost":[{"type":"COINS","amount":10}],)"
    R"("content":[{"type":"HOURGLASSES","amount":20}],"limit_actual":0,"limit_max":3,"active":true},)"
    R"({"identifier":"lucky_pack","cost":[{"type":"LUCKY_COINS","amount":5},{"type":"COINS","amount":0}],)"
    R"("content":[{"type":"SOULS","amount":100}],"active":true}]}})";

// Makes an answer that carries shop JSON and leaves the other fields at their defaults.
Scripted shop(std::string json) {
  Scripted answer;
  answer.shop_json = std::move(json);
  return answer;
}

// Logs in and loads the catalogue, so the state knows the offers and their prices. The fake has
// then seen two requests, and a caller's own first one is at index 2. A failure is recorded with
// EXPECT_, since the function returns a value.
Session with_black_market(World& world) {
  Session opened = world.direct(FakeWorld::kOfficialHost);
  world.fakes.official().script("ShopCatalog", shop(std::string(kCatalogue)));
  EXPECT_TRUE(opened.send_command(command::cmd::ShopCatalog{}));
  return opened;
}

// The JSON of a shop answer must end up as typed offers in the game state: COINS becomes
// Mushrooms, and limit_max 3 becomes the offer's limit.
void shop_answer_reaches_the_state(World& world) {
  Session opened = with_black_market(world);
  const auto seen = world.fakes.official().requests();
  ASSERT_EQ(names_of(seen), (Names{"cmd.php AccountLogin", "cmd.php ShopCatalog"}));
  EXPECT_EQ(seen[1].arguments, "1//1");
  // Both optionals are tested in this order because the market is reached through the state.
  ASSERT_TRUE(opened.game_state && opened.game_state->black_market);
  const auto& market = *opened.game_state->black_market;
  ASSERT_EQ(market.offers.size(), 2u);
  EXPECT_EQ(market.offers[0].identifier, "mush_pack");
  EXPECT_EQ(market.offers[0].cost.at(0).currency.kind, gamestate::BlackMarketCurrency::Kind::Mushrooms);
  EXPECT_EQ(market.offers[0].cost.at(0).amount, 10u);
  EXPECT_EQ(market.offers[0].limit, 3u);
  EXPECT_EQ(market.offers[1].content.at(0).goods.kind, gamestate::BlackMarketGoods::Kind::Souls);
  EXPECT_EQ(opened.game_state->character.mushrooms, 50u);  // the rest of the answer is read too
}

// A checkout may cost mushrooms without being recorded when the loaded catalogue prices the offer
// in them. The fake takes 10 each time, whatever the product, so the three checkouts differ only
// in what the catalogue says.
void shop_checkout_expects_the_offer_price(World& world) {
  Session opened = with_black_market(world);
  auto& server = world.fakes.official();
  server.charge_mushrooms("ShopCheckout", 10);
  // Whether the checkout was recorded as an unasked spend; the record is keyed by the command's name only.
  const auto recorded = [&](std::string product) {
    server.script("ShopCheckout", shop(R"({"success":true,"completed":true,"orderId":"o-1"})"));
    const command::Command command = command::cmd::ShopCheckout{std::move(product)};
    EXPECT_TRUE(opened.send_command(command));
    const bool held = wire::hold_back_entry("tovik", command).has_value();
    // Removed after each look, or the next checkout would be held back and its request would never
    // be sent.
    wire::remove_hold_back("tovik", command);
    return held;
  };
  EXPECT_FALSE(recorded("mush_pack"));  // its price is in mushrooms: expected
  // 50 at the login less one charge of 10; the two checkouts below bring it to 20.
  EXPECT_EQ(opened.game_state->character.mushrooms, 40u);
  ASSERT_TRUE(opened.game_state->last_shop_answer);
  EXPECT_EQ(opened.game_state->last_shop_answer->order_id, "o-1");
  EXPECT_TRUE(recorded("lucky_pack"));    // a price of 0 mushrooms does not count
  EXPECT_TRUE(recorded("unknown_pack"));  // not on offer
  EXPECT_EQ(opened.game_state->character.mushrooms, 20u);
  const auto seen = server.requests();
  ASSERT_EQ(names_of(seen), (Names{"cmd.php AccountLogin", "cmd.php ShopCatalog", "cmd.php ShopCheckout",
                                   "cmd.php ShopCheckout", "cmd.php ShopCheckout"}));
  EXPECT_EQ(seen[2].arguments, "1/mush_pack/");
}

// A legacy server may send the old save layout. The session has to convert it, so that level and
// mushrooms are found in the same state fields as with a modern answer.
void legacy_save_is_converted(World& world) {
  Session opened = world.direct(FakeWorld::kPrivateHosts[4]);
  // The old layout: the whole character in one list; 1 player id, 7 level, 14 mushrooms.
  std::vector<std::string> save(45, "0");
  // These values differ from each other and from the zeros around them, so a field read from the
  // wrong position would show.
  save[1] = "4711";
  save[7] = "13";
  save[14] = "77";
  world.fakes.legacy().script("Poll", {"ownplayersave:" + fmt::format("{}", fmt::join(save, "/"))});
  ASSERT_TRUE(opened.send_command(kUpdate));
  EXPECT_EQ(names_of(world.fakes.legacy().requests()),
            (Names{"cmd.php AccountLogin", "req.php AccountLogin", "req.php Poll"}));
  EXPECT_EQ(opened.game_state->character.level, 13u);
  EXPECT_EQ(opened.game_state->character.mushrooms, 77u);
}

// A test name, the function to run and the request timeout for its World. Entries that give two
// values get 30 seconds.
struct Scenario {
  const char* name;
  void (*run)(World&);
  std::chrono::milliseconds request_timeout = 30s;
};

// A scenario function runs only if it is listed here.
const Scenario kScenarios[] = {
    {"direct_login_on_modern", &direct_login_on_modern},
    {"legacy_after_the_not_found_and_the_key_switch", &legacy_after_the_not_found_and_the_key_switch},
    {"single_sign_on_end_to_end", &single_sign_on_end_to_end},
    {"single_sign_on_wrong_password", &single_sign_on_wrong_password},
    {"nothing_sent_again_after_a_loss", &nothing_sent_again_after_a_loss},
    {"repeat_after_a_relogin_is_a_refusal", &repeat_after_a_relogin_is_a_refusal},
    {"two_sign_on_sessions_renew_once", &two_sign_on_sessions_renew_once},
    {"held_back_command_waits", &held_back_command_waits},
    {"unasked_mushroom_spend_is_held_back", &unasked_mushroom_spend_is_held_back},
    {"failed_answers_drop_or_keep_the_state", &failed_answers_drop_or_keep_the_state},
    {"legacy_answer_is_rewritten", &legacy_answer_is_rewritten},
    {"shop_answer_reaches_the_state", &shop_answer_reaches_the_state},
    {"shop_checkout_expects_the_offer_price", &shop_checkout_expects_the_offer_price},
    {"legacy_save_is_converted", &legacy_save_is_converted},
    // Long enough for the login before it on a loaded machine; the stalled answer waits it out.
    {"stalled_answer_is_a_connection_error", &stalled_answer_is_a_connection_error, 2s},
    {"stopped_request_is_cancelled", &stopped_request_is_cancelled},
    {"answer_from_another_host_is_not_used", &answer_from_another_host_is_not_used},
    {"redirect_to_another_host_sends_it_nothing", &redirect_to_another_host_sends_it_nothing},
    {"redirect_on_the_same_host_names_what_it_was", &redirect_on_the_same_host_names_what_it_was},
};

class SessionIntegration : public ::testing::TestWithParam<Scenario> {};

// The World is built anew for each entry, so request counts, scripts and the fake clock start
// fresh and scenarios do not depend on each other through them.
TEST_P(SessionIntegration, Scenario) {
  World world(GetParam().request_timeout);
  GetParam().run(world);
}

INSTANTIATE_TEST_SUITE_P(SendCommand, SessionIntegration, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and made of letters, digits and underscores.
                           return std::string(p.param.name);
                         });

}  // namespace
